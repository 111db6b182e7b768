#include "controls/TarvenColours.h"
#include "controls/TarvenLookAndFeel.h"
#include "tessel/look/Look.h"
#include "support/Render.h"

#include <gtest/gtest.h>

namespace
{
    // The look-and-feel's rotary drawing on a flat grey; returns the pointer dot's centre pixel.
    juce::Colour pointerColour (TarvenLookAndFeel& lf, juce::Slider& slider, float proportion)
    {
        auto image = render::canvas (100, 100, juce::Colour (0xff404040));
        juce::Graphics g (image);
        const auto start = juce::MathConstants<float>::pi * 1.2f, end = juce::MathConstants<float>::pi * 2.8f;
        lf.drawRotarySlider (g, 0, 0, 100, 100, proportion, start, end, slider);

        const auto rb = 50.0f / 1.42f - 2.0f;
        auto dot = juce::Point<float> (50.0f, 50.0f).getPointOnCircumference (0.68f * rb, start + proportion * (end - start));
        return image.getPixelAt ((int) dot.x, (int) dot.y);
    }
}

TEST (TarvenLookAndFeel, LabelsAreCreamAndTextBoxesHaveNoOutline)
{
    TarvenLookAndFeel lf;
    EXPECT_EQ (lf.findColour (juce::Label::textColourId), TarvenColours::cream);
    EXPECT_EQ (lf.findColour (juce::Slider::textBoxOutlineColourId), juce::Colour (0x00000000));

    juce::Label label ("l", "Mix");
    label.setFont (tessel::look::font (13.0f, tessel::look::Weight::Light, 0.0f));
    EXPECT_EQ (lf.getLabelFont (label), label.getFont());
}

TEST (TarvenLookAndFeel, RotarySlidersUseTheAccentPropertyOrTheAmber)
{
    TarvenLookAndFeel lf;
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);

    EXPECT_EQ (pointerColour (lf, slider, 0.4f), TarvenColours::tarven);

    slider.getProperties().set ("accent", (juce::int64) 0xff6fb1bc);
    EXPECT_EQ (pointerColour (lf, slider, 0.4f), juce::Colour (0xff6fb1bc));

    // Stored as a plain (signed 32-bit) int it still reads as the same ARGB.
    slider.getProperties().set ("accent", (int) 0xff6fb1bcu);
    EXPECT_EQ (pointerColour (lf, slider, 0.7f), juce::Colour (0xff6fb1bc));
}

TEST (TarvenLookAndFeel, ButtonPillsShowTheirToggleAndMouseStates)
{
    struct Case
    {
        bool on, highlighted, down;
        juce::uint32 wash, outline, dot;
    };
    const juce::Colour background (0xff202020);

    const Case cases[] = {
        { false, false, false, 0, 0x2effffff, 0x24ffffff },
        { false, true, false, 0x08ffffff, 0x42ffffff, 0x24ffffff },
        { false, true, true, 0x0fffffff, 0x42ffffff, 0x24ffffff },
        { true, false, false, 0, 0xffd4845f, 0xffd4845f },
        { true, true, false, 0x08ffffff, 0xffd4845f, 0xffd4845f },
        { true, true, true, 0x0fffffff, 0xffd4845f, 0xffd4845f },
    };

    TarvenLookAndFeel lf;
    juce::TextButton button ("Tube");
    button.setSize (120, 28);

    for (auto c : cases)
    {
        button.setToggleState (c.on, juce::dontSendNotification);
        auto image = render::canvas (120, 28, background);
        {
            juce::Graphics g (image);
            lf.drawButtonBackground (g, button, juce::Colours::red, c.highlighted, c.down);
        }

        auto fill = render::over (background, juce::Colour (c.on ? 0x29d4845fu : 0x0dffffffu));
        if (c.wash != 0)
            fill = render::over (fill, juce::Colour (c.wash));

        const auto name = juce::String ("on ") + (c.on ? "1" : "0") + " highlighted " + (c.highlighted ? "1" : "0")
                          + " down " + (c.down ? "1" : "0");
        EXPECT_TRUE (render::near (image.getPixelAt (80, 14), fill)) << name << ": " << image.getPixelAt (80, 14);
        EXPECT_TRUE (render::near (image.getPixelAt (60, 1), render::over (fill, juce::Colour (c.outline)))) << name;
        EXPECT_TRUE (render::near (image.getPixelAt (13, 14), render::over (fill, juce::Colour (c.dot)))) << name;
        EXPECT_EQ (image.getPixelAt (60, 0), background) << name;
    }
}

TEST (TarvenLookAndFeel, ButtonTextIsCapitalisedAndCentredRightOfTheDot)
{
    TarvenLookAndFeel lf;
    juce::TextButton button ("Tube");
    button.setSize (120, 28);

    for (auto on : { false, true })
    {
        button.setToggleState (on, juce::dontSendNotification);
        auto drawn = render::canvas (120, 28);
        {
            juce::Graphics g (drawn);
            lf.drawButtonText (g, button, true, false);
        }

        auto expected = [on] (juce::String const& text) {
            auto image = render::canvas (120, 28);
            juce::Graphics g (image);
            g.setColour (on ? TarvenColours::creamWarm : TarvenColours::creamDim);
            tessel::look::drawTextAt (g, text, tessel::look::font (9.69f, tessel::look::Weight::Medium, 0.07f),
                                      67.0f, 17.06f, juce::Justification::horizontallyCentred);
            return image;
        };

        EXPECT_TRUE (render::sameIn (drawn, expected ("TUBE"), drawn.getBounds())) << "on " << on;
        EXPECT_FALSE (render::sameIn (drawn, expected ("Tube"), drawn.getBounds())) << "on " << on;
    }
}
