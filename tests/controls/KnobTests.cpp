/*
 * Drives a knob bound to a real processor's parameters and reads the outcome back through
 * inspect(). Each test builds its own knob on the fixture's processor, then either sends hand-made
 * mouse events to the knob's inner slider or changes the parameter as a host would, and compares
 * value, text, gestures or pixels. Expected texts come from the parameter itself, so the tests
 * don't repeat its format. Gesture counters are locals while the parameters live in the fixture,
 * so a test that adds one has to remove it before it ends.
 */
#include "controls/Knob.h"
#include "controls/TarvenColours.h"
#include "controls/TarvenLookAndFeel.h"
#include "plugin/Parameters.h"
#include "plugin/TarvenHolmProcessor.h"
#include "tessel/look/Look.h"
#include "support/ControlPng.h"
#include "support/GestureCounter.h"

#include <gtest/gtest.h>

#include <thread>

namespace controls = tarven::controls;
namespace tessel = tarven::tessel;
using tarven::plugin::TarvenHolmProcessor;
using controls::Knob;
using controls::TarvenLookAndFeel;
using namespace tarven::testing;
namespace params = tarven::plugin::params;

class KnobTest : public testing::Test
{
protected:
    juce::RangedAudioParameter& parameter (juce::String const& id) { return *processor.parameters.getParameter (id); }

    /** What a pointer over the middle of the knob lands on, as the window routes it: the slider.
        The knob is shown first, as in a window: a pointer reaches only what is visible. */
    static juce::Component& underPointer (Knob& knob)
    {
        knob.setVisible (true);
        // The knob needs its size before this call, because the hit test looks at the centre of
        // its bounds. A failed hit is reported with EXPECT, as ASSERT can't be used in a function
        // that returns a value; the knob then stands in so that the reference stays valid.
        auto* target = knob.getComponentAt (knob.getLocalBounds().getCentre());
        EXPECT_EQ (target, &knob.inspect().slider);
        return target != nullptr ? *target : knob;
    }

    // Knobs are locals of the test bodies, so they are gone before the processor and the
    // look-and-feel they use.
    TarvenHolmProcessor processor;
    TarvenLookAndFeel lookAndFeel;
};

TEST_F (KnobTest, SliderSquareSitsBetweenTheTextBands)
{
    struct Case
    {
        bool large;
        int w, h;
        juce::Rectangle<int> slider;
    };

    // The slider's left edge is half the width less half the square: 210 / 2 - 78 = 27 for the
    // large knob, 100 / 2 - 24 = 26 for a small one. The square keeps its size when the knob is
    // too low for it, which is how the top edge becomes negative.
    for (auto [large, w, h, expected] : {
             Case { false, 99, 96, { 26, 24, 48, 48 } },   // 25.5 and 24.5 round to even
             Case { false, 97, 96, { 24, 24, 48, 48 } },   // 24.5 rounds down to even
             Case { false, 100, 97, { 26, 25, 48, 48 } },
             Case { true, 210, 300, { 27, 73, 156, 156 } },
             Case { false, 99, 10, { 26, -14, 48, 48 } },   // lower than the top band: centred on the bottom edge
             Case { false, 99, 0, { 26, -24, 48, 48 } },
         })
    {
        Knob knob (processor.parameters, params::mix, "Mix", large);
        knob.setSize (w, h);
        EXPECT_EQ (knob.inspect().slider.getBounds(), expected) << w << " x " << h << (large ? " large" : "");
        EXPECT_FLOAT_EQ (knob.inspect().radius, large ? 54.0f : 16.0f);
    }
}

TEST_F (KnobTest, SliderIsConfiguredAsTheSpecifiedRotary)
{
    Knob knob (processor.parameters, params::drive, "Drive", true);
    const auto shown = knob.inspect();
    const auto& slider = shown.slider;
    auto rotary = slider.getRotaryParameters();

    EXPECT_EQ (shown.caption, "DRIVE");
    EXPECT_EQ (slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::NoTextBox);
    // Angles run clockwise from the top. 1.2 pi is 216° and 2.8 pi is 504°, that is 144° either
    // side of the top, a sweep of 288°.
    EXPECT_FLOAT_EQ (rotary.startAngleRadians, 1.2f * juce::MathConstants<float>::pi);
    EXPECT_FLOAT_EQ (rotary.endAngleRadians, 2.8f * juce::MathConstants<float>::pi);
    EXPECT_TRUE (rotary.stopAtEnd);
    // With velocity mode on, the value would depend on the speed of the pointer, and the drag
    // test's fixed distance would not hold.
    EXPECT_FALSE (slider.getVelocityBasedMode());
    EXPECT_TRUE (slider.isDoubleClickReturnEnabled());
    EXPECT_TRUE (knob.isParentOf (&slider));
    EXPECT_TRUE (slider.isVisible());
}

