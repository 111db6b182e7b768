/*
 * Tests two controls that differ in who owns their state. A MiniSwitch is bound to a parameter: a
 * press changes the parameter inside a gesture, and the index follows the parameter, whoever
 * changed it. A SelectorSwitch knows no parameter: it reports a pick through onChange and leaves
 * its index for the owner to write, so these tests set the index themselves and collect the picks
 * in a list. Both get hand-made mouse events, and their painting is checked by pixel.
 */
#include "controls/MiniSwitch.h"
#include "controls/SelectorSwitch.h"
#include "controls/TarvenColours.h"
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
using controls::MiniSwitch;
using controls::SelectorSwitch;
using namespace tarven::testing;
namespace params = tarven::plugin::params;

namespace
{
    const auto pi = juce::MathConstants<float>::pi;
}

//==============================================================================
class MiniSwitchTest : public testing::Test
{
protected:
    MiniSwitchTest()
    {
        // The press zones are measured against the width, so the switch needs its size before any
        // press.
        tube.setSize (100, 20);
        parameter.addListener (&gestures);
    }

    // The counter is destroyed before the processor, so it must leave the parameter's listeners
    // first.
    ~MiniSwitchTest() override { parameter.removeListener (&gestures); }

    void pressAt (float x) { tube.mouseDown (press (tube, { x, 10.0f })); }

    TarvenHolmProcessor processor;
    // Members are built in this order: the reference and the switch both need the processor above
    // them.
    juce::RangedAudioParameter& parameter = *processor.parameters.getParameter (params::tubeType);
    MiniSwitch tube { processor.parameters, params::tubeType, { "TRI", "PEN" } };
    GestureCounter gestures;
};

TEST_F (MiniSwitchTest, StartsFromTheParameter)
{
    EXPECT_EQ (tube.index, 0);
    EXPECT_TRUE (tube.active);
    EXPECT_EQ (tube.inspect().labels, juce::StringArray ("TRI", "PEN"));

    parameter.setValueNotifyingHost (1.0f);
    // A switch built after the change has had no notice of it, so it must read the parameter when
    // it is made.
    MiniSwitch late (processor.parameters, params::tubeType, { "TRI", "PEN" });
    EXPECT_EQ (late.index, 1);
}

TEST_F (MiniSwitchTest, PressesPickTheirSideAndTheToggleFlips)
{
    // W = 100: left of 38 asks for 0, right of 62 for 1, in between flips.
    struct Case
    {
        int from;
        float x;
        int to;
    };

    // Both limits belong to the toggle: exactly 38 or 62 flips whatever is set, while 37.9 and
    // 62.1 already ask for a fixed side.
    for (auto [from, x, to] : {
             Case { 0, 5.0f, 0 },
             { 0, 37.9f, 0 },
             { 1, 37.9f, 0 },
             { 1, 0.0f, 0 },
             { 0, 38.0f, 1 },
             { 1, 38.0f, 0 },
             { 0, 50.0f, 1 },
             { 1, 62.0f, 0 },
             { 0, 62.1f, 1 },
             { 1, 62.1f, 1 },
             { 1, 99.0f, 1 },
         })
    {
        parameter.setValueNotifyingHost ((float) from);
        ASSERT_EQ (tube.index, from);
        // Counted after the starting value is set, so that only the press itself is measured.
        const auto before = gestures.begun;

        pressAt (x);

        EXPECT_EQ (tube.index, to) << "from " << from << " at x " << x;
        // The parameter has two choices, so its normalised value, 0 or 1, equals the index.
        EXPECT_FLOAT_EQ (parameter.getValue(), (float) to);
        EXPECT_EQ (gestures.begun - before, from == to ? 0 : 1) << "one gesture per change, none without";
    }
}

