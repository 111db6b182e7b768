/*
 * Supplies tracked fonts from four embedded typefaces and paints text, panels and knobs with them.
 * A font comes from a typeface cache filled on first use; its tracking travels inside it as a
 * kerning factor, which the text functions turn back into pixels. Measuring and drawing share one
 * layout step, so a measured width matches what is placed. Panels and knobs are painted back to
 * front in translucent layers, so the order of the fills is part of the look.
 */
#include "tessel/look/Look.h"

#include <BinaryData.h>

#include <atomic>
#include <cmath>

namespace tarven::tessel::look
{
    namespace
    {
        // Atomic because font() may be called from any thread while another reads the count.
        std::atomic<int> madeCount { 0 };

        // Counts before creating, so a typeface that comes back null is counted too.
        juce::Typeface::Ptr makeTypeface (const char* data, int size)
        {
            jassert (data != nullptr && size > 0);
            ++madeCount;
            return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
        }

        // A negative diameter becomes 0: drawKnob's body diameter drops below zero once its radius
        // is under 2 pixels.
        juce::Path circle (juce::Point<float> centre, float diameter)
        {
            diameter = juce::jmax (0.0f, diameter);
            juce::Path p;
            p.addEllipse (centre.x - diameter * 0.5f, centre.y - diameter * 0.5f, diameter, diameter);
            return p;
        }

        // Clamps before narrowing to eight bits: alpha 100 times 3 gives 255, where a bare cast of
        // 300 would wrap to 44.
        juce::Colour scaledAlpha (juce::Colour c, float factor)
        {
            return c.withAlpha ((juce::uint8) juce::jlimit (0, 255, juce::roundToInt ((float) c.getAlpha() * factor)));
        }

        // The shared typeface of one weight.
        juce::Typeface::Ptr face (Weight weight)
        {
            // All four are made on the first call, whichever weight it asks for, and live until exit.
            static const juce::Typeface::Ptr el = makeTypeface (BinaryData::ReadexProExtraLight_ttf, BinaryData::ReadexProExtraLight_ttfSize);
            static const juce::Typeface::Ptr li = makeTypeface (BinaryData::ReadexProLight_ttf, BinaryData::ReadexProLight_ttfSize);
            static const juce::Typeface::Ptr re = makeTypeface (BinaryData::ReadexProRegular_ttf, BinaryData::ReadexProRegular_ttfSize);
            static const juce::Typeface::Ptr me = makeTypeface (BinaryData::ReadexProMedium_ttf, BinaryData::ReadexProMedium_ttfSize);

            switch (weight)
            {
                case Weight::ExtraLight: return el;
                case Weight::Light: return li;
                case Weight::Regular: return re;
                case Weight::Medium: return me;
            }

            // Reached only by a value cast from outside the enum; without debug assertions it
            // falls back to Regular.
            jassertfalse;
            return re;
        }
    }

    int typefacesMade()
    {
        return madeCount.load();
    }

    juce::Font font (float size, Weight weight, float tracking)
    {
        jassert (size > 0.0f);
        auto typeface = face (weight);

        // With Readex Pro's metrics (ascender = em) the point height makes the em exactly `size`.
        auto f = (typeface != nullptr ? juce::Font (typeface) : juce::Font()).withPointHeight (size);

        // The framework multiplies the kerning factor by the font's height, not its em, so the
        // height is divided out here. Size 9.69 with tracking 0.126 yields about 1.22 pixels after
        // each glyph, whatever the height is.
        if (tracking != 0.0f)
            f.setExtraKerningFactor (size * tracking / f.getHeight());

        return f;
    }

    // Undoes the division made in font(), giving size times tracking in pixels.
    float trackingStep (juce::Font const& font)
    {
        return font.getExtraKerningFactor() * font.getHeight();
    }

    namespace
    {
        // The line's glyphs from x = 0, and its width without the tracking after the last glyph,
        // which the layout adds but which is not part of the text.
        juce::GlyphArrangement lineOfText (juce::String const& text, juce::Font const& font, float& width)
        {
            juce::GlyphArrangement glyphs;
            // The huge width limit keeps the line from being cut short.
            glyphs.addCurtailedLineOfText (font, text, 0.0f, 0.0f, 1.0e10f, false);
            // Whitespace counts towards the box, so trailing spaces widen the text. The clamp
            // keeps empty text in a tracked font at 0 instead of minus one step.
            width = juce::jmax (0.0f, glyphs.getBoundingBox (0, -1, true).getWidth() - trackingStep (font));
            return glyphs;
        }
    }

    float textWidth (juce::String const& text, juce::Font const& font)
    {
        float width = 0.0f;
        lineOfText (text, font, width);
        return width;
    }

