/*
 * Presses the editor's undo and redo arrows and its A/B switch, and sends it keys, at 100 % and
 * 200 % zoom, then checks the drive value and the undo history in the processor. Window owns a new
 * processor and editor for each zoom. Its at() finds a control by hit testing the window at a
 * layout position, and the synthetic presses and drags go to the control found. The checks in a
 * test build on each other: each press changes the history that later expectations count on, so
 * steps cannot be reordered or dropped alone.
 */
#include "editor/AbSwitch.h"
#include "editor/EditorLayout.h"
#include "editor/HistoryButton.h"
#include "editor/TarvenHolmEditor.h"
#include "plugin/Parameters.h"
#include "support/ProcessorFixture.h"
#include "support/Render.h"

namespace editor = tarven::editor;
namespace layout = editor::layout;
namespace params = tarven::plugin::params;
using editor::AbSwitch;
using editor::HistoryButton;
using editor::TarvenHolmEditor;
using tarven::plugin::AbSlots;
using tarven::plugin::TarvenHolmProcessor;
using namespace tarven::testing;

namespace
{
    /** The window at a zoom, reached as a pointer reaches it: through what is drawn where. */
    struct Window
    {
        explicit Window (float zoom)
        {
            editor = std::make_unique<TarvenHolmEditor> (processor);
            editor->setVisible (true);
            editor->setZoom (zoom);
        }

        /** The control drawn over the centre of an area of the 100 % layout. */
        template <typename Control>
        Control& at (juce::Rectangle<int> area, juce::Point<int> offset = {})
        {
            const auto zoom = editor->getZoom();
            // The offset is in unzoomed layout units from the area's top left, so it is added
            // before scaling: an area at (10, 20) with offset (30, 5) at zoom 2 gives the window
            // point (80, 50).
            const auto point = ((area.getPosition() + offset).toFloat() * zoom).roundToInt();
            // A zero offset stands for the centre of the area. The cast gives null when the
            // topmost component there is of another kind.
            auto* hit = dynamic_cast<Control*> (editor->getComponentAt (offset.isOrigin() ? (area.toFloat() * zoom).getCentre().roundToInt() : point));
            EXPECT_NE (hit, nullptr) << "nothing of the kind at " << area.toString() << " at " << zoom;
            return *hit;
        }

        void dragDrive (float pixelsUp)
        {
            auto& slider = at<juce::Slider> (layout::driveKnob);
            const auto centre = slider.getLocalBounds().getCentre().toFloat();
            slider.mouseDown (press (slider, centre));
            // Several moves in one press, so a history that recorded every move would show more
            // than one step. For 60 the pointer stands 15, 30 and then 60 pixels up; y grows
            // downwards, hence the minus.
            for (auto step : { 0.25f, 0.5f, 1.0f })
                slider.mouseDrag (mouse (slider, centre.translated (0.0f, -pixelsUp * step), centre));
            slider.mouseUp (mouse (slider, centre.translated (0.0f, -pixelsUp), centre));
        }

        // Returns whether the editor took the key; false means it is passed on.
        bool key (int keyCode, int modifiers) { return editor->keyPressed (juce::KeyPress (keyCode, juce::ModifierKeys (modifiers), 0)); }

        // Declared before the editor, which refers to it: members are destroyed in reverse order,
        // so the editor goes first.
        TarvenHolmProcessor processor;
        std::unique_ptr<TarvenHolmEditor> editor;
    };

    // JUCE's commandModifier is Ctrl on Windows and Linux and the Command key on macOS.
    constexpr int ctrl = juce::ModifierKeys::commandModifier, shift = juce::ModifierKeys::shiftModifier;
}

