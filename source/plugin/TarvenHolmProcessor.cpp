#include "plugin/TarvenHolmProcessor.h"

#include "editor/TarvenHolmEditor.h"
#include "plugin/Parameters.h"
#include "plugin/StateXml.h"
#include "tessel/update/UpdateCheck.h"

#include <cmath>

TarvenHolmProcessor::TarvenHolmProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "TarvenHolm", createLayout())
{
    namespace params = holm::params;
    drive = parameters.getRawParameterValue (params::drive);
    character = parameters.getRawParameterValue (params::character);
    tone = parameters.getRawParameterValue (params::tone);
    tubeType = parameters.getRawParameterValue (params::tubeType);
    tapeSpeed = parameters.getRawParameterValue (params::tapeSpeed);
    mix = parameters.getRawParameterValue (params::mix);
    output = parameters.getRawParameterValue (params::output);

    // Reported from the start: a change announced later reaches a VST3 host through the
    // framework's own message thread, which in a host without a run loop is not the host's.
    setLatencySamples (holm::SaturationEngine::latencySamples);
}

TarvenHolmProcessor::~TarvenHolmProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout TarvenHolmProcessor::createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& row : holm::params::table)
    {
        const juce::ParameterID id { row.id, holm::params::versionHint };

        if (row.isChoice())
        {
            layout.add (std::make_unique<juce::AudioParameterChoice> (id, row.name, row.choices.toArray(), (int) row.defaultValue));
            continue;
        }

        auto attributes = juce::AudioParameterFloatAttributes()
                              .withLabel (row.label)
                              .withStringFromValueFunction ([toText = row.toText] (float value, int) { return toText (value); });

        if (row.fromText != nullptr)
            attributes = attributes.withValueFromStringFunction ([fromText = row.fromText] (const juce::String& text) { return fromText (text); });

        layout.add (std::make_unique<juce::AudioParameterFloat> (id, row.name, juce::NormalisableRange<float> (row.start, row.end, row.interval, row.skew),
                                                                 row.defaultValue, attributes));
    }

    return layout;
}

