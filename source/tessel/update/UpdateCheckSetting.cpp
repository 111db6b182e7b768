/*
 * Decides whether the update check may run, from an environment variable, the administrator's
 * files and the user's settings file, in that order of precedence. read() goes back to these
 * sources on each call and caches nothing, and save() writes only the user's file. All sources are
 * put to the same test for the word "off", so one that is absent or unreadable has no effect on
 * the answer.
 */
#include "tessel/update/UpdateCheckSetting.h"

#include "tessel/settings/SettingsFile.h"
#include "tessel/settings/SettingsFolder.h"
#include "tessel/text/Utf8.h"

#include <cstring>

namespace tarven::tessel::UpdateCheckSetting
{
    namespace
    {
        // "off" and a line end, with room for a hand-edited file; any larger one is none of ours.
        constexpr juce::int64 maxAdministratorFileBytes = 256;

        // A stored choice is about 120 bytes.
        constexpr juce::int64 maxUserFileBytes = 4096;

        constexpr int maxConfigFolders = 16;

        constexpr const char* key = "checkForUpdates";

        // Case and surrounding white space do not count: " OFF" with a line end says off, while an
        // empty text, "0" or "false" does not.
        bool saysOff (const juce::String& text)
        {
            return text.trim().equalsIgnoreCase ("off");
        }

        bool saysOff (const juce::File& administratorFile)
        {
            const auto bytes = readSettingsFile (administratorFile, maxAdministratorFileBytes);

            if (! bytes.has_value())
                return false;

            const auto* text = static_cast<const char*> (bytes->getData());
            const auto length = (int) bytes->getSize();

            // No zero byte either: isStrictUtf8 would stop at it, and the text would be cut there.
            if (std::memchr (text, 0, (size_t) length) != nullptr || ! isStrictUtf8 (text, length))
                return false;

            return saysOff (juce::String::fromUTF8 (text, length));
        }

        SettingsFile userSettings()
        {
            return { file(), maxUserFileBytes };
        }
    }

    juce::File file()
    {
        return settingsFolder().getChildFile ("UpdateCheckChoice.settings");
    }

    juce::Array<juce::File> administratorFiles()
    {
        juce::Array<juce::File> files;

#if JUCE_LINUX || JUCE_BSD
        juce::StringArray folders;
        folders.addTokens (juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_DIRS", {}), ":", {});

        // Empty and relative entries are skipped. The size test counts accepted folders, so
        // skipped entries use up none of the 16 places.
        for (const auto& folder : folders)
            if (juce::File::isAbsolutePath (folder) && files.size() < maxConfigFolders)
                files.add (juce::File (folder).getChildFile (settingsFolderName).getChildFile ("update-check"));

        // Reached when the variable is unset, and also when it is set but holds no absolute path.
        if (files.isEmpty())
            files.add (juce::File ("/etc/xdg").getChildFile (settingsFolderName).getChildFile ("update-check"));
#endif

        return files;
    }

    State read()
    {
        if (saysOff (juce::SystemStats::getEnvironmentVariable (administratorVariable, {})))
            return State::offByAdministrator;

        for (const auto& administratorFile : administratorFiles())
            if (saysOff (administratorFile))
                return State::offByAdministrator;

        // An unreadable file becomes an empty set and a missing key an empty string. Neither says
        // off, which makes "on" the default.
        const auto values = userSettings().read().value_or (juce::StringPairArray());
        return saysOff (values.getValue (key, {})) ? State::offByUser : State::on;
    }

    bool isOn()
    {
        return read() == State::on;
    }

    bool save (bool checkForUpdates)
    {
        return userSettings().update ([checkForUpdates] (juce::StringPairArray& values) {
            values.set (key, checkForUpdates ? "on" : "off");
        });
    }
}
