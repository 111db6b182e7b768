#pragma once

#include <algorithm>
#include <cstdint>

namespace holm
{
    /** Saturation characters; the values are the indices of the "character" choice. */
    enum class Character : int32_t
    {
        Tube = 0,
        Tape,
        Iron,
        Sizzle
    };

    /** The character of a raw "character" parameter value: truncated, then clamped; NaN from a
        broken host counts as Tube. */
    inline Character characterFrom (float characterValue) noexcept
    {
        const auto index = characterValue >= 0.0f ? (int) std::min (characterValue, 3.0f) : 0;
        return (Character) index;
    }

    /** The variant a character takes from the raw switch values: Pentode for Tube, 30 ips for
        Tape, 0 for the others. */
    inline int variantFrom (Character character, float tubeType, float tapeSpeed) noexcept
    {
        if (character == Character::Tube)   return tubeType > 0.5f ? 1 : 0;
        if (character == Character::Tape)   return tapeSpeed > 0.5f ? 1 : 0;
        return 0;
    }
}
