#pragma once

namespace tarven::engine
{
    /** The blend of every dry/wet share in the engine: dry at amount 0, wet at 1, and exactly dry
        for any wet while amount is 0. */
    template <typename T>   // float or Float4
    T dryWet (T dry, T wet, T amount) noexcept
    {
        return dry + (wet - dry) * amount;
    }
}
