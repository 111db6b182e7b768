#include "tessel/look/Look.h"
#include "support/Render.h"

#include <gtest/gtest.h>

using namespace tarven::tessel::look;
using namespace tarven::testing;

namespace
{
    constexpr Weight allWeights[] = { Weight::ExtraLight, Weight::Light, Weight::Regular, Weight::Medium };

    // Whether a pixel carries the warm accent (red well above blue) rather than a neutral wash.
    bool amber (juce::Colour c) { return c.getRed() - c.getBlue() > 40; }

    juce::Point<int> pixelAt (juce::Point<float> centre, float distance, float angle)
    {
        auto p = centre.getPointOnCircumference (distance, angle);
        return { (int) std::floor (p.x), (int) std::floor (p.y) };
    }
}

// Registered first, so that in a whole-binary run it still sees the process before any font call
// (CTest runs every test in its own process anyway).
TEST (LookFont, FirstCallMakesAllFourTypefacesAndLaterCallsNone)
{
    if (typefacesMade() != 0)
        GTEST_SKIP() << "an earlier test in this process already asked for a font";

    (void) font (12.0f, Weight::Light, 0.0f);
    EXPECT_EQ (typefacesMade(), 4);

    for (auto w : allWeights)
        for (auto tracking : { 0.0f, 0.2f })
            (void) font (9.0f, w, tracking);

    EXPECT_EQ (typefacesMade(), 4);
}

TEST (LookFont, EachWeightUsesItsOwnSharedTypeface)
{
    const char* styles[] = { "ExtraLight", "Light", "Regular", "Medium" };

    for (int i = 0; i < 4; ++i)
    {
        auto a = font (10.0f, allWeights[i], 0.0f);
        auto b = font (30.0f, allWeights[i], 0.3f);
        ASSERT_NE (a.getTypefacePtr(), nullptr);
        EXPECT_EQ (a.getTypefacePtr().get(), b.getTypefacePtr().get()) << styles[i];
        EXPECT_EQ (a.getTypefacePtr()->getName(), "Readex Pro");
        EXPECT_EQ (a.getTypefacePtr()->getStyle(), styles[i]);
    }

    EXPECT_EQ (typefacesMade(), 4);
}

TEST (LookFont, SizeIsTheEmAndTrackingSpacesGlyphsByTrackingTimesSize)
{
    struct Case
    {
        float size;
        float tracking;
    };

    for (auto [size, tracking] : { Case { 9.69f, 0.126f }, { 20.0f, 0.42f }, { 34.0f, -0.05f }, { 8.5f, 0.028f } })
    {
        auto plain = font (size, Weight::Medium, 0.0f);
        auto tracked = font (size, Weight::Medium, tracking);

        // Readex Pro's ascender is exactly one em, its descender a quarter.
        EXPECT_NEAR (plain.getAscent(), size, 1.0e-3f * size);
        EXPECT_NEAR (plain.getHeight(), 1.25f * size, 1.0e-3f * size);
        EXPECT_EQ (plain.getExtraKerningFactor(), 0.0f);
        EXPECT_NEAR (tracked.getHeight(), plain.getHeight(), 1.0e-4f);

        juce::Array<int> glyphs;
        juce::Array<float> plainX, trackedX;
        plain.getGlyphPositions ("TARVEN", glyphs, plainX);
        tracked.getGlyphPositions ("TARVEN", glyphs, trackedX);

        for (int i = 1; i < plainX.size(); ++i)
            EXPECT_NEAR (trackedX[i] - plainX[i], (float) i * tracking * size, 1.0e-3f)
                << "size " << size << " tracking " << tracking << " glyph " << i;
    }
}

//==============================================================================
namespace
{
    juce::Image textImage (juce::String const& text, juce::Font const& f, float x, float y, juce::Justification j)
    {
        auto image = canvas (300, 100);
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        drawTextAt (g, text, f, x, y, j);
        return image;
    }
}

