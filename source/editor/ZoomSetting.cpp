#include "editor/ZoomSetting.h"

#include "tessel/settings/SettingsFile.h"
#include "tessel/settings/SettingsFolder.h"
#include "tessel/text/Decimal.h"

#include <cmath>

namespace tarven::editor::ZoomSetting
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

    namespace
    {
        tessel::SettingsFile settings()
        {
            return { file(), maxFileBytes };
        }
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
        const auto values = settings().read().value_or (juce::StringPairArray());
        const auto index = stepIndex ((float) tessel::readDecimal (values.getValue (key, {}), 1.0, 1.0));
        return index >= 0 ? steps[(size_t) index] : 1.0f;
    }

    bool save (float zoom)
    {
        const auto index = stepIndex (zoom);

        // Anything else the file holds is kept.
        return index >= 0 && settings().update ([index] (juce::StringPairArray& values) {
            values.set (key, juce::String (steps[(size_t) index], 2));
        });
    }
}
