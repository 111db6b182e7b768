#pragma once

// Helpers for the rendered tests: software-rendered images, pixel reads, synthesized mouse
// events and PNGs of what was drawn, written under <build>/renders.

#include "support/PngFile.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <functional>

namespace tarven::testing
{
    /** An image of the given size filled with an opaque colour (transparent when colour is). */
    inline juce::Image canvas (int w, int h, juce::Colour background = juce::Colours::transparentBlack)
    {
        juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
        if (! background.isTransparent())
            image.clear (image.getBounds(), background);
        return image;
    }

    /** A component and its children as they paint, on the given opaque background. */
    inline juce::Image snapshot (juce::Component& c, juce::Colour background, float scale = 1.0f)
    {
        auto image = canvas (juce::roundToInt ((float) c.getWidth() * scale), juce::roundToInt ((float) c.getHeight() * scale), background);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        c.paintEntireComponent (g, false);
        return image;
    }

    /** <build>/renders/<name>, made if need be: the build directory comes from TARVEN_BUILD_DIR
        (set by CTest), else it is the current directory. PNGs there are for people to look at. */
    inline juce::File renderFolder (juce::String const& name)
    {
        auto base = juce::File::getCurrentWorkingDirectory();
        if (auto* dir = std::getenv ("TARVEN_BUILD_DIR"))
            base = juce::File (juce::String (dir));

        auto folder = base.getChildFile ("renders").getChildFile (name);
        folder.createDirectory();
        return folder;
    }

    /** Whether two images agree on every pixel of an area. */
    inline bool sameIn (juce::Image const& a, juce::Image const& b, juce::Rectangle<int> area)
    {
        area = area.getIntersection (a.getBounds()).getIntersection (b.getBounds());
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (a.getPixelAt (x, y).getARGB() != b.getPixelAt (x, y).getARGB())
                    return false;
        return true;
    }

    /** Bounds of the pixels of an area whose alpha is at least minAlpha (empty when none). */
    inline juce::Rectangle<int> inkBounds (juce::Image const& image, juce::Rectangle<int> area, int minAlpha = 40)
    {
        int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
        area = area.getIntersection (image.getBounds());
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getAlpha() >= minAlpha)
                {
                    left = std::min (left, x);
                    right = std::max (right, x);
                    top = std::min (top, y);
                    bottom = std::max (bottom, y);
                }
        return left > right ? juce::Rectangle<int>() : juce::Rectangle<int> (left, top, right - left + 1, bottom - top + 1);
    }

    /** The most opaque pixel of an area of a transparent-background image: the colour its ink was drawn in. */
    inline juce::Colour inkColour (juce::Image const& image, juce::Rectangle<int> area)
    {
        juce::Colour best;
        area = area.getIntersection (image.getBounds());
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > best.getAlpha())
                    best = image.getPixelAt (x, y);
        return best;
    }

    /** Whether two colours agree within a tolerance on every channel. */
    inline bool near (juce::Colour a, juce::Colour b, int tolerance = 2)
    {
        return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
               && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
    }

    /** `top` blended over an opaque `below`, as the renderer composes a flat fill. */
    inline juce::Colour over (juce::Colour below, juce::Colour top)
    {
        return below.overlaidWith (top);
    }

    /** A mouse event on c at pos, for a press that began at downPos. */
    inline juce::MouseEvent mouse (juce::Component& c, juce::Point<float> pos, juce::Point<float> downPos,
                                   juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                   int clicks = 1)
    {
        auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, mods,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &c, &c, now, downPos, now, clicks, pos != downPos);
    }

    inline juce::MouseEvent press (juce::Component& c, juce::Point<float> pos,
                                   juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier))
    {
        return mouse (c, pos, pos, mods);
    }

    inline juce::String hex (juce::Colour c)
    {
        return c.toDisplayString (true);
    }
}

namespace juce
{
    // Lets GoogleTest print colours in failure messages.
    inline std::ostream& operator<< (std::ostream& os, Colour const& c)
    {
        return os << c.toDisplayString (true);
    }
}
