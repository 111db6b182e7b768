#pragma once

namespace holm
{
    /** The blend of every dry/wet share in the engine: dry at amount 0, wet at 1, and exactly dry
        for any wet while amount is 0. */
    inline float dryWet (float dry, float wet, float amount) noexcept
    {
        return dry + (wet - dry) * amount;
    }
}
