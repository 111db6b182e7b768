#pragma once

namespace holm
{
    /** Tilts the spectrum around 1.2 kHz: lowGain below the one-pole split, highGain above it. */
    struct ToneTilt
    {
        float state = 0.0f, coeff = 0.0f, lowGain = 1.0f, highGain = 1.0f;

        float process (float y) noexcept
        {
            state = y + (state - y) * coeff;
            return state * lowGain + (y - state) * highGain;
        }
    };
}
