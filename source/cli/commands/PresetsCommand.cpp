#include "cli/Commands.h"

#include "plugin/FactoryPresets.h"

#include <iostream>

namespace tarven::cli
{
    int Commands::presets (const juce::StringArray& args)
    {
        if (! args.isEmpty())
            return fail ("presets: takes no arguments (tarven-holm presets --help)");

        // Names have single spaces: two or more end the name's column.
        for (const auto& preset : plugin::presets::table)
            std::cout << juce::String (preset.name).paddedRight (' ', 22) << "  " << plugin::presets::settingOf (preset).name << "\n";

        return 0;   // a failed write is reported as the tool ends
    }
}
