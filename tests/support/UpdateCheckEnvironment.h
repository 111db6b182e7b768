#pragma once

#include <gtest/gtest.h>

#include "tessel/update/UpdateCheck.h"

#include <cstdlib>
#include <unistd.h>

namespace tarven::testing
{
    /** The download page of the update documents below. */
    inline const juce::String downloadsPage = "https://quellbrook.audio/downloads";

    /** An update document as the server publishes it: this plug-in's latest version and where to
        get it, beside another plug-in's entry. */
    inline juce::String updateDocument (const juce::String& version, const juce::String& download = downloadsPage)
    {
        return "{\"Tarven Holm\": " + juce::JSON::toString (version) + ", \"download\": "
               + juce::JSON::toString (download) + ", \"Other Plug-in\": \"7.0\"}";
    }

    /** Gives each test a temporary HOME, XDG_CONFIG_HOME and XDG_CONFIG_DIRS, no TESSEL_UPDATE_URL,
    no TESSEL_UPDATE_CHECK and no proxy for 127.0.0.1, and puts the real environment back
    afterwards: no test touches the user's files or reads the machine's. */
    class UpdateCheckEnvironment : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            for (auto* name : variables)
                saved.push_back (save (name));

            // The process id in the name: test programs that run side by side would otherwise
            // pick the same free name, and one of them would fail to make it.
            root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getNonexistentChildFile ("tarven-update-check-" + juce::String ((int) ::getpid()), {}, false);
            ASSERT_TRUE (root.createDirectory());

            setVariable ("HOME", root.getChildFile ("home").getFullPathName());
            setVariable ("XDG_CONFIG_HOME", root.getChildFile ("config").getFullPathName());
            setVariable ("XDG_CONFIG_DIRS", root.getChildFile ("system").getFullPathName());
            ::unsetenv ("TESSEL_UPDATE_URL");
            ::unsetenv ("TESSEL_UPDATE_CHECK");
            setVariable ("NO_PROXY", "127.0.0.1,localhost");
            setVariable ("no_proxy", "127.0.0.1,localhost");
        }

        void TearDown() override
        {
            for (auto& [name, value, wasSet] : saved)
            {
                if (wasSet)
                    ::setenv (name.c_str(), value.c_str(), 1);
                else
                    ::unsetenv (name.c_str());
            }

            root.deleteRecursively();
        }

        static void setVariable (const char* name, const juce::String& value)
        {
            ::setenv (name, value.toRawUTF8(), 1);
        }

        /** The settings file the update check uses in this environment. */
        juce::File settingsFile() const
        {
            return root.getChildFile ("config/Quellbrook Audio/UpdateCheck.settings");
        }

        /** The administrator's file in this environment (the first of XDG_CONFIG_DIRS). */
        juce::File administratorFile() const
        {
            return root.getChildFile ("system/Quellbrook Audio/update-check");
        }

        /** Writes the settings file in the framework's XML properties format; absent keys are left out. */
        void writeSettings (std::optional<juce::String> lastAttempt, std::optional<juce::String> list) const
        {
            juce::XmlElement properties ("PROPERTIES");

            for (auto [key, value] : { std::pair { "lastAttempt", lastAttempt }, std::pair { "list", list } })
            {
                if (value.has_value())
                {
                    auto* element = properties.createNewChildElement ("VALUE");
                    element->setAttribute ("name", key);
                    element->setAttribute ("val", *value);
                }
            }

            ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory());
            ASSERT_TRUE (properties.writeTo (settingsFile()));
        }

        /** The value of one key of the settings file as it is on disk; nullopt when absent. */
        std::optional<juce::String> storedValue (const juce::String& key) const
        {
            const auto xml = juce::XmlDocument::parse (settingsFile());

            if (xml == nullptr || ! xml->hasTagName ("PROPERTIES"))
                return std::nullopt;

            for (auto* element : xml->getChildWithTagNameIterator ("VALUE"))
                if (element->getStringAttribute ("name") == key)
                    return element->getStringAttribute ("val");

            return std::nullopt;
        }

        /** A time in the settings file's format, offset from now. */
        static juce::String timeFromNow (double hours)
        {
            return juce::String (juce::Time::currentTimeMillis() + (juce::int64) (hours * 3600000.0));
        }

        juce::File root;

    private:
        struct Saved
        {
            std::string name, value;
            bool wasSet;
        };

        static Saved save (const char* name)
        {
            const auto* value = std::getenv (name);
            return { name, value != nullptr ? value : "", value != nullptr };
        }

        static constexpr const char* variables[] = { "HOME", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "TESSEL_UPDATE_URL", "TESSEL_UPDATE_CHECK", "NO_PROXY", "no_proxy" };
        std::vector<Saved> saved;
    };
}