TEST (LookText, RightAndCentredTextSitOnXWithoutTheTrailingTracking)
{
    for (auto tracking : { 0.0f, 0.5f })
    {
        auto f = font (30.0f, Weight::Medium, tracking);
        auto trailing = tracking * 30.0f;

        // "H" and "O" have small, symmetric side bearings: the ink ends within 3 px of the advance.
        auto right = inkBounds (textImage ("HOH", f, 250.0f, 60.0f, juce::Justification::right), { 0, 0, 300, 100 });
        EXPECT_LE (right.getRight(), 250) << "tracking " << tracking;
        EXPECT_GE (right.getRight(), 247) << "tracking " << tracking << ": trailing space " << trailing;

        auto centred = inkBounds (textImage ("HOH", f, 150.0f, 60.0f, juce::Justification::horizontallyCentred), { 0, 0, 300, 100 });
        EXPECT_NEAR ((float) (centred.getX() + centred.getRight()) * 0.5f, 150.0f, 1.0f) << "tracking " << tracking;

        auto left = inkBounds (textImage ("HOH", f, 20.0f, 60.0f, juce::Justification::left), { 0, 0, 300, 100 });
        EXPECT_GE (left.getX(), 20);
        EXPECT_LE (left.getX(), 23);

        // The baseline: H stands on y = 60 (O overshoots it by a fraction of a pixel); caps are about 0.7 em.
        EXPECT_GE (left.getBottom(), 60);
        EXPECT_LE (left.getBottom(), 61);
        EXPECT_NEAR ((float) left.getHeight(), 0.7f * 30.0f, 2.0f);

        // Same placement as laying the text out at x minus its advance width less the trailing space.
        juce::GlyphArrangement expected;
        expected.addLineOfText (f, "HOH", 250.0f - (f.getStringWidthFloat ("HOH") - trailing), 60.0f);
        auto reference = canvas (300, 100);
        {
            juce::Graphics g (reference);
            g.setColour (juce::Colours::white);
            expected.draw (g);
        }
        EXPECT_TRUE (sameIn (reference, textImage ("HOH", f, 250.0f, 60.0f, juce::Justification::right), reference.getBounds()));
    }
}

TEST (LookText, VerticalFlagsPlayNoPartAndEmptyTextDrawsNothing)
{
    auto f = font (20.0f, Weight::Regular, 0.2f);
    auto plain = textImage ("Mix", f, 100.0f, 50.0f, juce::Justification::right);
    EXPECT_TRUE (sameIn (plain, textImage ("Mix", f, 100.0f, 50.0f, juce::Justification::centredRight), plain.getBounds()));
    EXPECT_TRUE (sameIn (plain, textImage ("Mix", f, 100.0f, 50.0f, juce::Justification::bottomRight), plain.getBounds()));

    EXPECT_TRUE (inkBounds (textImage ("", f, 100.0f, 50.0f, juce::Justification::centred), { 0, 0, 300, 100 }, 1).isEmpty());
    EXPECT_EQ (textWidth ("", f), 0.0f);
    EXPECT_NEAR (textWidth ("Mix", f), f.getStringWidthFloat ("Mix") - 0.2f * 20.0f, 1.0e-3f);
}

//==============================================================================
// A 200 x 120 panel at (40, 30) on a flat grey, radius 10.
class LookPanel : public testing::Test
{
protected:
    juce::Image draw (juce::String const& title, juce::Colour text = juce::Colour (0xffeee7e3))
    {
        auto image = canvas (280, 200, grey);
        juce::Graphics g (image);
        drawPanel (g, { 40.0f, 30.0f, 200.0f, 120.0f }, Theme { text }, title, 10.0f);
        return image;
    }

    const juce::Colour grey { 0xff606060 };
    const juce::Colour shade { 0x1e000000 };
};

