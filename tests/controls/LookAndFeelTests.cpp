/*
 * Draws a rotary slider through the look-and-feel alone, with no component painted, and checks the
 * colour of the one pixel where the pointer's dot should be.
 */
#include "controls/TarvenColours.h"
#include "controls/TarvenLookAndFeel.h"
#include "support/Render.h"

#include <gtest/gtest.h>

using tarven::controls::TarvenLookAndFeel;
using namespace tarven::testing;

namespace
{
    // The look-and-feel's rotary drawing on a flat grey; returns the pointer dot's centre pixel.
    juce::Colour pointerColour (TarvenLookAndFeel& lf, juce::Slider& slider, float proportion)
    {
        auto image = canvas (100, 100, juce::Colour (0xff404040));
        juce::Graphics g (image);
        const auto start = juce::MathConstants<float>::pi * 1.2f, end = juce::MathConstants<float>::pi * 2.8f;
        lf.drawRotarySlider (g, 0, 0, 100, 100, proportion, start, end, slider);

        // Here rb is 50 / 1.42 - 2, about 33.2, so the dot lies about 22.6 pixels from the centre.
        // At proportion 0.4 its angle is 1.84 pi, to the upper left.
        const auto rb = 50.0f / 1.42f - 2.0f;
        auto dot = juce::Point<float> (50.0f, 50.0f).getPointOnCircumference (0.68f * rb, start + proportion * (end - start));
        return image.getPixelAt ((int) dot.x, (int) dot.y);
    }
}

TEST (TarvenLookAndFeel, RotarySlidersAreLookKnobsInTheAccent)
{
    TarvenLookAndFeel lf;
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);

    for (auto proportion : { 0.4f, 0.7f })
        EXPECT_EQ (pointerColour (lf, slider, proportion), tarven::controls::colours::tarven) << proportion;
}
