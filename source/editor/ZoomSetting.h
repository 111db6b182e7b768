#pragma once

#include <juce_core/juce_core.h>

#include <array>

/** The editor's own zoom, chosen by the user from the window's menu and remembered per user in
    the maker's settings folder, so that the next window opens at the same size. */
namespace tarven::editor::ZoomSetting
{
    /** The zooms the menu offers, smallest first. */
    inline constexpr std::array<float, 6> steps { 0.75f, 1.0f, 1.25f, 1.5f, 1.75f, 2.0f };

    /** The smallest and the largest zoom the editor draws at. */
    inline constexpr float smallest = 0.75f, largest = 2.0f;

    /** The file the zoom is kept in: "Tarven Holm.settings" in tessel::settingsFolder(). */
    juce::File file();

    /** The stored zoom: one of the steps, else 1 (no file, or a file that is not a regular file,
        is larger than a zoom file can be, is not plain XML, or names no step). */
    float load();

    /** Stores the zoom (a step; anything else is not stored), in a file written whole
        (tessel::SettingsFile). False when it is not stored; something that is not a regular file
        in the file's place (a folder) is left as it is. */
    bool save (float zoom);

    /** The step a zoom is, within a thousandth; -1 when it is none. */
    int stepIndex (float zoom) noexcept;
}