TEST_F (LookPanel, ShadowBodyOutlineAndHighlightAreLayeredAsDrawn)
{
    auto image = draw ({});
    auto px = [&image] (int x, int y) { return image.getPixelAt (x, y); };
    auto shaded = [this] (int layers) { auto c = grey; while (layers-- > 0) c = over (c, shade); return c; };

    // Shadow: the panel moved 3.5 down, grown by 6, 4 and 2.
    EXPECT_TRUE (near (px (140, 152), shaded (3))) << px (140, 152);
    EXPECT_TRUE (near (px (140, 156), shaded (2))) << px (140, 156);
    EXPECT_TRUE (near (px (140, 158), shaded (1))) << px (140, 158);
    EXPECT_EQ (px (140, 161), grey);
    EXPECT_TRUE (near (px (140, 28), shaded (1))) << px (140, 28);
    EXPECT_TRUE (near (px (36, 100), shaded (2))) << px (36, 100);

    // Body: white from alpha 22 at the top to 10 at the bottom, over the stacked shadow.
    auto body = [&] (int y) {
        auto alpha = 22.0f + (10.0f - 22.0f) * ((float) y + 0.5f - 30.0f) / 120.0f;
        return over (shaded (3), juce::Colours::white.withAlpha (alpha / 255.0f));
    };
    EXPECT_TRUE (near (px (45, 40), body (40))) << px (45, 40) << " vs " << body (40);
    EXPECT_TRUE (near (px (45, 140), body (140))) << px (45, 140) << " vs " << body (140);
    EXPECT_GT (px (45, 40).getBrightness(), px (45, 140).getBrightness());

    // Outline just inside the edge, brighter than the body beside it.
    EXPECT_GE (px (40, 90).getRed() - px (43, 90).getRed(), 4);
    EXPECT_GE (px (239, 90).getRed() - px (236, 90).getRed(), 4);

    // Highlight: one pixel row at y + 1, 10 px in from each side.
    EXPECT_TRUE (near (px (140, 31), over (px (140, 32), juce::Colour (0x1affffff)), 3)) << px (140, 31);

    // No title: the title corner is plain body.
    for (int y = 36; y < 50; ++y)
        for (int x = 54; x < 120; ++x)
            ASSERT_TRUE (near (px (x, y), body (y), 2)) << x << ", " << y << ": " << px (x, y);
}

TEST_F (LookPanel, TitleIsDrawnInTheThemeTextColourAtTheTopLeft)
{
    auto image = draw ("CURVE", juce::Colour (0xff00ff00));
    auto plain = draw ({}, juce::Colour (0xff00ff00));

    // Only the title's corner changes: x + 14 onwards, above the baseline y + 18.
    EXPECT_TRUE (sameIn (image, plain, { 0, 49, 280, 151 }));
    EXPECT_TRUE (sameIn (image, plain, { 0, 0, 53, 200 }));

    int greenest = 0;
    juce::Rectangle<int> ink;
    for (int y = 30; y < 49; ++y)
        for (int x = 53; x < 140; ++x)
            if (image.getPixelAt (x, y).getGreen() - plain.getPixelAt (x, y).getGreen() > 30)
            {
                greenest = std::max (greenest, image.getPixelAt (x, y).getGreen() - image.getPixelAt (x, y).getRed());
                ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });
            }

    EXPECT_GT (greenest, 100);         // the theme's colour at 80 %
    EXPECT_EQ (ink.getBottom(), 48);   // standing on the baseline y + 18
    EXPECT_NEAR (ink.getX(), 54, 1);
    EXPECT_NEAR (ink.getHeight(), 7, 1);   // 9.69 px capitals
}

//==============================================================================
// Knobs drawn on a flat grey with the knob's angles (216° to 504°).
class LookKnob : public testing::Test
{
protected:
    juce::Image draw (juce::Rectangle<float> bounds, float proportion, juce::Colour accent = juce::Colour (0xffd4845f))
    {
        auto image = canvas ((int) bounds.getRight() + 10, (int) bounds.getBottom() + 10, grey);
        juce::Graphics g (image);
        drawKnob (g, bounds, proportion, start, end, accent, style);
        return image;
    }

    const juce::Colour grey { 0xff505050 };
    const KnobStyle style { juce::Colour (0x1affffff), juce::Colour (0x0effffff) };
    const float start = juce::MathConstants<float>::pi * 1.2f, end = juce::MathConstants<float>::pi * 2.8f;
};

