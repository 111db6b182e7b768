// The window's controls by the pointer and the keyboard: typed values, Shift-drag, the wheel, Tab,
// the keys and the focus ring, through the real components at 100 % and 200 %.

#include "controls/Knob.h"
#include "controls/MiniSwitch.h"
#include "controls/SelectorSwitch.h"
#include "editor/EditorLayout.h"
#include "editor/TarvenHolmEditor.h"
#include "plugin/Parameters.h"
#include "plugin/TarvenHolmProcessor.h"
#include "tessel/look/Look.h"
#include "support/GestureCounter.h"
#include "support/HeadlessWindow.h"
#include "support/Render.h"
#include "support/TypedTexts.h"

#include <gtest/gtest.h>

#include <functional>
#include <string_view>

namespace controls = tarven::controls;
namespace editor = tarven::editor;
namespace layout = editor::layout;
namespace params = tarven::plugin::params;
using controls::Knob;
using editor::TarvenHolmEditor;
using tarven::plugin::TarvenHolmProcessor;
using namespace tarven::testing;

namespace
{
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    const juce::ModifierKeys right (juce::ModifierKeys::rightButtonModifier);
    const juce::ModifierKeys ctrlLeft (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);
    const juce::ModifierKeys shiftLeft (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);

    /** Runs the message loop until the condition holds (at most two seconds); whether it does. */
    bool settle (const std::function<bool()>& done)
    {
        for (int i = 0; i < 200 && ! done(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

        return done();
    }

    /** The editor at a zoom in a window that has the keyboard focus, every parameter's gestures
        counted. Points are in the window's pixels (the layout's times the zoom). */
    struct Window
    {
        explicit Window (float zoomToUse = 1.0f) : zoom (zoomToUse)
        {
            editor = std::make_unique<TarvenHolmEditor> (processor);
            editor->setZoom (zoom);
            window.addAndMakeVisible (*editor);
            window.open (editor->getWidth(), editor->getHeight());

            for (auto* parameter : processor.getParameters())
                parameter->addListener (&gestures);
        }

        ~Window()
        {
            for (auto* parameter : processor.getParameters())
                parameter->removeListener (&gestures);

            window.removeChildComponent (editor.get());
        }

        juce::RangedAudioParameter& parameter (const char* id) { return *processor.parameters.getParameter (id); }
        float plain (const char* id) { return parameter (id).convertFrom0to1 (parameter (id).getValue()); }
        void set (const char* id, float value) { processor.setPlainValue (id, value); }

        /** The window's control whose layout place this is. */
        template <typename Control>
        Control& control (juce::Rectangle<int> place)
        {
            auto* hit = editor->getComponentAt ((place.getCentre().toFloat() * zoom).roundToInt());

            while (hit != nullptr && dynamic_cast<Control*> (hit) == nullptr)
                hit = hit->getParentComponent();

            EXPECT_NE (hit, nullptr) << place.toString();
            return *dynamic_cast<Control*> (hit);
        }

        Knob& knob (juce::Rectangle<int> place) { return control<Knob> (place); }
        juce::Component& dial (juce::Rectangle<int> place) { return const_cast<juce::Slider&> (knob (place).inspect().slider); }

        /** Where a component's centre is in the window. */
        juce::Point<float> centreOf (juce::Component& c) { return editor->getLocalPoint (&c, c.getLocalBounds().getCentre().toFloat()); }

        /** A press (and its release) at a point of the window, to whatever is there, as the pointer
            delivers it: in the target's own coordinates. */
        juce::Component& click (juce::Point<float> at, juce::ModifierKeys mods)
        {
            auto* target = editor->getComponentAt (at.roundToInt());
            EXPECT_NE (target, nullptr);
            const auto local = target->getLocalPoint (editor.get(), at);
            target->mouseDown (press (*target, local, mods));
            target->mouseUp (press (*target, local, mods.withoutMouseButtons()));
            return *target;
        }

        bool key (const juce::KeyPress& k) { return window.keyPress (k); }
        bool key (int code, juce::ModifierKeys mods = {}) { return key (juce::KeyPress (code, mods, 0)); }

        void type (const juce::String& text)
        {
            for (auto c : text)
                key (juce::KeyPress ((int) c, {}, c));
        }

        /** The focus on the window itself, as a click on its background puts it, then Tab so often. */
        juce::Component* tabs (int count)
        {
            editor->grabKeyboardFocus();

            for (int i = 0; i < count; ++i)
                EXPECT_TRUE (key (juce::KeyPress::tabKey));

            return juce::Component::getCurrentlyFocusedComponent();
        }

        juce::Image snapshot() { return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f); }

        float zoom;
        TarvenHolmProcessor processor;
        HeadlessWindow window;
        std::unique_ptr<TarvenHolmEditor> editor;
        GestureCounter gestures;
    };

    const juce::Rectangle<int> knobPlaces[] = { layout::driveKnob, layout::toneKnob, layout::mixKnob, layout::outputKnob };
    const char* const knobIds[] = { params::drive, params::tone, params::mix, params::output };

    /** Where the knob of a number parameter is. */
    juce::Rectangle<int> placeOf (std::string_view id)
    {
        for (size_t i = 0; i < std::size (knobIds); ++i)
            if (id == knobIds[i])
                return knobPlaces[i];

        ADD_FAILURE() << "no knob for " << id;
        return {};
    }

    /** The bounding box of the pixels where two pictures differ. */
    juce::Rectangle<int> differences (const juce::Image& a, const juce::Image& b)
    {
        juce::Rectangle<int> box;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    box = box.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : box.getUnion ({ x, y, 1, 1 });

        return box;
    }
}

//==============================================================================
TEST (EditorTyping, RightClickOrCtrlClickOpensAFieldOverTheValueText)
{
    for (auto zoom : { 1.0f, 2.0f })
    {
        Window w (zoom);
        w.set (params::drive, 0.553f);

        for (size_t i = 0; i < std::size (knobPlaces); ++i)
        {
            for (auto mods : { right, ctrlLeft })
            {
                auto& knob = w.knob (knobPlaces[i]);
                const auto shown = knob.inspect().valueText;

                // The value text's ink: below the dial's square, where nothing else is drawn.
                const auto below = knob.inspect().slider.getBottom();
                const auto text = inkBounds (snapshot (knob, juce::Colours::transparentBlack), { 0, below, knob.getWidth(), knob.getHeight() - below });
                ASSERT_FALSE (text.isEmpty()) << knobIds[i];
                const auto before = w.parameter (knobIds[i]).getValue();
                const auto [begun, ended] = std::pair { w.gestures.begun, w.gestures.ended };

                // On the dial, as the pointer finds it at this zoom.
                auto& target = w.click (w.centreOf (w.dial (knobPlaces[i])), mods);
                EXPECT_EQ (&target, &knob.inspect().slider) << knobIds[i];

                const auto* field = knob.inspect().field;
                ASSERT_NE (field, nullptr) << knobIds[i] << " at " << zoom;

                if (i == 0 && mods == right)   // for people to look at
                    writePng (renderFolder ("editor").getChildFile ("typed-value-" + juce::String (juce::roundToInt (zoom * 100)) + ".png"), w.snapshot());
                EXPECT_EQ (field->getText(), shown);
                EXPECT_TRUE (field->hasKeyboardFocus (false));
                EXPECT_EQ (field->getFont().getTypefaceName(), tarven::tessel::look::font (10.0f, tarven::tessel::look::Weight::Regular, 0.0f).getTypefaceName());

                // Over the value text, within the knob.
                const auto place = field->getBoundsInParent();
                EXPECT_TRUE (place.contains (text)) << knobIds[i] << " " << place.toString() << " over " << text.toString();
                EXPECT_TRUE (knob.getLocalBounds().contains (place)) << knobIds[i] << " " << place.toString();

                // Escape: closed, nothing set, no gesture.
                EXPECT_TRUE (w.key (juce::KeyPress::escapeKey));
                EXPECT_TRUE (settle ([&] { return knob.inspect().field == nullptr; })) << knobIds[i];
                EXPECT_EQ (w.parameter (knobIds[i]).getValue(), before);
                EXPECT_EQ (w.gestures.begun, begun);
                EXPECT_EQ (w.gestures.ended, ended);
            }
        }

        // A right-click on the value text itself opens it too.
        auto& tone = w.knob (layout::toneKnob);
        const auto underDial = w.editor->getLocalPoint (&tone, juce::Point<float> ((float) tone.getWidth() * 0.5f, (float) tone.getHeight() - 8.0f));
        EXPECT_EQ (&w.click (underDial, right), &tone);
        EXPECT_NE (tone.inspect().field, nullptr);
    }
}

TEST (EditorTyping, TypedTextsSetTheirValueInOneGesture)
{
    Window w;

    for (const auto& [id, text, plain] : typedTexts())
    {
        const auto place = placeOf (id);
        auto& knob = w.knob (place);
        auto& parameter = w.parameter (id);
        parameter.setValueNotifyingHost (0.37f);
        const auto start = w.plain (id);
        const auto begun = w.gestures.begun;

        w.click (w.centreOf (w.dial (place)), right);
        ASSERT_NE (knob.inspect().field, nullptr) << id;
        w.key (juce::KeyPress::deleteKey);   // the text it opened with, all selected
        w.type (text);
        EXPECT_EQ (knob.inspect().field->getText(), text) << id;
        EXPECT_TRUE (w.key (juce::KeyPress::returnKey));
        EXPECT_TRUE (settle ([&] { return knob.inspect().field == nullptr; })) << id << " '" << text << "'";

        EXPECT_NEAR (w.plain (id), plain.value_or (start), 1e-5f) << id << " '" << text << "'";
        EXPECT_EQ (w.gestures.begun - begun, plain.has_value() ? 1 : 0) << id << " '" << text << "': one edit, or none";
        EXPECT_EQ (w.gestures.begun, w.gestures.ended);

        // The focus is back on the knob, which shows its value in full.
        EXPECT_TRUE (knob.inspect().slider.hasKeyboardFocus (false)) << id;
        EXPECT_EQ (knob.inspect().valueText, params::get (id).exactText (w.plain (id))) << id;
    }
}

TEST (EditorTyping, EscapeLeavingTheFieldOrReturnOnItsOwnTextSetNothing)
{
    Window w (2.0f);
    w.set (params::output, 2.0f);
    auto& output = w.knob (layout::outputKnob);
    const auto before = w.parameter (params::output).getValue();

    const auto openAndType = [&] {
        w.click (w.centreOf (w.dial (layout::outputKnob)), right);
        EXPECT_NE (output.inspect().field, nullptr);
        w.type ("-9 dB");
    };

    const std::pair<const char*, std::function<void()>> leaves[] = {
        { "Escape", [&] { w.key (juce::KeyPress::escapeKey); } },
        { "Tab", [&] { EXPECT_TRUE (w.key (juce::KeyPress::tabKey)); } },
        { "a click on another knob", [&] { w.click (w.centreOf (w.dial (layout::mixKnob)), right); } },
    };

    for (const auto& [how, leave] : leaves)
    {
        openAndType();
        leave();
        EXPECT_TRUE (settle ([&] { return output.inspect().field == nullptr; })) << how;
        EXPECT_EQ (w.parameter (params::output).getValue(), before) << how;
    }

    EXPECT_EQ (w.gestures.begun, 0);

    // Return on the text it opened with: the value stays as it is, not as its text rounds it.
    w.parameter (params::output).setValueNotifyingHost (w.parameter (params::output).convertTo0to1 (2.004f));
    w.click (w.centreOf (w.dial (layout::outputKnob)), right);
    EXPECT_TRUE (w.key (juce::KeyPress::returnKey));
    EXPECT_TRUE (settle ([&] { return output.inspect().field == nullptr; }));
    EXPECT_NEAR (w.plain (params::output), 2.004f, 1e-5f);
    EXPECT_EQ (w.gestures.begun, 0);
}

//==============================================================================
TEST (EditorPointer, ShiftDragMovesATenthAsFastWithoutAJump)
{
    for (auto zoom : { 1.0f, 2.0f })
    {
        Window w (zoom);
        w.set (params::mix, 0.2f);
        auto& knob = w.knob (layout::mixKnob);
        auto& dial = w.dial (layout::mixKnob);
        const auto down = w.centreOf (dial);
        ASSERT_EQ (w.editor->getComponentAt (down.roundToInt()), &dial);

        // The knob's pixels: 220 of them for the whole range, twice as many of the window's at 200 %.
        auto at = down;
        const auto drag = [&] (float up, juce::ModifierKeys mods) {
            at = at.translated (0.0f, -up * zoom);
            dial.mouseDrag (mouse (dial, dial.getLocalPoint (w.editor.get(), at), dial.getLocalPoint (w.editor.get(), down), mods));
        };

        struct Step
        {
            float up;
            juce::ModifierKeys mods;
            float mix;
        };

        dial.mouseDown (press (dial, dial.getLocalPoint (w.editor.get(), down)));

        for (auto [up, mods, mix] : {
                 Step { 44.0f, left, 0.4f },
                 { 0.0f, shiftLeft, 0.4f },   // Shift pressed: no jump
                 { 44.0f, shiftLeft, 0.42f },
                 { -22.0f, shiftLeft, 0.41f },
                 { 0.0f, left, 0.41f },   // and let go
                 { 22.0f, left, 0.51f },
                 { 400.0f, left, 1.0f },
                 { -22.0f, left, 0.9f },   // back from the end at once
             })
        {
            drag (up, mods);
            EXPECT_NEAR (w.plain (params::mix), mix, 1e-4f) << "up " << up << (mods.isShiftDown() ? " with Shift" : "") << " at " << zoom;
            EXPECT_EQ (knob.inspect().valueText, params::get (params::mix).exactText (w.plain (params::mix))) << "held: in full";
        }

        dial.mouseUp (mouse (dial, dial.getLocalPoint (w.editor.get(), at), dial.getLocalPoint (w.editor.get(), down), {}));
        EXPECT_EQ (knob.inspect().valueText, "90%");
        EXPECT_EQ (w.gestures.begun, 1);
        EXPECT_EQ (w.gestures.ended, 1);
    }
}

TEST (EditorPointer, TheWheelStepsEachNotchAndShiftFinerInOneGesturePerBurst)
{
    Window w (2.0f);
    w.set (params::drive, 0.5f);
    auto& knob = w.knob (layout::driveKnob);
    auto& dial = w.dial (layout::driveKnob);
    const auto at = dial.getLocalBounds().getCentre().toFloat();

    const auto turn = [&] (float deltaY, juce::ModifierKeys mods = {}, bool reversed = false, float deltaX = 0.0f) {
        juce::MouseWheelDetails wheel { deltaX, deltaY, reversed, false, false };
        dial.mouseWheelMove (mouse (dial, at, at, mods), wheel);
    };

    struct Turn
    {
        float notches;
        juce::ModifierKeys mods;
        bool reversed;
        float drive;
    };

    for (auto [notches, mods, reversed, drive] : {
             Turn { 1.0f, {}, false, 0.52f },
             { 1.0f, {}, false, 0.54f },
             { -1.0f, {}, false, 0.52f },
             { -1.0f, juce::ModifierKeys::shiftModifier, false, 0.518f },
             { 1.0f, {}, true, 0.498f },    // a reversed wheel
             { 0.5f, {}, false, 0.498f },   // a smooth wheel: half a notch waits for the other half
             { 0.5f, {}, false, 0.518f },
         })
    {
        turn (notches * Knob::wheelNotch, mods, reversed);
        EXPECT_NEAR (w.plain (params::drive), drive, 1e-5f) << notches << " notches";
    }

    turn (0.0f, {}, false, -Knob::wheelNotch);   // sideways, rightwards up
    EXPECT_NEAR (w.plain (params::drive), 0.538f, 1e-5f);

    // One gesture while it turns, in full; it ends a little after the last notch.
    EXPECT_EQ (w.gestures.begun, 1);
    EXPECT_EQ (w.gestures.ended, 0);
    EXPECT_EQ (knob.inspect().valueText, "53.8%");
    EXPECT_TRUE (settle ([&] { return w.gestures.ended == 1; }));
    EXPECT_EQ (knob.inspect().valueText, "54%");

    // At the end there is nothing to step, and no gesture for it.
    w.set (params::drive, 1.0f);
    turn (Knob::wheelNotch);
    EXPECT_EQ (w.gestures.begun, 1);
    EXPECT_EQ (w.plain (params::drive), 1.0f);
}

//==============================================================================
TEST (EditorKeyboard, TabGoesThroughTheControlsInReadingOrder)
{
    Window w;
    const juce::Component* const order[] = {
        &w.dial (layout::driveKnob),
        &w.control<controls::MiniSwitch> (layout::autoGainSwitch),
        &w.control<controls::MiniSwitch> (layout::deltaSwitch),
        &w.dial (layout::toneKnob),
        &w.dial (layout::mixKnob),
        &w.dial (layout::outputKnob),
        &w.control<controls::SelectorSwitch> (layout::characterSelector),
        &w.control<controls::MiniSwitch> (layout::tubeSwitch),
        &w.control<controls::MiniSwitch> (layout::tapeSwitch),
    };
    const auto n = (int) std::size (order);

    w.tabs (0);
    ASSERT_TRUE (w.editor->hasKeyboardFocus (false)) << "a click on the background focuses the window";

    for (int i = 0; i <= n; ++i)   // once round, and back to the first
    {
        EXPECT_TRUE (w.key (juce::KeyPress::tabKey));
        EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), order[i % n]) << "Tab " << i + 1;
    }

    for (int i = n - 1; i >= -1; --i)
    {
        EXPECT_TRUE (w.key (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier));
        EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), order[(i + n) % n]) << "Shift+Tab to " << i;
    }

    // Shift+Tab from the window itself starts at the last.
    w.tabs (0);
    EXPECT_TRUE (w.key (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier));
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), order[n - 1]);
}

