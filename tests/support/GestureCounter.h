#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tarven::testing
{
    /** Counts the change gestures of the parameters it listens to, as a host would see them. */
    struct GestureCounter : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int, bool starting) override
        {
            if (starting)
                ++begun;
            else
                ++ended;
        }
        int begun = 0, ended = 0;
    };
}