TEST_F (LookKnob, ValueArcStartsAboveProportionFiveThousandthsAndCoversTheTrackAtOne)
{
    const juce::Rectangle<float> bounds (0.0f, 0.0f, 200.0f, 200.0f);
    const auto centre = bounds.getCentre();
    const auto arc = 1.16f * 100.0f / 1.42f;

    for (auto proportion : { 0.0f, 0.005f })
    {
        auto image = draw (bounds, proportion);
        auto p = pixelAt (centre, arc, start);
        EXPECT_FALSE (amber (image.getPixelAt (p.x, p.y))) << proportion;

        // The track itself shows at twelve o'clock, clear of the body's shadow.
        EXPECT_GT (image.getPixelAt (100, (int) (100.0f - arc)).getRed(), grey.getRed() + 10) << proportion;
    }

    auto barely = draw (bounds, 0.0052f);
    auto p = pixelAt (centre, arc, start);
    EXPECT_TRUE (amber (barely.getPixelAt (p.x, p.y)));

    auto full = draw (bounds, 1.0f);
    for (auto t : { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f })
    {
        auto q = pixelAt (centre, arc, start + t * (end - start));
        EXPECT_TRUE (amber (full.getPixelAt (q.x, q.y))) << "along the arc at " << t;
    }

    auto half = draw (bounds, 0.5f);
    auto before = pixelAt (centre, arc, start + 0.45f * (end - start));
    auto after = pixelAt (centre, arc, start + 0.55f * (end - start));
    EXPECT_TRUE (amber (half.getPixelAt (before.x, before.y)));
    EXPECT_FALSE (amber (half.getPixelAt (after.x, after.y)));
}

TEST_F (LookKnob, PointerDotSitsWhereTheValueAngleSays)
{
    const juce::Rectangle<float> bounds (0.0f, 0.0f, 200.0f, 200.0f);
    const auto rb = 100.0f / 1.42f - 2.0f;

    for (auto proportion : { 0.0f, 0.3f, 0.5f, 1.0f })
    {
        auto image = draw (bounds, proportion, juce::Colour (0xff00c000));
        auto angle = start + proportion * (end - start);
        auto dot = pixelAt (bounds.getCentre(), 0.68f * rb, angle);
        auto opposite = pixelAt (bounds.getCentre(), 0.68f * rb, angle + juce::MathConstants<float>::pi);

        EXPECT_EQ (image.getPixelAt (dot.x, dot.y), juce::Colour (0xff00c000)) << proportion;
        EXPECT_LT (image.getPixelAt (opposite.x, opposite.y).getGreen() - image.getPixelAt (opposite.x, opposite.y).getRed(), 5);
    }
}

TEST_F (LookKnob, BodyIsLitFromAboveAndCastsAShadowBelow)
{
    auto image = draw ({ 0.0f, 0.0f, 200.0f, 200.0f }, 0.0f);
    const auto r = 100.0f / 1.42f, rb = r - 2.0f;

    auto top = image.getPixelAt (100, (int) (100.0f - rb + 3.0f));
    auto bottom = image.getPixelAt (100, (int) (100.0f + rb - 3.0f));
    EXPECT_GT (top.getRed() - bottom.getRed(), 15) << top << " / " << bottom;

    // Below the body, in the gap of the arc: darker than the grey.
    auto shadow = image.getPixelAt (100, (int) (100.0f + rb + 0.07f * r + 1.5f));
    EXPECT_LT (shadow.getRed(), grey.getRed() - 10) << shadow;
    EXPECT_EQ (image.getPixelAt (100, 199), grey);
}

TEST_F (LookKnob, NonSquareBoundsSizeFromTheShorterSideAndCentre)
{
    auto image = draw ({ 0.0f, 0.0f, 300.0f, 100.0f }, 0.0f);
    const auto arc = 1.16f * 50.0f / 1.42f;

    // Track at three and nine o'clock, at the arc radius of the 100-pixel side.
    for (auto dx : { arc, -arc })
        EXPECT_GT (image.getPixelAt ((int) std::floor (150.0f + dx), 50).getRed(), grey.getRed() + 10) << dx;

    // Nothing beyond the arc, nothing near the sides of the wide box.
    for (auto x : { (int) (150.0f + arc + 6.0f), (int) (150.0f - arc - 6.0f), 20, 280 })
        EXPECT_EQ (image.getPixelAt (x, 50), grey) << x;
}