TEST_F (MiniSwitchTest, HostChangesMoveTheThumbWithoutTheMouse)
{
    std::thread host ([this] { parameter.setValueNotifyingHost (1.0f); });
    host.join();

    // The index is updated on the message thread, so the loop has to run, for about a second at
    // most. The change further down is made on that thread and shows at once.
    for (int i = 0; i < 100 && tube.index != 1; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    EXPECT_EQ (tube.index, 1);

    parameter.setValueNotifyingHost (0.0f);
    EXPECT_EQ (tube.index, 0);
}

TEST_F (MiniSwitchTest, LitAndUnlitColoursAndTheRightLabelsSmallerFont)
{
    using tessel::look::Weight;
    const juce::Colour background (0xff18110f);
    const auto selected = tessel::look::font (9.69f, Weight::Medium, 0.028f);
    const auto small = tessel::look::font (8.5f, Weight::Regular, 0.0f);

    for (auto index : { 0, 1 })
    {
        for (auto active : { true, false })
        {
            parameter.setValueNotifyingHost ((float) index);
            // The active flag is set by hand here, apart from the parameter. It changes only the
            // colour of the thumb and the selected label; the other label stays dim either way.
            tube.active = active;
            auto drawn = snapshot (tube, background);
            const auto lit = active ? controls::colours::tarven : controls::colours::cream;
            const auto name = juce::String ("index ") + juce::String (index) + (active ? " active" : " inactive");

            // Thumb: 8 px across, 6 px left or right of the toggle centre (51, 10).
            const auto thumbX = index == 0 ? 45 : 57;
            EXPECT_EQ (drawn.getPixelAt (thumbX, 10), lit) << name;
            // The place the thumb has left must show bare background, so a thumb drawn on both
            // sides would fail.
            EXPECT_EQ (drawn.getPixelAt (index == 0 ? 57 : 45, 10), background) << name;

            // Labels: each side compared with the text drawn as it should be.
            auto expected = canvas (100, 20, background);
            {
                juce::Graphics g (expected);
                g.setColour (index == 0 ? lit : controls::colours::creamDim);
                // The left label keeps the larger font even when it is not selected; only the
                // right one shrinks. It is set against x = 32, so it grows leftwards, away from
                // the toggle.
                tessel::look::drawTextAt (g, "TRI", selected, 32.0f, 13.0f, juce::Justification::right);
                g.setColour (index == 1 ? lit : controls::colours::creamDim);
                tessel::look::drawTextAt (g, "PEN", index == 1 ? selected : small, 70.0f, 13.0f, juce::Justification::left);
            }

            // The two strips end at 37 and begin at 65, which leaves the toggle between them out
            // of the comparison.
            EXPECT_TRUE (sameIn (drawn, expected, { 0, 0, 37, 20 })) << name << ": left label";
            EXPECT_TRUE (sameIn (drawn, expected, { 65, 0, 35, 20 })) << name << ": right label";
            savePng (tube, "miniswitch_tube_" + juce::String (index) + (active ? "_active" : "_inactive"));
        }
    }
}

TEST_F (MiniSwitchTest, MissingLabelsDrawAsEmptyText)
{
    MiniSwitch bare (processor.parameters, params::tapeSpeed, {});
    bare.setSize (100, 20);
    auto drawn = snapshot (bare, juce::Colour (0xff000000));
    EXPECT_TRUE (inkBounds (drawn, { 0, 0, 37, 20 }, 1).isEmpty() || drawn.getPixelAt (10, 10) == juce::Colour (0xff000000));

    MiniSwitch tape (processor.parameters, params::tapeSpeed, { "15", "30" });
    tape.setSize (100, 20);
    savePng (tape, "miniswitch_tape_0_active");
}

//==============================================================================
// The editor's selector: four items, radius 24, 180 x 148.
class SelectorTest : public testing::Test
{
protected:
    SelectorTest()
    {
        selector.items = { "Tube", "Tape", "Iron", "Sizzle" };
        selector.radius = 24.0f;
        selector.setSize (180, 148);
        // Picks are only recorded and never written back to the index. A test that needs the
        // owner's answer sets the index itself.
        selector.onChange = [this] (int i) { picks.push_back (i); };
    }

    // Asks the selector afresh on each call, so a change of items shows at once; a wrong index
    // throws instead of reading past the end.
    SelectorSwitch::Inspection::Item item (int i) const { return selector.inspect().items.at ((size_t) i); }
    juce::Point<float> knobCentre() const { return selector.inspect().knobCentre; }

    void pressAt (juce::Point<float> p) { selector.mouseDown (press (selector, p)); }
    // The distance is the whole way from the press, not the step since the last drag event.
    void dragTo (juce::Point<float> from, float dy) { selector.mouseDrag (mouse (selector, from.translated (0.0f, dy), from)); }

    SelectorSwitch selector;
    std::vector<int> picks;
};

TEST_F (SelectorTest, NamesSitOnAnArcAroundTheKnob)
{
    EXPECT_EQ (knobCentre(), juce::Point<float> (90.0f, 91.76f));
    // The anchor is 49.32 left of the knob's centre and 8.70 above it: -80° from the top, at a
    // distance of about 50.1.
    EXPECT_NEAR (item (0).anchor.x, 40.68f, 0.01f);
    EXPECT_NEAR (item (0).anchor.y, 83.06f, 0.01f);

    // Tube and Tape end at their anchors, Iron and Sizzle start there, mirrored about the centre.
    EXPECT_FLOAT_EQ (item (0).box.getRight(), item (0).anchor.x);
    EXPECT_FLOAT_EQ (item (1).box.getRight(), item (1).anchor.x);
    EXPECT_FLOAT_EQ (item (2).box.getX(), item (2).anchor.x);
    EXPECT_NEAR (item (3).box.getX() - 90.0f, 90.0f - item (0).box.getRight(), 1.0e-3f);

    // Other item counts spread evenly from -80° to +80°; three items put one in the middle.
    selector.items = { "A", "B", "C" };
    // Three items divide the 160° into two steps of 80°, which gives -80°, 0° and +80°.
    EXPECT_NEAR (item (1).angle, 0.0f, 1.0e-6f);
    EXPECT_FLOAT_EQ (item (1).box.getCentreX(), 90.0f);
    EXPECT_NEAR (item (2).angle, 80.0f * pi / 180.0f, 1.0e-6f);
}

TEST_F (SelectorTest, PressingANamePicksItEvenWhenAlreadySelected)
{
    // The index stays at 2 throughout, so the third press lands on the name that is already
    // selected.
    selector.index = 2;

    for (int i = 0; i < 4; ++i)
    {
        picks.clear();
        pressAt (item (i).box.getCentre());
        EXPECT_EQ (picks, std::vector<int> { i });
    }

    // The box grows by 4 on every side; its right and bottom edges are exclusive.
    auto tube = item (0).box;
    // The points lie 0.05 to either side of the margin, which keeps float rounding from deciding
    // the result.
    for (auto [p, hit] : {
             std::pair { juce::Point<float> (tube.getX() - 3.95f, tube.getY() - 3.95f), true },
             { juce::Point<float> (tube.getRight() + 3.95f, tube.getBottom() + 3.95f), true },
             { juce::Point<float> (tube.getX() - 4.05f, tube.getCentreY()), false },
             { juce::Point<float> (tube.getRight() + 4.05f, tube.getCentreY()), false },
         })
    {
        picks.clear();
        pressAt (p);
        EXPECT_EQ (picks, hit ? std::vector<int> { 0 } : std::vector<int>()) << p.toString();
    }
}

TEST_F (SelectorTest, PressingTheKnobPicksTheNextItemAndWraps)
{
    const auto centre = knobCentre();

    for (auto [index, next] : { std::pair { 0, 1 }, { 2, 3 }, { 3, 0 } })
    {
        selector.index = index;
        picks.clear();
        // 23.9 is just inside the body's radius of 24.
        pressAt (centre.translated (0.0f, 23.9f));
        EXPECT_EQ (picks, std::vector<int> { next }) << "from " << index;
    }

    // Outside the body (distance 24 or more) and off the names: nothing.
    picks.clear();
    for (auto p : {
             centre.translated (0.0f, 24.0f),
             centre.translated (-30.0f, 40.0f),
             juce::Point<float> (2.0f, 2.0f),
             juce::Point<float> (178.0f, 146.0f),
         })
        pressAt (p);
    EXPECT_TRUE (picks.empty());
    EXPECT_EQ (selector.index, 3) << "the selector never changes its own index";

    // Without a callback, a press and a drag that would both pick something must pass quietly.
    // Getting to the end is the whole check.
    selector.onChange = nullptr;
    pressAt (centre);
    selector.mouseDrag (mouse (selector, centre.translated (0.0f, -100.0f), centre));
}

TEST_F (SelectorTest, DraggingStepsEveryThirtyPixelsFromTheIndexAtThePress)
{
    const juce::Point<float> from (90.0f, 140.0f);   // neither a name nor the knob
    selector.index = 1;
    pressAt (from);
    ASSERT_TRUE (picks.empty());
    EXPECT_EQ (selector.inspect().dragStartIndex, 1);

    struct Case
    {
        float dy;
        std::vector<int> picked;
    };
    // The drag is divided by 30, rounded with halves away from zero, and added to the starting
    // index 1: -44 gives 1 step and item 2, -45 gives 2 steps and item 3. The result stays within
    // 0 to 3, so 400 pixels go no further than the ends. Nothing is reported when it equals the
    // current index, as with 14 pixels.
    for (auto [dy, picked] : {
             Case { -14.0f, {} },
             { -15.0f, { 2 } },
             { -44.0f, { 2 } },
             { -45.0f, { 3 } },
             { -400.0f, { 3 } },
             { 14.0f, {} },
             { 15.0f, { 0 } },
             { 400.0f, { 0 } },
         })
    {
        picks.clear();
        dragTo (from, dy);
        EXPECT_EQ (picks, picked) << "drag " << dy;
    }

    // Once the owner has written the pick back, further events of the same step ask nothing.
    selector.index = 2;
    picks.clear();
    // 20 and 40 pixels both round to one step, which leads to item 2, the index just written.
    dragTo (from, -20.0f);
    dragTo (from, -40.0f);
    EXPECT_TRUE (picks.empty());

    // Still measured from the index at the press (1), not from the index written since (2).
    dragTo (from, 0.0f);
    // No distance means item 1 again, and that differs from the written 2, so it is a new pick.
    EXPECT_EQ (picks, std::vector<int> { 1 });
}

TEST_F (SelectorTest, SelectedNameAndKnobAreAmberTheOthersDim)
{
    for (int index = 0; index < 4; ++index)
    {
        selector.index = index;
        auto drawn = canvas (180, 148);
        {
            juce::Graphics g (drawn);
            selector.paint (g);
        }

        for (int i = 0; i < 4; ++i)
        {
            auto box = item (i).box.toNearestInt();
            auto colour = inkColour (drawn, box.withTrimmedTop (1));
            EXPECT_GT (colour.getAlpha(), 150);
            // Text edges are blended, so the ink's alpha is checked apart from its colour, and the
            // colour may be slightly off.
            EXPECT_TRUE (near (colour.withAlpha ((juce::uint8) 255),
                               i == index ? controls::colours::tarven : controls::colours::creamDim, 6))
                << "item " << i << " with index " << index << ": " << colour;
        }

        // The pointer aims at the selected name: dot at 0.68 × rb in the item's direction.
        auto r = (2.0f * 1.42f * 24.0f + 2.0f) * 0.5f / 1.42f;
        // With radius 24, r is about 24.7, which puts the dot about 15.4 pixels from the knob's
        // centre.
        auto dot = knobCentre().getPointOnCircumference (0.68f * (r - 2.0f), item (index).angle);
        EXPECT_EQ (drawn.getPixelAt ((int) dot.x, (int) dot.y), controls::colours::tarven) << index;

        savePng (selector, "selector_" + selector.items[index].toLowerCase());
    }
}
