#include "plugin/ParameterObjects.h"

namespace tarven::plugin
{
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

            auto attributes = juce::AudioParameterFloatAttributes()
                                  .withLabel (row.label)
                                  .withStringFromValueFunction ([toText = row.toText] (float value, int) { return toText (value); });

            if (row.fromText != nullptr)
                attributes = attributes.withValueFromStringFunction ([fromText = row.fromText] (const juce::String& text) { return fromText (text); });

            auto parameter = std::make_unique<juce::AudioParameterFloat> (id, row.name, juce::NormalisableRange<float> (row.start, row.end, row.interval, row.skew),
                                                                          row.defaultValue, attributes);
            typed.number = parameter.get();
            layout.add (std::move (parameter));
        }
    }

    float ParameterObjects::plain (int index) const noexcept
    {
        const auto& typed = objects[(size_t) index];

        if (typed.number != nullptr)
            return typed.number->get();

        if (typed.choice != nullptr)
            return (float) typed.choice->getIndex();

        return typed.onOff->get() ? 1.0f : 0.0f;
    }

    juce::AudioParameterBool& ParameterObjects::onOff (int index) const noexcept
    {
        jassert (objects[(size_t) index].onOff != nullptr);
        return *objects[(size_t) index].onOff;
    }

    engine::EngineParameters ParameterObjects::engineParameters() const noexcept
    {
        engine::EngineParameters engine;

        for (int index = 0; index < params::count; ++index)
            params::table[index].feed (engine, plain (index));

        return engine;
    }
}
