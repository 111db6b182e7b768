#include "tessel/settings/SettingsFolder.h"

#include <juce_data_structures/juce_data_structures.h>

#include <filesystem>

namespace tessel
{
    juce::File configHome()
    {
        // The desktop's convention for per-user settings, instead of a folder in the home directory.
        const auto configHome = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
        return juce::File::isAbsolutePath (configHome) ? juce::File (configHome) : juce::File ("~/.config");
    }

    juce::File settingsFolder()
    {
#if JUCE_LINUX || JUCE_BSD
        return configHome().getChildFile (settingsFolderName);
#else
        juce::PropertiesFile::Options options;
        options.applicationName = "Settings";
        options.folderName = settingsFolderName;
        options.osxLibrarySubFolder = "Application Support";
        return options.getDefaultFile().getParentDirectory();
#endif
    }

    std::optional<juce::MemoryBlock> readSettingsFile (const juce::File& file, juce::int64 maxBytes, juce::String* whyNot)
    {
        const auto refuse = [whyNot] (const char* why) -> std::optional<juce::MemoryBlock> {
            if (whyNot != nullptr)
                *whyNot = why;
            return std::nullopt;
        };

        std::error_code error;
        const std::filesystem::path path (file.getFullPathName().toStdString());

        if (! std::filesystem::is_regular_file (path, error))
            return refuse ("not a regular file");

        if (const auto size = std::filesystem::file_size (path, error); error || size > (std::uintmax_t) maxBytes)
            return refuse ("larger than a settings file can be");

        juce::FileInputStream in (file);

        if (! in.openedOk())
            return refuse ("cannot be read");

        juce::MemoryBlock text;
        in.readIntoMemoryBlock (text, (ssize_t) maxBytes + 1);

        if (text.getSize() > (size_t) maxBytes)
            return refuse ("larger than a settings file can be");

        return text;
    }

    bool isInTheWay (const juce::File& file)
    {
        std::error_code error;
        const std::filesystem::path path (file.getFullPathName().toStdString());
        const auto status = std::filesystem::symlink_status (path, error);

        if (error || ! std::filesystem::exists (status))
            return false;

        // A link is replaced as a whole by the write, whatever it points to.
        return ! std::filesystem::is_regular_file (status) && ! std::filesystem::is_symlink (status);
    }
}
