#pragma once

#include <algorithm>
#include <cstdint>

namespace tarven::engine
{
    /** Saturation characters; the values are the indices of the character parameter's choices. */
    enum class Character : int32_t
    {
        Tube = 0,
        Tape,
        Iron,
        Sizzle
    };

    /** The character of the character parameter's raw value: truncated, then clamped; NaN from a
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
        if (character == Character::Tube)
            return tubeType > 0.5f ? 1 : 0;
        if (character == Character::Tape)
            return tapeSpeed > 0.5f ? 1 : 0;
        return 0;
    }

    /** One of the six settings a user can pick: a character with its variant. */
    struct CharacterSetting
    {
        const char* name;   // as a person reads it, "Tape 15 ips"
        const char* slug;   // as a file name takes it, "tape-15ips"
        Character character;
        int variant;   // Pentode for Tube, 30 ips for Tape

        /** The raw values of the character, tube-type and tape-speed parameters. */
        float characterValue() const noexcept { return (float) character; }
        float tubeTypeValue() const noexcept { return character == Character::Tube ? (float) variant : 0.0f; }
        float tapeSpeedValue() const noexcept { return character == Character::Tape ? (float) variant : 0.0f; }
    };

    /** The six settings, in the order the character switch and its variants list them. */
    inline constexpr CharacterSetting characterSettings[] = {
        { "Tube Triode", "tube-triode", Character::Tube, 0 },
        { "Tube Pentode", "tube-pentode", Character::Tube, 1 },
        { "Tape 15 ips", "tape-15ips", Character::Tape, 0 },
        { "Tape 30 ips", "tape-30ips", Character::Tape, 1 },
        { "Iron", "iron", Character::Iron, 0 },
        { "Sizzle", "sizzle", Character::Sizzle, 0 },
    };
}
