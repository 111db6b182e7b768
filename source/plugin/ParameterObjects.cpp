/*
 * Builds one JUCE parameter per table row and later reads them back as plain numbers for the
 * engine. The constructor stores a raw typed pointer at the row's index and hands the object
 * itself to the layout, so those pointers hold only as long as the layout's new owner keeps the
 * parameters. Reading picks whichever pointer of a row is set, and each value then passes through
 * that row's own feed.
 */
#include "plugin/ParameterObjects.h"

namespace tarven::plugin
{
    namespace
    {
        /** A number that reads typed text (a host's, the window's) by its row: text the row cannot
            read keeps the current value rather than some other. */
        class NumberParameter final : public juce::AudioParameterFloat
        {
        public:
            NumberParameter (const params::Parameter& rowToRead, const juce::ParameterID& id, const juce::AudioParameterFloatAttributes& attributes)
                : AudioParameterFloat (id, rowToRead.name, juce::NormalisableRange<float> (rowToRead.start, rowToRead.end, rowToRead.interval, rowToRead.skew),
                                       rowToRead.defaultValue, attributes),
                  row (rowToRead)
            {
            }

            float getValueForText (const juce::String& text) const override
            {
                // Both the parsed number and the fallback get() are plain values, so one
                // conversion gives the normalised 0 to 1 result JUCE expects here.
                const auto plain = row.valueFromText (text);
                return convertTo0to1 (plain.has_value() ? *plain : get());
            }

        private:
            const params::Parameter& row;   // of params::table, which outlives everything
        };
    }

    ParameterObjects::ParameterObjects (juce::AudioProcessorValueTreeState::ParameterLayout& layout)
    {
        for (int index = 0; index < params::count; ++index)
        {
            const auto& row = params::table[index];
            auto& typed = objects[(size_t) index];
            const juce::ParameterID id { row.id, row.versionHint };

            // A switch as a bool, which the wrappers show as one: LV2 toggled, VST3 one step.
            if (row.isSwitch)
            {
                auto parameter = std::make_unique<juce::AudioParameterBool> (id, row.name, row.defaultValue > 0.5f);
                // The raw pointer is taken before the move, which leaves the unique_ptr empty.
                typed.onOff = parameter.get();
                layout.add (std::move (parameter));
                continue;
            }

            if (row.isChoice())
            {
                auto parameter = std::make_unique<juce::AudioParameterChoice> (id, row.name, row.choices.toArray(), (int) row.defaultValue);
                typed.choice = parameter.get();
                layout.add (std::move (parameter));
                continue;
            }

            // The lambda holds its own copy of toText; the int it ignores is JUCE's maximum text
            // length.
            const auto attributes = juce::AudioParameterFloatAttributes()
                                        .withLabel (row.label)
                                        .withStringFromValueFunction ([toText = row.toText] (float value, int) { return toText (value); });

            auto parameter = std::make_unique<NumberParameter> (row, id, attributes);
            typed.number = parameter.get();
            layout.add (std::move (parameter));
        }
    }

    float ParameterObjects::plain (int index) const noexcept
    {
        const auto& typed = objects[(size_t) index];

        // The constructor sets exactly one pointer per row, so when number and choice are both
        // null the row is a switch and onOff needs no test.
        if (typed.number != nullptr)
            return typed.number->get();

        if (typed.choice != nullptr)
            return (float) typed.choice->getIndex();

        return typed.onOff->get() ? 1.0f : 0.0f;
    }

    juce::AudioParameterBool& ParameterObjects::onOff (int index) const noexcept
    {
        // jassert checks in debug builds only; for a number's or choice's row the pointer is null.
        jassert (objects[(size_t) index].onOff != nullptr);
        return *objects[(size_t) index].onOff;
    }

    engine::EngineParameters ParameterObjects::engineParameters() const noexcept
    {
        engine::EngineParameters engine;

        // Values are read one at a time, not as a snapshot, so a change made meanwhile can reach
        // some fields and not others.
        for (int index = 0; index < params::count; ++index)
            params::table[index].feed (engine, plain (index));

        return engine;
    }
}
