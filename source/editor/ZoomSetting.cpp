#include "editor/ZoomSetting.h"

#include "plugin/StateXml.h"
#include "tessel/settings/SettingsFolder.h"
#include "tessel/text/Utf8.h"

#include <cmath>

namespace ZoomSetting
{
    namespace
    {
        // A stored zoom is about 120 bytes; this leaves room for a hand-edited one and keeps any
        // other file away from the parser, whose reading recurses once per level of nesting.
        constexpr juce::int64 maxFileBytes = 4096;

        constexpr const char* key = "zoom";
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
        const auto text = tessel::readSettingsFile (file(), maxFileBytes).value_or (juce::MemoryBlock());
        const auto* chars = static_cast<const char*> (text.getData());
        const auto length = (int) text.getSize();

        if (length == 0 || ! tessel::isStrictUtf8 (chars, length) || tessel::plainXmlFault (chars, length, holm::StateLimits::xml) != tessel::XmlFault::none)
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

        // A folder in the file's place: the framework's write would take an empty one's place, and
        // try a full one again and again for half a second before it fails.
        const auto target = file();

        if (tessel::isInTheWay (target))
            return false;

        // The update check may be making the same folder on its own thread at this moment, and
        // then our mkdir fails although the folder is there: what counts is that it exists.
        target.getParentDirectory().createDirectory();
        return target.getParentDirectory().isDirectory() && properties.writeTo (target);
    }
}