void TarvenHolmProcessor::setPlainValue (const juce::String& parameterId, float value)
{
    auto* parameter = parameters.getParameter (parameterId);
    jassert (parameter != nullptr);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

void TarvenHolmProcessor::setCharacterSetting (const holm::CharacterSetting& setting)
{
    setPlainValue (holm::params::character, setting.characterValue());
    setPlainValue (holm::params::tubeType, setting.tubeTypeValue());
    setPlainValue (holm::params::tapeSpeed, setting.tapeSpeedValue());
}

holm::EngineParameters TarvenHolmProcessor::readParameters() const noexcept
{
    return {
        drive->load(),
        character->load(),
        tubeType->load(),
        tapeSpeed->load(),
        tone->load(),
        mix->load(),
        output->load(),
    };
}

//==============================================================================
const juce::String TarvenHolmProcessor::getName() const { return "Tarven Holm"; }
double TarvenHolmProcessor::getTailLengthSeconds() const { return 0.0; }
bool TarvenHolmProcessor::acceptsMidi() const { return false; }
bool TarvenHolmProcessor::producesMidi() const { return false; }
bool TarvenHolmProcessor::isMidiEffect() const { return false; }
bool TarvenHolmProcessor::hasEditor() const { return true; }
juce::AudioProcessorEditor* TarvenHolmProcessor::createEditor()
{
    // JUCE's LV2 build step (its juce_lv2_helper loads the plug-in to write the Turtle) makes the
    // editor once, only to ask whether it can be resized. That is a build, not a session: the
    // update check must neither ask the server nor write the user's settings from it.
    if (juce::File::getSpecialLocation (juce::File::hostApplicationPath).getFileName() == "juce_lv2_helper")
        tessel::UpdateCheck::disableInThisProcess();

    return new TarvenHolmEditor (*this);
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

    maxBlockSize = std::max (1, maximumExpectedSamplesPerBlock);
    const auto ringSize = juce::nextPowerOfTwo (maxBlockSize + std::max (0, latency) + 1 + 1);
    dryDelayMask = ringSize - 1;

    for (auto& ring : dryDelay)
        ring.assign ((size_t) ringSize, 0.0f);

    dryScratch.setSize (2, maxBlockSize);
    dryScratch.clear();
    dryWriteIndex = 0;

    bypassMix.weight.reset (juce::roundToInt (sampleRate * 0.02), bypassMix.processed);   // 20 ms, no fade pending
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
    const auto inChannels = getMainBusNumInputChannels();
    const auto outChannels = getMainBusNumOutputChannels();
    const auto numSamples = buffer.getNumSamples();
    const auto numChannels = buffer.getNumChannels();

    bypassMix.processed = processed;

    if (numSamples == 0 || dryDelay[0].empty())
    {
        process (buffer);
        return;
    }

    for (int start = 0; start < numSamples; start += maxBlockSize)
    {
        const auto length = std::min (numSamples - start, maxBlockSize);

        // A view onto the host's channels: no copy, no allocation for up to 31 channels.
        juce::AudioBuffer<float> chunk (buffer.getArrayOfWritePointers(), numChannels, start, length);

        const auto blended = std::min ({ outChannels, numChannels, 2 });

        if (blended <= 0)
        {
            process (chunk);
            continue;
        }

        const auto sources = std::min ({ numChannels, inChannels, 2 });

        for (int ch = 0; ch < blended; ++ch)
        {
            if (inChannels <= 0)
            {
                if (! dryScratch.hasBeenCleared())
                    dryScratch.clear (ch, 0, length);
            }
            else
            {
                dryScratch.copyFrom (ch, 0, chunk, std::min (ch, sources - 1), 0, length);
            }
        }

        process (chunk);
        blendWithDelayedDry (chunk, blended);
    }
}

void TarvenHolmProcessor::blendWithDelayedDry (juce::AudioBuffer<float>& chunk, int channels) noexcept
{
    const auto length = chunk.getNumSamples();
    const auto delay = juce::jlimit (0, std::max (0, dryDelayMask - maxBlockSize), getLatencySamples());
    const auto mask = dryDelayMask;
    const auto fading = bypassMix.processed ? ! bypassMix.weight.isFull() : ! bypassMix.weight.isEmpty();
    auto fade = bypassMix.weight;
    auto write = dryWriteIndex;

    for (int ch = 0; ch < channels; ++ch)
    {
        auto* ring = dryDelay[(size_t) ch].data();
        const auto* dry = dryScratch.getReadPointer (ch);
        auto* out = chunk.getWritePointer (ch);
        write = dryWriteIndex;
        fade = bypassMix.weight;

        if (! fading && fade.isFull())
        {
            for (int i = 0; i < length; ++i)
            {
                ring[write] = dry[i];
                write = (write + 1) & mask;
            }
            continue;
        }

        auto weight = fade.weight();

        for (int i = 0; i < length; ++i)
        {
            ring[write] = dry[i];

            if (fading)
                weight = fade.stepTowards (bypassMix.processed);

            const auto delayed = ring[(write - delay) & mask];
            write = (write + 1) & mask;
            out[i] = (out[i] - delayed) * weight + delayed;
        }
    }

    bypassMix.weight = fade;
    dryWriteIndex = write;
}

//==============================================================================
void TarvenHolmProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = parameters.copyState();   // flushes the parameter values under the tree's lock

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void TarvenHolmProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    restoreState (data, sizeInBytes);   // hosts have no way to hear why a blob is refused
}

juce::Result TarvenHolmProcessor::restoreState (const void* data, int sizeInBytes)
{
    juce::String whyNot;
    const auto xml = holm::parseStateXml (data, sizeInBytes, &whyNot);

    if (xml == nullptr)
        return juce::Result::fail (whyNot);

    if (! xml->getTagName().equalsIgnoreCase (parameters.state.getType().toString()))
        return juce::Result::fail ("the state of another plug-in (<" + xml->getTagName().substring (0, 40) + ">)");

    if (const auto fault = holm::stateLayoutFault (*xml); fault.isNotEmpty())
        return juce::Result::fail (fault);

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
                                   ? holm::readStateValue (child.getProperty ("value").toString(), parameters.getRawParameterValue (id)->load())
                                   : (double) parameter->convertFrom0to1 (parameter->getDefaultValue());
            child.setProperty ("value", value, nullptr);
        }
    }

    for (auto* parameter : getParameters())
    {
        const auto& id = dynamic_cast<juce::RangedAudioParameter&> (*parameter).getParameterID();

        if (! state.getChildWithProperty ("id", id).isValid())
        {
            juce::ValueTree child ("PARAM");
            child.setProperty ("id", id, nullptr);
            child.setProperty ("value", parameters.getRawParameterValue (id)->load(), nullptr);
            state.appendChild (child, nullptr);
        }
    }

    // What is saved from this state must load again, so it is checked as it will be saved: with
    // the parameters it leaves out added, its attribute values escaped (&quot; is six bytes for
    // one), and room for each parameter's value as the parameter writes it back.
    juce::MemoryOutputStream saved;
    state.createXml()->writeTo (saved, juce::XmlElement::TextFormat().singleLine());

    if (const auto fault = holm::stateTextFault (static_cast<const char*> (saved.getData()), (int) saved.getDataSize(), 40 * getParameters().size());
        fault.isNotEmpty())
        return juce::Result::fail ("as it would be saved again, " + fault);

    parameters.replaceState (state);
    return juce::Result::ok();
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TarvenHolmProcessor();
}
