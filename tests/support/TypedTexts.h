#pragma once

// What typed text sets each number parameter to: one table, for the host's typed values and the
// window's text field alike.

#include "plugin/Parameters.h"

#include <optional>
#include <vector>

namespace tarven::testing
{
    struct TypedText
    {
        const char* id;
        const char* text;
        std::optional<float> plain;   // what it sets; none: unreadable, nothing changes
    };

    inline const std::vector<TypedText>& typedTexts()
    {
        namespace params = plugin::params;
        const auto none = std::nullopt;

        static const std::vector<TypedText> cases {
            // Percent: with a % sign or above 1 in percent, else the fraction itself.
            { params::drive, "45", 0.45f },
            { params::drive, "45 %", 0.45f },
            { params::drive, " +45% ", 0.45f },
            { params::drive, "0.45", 0.45f },
            { params::drive, "100%", 1.0f },
            { params::drive, "1", 1.0f },
            { params::drive, "1.5", 0.015f },
            { params::drive, "0.5 %", 0.005f },
            { params::drive, "55.3%", 0.553f },   // the text shown while held
            { params::drive, "150", 1.0f },       // clamped
            { params::drive, "-5", 0.0f },
            { params::drive, "loud", none },
            { params::drive, "", none },
            { params::drive, "45 dB", none },
            { params::drive, "4 5", none },
            { params::drive, "1e2", none },
            { params::drive, "0,45", none },   // a point only: the value texts write one
            { params::drive, "%", none },
            { params::mix, "62.5%", 0.625f },
            { params::mix, ".5", 0.5f },
            { params::mix, "+", none },

            // Tone: its tilt in decibels, Dark below Flat and Bright above.
            { params::tone, "Dark -2", -0.5f },
            { params::tone, "dark 2", -0.5f },
            { params::tone, "-2", -0.5f },
            { params::tone, "-2 dB", -0.5f },
            { params::tone, "Bright 1.5", 0.375f },
            { params::tone, "BRIGHT +1.5", 0.375f },
            { params::tone, "+1.5 dB", 0.375f },
            { params::tone, "Bright+2.0 dB", 0.5f },
            { params::tone, "Bright +1.25 dB", 0.3125f },   // shown while held
            { params::tone, "Dark -4.0 dB", -1.0f },
            { params::tone, "Flat", 0.0f },
            { params::tone, "0", 0.0f },
            { params::tone, "-8", -1.0f },   // clamped
            { params::tone, "Dark +1", none },
            { params::tone, "Bright -1", none },
            { params::tone, "Flat 2", none },
            { params::tone, "Dark", none },
            { params::tone, "Warm 2", none },
            { params::tone, "2 %", none },

            // Output: decibels.
            { params::output, "-3", -3.0f },
            { params::output, "-3 dB", -3.0f },
            { params::output, "-3dB", -3.0f },
            { params::output, "+1.5 dB", 1.5f },
            { params::output, "-3.25 dB", -3.25f },   // shown while held
            { params::output, "40", 12.0f },          // clamped
            { params::output, "-30 dB", -18.0f },
            { params::output, "-3 %", none },
            { params::output, "3 dB dB", none },
            { params::output, "Bright 2", none },
            { params::output, "+1.5 dB; rm -rf", none },
        };

        return cases;
    }
}
