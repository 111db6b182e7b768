#include "plugin/TarvenHolmProcessor.h"

#include "plugin/Parameters.h"
#include "plugin/StateXml.h"

#include <cmath>

namespace tarven::plugin
{
    namespace
    {
        constexpr int deltaIndex = params::indexOf (params::delta);

        constexpr const char* presetTag = "PRESET";

        /** The name as a state may carry it: one line of at most the length the window shows. */
        bool isPresetName (const juce::String& name)
        {
            if (name.length() > TarvenHolmProcessor::maxPresetNameLength)
                return false;

            for (auto c : name)
                if (c < 0x20 || c == 0x7f)
                    return false;

            return true;
        }
    }

    TarvenHolmProcessor::TarvenHolmProcessor()
        : TarvenHolmProcessor (juce::AudioProcessorValueTreeState::ParameterLayout())
    {
    }

    TarvenHolmProcessor::TarvenHolmProcessor (juce::AudioProcessorValueTreeState::ParameterLayout layout)
        : AudioProcessor (BusesProperties()
                              .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                              .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
          parameterObjects (layout),
          parameters (*this, nullptr, "TarvenHolm", std::move (layout))
    {
        // Reported from the start: a change announced later reaches a VST3 host through the
        // framework's own message thread, which in a host without a run loop is not the host's.
        setLatencySamples (engine::SaturationEngine::latencySamples);
    }

    TarvenHolmProcessor::~TarvenHolmProcessor() = default;

    void TarvenHolmProcessor::setPlainValue (const juce::String& parameterId, float value)
    {
        auto* parameter = parameters.getParameter (parameterId);
        jassert (parameter != nullptr);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    void TarvenHolmProcessor::setCharacterSetting (const engine::CharacterSetting& setting)
    {
        setPlainValue (params::character, setting.characterValue());
        setPlainValue (params::tubeType, setting.tubeTypeValue());
        setPlainValue (params::tapeSpeed, setting.tapeSpeedValue());
    }

    engine::EngineParameters TarvenHolmProcessor::readParameters() const noexcept
    {
        return parameterObjects.engineParameters();
    }

    bool TarvenHolmProcessor::deltaOn() const noexcept
    {
        return parameterObjects.onOff (deltaIndex).get();
    }

    //==============================================================================
    const juce::String TarvenHolmProcessor::getName() const { return "Tarven Holm"; }
    double TarvenHolmProcessor::getTailLengthSeconds() const { return 0.0; }
    bool TarvenHolmProcessor::acceptsMidi() const { return false; }
    bool TarvenHolmProcessor::producesMidi() const { return false; }
    bool TarvenHolmProcessor::isMidiEffect() const { return false; }
    bool TarvenHolmProcessor::hasEditor() const { return editorFactory != nullptr; }
    juce::AudioProcessorEditor* TarvenHolmProcessor::createEditor()
    {
        return editorFactory != nullptr ? editorFactory (*this) : nullptr;
    }

    TarvenHolmProcessor::TarvenHolmProcessor (EditorFactory makeEditor)
        : TarvenHolmProcessor()
    {
        editorFactory = makeEditor;
    }

    int TarvenHolmProcessor::getNumPrograms() { return 1; }
    int TarvenHolmProcessor::getCurrentProgram() { return 0; }
    void TarvenHolmProcessor::setCurrentProgram (int) {}
    const juce::String TarvenHolmProcessor::getProgramName (int) { return "Default"; }   // hosts list it, as a VST3 program or an LV2 preset
    void TarvenHolmProcessor::changeProgramName (int, const juce::String&) {}
    void TarvenHolmProcessor::releaseResources() {}

    bool TarvenHolmProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
    {
        const auto mono = juce::AudioChannelSet::mono(), stereo = juce::AudioChannelSet::stereo();
        const auto in = layouts.getMainInputChannelSet(), out = layouts.getMainOutputChannelSet();

        if (out != mono && out != stereo)
            return false;

        return in == out || (in == mono && out == stereo);
    }

    //==============================================================================
    void TarvenHolmProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
    {
        const auto latency = engine.prepare (sampleRate, maximumExpectedSamplesPerBlock, readParameters(), oversamplingStages);
        setLatencySamples (latency);

        bypass.setDelta (deltaOn());   // settled, like the engine, at the current setting
        bypass.prepare (sampleRate, maximumExpectedSamplesPerBlock, 2, latency);
    }

    void TarvenHolmProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
    {
        processFramed (buffer, true);
    }

    void TarvenHolmProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
    {
        processFramed (buffer, false);
    }

    void TarvenHolmProcessor::process (juce::AudioBuffer<float>& buffer) noexcept
    {
        engine.process (buffer, getTotalNumInputChannels(), getTotalNumOutputChannels(), readParameters(), inputLevel);
    }

    void TarvenHolmProcessor::processFramed (juce::AudioBuffer<float>& buffer, bool processed) noexcept
    {
        bypass.setDelta (deltaOn());
        bypass.process (buffer, getMainBusNumInputChannels(), getMainBusNumOutputChannels(), processed,
                        [this] (juce::AudioBuffer<float>& chunk) { process (chunk); });
    }

    //==============================================================================
    void TarvenHolmProcessor::getStateInformation (juce::MemoryBlock& destData)
    {
        const auto state = parameters.copyState();   // flushes the parameter values under the tree's lock

        if (const auto xml = state.createXml())
        {
            // Only when there is one, so a state without a preset is as it always was.
            if (const auto name = getPresetName(); name.isNotEmpty())
                xml->createNewChildElement (presetTag)->setAttribute ("name", name);

            if (auto slots = AbSlots::toXml (abSlots.contents()))
                xml->addChildElement (slots.release());

            copyXmlToBinary (*xml, destData);
        }
    }

    juce::String TarvenHolmProcessor::getPresetName() const
    {
        const juce::ScopedLock lock (presetNameLock);
        return presetName;
    }

    void TarvenHolmProcessor::setPresetName (const juce::String& name)
    {
        const juce::ScopedLock lock (presetNameLock);
        presetName = isPresetName (name) ? name : juce::String();
    }

    void TarvenHolmProcessor::setStateInformation (const void* data, int sizeInBytes)
    {
        restoreState (data, sizeInBytes);   // hosts have no way to hear why a blob is refused
    }

    juce::Result TarvenHolmProcessor::restoreState (const void* data, int sizeInBytes)
    {
        juce::String whyNot;
        const auto xml = parseStateXml (data, sizeInBytes, &whyNot);

        if (xml == nullptr)
            return juce::Result::fail (whyNot);

        if (! xml->getTagName().equalsIgnoreCase (parameters.state.getType().toString()))
            return juce::Result::fail ("the state of another plug-in (<" + xml->getTagName().substring (0, 40) + ">)");

        if (const auto fault = stateLayoutFault (*xml); fault.isNotEmpty())
            return juce::Result::fail (fault);

        // The A/B slots are kept apart from the tree, which would save them again as they came.
        const auto slots = AbSlots::fromXml (xml->getChildByName (AbSlots::tag));
        xml->deleteAllChildElementsWithTagName (AbSlots::tag);

        auto state = juce::ValueTree::fromXml (*xml);

        // The tree would reset every parameter the blob does not name to its default, and would take
        // a value that is not a number (NaN, infinity) as it is, into the parameter and the audio.
        // Those keep their current values instead. The tree connects every child with a parameter's
        // "id", so every such child is looked at; its value is read here, as a number, and one
        // without a value is given the default it would take, so the tree is as it will be saved.
        for (auto child : state)
        {
            const auto id = child.getProperty ("id").toString();

            if (auto* parameter = parameters.getParameter (id))
            {
                const auto value = child.hasProperty ("value")
                                       ? readStateValue (child.getProperty ("value").toString(), parameters.getRawParameterValue (id)->load())
                                       : (double) parameter->convertFrom0to1 (parameter->getDefaultValue());
                child.setProperty ("value", value, nullptr);
            }
        }

        // A parameter that came after the first release and that the blob leaves out is set to its
        // default: a blob saved before it came was made without it, and loading a project or preset
        // from then must not leave, say, the delta on.
        for (auto* parameter : getParameters())
        {
            const auto& id = dynamic_cast<juce::RangedAudioParameter&> (*parameter).getParameterID();

            if (! state.getChildWithProperty ("id", id).isValid())
            {
                const auto* row = params::find (id.toRawUTF8());
                juce::ValueTree child ("PARAM");
                child.setProperty ("id", id, nullptr);
                child.setProperty ("value", row != nullptr && row->versionHint > 1 ? row->defaultValue : parameters.getRawParameterValue (id)->load(), nullptr);
                state.appendChild (child, nullptr);
            }
        }

        // What is saved from this state must load again, so it is checked as it will be saved: with
        // the parameters it leaves out added, its attribute values escaped (&quot; is six bytes for
        // one), and room for each parameter's value as the parameter writes it back.
        juce::MemoryOutputStream saved;
        auto savedXml = state.createXml();

        if (auto slotsXml = AbSlots::toXml (slots))
            savedXml->addChildElement (slotsXml.release());

        savedXml->writeTo (saved, juce::XmlElement::TextFormat().singleLine());

        if (const auto fault = stateTextFault (static_cast<const char*> (saved.getData()), (int) saved.getDataSize(), 40 * getParameters().size());
            fault.isNotEmpty())
            return juce::Result::fail ("as it would be saved again, " + fault);

        // The preset's name is the processor's, not the tree's: the tree keeps parameters.
        const auto preset = state.getChildWithName (presetTag);
        setPresetName (preset.getProperty ("name").toString());

        while (state.getChildWithName (presetTag).isValid())
            state.removeChild (state.getChildWithName (presetTag), nullptr);

        parameters.replaceState (state);
        abSlots.setContents (slots);
        return juce::Result::ok();
    }
}
