#include "plugin/ParameterText.h"

#include "engine/ToneTilt.h"

#include <cmath>
#include <cstdio>

namespace tarven::plugin::text
{
    namespace
    {
        juce::String oneDecimal (float value)
        {
            char text[64];
            std::snprintf (text, sizeof (text), "%.1f", (double) value);
            return text;
        }
    }

    juce::String percentText (float value)
    {
        // nearbyint rounds halfway cases to even in the default rounding mode: 0.125 -> 12%.
        return juce::String ((int) std::nearbyint (value * 100.0f)) + "%";
    }

    float percentValue (const juce::String& text)
    {
        return text.getFloatValue() / 100.0f;
    }

    juce::String toneText (float value)
    {
        const auto tilt = engine::ToneTilt::tiltDecibels (value);

        if (std::abs (tilt) < 0.05f)
            return "Flat";

        return (tilt > 0.0f ? "Bright +" : "Dark ") + oneDecimal (tilt) + " dB";
    }

    juce::String outputText (float value)
    {
        return (value > 0.04f ? "+" : "") + oneDecimal (value) + " dB";
    }
}
