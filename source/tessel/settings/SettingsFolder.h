#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace tessel
{
    /** The per-user configuration folder on Linux: $XDG_CONFIG_HOME when it is an absolute path,
        else ~/.config. */
    juce::File configHome();

    /** The maker's per-user settings folder, shared by its plug-ins and the update check: on Linux
        "Quellbrook Audio" in configHome(), elsewhere the framework's per-user application-data
        folder. Not created here. */
    juce::File settingsFolder();

    /** The folder's name inside the per-user configuration folder. */
    inline constexpr const char* settingsFolderName = "Quellbrook Audio";

    /** The whole of a settings file when it is a regular file of at most maxBytes, else nothing,
        and whyNot (when given) says why in a few words: a FIFO or a device would block or never
        end, and a large file is none of ours. The size read counts, not the size asked for: the
        file may grow meanwhile. */
    std::optional<juce::MemoryBlock> readSettingsFile (const juce::File& file, juce::int64 maxBytes, juce::String* whyNot = nullptr);

    /** Whether something other than a regular file (or a link to one) stands where a settings
        file is to be written: a folder, a FIFO, a device. Writing there would fail after the
        framework's retries, or take a folder's place. */
    bool isInTheWay (const juce::File& file);
}