TEST_F (KnobTest, CaptionAndValueTextArePaintedAboveAndBelowTheSlider)
{
    Knob knob (processor.parameters, params::drive, "Drive", false);
    knob.setLookAndFeel (&lookAndFeel);
    knob.setSize (99, 96);

    const juce::Colour background (0xff1d1512);
    auto drawn = snapshot (knob, background);

    // The same texts drawn where they belong: centre (50, 48), baselines 17.28 and 85.72.
    auto expected = canvas (99, 96, background);
    {
        // The inner block ends the drawing before the picture is compared.
        juce::Graphics g (expected);
        g.setColour (controls::colours::cream);
        // The texts are centred on the slider's rounded square, 26 + 24 = 50, and not on half the
        // width, 49.5.
        tessel::look::drawTextAt (g, "DRIVE", tessel::look::font (9.348f, tessel::look::Weight::Medium, 0.056f),
                                  50.0f, 17.28f, juce::Justification::horizontallyCentred);
        g.setColour (controls::colours::valueText);
        tessel::look::drawTextAt (g, knob.inspect().valueText, tessel::look::font (9.184f, tessel::look::Weight::Regular, 0.0f),
                                  50.0f, 85.72f, juce::Justification::horizontallyCentred);
    }

    EXPECT_TRUE (sameIn (drawn, expected, { 0, 0, 99, 24 }));    // above the slider
    EXPECT_TRUE (sameIn (drawn, expected, { 0, 72, 99, 24 }));   // below it
    // Two blank bands would also be equal, so this makes sure that there is a value text to
    // compare.
    EXPECT_FALSE (inkBounds (drawn, { 0, 72, 99, 24 }).isEmpty());
    EXPECT_FALSE (sameIn (drawn, expected, { 26, 24, 48, 48 }));   // the slider draws a knob there

    knob.setLookAndFeel (nullptr);
}

TEST_F (KnobTest, ValueTextIsTheParametersOwnText)
{
    for (auto id : { params::drive, params::tone, params::mix, params::output })
    {
        auto& p = parameter (id);
        Knob knob (processor.parameters, id, id, false);
        EXPECT_EQ (knob.inspect().valueText, p.getText (p.getValue(), 32)) << id;
        EXPECT_EQ (knob.inspect().parameter, &p);
    }
}

TEST_F (KnobTest, DoubleClickAndAltClickResetToTheDefault)
{
    auto& drive = parameter (params::drive);
    Knob knob (processor.parameters, params::drive, "Drive", false);
    knob.setSize (99, 96);
    auto& slider = underPointer (knob);
    const auto centre = slider.getLocalBounds().getCentre().toFloat();

    // Setting the parameter from the test opens no gesture, so the counter sees only those of the
    // knob.
    GestureCounter gestures;
    drive.addListener (&gestures);

    for (auto alt : { false, true })
    {
        // Each round starts away from the default again, otherwise the second reset would have
        // nothing to prove.
        drive.setValueNotifyingHost (0.83f);
        ASSERT_EQ (knob.inspect().valueText, drive.getText (0.83f, 32));

        if (alt)
        {
            slider.mouseDown (press (slider, centre, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier)));
            slider.mouseUp (press (slider, centre, juce::ModifierKeys (juce::ModifierKeys::altModifier)));
        }
        else
        {
            // The double-click is delivered alone, without the presses that come before it in a
            // real window.
            slider.mouseDoubleClick (mouse (slider, centre, centre, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 2));
        }

        EXPECT_FLOAT_EQ (drive.getValue(), drive.getDefaultValue()) << (alt ? "alt-click" : "double-click");
        EXPECT_EQ (knob.inspect().valueText, drive.getText (drive.getDefaultValue(), 32));
    }

    EXPECT_GE (gestures.begun, 2);
    // Every gesture begun has to be ended, or a host would go on treating the parameter as held.
    EXPECT_EQ (gestures.begun, gestures.ended);
    drive.removeListener (&gestures);
}

