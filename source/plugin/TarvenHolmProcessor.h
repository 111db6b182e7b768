#pragma once

#include "engine/LatencyBypass.h"
#include "engine/SaturationEngine.h"
#include "plugin/edits/AbSlots.h"
#include "plugin/edits/EditHistory.h"
#include "plugin/ParameterObjects.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace tarven::plugin
{
    /** The plug-in instance the host talks to: the parameters of params::table, the block frame
        with its latency-compensated bypass and delta around the saturation engine, and the saved state. */
    class TarvenHolmProcessor : public juce::AudioProcessor
    {
    public:
        /** Makes the processor's window. The editor is built on the processor, so the processor
            does not name it: whoever makes a processor that is to have a window passes this (the
            formats' createPluginFilter, in PluginEntry.cpp). */
        using EditorFactory = juce::AudioProcessorEditor* (*) (TarvenHolmProcessor&);

        /** A processor without a window (the tool's renders, the tests of the sound). */
        TarvenHolmProcessor();

        /** A processor whose createEditor() makes its window with makeEditor. */
        explicit TarvenHolmProcessor (EditorFactory makeEditor);

        ~TarvenHolmProcessor() override;

        const juce::String getName() const override;
        void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
        void releaseResources() override;
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
        void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
        using juce::AudioProcessor::processBlock;
        using juce::AudioProcessor::processBlockBypassed;
        double getTailLengthSeconds() const override;
        bool acceptsMidi() const override;
        bool producesMidi() const override;
        bool isMidiEffect() const override;
        juce::AudioProcessorEditor* createEditor() override;
        bool hasEditor() const override;
        int getNumPrograms() override;
        int getCurrentProgram() override;
        void setCurrentProgram (int) override;
        const juce::String getProgramName (int) override;
        void changeProgramName (int, const juce::String&) override;
        void getStateInformation (juce::MemoryBlock& destData) override;
        void setStateInformation (const void* data, int sizeInBytes) override;

        /** What setStateInformation does, saying why when the blob is not used: a blob that fails
            the state checks, or is not this plug-in's, changes nothing. */
        juce::Result restoreState (const void* data, int sizeInBytes);
        bool isBusesLayoutSupported (const BusesLayout&) const override;

        /** The name of the preset the window loaded last, empty for none: saved with the state (a
            PRESET element beside the parameters), so that the window shows it again when the
            session is opened. A state without it, as hosts' own presets and older sessions are,
            loads as none; so does a name of control characters or over maxPresetNameLength. */
        juce::String getPresetName() const;
        void setPresetName (const juce::String&);

        static constexpr int maxPresetNameLength = 64;

        /** The engine's block routine: processes one chunk of at most the prepared block size in place. */
        void process (juce::AudioBuffer<float>& buffer) noexcept;

        /** Sets a parameter by its plain value (a choice by its index, output in dB), as a host
            would, notifying listeners. The id must be one of the table's. */
        void setPlainValue (const juce::String& parameterId, float value);

        /** Sets character, tube type and tape speed to one of the six settings. */
        void setCharacterSetting (const engine::CharacterSetting& setting);

        /** The current parameter values, read once per chunk by the audio code. */
        engine::EngineParameters readParameters() const noexcept;

        /** For offline renders only (the command-line tool): the number of 2x oversampling stages
            (3 = 8x, the default, 4 = 16x, 5 = 32x) the next prepareToPlay builds the engine with. The
            latency reported after it is that of those stages. Not a parameter and not saved in the
            state; a plug-in in a host always runs the default. */
        void setOfflineOversampling (int stages) noexcept { oversamplingStages = stages; }

        //==============================================================================
    private:
        ParameterObjects parameterObjects;   // made before the tree, into the layout it then takes over

    public:
        /** The parameters of the table, in the order the host lists them, as the host and the editor
            see them. */
        juce::AudioProcessorValueTreeState parameters;

        /** The A/B slots, saved in the state beside the parameters. */
        AbSlots abSlots { parameters };

        /** The window's undo and redo; here so that they outlive the window. Message thread. */
        EditHistory history { parameters, abSlots, { [this] { return getPresetName(); }, [this] (const juce::String& name) { setPresetName (name); } } };

        /** Smoothed input peak, written by every processed chunk, read by the editor. */
        std::atomic<float> inputLevel { 0.0f };

    private:
        explicit TarvenHolmProcessor (juce::AudioProcessorValueTreeState::ParameterLayout);

        bool deltaOn() const noexcept;   // read by the frame, not the engine

        EditorFactory editorFactory = nullptr;

        juce::String presetName;   // hosts save the state from threads of their own
        juce::CriticalSection presetNameLock;

        void processFramed (juce::AudioBuffer<float>& buffer, bool processed) noexcept;

        engine::LatencyBypass bypass;

        engine::SaturationEngine engine;
        int oversamplingStages = engine::SaturationEngine::defaultOversamplingStages;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarvenHolmProcessor)
    };
}
