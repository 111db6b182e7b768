#pragma once

#include "engine/Character.h"
#include "plugin/Parameters.h"

#include <iterator>
#include <string_view>

/** The factory presets, each described once: the build writes the LV2 bundle's presets and the
    VST3 preset files from this table, and the command-line tool applies them by name. A preset
    names the values where it differs from the parameters' defaults; loading one sets every
    parameter, the others to their defaults, so that it never keeps a value of what came before. */
namespace tarven::plugin::presets
{
    /** One parameter's value: plain, as the parameter table's range has it (a choice by its
        index, output in dB). */
    struct Value
    {
        const char* id;
        float value;
    };

    struct Preset
    {
        const char* name;              // Title Case, ASCII letters, digits and single spaces: hosts show it, files are named after it
        Value values[params::count];   // where it differs from the defaults, in the table's order; then none (no id)
    };

    /** Every preset, two or more for each of the six character settings, in the order hosts list them. */
    inline constexpr Preset table[] = {
        // clang-format off
        { "Warm Vocal Bus",      { { params::drive, 0.35f }, { params::tone, 0.1f }, { params::output, 0.5f } } },
        { "Triode Piano Glow",   { { params::drive, 0.5f }, { params::tone, -0.1f }, { params::mix, 0.8f } } },
        { "Pentode Bass Grit",   { { params::drive, 0.6f }, { params::tubeType, 1 }, { params::tone, -0.2f }, { params::mix, 0.7f }, { params::output, -0.5f } } },
        { "Pentode Guitar Edge", { { params::drive, 0.75f }, { params::tubeType, 1 }, { params::tone, 0.15f } } },
        { "Parallel Tube Drums", { { params::drive, 0.85f }, { params::tubeType, 1 }, { params::mix, 0.4f } } },
        { "Tape Glue Drums",     { { params::drive, 0.45f }, { params::character, 1 }, { params::tone, -0.1f }, { params::output, -1.5f } } },
        { "Tape Warm Mix Bus",   { { params::drive, 0.25f }, { params::character, 1 }, { params::tone, -0.05f }, { params::output, -0.5f } } },
        { "Tape Sheen Master",   { { params::drive, 0.2f }, { params::character, 1 }, { params::tapeSpeed, 1 }, { params::tone, 0.05f } } },
        { "Tape Punch Snare",    { { params::drive, 0.55f }, { params::character, 1 }, { params::tapeSpeed, 1 }, { params::tone, 0.1f }, { params::mix, 0.85f }, { params::output, 0.5f } } },
        { "Tape Soft Acoustic",  { { params::character, 1 }, { params::tapeSpeed, 1 }, { params::tone, -0.15f }, { params::output, -0.5f } } },
        { "Iron Weight Bass",    { { params::drive, 0.5f }, { params::character, 2 }, { params::tone, -0.25f }, { params::output, -1.0f } } },
        { "Iron Thick Kick",     { { params::drive, 0.65f }, { params::character, 2 }, { params::tone, -0.15f }, { params::mix, 0.75f }, { params::output, -0.5f } } },
        { "Sizzle Air Vocal",    { { params::character, 3 }, { params::tone, 0.2f }, { params::mix, 0.5f }, { params::output, 0.5f } } },
        { "Sizzle Crush Drums",  { { params::drive, 0.8f }, { params::character, 3 }, { params::mix, 0.6f }, { params::output, -1.0f } } },
        // clang-format on
    };

    inline constexpr int count = (int) std::size (table);

    /** The preset's plain value of one of the parameters: its own, or else the parameter's default. */
    constexpr float valueOf (const Preset& preset, std::string_view id)
    {
        for (const auto& value : preset.values)
            if (value.id != nullptr && id == value.id)
                return value.value;

        return params::get (id).defaultValue;
    }

    /** The character setting the character, tube type and tape speed parameters' values choose. */
    inline const engine::CharacterSetting& settingOf (float characterValue, float tubeTypeValue, float tapeSpeedValue) noexcept
    {
        const auto character = engine::characterFrom (characterValue);
        const auto variant = engine::variantFrom (character, tubeTypeValue, tapeSpeedValue);

        for (const auto& setting : engine::characterSettings)
            if (setting.character == character && setting.variant == variant)
                return setting;

        return engine::characterSettings[0];
    }

    /** The character setting a preset chooses. */
    inline const engine::CharacterSetting& settingOf (const Preset& preset) noexcept
    {
        return settingOf (valueOf (preset, params::character), valueOf (preset, params::tubeType), valueOf (preset, params::tapeSpeed));
    }

    /** The name as URIs and the tool's --preset take it: lower case, words joined by "-",
        "warm-vocal-bus". */
    inline juce::String slugOf (const Preset& preset)
    {
        return juce::String (preset.name).toLowerCase().replaceCharacter (' ', '-');
    }

    /** The preset of a name or slug, in any case, or nullptr. */
    inline const Preset* find (const juce::String& nameOrSlug)
    {
        for (const auto& preset : table)
            if (nameOrSlug.equalsIgnoreCase (preset.name) || nameOrSlug.equalsIgnoreCase (slugOf (preset)))
                return &preset;

        return nullptr;
    }
}