TEST_F (KnobTest, DraggingUpRaisesTheValueOverTwoHundredTwentyPixelsInOneGesture)
{
    auto& mix = parameter (params::mix);
    mix.setValueNotifyingHost (0.2f);
    Knob knob (processor.parameters, params::mix, "Mix", false);
    knob.setSize (99, 96);

    GestureCounter gestures;
    mix.addListener (&gestures);

    auto& slider = underPointer (knob);
    const juce::Point<float> down (24.0f, 24.0f);
    slider.mouseDown (press (slider, down));
    // Up is negative y. 55 of 220 pixels is a quarter of the range, so 0.2 becomes 0.45.
    slider.mouseDrag (mouse (slider, down.translated (0.0f, -55.0f), down));
    EXPECT_NEAR (mix.getValue(), 0.45f, 0.01f);
    // Measured from the press, 400 pixels would lead to about 2.02, which stops at 1.
    slider.mouseDrag (mouse (slider, down.translated (0.0f, -400.0f), down));
    EXPECT_FLOAT_EQ (mix.getValue(), 1.0f);
    slider.mouseUp (mouse (slider, down.translated (0.0f, -400.0f), down));

    EXPECT_EQ (gestures.begun, 1);
    EXPECT_EQ (gestures.ended, 1);
    EXPECT_EQ (knob.inspect().valueText, mix.getText (1.0f, 32));
    mix.removeListener (&gestures);
}

TEST_F (KnobTest, ValueTextFollowsTheHostWithoutTheMouse)
{
    auto& tone = parameter (params::tone);
    Knob knob (processor.parameters, params::tone, "Tone", false);

    // From the message thread the text follows at once.
    tone.setValueNotifyingHost (0.9f);
    EXPECT_EQ (knob.inspect().valueText, tone.getText (0.9f, 32));

    // From the host's own thread it follows once the message thread has run.
    std::thread host ([&tone] { tone.setValueNotifyingHost (0.1f); });
    host.join();

    // The parameter already has its value after the join; only the text may lag. This waits about
    // a second at most, and the expectation below reports a timeout.
    for (int i = 0; i < 100 && knob.inspect().valueText != tone.getText (0.1f, 32); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    EXPECT_EQ (knob.inspect().valueText, tone.getText (0.1f, 32));
    EXPECT_NEAR (knob.inspect().slider.getValue(), tone.convertFrom0to1 (0.1f), 1.0e-4);
}

TEST_F (KnobTest, LongestValueTextFitsTheSmallKnob)
{
    // The editor's four knobs at their sizes, also saved for people to look at.
    juce::Component editorStrip;
    // The strip is declared before the knobs, so they are destroyed first and leave it while it
    // still exists. Only the strip is given the look-and-feel: a JUCE component without its own
    // takes its parent's.
    editorStrip.setLookAndFeel (&lookAndFeel);
    editorStrip.setSize (560, 320);

    parameter (params::drive).setValueNotifyingHost (0.62f);
    parameter (params::tone).setValueNotifyingHost (1.0f);   // the longest value text
    parameter (params::output).setValueNotifyingHost (1.0f);

    Knob drive (processor.parameters, params::drive, "Drive", true);
    Knob tone (processor.parameters, params::tone, "Tone", false);
    Knob mix (processor.parameters, params::mix, "Mix", false);
    Knob output (processor.parameters, params::output, "Output", false);

    drive.setBounds (10, 10, 210, 300);
    tone.setBounds (240, 120, 99, 96);
    mix.setBounds (339, 120, 99, 96);
    output.setBounds (438, 120, 99, 96);

    for (auto* k : { &drive, &tone, &mix, &output })
        editorStrip.addAndMakeVisible (k);

    savePng (editorStrip, "knobs");
    savePng (tone, "knob_tone_99x96");

    // Tone at +1 has the longest value text: it is drawn whole, clear of the knob's edges.
    const auto image = snapshot (tone, juce::Colours::transparentBlack);
    const auto text = inkBounds (image, { 0, 72, 99, 24 });
    ASSERT_FALSE (text.isEmpty());
    // Ink in the first or last column could be text that was cut off, so both have to stay free.
    // The right edge is exclusive: below 99 means that column 98 is empty.
    EXPECT_GT (text.getX(), 0) << text.toString();
    EXPECT_LT (text.getRight(), 99) << text.toString();
    editorStrip.setLookAndFeel (nullptr);
}
