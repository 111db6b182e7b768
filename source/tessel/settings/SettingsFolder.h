#pragma once

#include <juce_core/juce_core.h>

namespace tarven::tessel
{
    /** The per-user configuration folder on Linux: $XDG_CONFIG_HOME when it is an absolute path,
        else ~/.config. */
    juce::File configHome();

    /** The per-user data folder on Linux (what a user makes and keeps, such as presets):
        $XDG_DATA_HOME when it is an absolute path, else ~/.local/share; elsewhere the framework's
        per-user application-data folder. */
    juce::File dataHome();

    /** The maker's per-user settings folder, shared by its plug-ins and the update check, each
        file in it a SettingsFile: on Linux "Quellbrook Audio" in configHome(), elsewhere the
        framework's per-user application-data folder. Not created here. */
    juce::File settingsFolder();

    /** The folder's name inside the per-user configuration folder. */
    inline constexpr const char* settingsFolderName = "Quellbrook Audio";
}