TEST (EditorHeader, AKnobsDragIsOneStepUndoneByTheKeysAndTheArrows)
{
    for (auto zoom : { 1.0f, 2.0f })
    {
        Window w (zoom);
        auto& undo = w.at<HistoryButton> (layout::undoButton);
        auto& redo = w.at<HistoryButton> (layout::redoButton);
        EXPECT_TRUE (w.editor->getWantsKeyboardFocus()) << "for Ctrl+Z";
        EXPECT_FALSE (w.editor->hasKeyboardFocus (true)) << "but none taken from the host on opening";
        EXPECT_FALSE (undo.isAvailable());
        EXPECT_FALSE (redo.isAvailable());

        w.dragDrive (60.0f);
        const auto dragged = rawValue (w.processor, params::drive);
        // The undo checks below mean something only if the drag took the value clear of its
        // initial 0.3, so the test stops here otherwise.
        ASSERT_GT (dragged, 0.35f) << zoom;
        EXPECT_EQ (w.processor.history.undoDepth(), 1) << "one drag, one step, at " << zoom;
        // The tick is called directly instead of waited for; the arrow's state and tooltip are
        // read after it.
        w.editor->timerCallback();
        EXPECT_TRUE (undo.isAvailable());
        EXPECT_EQ (undo.getTooltip(), "Undo Drive (Ctrl+Z)");

        // The keys: undo, redo both ways, a key that is not theirs left to the host.
        struct KeyCase
        {
            int keyCode, modifiers;
            float drive;
        };
        // The cases run in order on one history: undo, redo with Ctrl+Shift+Z, undo, redo with
        // Ctrl+Y. They end on the dragged value with nothing left to redo, which the checks after
        // the loop rely on.
        for (auto [keyCode, modifiers, drive] : { KeyCase { 'z', ctrl, 0.3f }, { 'z', ctrl | shift, dragged }, { 'z', ctrl, 0.3f }, { 'y', ctrl, dragged } })
        {
            EXPECT_TRUE (w.key (keyCode, modifiers));
            EXPECT_FLOAT_EQ (rawValue (w.processor, params::drive), drive) << (char) keyCode << " with " << modifiers << " at " << zoom;
        }
        EXPECT_FALSE (w.key ('z', 0));
        EXPECT_FALSE (w.key ('y', shift));
        EXPECT_FLOAT_EQ (rawValue (w.processor, params::drive), dragged);
        EXPECT_FALSE (redo.isAvailable()) << "the redo arrow greys when there is nothing left";

        // The arrows, pressed where they are drawn.
        undo.mouseDown (press (undo, { 10.0f, 10.0f }));
        EXPECT_FLOAT_EQ (rawValue (w.processor, params::drive), 0.3f);
        // No timer tick comes between the press and these checks, so the press itself has to bring
        // both arrows up to date.
        EXPECT_FALSE (undo.isAvailable());
        EXPECT_TRUE (redo.isAvailable());
        redo.mouseDown (press (redo, { 10.0f, 10.0f }));
        EXPECT_FLOAT_EQ (rawValue (w.processor, params::drive), dragged);
    }
}

TEST (EditorHeader, TheAbSwitchSwitchesAndCopiesWhereItIsDrawn)
{
    for (auto zoom : { 1.0f, 2.0f })
    {
        Window w (zoom);
        // The part's area is relative to the switch, so its centre serves both as at()'s offset
        // and, unscaled, as the press position inside the component.
        const auto partOf = [&] (juce::Rectangle<int> part) -> AbSwitch& { return w.at<AbSwitch> (layout::abSlots, part.getCentre()); };
        const auto pressPart = [&] (juce::Rectangle<int> part) {
            auto& ab = partOf (part);
            ab.mouseDown (press (ab, part.getCentre().toFloat()));
        };

        auto& undo = w.at<HistoryButton> (layout::undoButton);
        pressPart (AbSwitch::slotArea (AbSlots::Slot::b));
        EXPECT_EQ (w.processor.abSlots.shown(), AbSlots::Slot::b) << zoom;
        EXPECT_TRUE (undo.isAvailable()) << "the switch is a step, and the undo arrow lights at once";
        w.dragDrive (60.0f);
        const auto inB = rawValue (w.processor, params::drive);

        pressPart (AbSwitch::slotArea (AbSlots::Slot::a));
        EXPECT_FLOAT_EQ (rawValue (w.processor, params::drive), 0.3f) << "A as it was, at " << zoom;
        pressPart (AbSwitch::slotArea (AbSlots::Slot::a));
        // The three steps are the switch to B, the drag in B and the switch back to A.
        EXPECT_EQ (w.processor.history.undoDepth(), 3) << "pressing the slot shown is no step";

        // A is the slot shown, so the copy overwrites B, whose drive was inB until now.
        pressPart (AbSwitch::copyArea());
        EXPECT_EQ (w.processor.history.undoName(), juce::String::fromUTF8 ("copy A → B"));
        pressPart (AbSwitch::slotArea (AbSlots::Slot::b));
        EXPECT_FLOAT_EQ (rawValue (w.processor, params::drive), 0.3f) << "B took A's settings";

        // Ctrl+Z takes back the switch, then the copy: B has its own settings again.
        w.key ('z', ctrl);
        w.key ('z', ctrl);
        // The history held five steps: switch, drag, switch, copy, switch. Two undos leave the
        // first three, which end with A shown.
        EXPECT_EQ (w.processor.abSlots.shown(), AbSlots::Slot::a);
        pressPart (AbSwitch::slotArea (AbSlots::Slot::b));
        // inB was read before the copy, so finding it again shows that undoing the copy restored a
        // slot that was not on show.
        EXPECT_FLOAT_EQ (rawValue (w.processor, params::drive), inB) << zoom;
    }
}