TEST (EditorKeyboard, ArrowsHomeAndEndMoveTheFocusedKnobOneGestureAPress)
{
    Window w;
    w.set (params::mix, 0.5f);
    auto& mix = w.knob (layout::mixKnob);
    ASSERT_EQ (w.tabs (5), &mix.inspect().slider);
    EXPECT_EQ (mix.inspect().valueText, "50.0%") << "focused: in full";

    struct Press
    {
        int key;
        juce::ModifierKeys mods;
        float mix;
    };

    const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
    auto gestures = 0;

    for (auto [code, mods, value] : {
             Press { juce::KeyPress::upKey, {}, 0.51f },
             { juce::KeyPress::rightKey, {}, 0.52f },
             { juce::KeyPress::downKey, {}, 0.51f },
             { juce::KeyPress::leftKey, {}, 0.5f },
             { juce::KeyPress::upKey, shift, 0.501f },
             { juce::KeyPress::downKey, shift, 0.5f },
             { juce::KeyPress::leftKey, shift, 0.499f },
             { juce::KeyPress::homeKey, {}, 0.0f },
             { juce::KeyPress::downKey, {}, 0.0f },   // at the end: nothing, no gesture
             { juce::KeyPress::endKey, {}, 1.0f },
             { juce::KeyPress::endKey, {}, 1.0f },
         })
    {
        const auto before = w.plain (params::mix);
        EXPECT_TRUE (w.key (code, mods));
        EXPECT_NEAR (w.plain (params::mix), value, 1e-5f) << juce::KeyPress (code, mods, 0).getTextDescription();
        gestures += before != value ? 1 : 0;
        EXPECT_EQ (w.gestures.begun, gestures);
        EXPECT_EQ (w.gestures.ended, gestures);
    }

    EXPECT_EQ (mix.inspect().valueText, "100.0%");

    // The window's keys pass by to the window: Ctrl+Z takes the last press back (each was one
    // step), Ctrl+Shift+Z makes it again; Return opens the field.
    EXPECT_TRUE (w.key ('z', juce::ModifierKeys::ctrlModifier));
    EXPECT_EQ (w.plain (params::mix), 0.0f);
    EXPECT_TRUE (w.key ('z', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier));
    EXPECT_EQ (w.plain (params::mix), 1.0f);
    EXPECT_TRUE (w.key (juce::KeyPress::returnKey));
    EXPECT_NE (mix.inspect().field, nullptr);

    // Without the focus the rounded text is back.
    w.tabs (0);
    EXPECT_EQ (mix.inspect().valueText, "100%");
}

