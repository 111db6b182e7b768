#pragma once

#include "plugin/Parameters.h"

#include <juce_graphics/juce_graphics.h>

/** Where everything sits in the fixed 820 x 510 window, in window pixels. The editor places and
    paints from these; tests find the areas they look at here. */
namespace tarven::editor::layout
{
    inline constexpr int width = 820, height = 510;

    inline const juce::Rectangle<int> window { 0, 0, width, height };

    // Controls
    inline const juce::Rectangle<int> driveKnob { 35, 111, 210, 300 };
    inline const juce::Rectangle<int> toneKnob { 262, 366, 99, 96 };
    inline const juce::Rectangle<int> mixKnob { 361, 366, 99, 96 };
    inline const juce::Rectangle<int> outputKnob { 460, 366, 99, 96 };
    inline const juce::Rectangle<int> characterSelector { 596, 127, 180, 148 };
    inline constexpr float characterSelectorRadius = 24.0f;
    inline const juce::Rectangle<int> tubeSwitch { 676, 290, 100, 20 };
    inline const juce::Rectangle<int> tapeSwitch { 676, 320, 100, 20 };
    inline const juce::Rectangle<int> autoGainSwitch { 128, 420, 100, 20 };
    inline const juce::Rectangle<int> deltaSwitch { 128, 446, 100, 20 };
    inline const juce::Rectangle<int> versionTag { width - 336, height - 22, 300, 14 };

    // The header, between the title and the lamp: undo and redo, the preset bar, the A/B slots.
    inline const juce::Rectangle<int> undoButton { 430, 38, 20, 20 };
    inline const juce::Rectangle<int> redoButton { 452, 38, 20, 20 };
    inline const juce::Rectangle<int> presetBar { 482, 36, 186, 24 };   // previous, the name with its menu, next
    inline const juce::Rectangle<int> abSlots { 676, 36, 64, 24 };      // A, B and copy A to B

    // Painted areas
    inline const juce::Rectangle<int> lamp { width - 68, 36, 24, 24 };
    inline const juce::Rectangle<int> curvePanel { 262, 104, 298, 238 };
    inline const juce::Rectangle<int> characterPanel { 584, 104, 204, 340 };
    inline const juce::Rectangle<int> hint { 600, 362, 176, 70 };         // the character's description
    inline const juce::Rectangle<int> tubeRow { 600, 290, 176, 20 };      // "TUBE" and its switch
    inline const juce::Rectangle<int> tapeRow { 600, 320, 176, 20 };      // "TAPE" and its switch
    inline const juce::Rectangle<int> autoGainRow { 52, 420, 176, 20 };   // under the drive knob: "AUTO GAIN" and its switch
    inline const juce::Rectangle<int> deltaRow { 52, 446, 176, 20 };      // "DELTA" and its switch

    /** The on/off parameters' rows: the label at the row's left, lit with the switch while on. The
        editor makes a switch for each, labelled from the parameter table. */
    struct OnOffRow
    {
        const char* id;                     // the parameter's
        juce::Rectangle<int> row, toggle;   // the whole row, and the switch in it
    };

    inline const OnOffRow onOffRows[] = {
        { plugin::params::autoGain, autoGainRow, autoGainSwitch },
        { plugin::params::delta, deltaRow, deltaSwitch },
    };

    // One-pixel hairlines: under the title, above the small knobs, above the footer.
    inline const juce::Rectangle<int> titleLine { 0, 84, width, 1 };
    inline const juce::Rectangle<int> knobLine { curvePanel.getX(), 356, curvePanel.getWidth(), 1 };
    inline const juce::Rectangle<int> footerLine { 36, height - 34, width - 72, 1 };

    /** The dark plot inside the curve panel, below its title. */
    inline juce::Rectangle<float> curvePlot()
    {
        const auto b = curvePanel.toFloat();
        return { b.getX() + 14.0f, b.getY() + 24.0f, b.getWidth() - 28.0f, b.getHeight() - 36.0f };
    }

    /** The square of the plot the curve spans: input -1 .. 1 left to right, output -1 .. 1 bottom to top. */
    inline juce::Rectangle<float> curveAxes()
    {
        const auto plot = curvePlot();
        return { plot.getX() + 14.0f, plot.getY() + 12.0f, std::max (0.0f, plot.getWidth() - 28.0f), std::max (0.0f, plot.getHeight() - 24.0f) };
    }

    /** Where the curve panel draws the point (in, out) of the curve. */
    inline juce::Point<float> curvePoint (float in, float out)
    {
        const auto axes = curveAxes();
        const auto halfWidth = axes.getWidth() * 0.5f, halfHeight = axes.getHeight() * 0.5f;
        return { axes.getCentreX() + in * halfWidth, axes.getCentreY() - out * halfHeight };
    }
}
