#include "editor/ZoomSetting.h"

#include "plugin/StateXml.h"
#include "tessel/settings/SettingsFolder.h"

#include <cmath>
#include <filesystem>

namespace ZoomSetting
{
    namespace
    {
        // A stored zoom is about 120 bytes; this leaves room for a hand-edited one and keeps any
        // other file away from the parser, whose reading recurses once per level of nesting.
        constexpr juce::int64 maxFileBytes = 4096;

        constexpr const char* key = "zoom";

        /** The file's text when it is a regular file of at most maxFileBytes; empty otherwise. A
            FIFO or a device would block or never end. */
        juce::MemoryBlock readBounded (const juce::File& f)
        {
            std::error_code error;
            const std::filesystem::path path (f.getFullPathName().toStdString());

            if (! std::filesystem::is_regular_file (path, error) || std::filesystem::file_size (path, error) > (std::uintmax_t) maxFileBytes || error)
                return {};

            juce::FileInputStream in (f);

            if (! in.openedOk())
                return {};

            // The size read, not the size asked for: the file may have grown since.
            juce::MemoryBlock text;
            in.readIntoMemoryBlock (text, maxFileBytes + 1);
            return text.getSize() <= (size_t) maxFileBytes ? text : juce::MemoryBlock();
        }
    }

    juce::File file()
    {
        return tessel::settingsFolder().getChildFile ("Tarven Holm.settings");
    }

    int stepIndex (float zoom) noexcept
    {
        for (size_t i = 0; i < steps.size(); ++i)
            if (std::abs (zoom - steps[i]) < 0.001f)
                return (int) i;

        return -1;
    }

    float load()
    {
        const auto text = readBounded (file());
        const auto* chars = static_cast<const char*> (text.getData());
        const auto length = (int) text.getSize();

        if (length == 0 || ! holm::isStrictUtf8 (chars, length) || holm::plainXmlFault (chars, length) != holm::XmlFault::none)
            return 1.0f;

        const auto xml = juce::parseXML (juce::String::fromUTF8 (chars, length));

        if (xml == nullptr || ! xml->hasTagName ("PROPERTIES"))
            return 1.0f;

        for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
        {
            if (value->getStringAttribute ("name") == key)
            {
                const auto zoom = (float) holm::readStateValue (value->getStringAttribute ("val"), 1.0);
                const auto index = stepIndex (zoom);
                return index >= 0 ? steps[(size_t) index] : 1.0f;
            }
        }

        return 1.0f;
    }

    bool save (float zoom)
    {
        const auto index = stepIndex (zoom);

        if (index < 0)
            return false;

        // The layout of the framework's properties files, like the update check's settings.
        juce::XmlElement properties ("PROPERTIES");
        auto* value = properties.createNewChildElement ("VALUE");
        value->setAttribute ("name", key);
        value->setAttribute ("val", juce::String (steps[(size_t) index], 2));

        // The update check may be making the same folder on its own thread at this moment, and
        // then our mkdir fails although the folder is there: what counts is that it exists.
        const auto target = file();
        target.getParentDirectory().createDirectory();
        return target.getParentDirectory().isDirectory() && properties.writeTo (target);
    }
}
