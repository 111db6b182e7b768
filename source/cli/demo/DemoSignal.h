#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace tarven::demo
{
    /** The demo material the tool makes itself: a two-bar drum loop (kick, snare, hats) at
        112 bpm with a sine bass line and a sine lead on top, stereo, peaking at -3 dBFS.
        The same arguments always give the same samples. */
    struct DemoSignal
    {
        static juce::AudioBuffer<float> make (double sampleRate, double seconds);
    };
}
