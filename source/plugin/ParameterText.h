#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** How the parameters show their values (to the host, and in the window's value texts) and read
    typed text back. Each reader takes what its texts show and the units users type, in any case,
    with blanks around them, and a decimal point; it gives nullopt for text it cannot read. The
    range is not its concern: the parameter table clamps (params::Parameter::valueFromText). */
namespace tarven::plugin::text
{
    /** Drive and mix: whole percent, halfway values to the even neighbour ("30%"). */
    juce::String percentText (float value);

    /** Drive and mix to a tenth of a percent, as the window shows them while a knob is held ("55.3%"). */
    juce::String exactPercentText (float value);

    /** Drive and mix from typed text: a number with a % sign, or above 1, is in percent ("45",
        "45 %", "100%", "1.5"); any other number is the fraction itself ("0.45", "1", "0"). */
    std::optional<float> percentValue (const juce::String& text);

    /** Tone as tilt in decibels: "Flat", "Bright +2.0 dB", "Dark -4.0 dB". */
    juce::String toneText (float value);

    /** Tone's tilt to a hundredth of a decibel: "Flat" only at zero, "Bright +1.25 dB", "Dark -0.50 dB". */
    juce::String exactToneText (float value);

    /** Tone from its tilt in decibels: "Dark -2", "Dark 2", "-2", "-2 dB", "Bright +1.5", "Flat",
        "0". Dark is below flat and Bright above it, so "Dark +1" and "Bright -1" are not read. */
    std::optional<float> toneValue (const juce::String& text);

    /** Output gain with one decimal and a plus sign above +0.04 dB: "+3.0 dB", "0.0 dB". */
    juce::String outputText (float value);

    /** Output gain to a hundredth of a decibel, a plus sign above +0.004 dB: "-3.25 dB", "+1.50 dB". */
    juce::String exactOutputText (float value);

    /** Output gain from decibels: "-3", "-3 dB", "+1.5 dB", "-3dB". */
    std::optional<float> decibelValue (const juce::String& text);
}