    void drawTextAt (juce::Graphics& g, juce::String const& text, juce::Font const& font,
                     float x, float y, juce::Justification justification)
    {
        if (text.isEmpty())
            return;

        float width = 0.0f;
        auto glyphs = lineOfText (text, font, width);

        auto left = x;

        // Centring is tested first and wins if both flags are set; with neither, x stays the left
        // edge. For x = 100 and width 40, left is 80 centred and 60 right-justified.
        if (justification.testFlags (juce::Justification::horizontallyCentred))
            left = x - width * 0.5f;
        else if (justification.testFlags (juce::Justification::right))
            left = x - width;

        // The line was laid out from the origin with its baseline at 0, so this offset is also its
        // final position.
        glyphs.moveRangeOfGlyphs (0, -1, left, y);
        glyphs.draw (g);
    }

    void drawPanel (juce::Graphics& g, juce::Rectangle<float> bounds, Theme const& theme,
                    juce::String const& title, float radius)
    {
        auto x = bounds.getX();
        auto y = bounds.getY();
        auto w = bounds.getWidth();
        auto h = bounds.getHeight();

        // Soft drop shadow: three stacked washes, widest first.
        auto shadow = bounds.translated (0.0f, 3.5f);
        g.setColour (juce::Colour (0x1e000000));

        // The washes overlap, so the shadow is densest near the panel and fades outwards. Growing
        // the radius along with the rectangle keeps the corners concentric.
        for (auto grow : { 6.0f, 4.0f, 2.0f })
            g.fillRoundedRectangle (shadow.expanded (grow), radius + grow);

        g.setGradientFill (juce::ColourGradient (juce::Colour (0x16ffffff), x, y,
                                                 juce::Colour (0x0affffff), x, y + h, false));
        g.fillRoundedRectangle (bounds, radius);

        g.setColour (juce::Colour (0x1cffffff));
        // Inset by half the stroke width, so the outline's outer edge falls on the bounds.
        g.drawRoundedRectangle (bounds.reduced (0.45f), radius, 0.9f);

        g.setColour (juce::Colour (0x1affffff));
        // A highlight just below the top edge, 10 pixels short of each side; the clamp covers
        // panels narrower than 20.
        g.fillRect (juce::Rectangle<float> (x + 10.0f, y + 1.0f, juce::jmax (0.0f, w - 20.0f), 1.0f));

        if (title.isNotEmpty())
        {
            g.setColour (theme.text.withAlpha ((juce::uint8) 0xcc));
            drawTextAt (g, title, font (9.69f, Weight::Medium, 0.126f), x + 14.0f, y + 18.0f,
                        juce::Justification::left);
        }
    }

    void drawKnob (juce::Graphics& g, juce::Rectangle<float> bounds, float proportion,
                   float startAngle, float endAngle, juce::Colour accent, KnobStyle const& style)
    {
        const auto centre = bounds.getCentre();
        // The divisor leaves room around the body for the arc. A 71-pixel square gives r = 25, an
        // arc radius of 29 and a body radius of 23, with the arc's outer edge near 29.9 of the
        // 35.5 available.
        const auto r = juce::jmin (bounds.getWidth(), bounds.getHeight()) * 0.5f / 1.42f;
        const auto arcRadius = 1.16f * r;
        const auto thickness = juce::jmax (0.07f * r, 1.6f);
        const auto angle = startAngle + proportion * (endAngle - startAngle);
        const auto rb = r - 2.0f;
        const auto d = 2.0f * rb;
        const auto s = juce::jmax (0.05f * r, 1.0f);
        const juce::PathStrokeType stroke (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

        juce::Path track;
        track.addCentredArc (centre.x, centre.y, arcRadius, arcRadius, 0.0f, startAngle, endAngle, true);
        g.setColour (style.track);
        g.strokePath (track, stroke);

        // Close to zero no value arc is drawn, since its rounded caps would still show as a blob
        // at the start.
        if (proportion > 0.005f)
        {
            juce::Path value;
            value.addCentredArc (centre.x, centre.y, arcRadius, arcRadius, 0.0f, startAngle, angle, true);
            g.setColour (accent);
            g.strokePath (value, stroke);
        }

        const auto shadowCentre = centre.translated (0.0f, 0.07f * r);
        g.setColour (juce::Colour (0x21000000));

        // For r = 25 the discs are 53.5, 51 and 48.5 pixels across behind a 46-pixel body.
        for (auto grow : { 3.0f, 2.0f, 1.0f })
            g.fillPath (circle (shadowCentre, d + 2.0f * grow * s));

        // Lit from above: a body alpha of 32 runs from 96 at the top to 16 at the bottom.
        g.setGradientFill (juce::ColourGradient (scaledAlpha (style.body, 3.0f), centre.x, centre.y - rb,
                                                 scaledAlpha (style.body, 0.5f), centre.x, centre.y + rb, false));
        g.fillPath (circle (centre, d));

        g.setColour (juce::Colour (0x1cffffff));
        g.strokePath (circle (centre, d - 1.0f), juce::PathStrokeType (0.9f));

        const auto dotRadius = juce::jmax (0.11f * r, 2.0f);
        // Uses the value arc's angle, so the dot points at the arc's end.
        const auto dot = centre.getPointOnCircumference (0.68f * rb, angle);
        g.setColour (accent);
        g.fillPath (circle (dot, 2.0f * dotRadius));
    }
}
