#pragma once

#include <juce_core/juce_core.h>

/** How the parameters show their values to the host and read typed text back. */
namespace tarven::plugin::text
{
    /** Drive and mix: whole percent, halfway values to the even neighbour ("30%"). */
    juce::String percentText (float value);

    /** Drive and mix from typed text: the leading number, in percent ("45 %" -> 0.45). */
    float percentValue (const juce::String& text);

    /** Tone as tilt in decibels: "Flat", "Bright +2.0 dB", "Dark -4.0 dB". */
    juce::String toneText (float value);

    /** Output gain with one decimal and a plus sign above +0.04 dB: "+3.0 dB", "0.0 dB". */
    juce::String outputText (float value);
}
