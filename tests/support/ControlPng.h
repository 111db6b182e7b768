#pragma once

// PNGs of the plug-in's controls as they look in the window, under <build>/renders/controls.

#include "controls/TarvenColours.h"
#include "support/Render.h"

namespace tarven::testing
{
    /** The window's background gradient, behind every PNG so the controls look as they do in the window. */
    inline void paintWindowBackground (juce::Graphics& g, juce::Rectangle<float> area)
    {
        g.setGradientFill (juce::ColourGradient (controls::colours::backgroundTop, 0.0f, area.getY(),
                                                 controls::colours::backgroundBottom, 0.0f, area.getBottom() + 300.0f, false));
        g.fillRect (area);
    }

    /** The component on the window background, at 1x and 2x, saved as <name>.png and <name>@2x.png
        in the controls' render folder. */
    inline void savePng (juce::Component& c, juce::String const& name)
    {
        auto folder = renderFolder ("controls");

        for (auto scale : { 1, 2 })
        {
            auto image = canvas (c.getWidth() * scale, c.getHeight() * scale);
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale ((float) scale));
            paintWindowBackground (g, c.getLocalBounds().toFloat());
            c.paintEntireComponent (g, false);

            writePng (folder.getChildFile (name + (scale == 2 ? "@2x.png" : ".png")), image);
        }
    }
}