TEST (EditorKeyboard, SpaceFlipsAFocusedSwitchAndTheSelectorStepsOnArrows)
{
    Window w;
    const auto pressed = [&w] (int code) { return w.key (code); };

    // Auto Gain (second in the order) and the tube type (eighth).
    for (auto [tabs, id] : { std::pair { 2, params::autoGain }, { 8, params::tubeType } })
    {
        w.tabs (tabs);

        for (auto expected : { 1.0f, 0.0f })
        {
            const auto begun = w.gestures.begun;
            EXPECT_TRUE (pressed (juce::KeyPress::spaceKey));
            EXPECT_EQ (w.plain (id), expected) << id;
            EXPECT_EQ (w.gestures.begun, begun + 1);
        }

        EXPECT_FALSE (pressed (juce::KeyPress::returnKey)) << id << ": not a switch's key";
    }

    // The character: Tube, Tape, Iron, Sizzle.
    w.tabs (7);
    struct Press
    {
        int key;
        float character;
    };

    for (auto [code, character] : {
             Press { juce::KeyPress::rightKey, 1.0f },
             { juce::KeyPress::upKey, 2.0f },
             { juce::KeyPress::leftKey, 1.0f },
             { juce::KeyPress::downKey, 0.0f },
             { juce::KeyPress::downKey, 0.0f },   // no wrap on the arrows
             { juce::KeyPress::endKey, 3.0f },
             { juce::KeyPress::rightKey, 3.0f },
             { juce::KeyPress::spaceKey, 0.0f },   // Space wraps, as a click on the knob
             { juce::KeyPress::homeKey, 0.0f },
         })
    {
        EXPECT_TRUE (pressed (code));
        w.editor->timerCallback();   // the selector shows what the parameter has on the next tick
        EXPECT_EQ (w.plain (params::character), character) << juce::KeyPress (code).getTextDescription();
    }
}

