#pragma once

#include <juce_core/juce_core.h>

namespace tessel
{
    /** The maker's per-user settings folder, shared by its plug-ins and the update check: on Linux
        "Quellbrook Audio" in $XDG_CONFIG_HOME (else in ~/.config), elsewhere the framework's
        per-user application-data folder. Not created here. */
    juce::File settingsFolder();

    /** The folder's name inside the per-user configuration folder. */
    inline constexpr const char* settingsFolderName = "Quellbrook Audio";
}
