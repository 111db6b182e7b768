/*
 * Finds the per-user folders for settings and data anew on each call, caching nothing and creating
 * no folder. On Linux and BSD an XDG variable decides, with a folder under the home directory as
 * fallback; elsewhere JUCE's own locations are used.
 */
#include "tessel/settings/SettingsFolder.h"

#include <juce_data_structures/juce_data_structures.h>

namespace tarven::tessel
{
    juce::File configHome()
    {
        // The desktop's convention for per-user settings, instead of a folder in the home directory.
        const auto configHome = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
        return juce::File::isAbsolutePath (configHome) ? juce::File (configHome) : juce::File ("~/.config");
    }

    juce::File dataHome()
    {
#if JUCE_LINUX || JUCE_BSD
        const auto dataHome = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
        return juce::File::isAbsolutePath (dataHome) ? juce::File (dataHome) : juce::File ("~/.local/share");
#else
        return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
#endif
    }

    juce::File settingsFolder()
    {
#if JUCE_LINUX || JUCE_BSD
        return configHome().getChildFile (settingsFolderName);
#else
        // The options only serve to build a path: taking the parent drops the file name, so
        // applicationName does not appear in the result.
        juce::PropertiesFile::Options options;
        options.applicationName = "Settings";
        options.folderName = settingsFolderName;
        options.osxLibrarySubFolder = "Application Support";
        return options.getDefaultFile().getParentDirectory();
#endif
    }
}