TEST (EditorKeyboard, TheFocusRingIsDrawnAroundTheFocusedControlAtEveryZoom)
{
    struct Case
    {
        const char* what;
        int tabs;
        juce::Rectangle<int> place;
        float inkWidth;   // what the ring goes around: the knob's arc, the switch's track
    };

    const Case cases[] = {
        { "tone knob", 4, layout::toneKnob, 2.0f * 1.16f * 16.0f },   // at Flat, whose text in full is the same
        { "character selector", 7, layout::characterSelector, 2.0f * 1.16f * layout::characterSelectorRadius },
        { "delta switch", 3, layout::deltaSwitch, 25.0f },
        { "tape switch", 9, layout::tapeSwitch, 25.0f },
    };

    for (auto zoom : { 1.0f, 2.0f })
    {
        Window w (zoom);
        w.tabs (0);
        const auto unfocused = w.snapshot();

        for (const auto& c : cases)
        {
            w.tabs (c.tabs);
            const auto focused = w.snapshot();
            const auto ring = differences (unfocused, focused);
            const auto name = (juce::String ("focus-") + c.what + "-" + juce::String (juce::roundToInt (zoom * 100))).replaceCharacter (' ', '-');
            writePng (renderFolder ("editor").getChildFile (name + ".png"), focused);   // for people to look at
            const auto control = (c.place.toFloat() * zoom).getSmallestIntegerContainer();

            ASSERT_FALSE (ring.isEmpty()) << c.what << " at " << zoom;
            EXPECT_TRUE (control.contains (ring)) << c.what << " at " << zoom << ": " << ring.toString() << " in " << control.toString();
            EXPECT_GT ((float) ring.getWidth(), c.inkWidth * zoom) << c.what << " at " << zoom << ": around it";
            EXPECT_LT ((float) ring.getWidth(), (c.inkWidth + 16.0f) * zoom) << c.what << " at " << zoom << ": close around it";

            w.tabs (0);
            EXPECT_TRUE (differences (unfocused, w.snapshot()).isEmpty()) << c.what << ": gone with the focus";
        }
    }
}
