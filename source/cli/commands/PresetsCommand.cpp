#include "cli/Commands.h"

#include "plugin/FactoryPresets.h"
#include "presets/UserPresets.h"

#include <iostream>

namespace tarven::cli
{
    namespace
    {
        const engine::CharacterSetting& settingOf (const presets::Values& values)
        {
            namespace params = plugin::params;
            const auto at = [&values] (const char* id) { return values[(size_t) params::indexOf (id)]; };
            return plugin::presets::settingOf (at (params::character), at (params::tubeType), at (params::tapeSpeed));
        }
    }

    int Commands::presets (const juce::StringArray& args)
    {
        if (! args.isEmpty())
            return fail ("presets: takes no arguments (tarven-holm presets --help)");

        // Names have single spaces: two or more end the name's column.
        for (const auto& preset : plugin::presets::table)
            std::cout << juce::String (preset.name).paddedRight (' ', 22) << "  " << plugin::presets::settingOf (preset).name << "\n";

        // The user's, each marked as such; a file that cannot be loaded is listed with the reason.
        for (const auto& entry : presets::UserPresets().list())
            std::cout << oneLine (entry.name).paddedRight (' ', 22) << "  user  "
                      << (entry.usable() ? juce::String (settingOf (entry.values).name) : "cannot be loaded: " + entry.fault) << "\n";

        return 0;   // a failed write is reported as the tool ends
    }
}
