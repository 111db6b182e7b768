#pragma once

// Material through a freshly prepared engine, as a host hands it over, for the loudness tests.

#include "engine/SaturationEngine.h"
#include "plugin/Parameters.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <atomic>
#include <functional>

namespace tarven::testing
{
    /** The engine's parameters for one of the six settings at a drive, the rest at their defaults. */
    inline engine::EngineParameters engineParameters (const engine::CharacterSetting& setting, float drive, bool autoGain)
    {
        auto p = plugin::params::engineDefaults();
        p.character = setting.characterValue();
        p.tubeType = setting.tubeTypeValue();
        p.tapeSpeed = setting.tapeSpeedValue();
        p.drive = drive;
        p.autoGain = autoGain;
        return p;
    }

    /** The stereo input through a freshly prepared engine in chunks of `chunk` samples; before
        each chunk `change` may alter the parameters (it gets the chunk's first sample), after it
        `watch` looks on. */
    inline juce::AudioBuffer<float> renderEngine (engine::EngineParameters p, const juce::AudioBuffer<float>& input, double rate = 48000.0,
                                                  int chunk = 480, const std::function<void (int, engine::EngineParameters&)>& change = {},
                                                  const std::function<void (int, const engine::SaturationEngine&)>& watch = {})
    {
        engine::SaturationEngine engine;
        engine.prepare (rate, chunk, p);
        std::atomic<float> level { 0.0f };
        auto output = input;

        for (int start = 0; start < output.getNumSamples(); start += chunk)
        {
            if (change)
                change (start, p);

            juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), output.getNumChannels(), start,
                                           std::min (chunk, output.getNumSamples() - start));
            engine.process (view, output.getNumChannels(), output.getNumChannels(), p, level);

            if (watch)
                watch (start, engine);
        }

        return output;
    }
}
