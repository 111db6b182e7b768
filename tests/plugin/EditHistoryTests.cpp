/*
 * Drives a processor's undo history through parameter gestures and checks what is recorded, what
 * undo and redo put back and what the host hears of it. The drag helper wraps value changes in a
 * begin and an end of a gesture, and the history turns that pair into one step. Changes made
 * without a gesture, or inside perform, take the other two paths. Results are read back as plain
 * values with rawValue, and each test builds its own processor, so no history carries over from
 * one to the next.
 */
#include "plugin/Parameters.h"
#include "support/GestureCounter.h"
#include "support/ProcessorFixture.h"

#include <vector>

namespace params = tarven::plugin::params;
using tarven::plugin::EditHistory;
using tarven::plugin::TarvenHolmProcessor;
using namespace tarven::testing;

namespace
{
    // Dereferences the lookup unchecked, so the identifier must be that of an existing parameter.
    juce::RangedAudioParameter& parameter (TarvenHolmProcessor& processor, const char* id)
    {
        return *processor.parameters.getParameter (id);
    }

    /** A knob's drag as the window makes it: one gesture through several values. */
    void drag (TarvenHolmProcessor& processor, const char* id, std::initializer_list<float> plainValues)
    {
        auto& p = parameter (processor, id);
        p.beginChangeGesture();
        // The values are in plain units and converted here, because the host notification takes a
        // normalised 0 to 1. An empty list still opens and closes the gesture.
        for (auto value : plainValues)
            p.setValueNotifyingHost (p.convertTo0to1 (value));
        p.endChangeGesture();
    }
}

TEST (EditHistory, EachGestureIsOneStepUndoneAndRedoneInTurn)
{
    TarvenHolmProcessor processor;
    auto& history = processor.history;
    EXPECT_FALSE (history.canUndo());
    EXPECT_FALSE (history.canRedo());

    drag (processor, params::drive, { 0.35f, 0.5f, 0.62f, 0.7f });
    drag (processor, params::character, { 3.0f });   // a switch's click: one gesture, one value
    drag (processor, params::tone, { 0.2f, -0.4f });
    drag (processor, params::mix, {});   // pressed and let go without moving: no step

    ASSERT_EQ (history.undoDepth(), 3);
    EXPECT_EQ (history.undoName(), "Tone");

    struct Expected
    {
        float drive, character, tone;
    };
    // Entry n is the state after n steps, and entry 0 holds the defaults. One undo takes the drive
    // from 0.7 straight to 0.3, without stopping at 0.35, 0.5 or 0.62.
    const Expected states[] = { { 0.3f, 0.0f, 0.0f }, { 0.7f, 0.0f, 0.0f }, { 0.7f, 3.0f, 0.0f }, { 0.7f, 3.0f, -0.4f } };
    const auto expectState = [&] (int index, const char* when) {
        EXPECT_FLOAT_EQ (rawValue (processor, params::drive), states[index].drive) << when << " " << index;
        EXPECT_FLOAT_EQ (rawValue (processor, params::character), states[index].character) << when << " " << index;
        EXPECT_FLOAT_EQ (rawValue (processor, params::tone), states[index].tone) << when << " " << index;
    };

    // Three steps are recorded, so the first undo lands on entry 2, where the tone is 0 again, and
    // the third on entry 0.
    for (int i = 2; i >= 0; --i)
    {
        ASSERT_TRUE (history.undo());
        expectState (i, "undone to");
    }
    EXPECT_FALSE (history.undo()) << "nothing older";

    for (int i = 1; i <= 3; ++i)
    {
        ASSERT_TRUE (history.redo());
        expectState (i, "redone to");
    }
    EXPECT_FALSE (history.redo());
    EXPECT_EQ (history.undoDepth(), 3) << "undo and redo record nothing of their own";
}

TEST (EditHistory, ANewEditClearsWhatCouldBeRedone)
{
    TarvenHolmProcessor processor;
    drag (processor, params::drive, { 0.5f });
    drag (processor, params::drive, { 0.9f });
    processor.history.undo();
    ASSERT_TRUE (processor.history.canRedo());

    drag (processor, params::mix, { 0.5f });
    EXPECT_FALSE (processor.history.canRedo());
    EXPECT_FALSE (processor.history.redo());
    // The undo went from 0.9 back to 0.5, and the refused redo must not bring 0.9 back.
    EXPECT_FLOAT_EQ (rawValue (processor, params::drive), 0.5f);
}

TEST (EditHistory, KeepsTheNewestStepsUpToItsCapacity)
{
    TarvenHolmProcessor processor;
    auto& history = processor.history;
    // Ten edits more than fit, so exactly the ten oldest have to drop out.
    constexpr int edits = EditHistory::capacity + 10;
    static_assert (EditHistory::capacity >= 64);

    // Gives each edit a different drive, so the value alone tells which edit the history has
    // reached.
    const auto driveAt = [] (int edit) { return (float) edit / (float) edits; };
    for (int i = 1; i <= edits; ++i)
        drag (processor, params::drive, { driveAt (i) });

    EXPECT_EQ (history.undoDepth(), EditHistory::capacity);

    // Runs until undo refuses. The drive then stands where the tenth edit left it, not at its
    // default, since the steps before that are gone.
    while (history.undo())
        ;
    EXPECT_FLOAT_EQ (rawValue (processor, params::drive), driveAt (edits - EditHistory::capacity)) << "the oldest steps are forgotten";

    for (int i = 0; i < EditHistory::capacity; ++i)
        ASSERT_TRUE (history.redo());
    EXPECT_FLOAT_EQ (rawValue (processor, params::drive), driveAt (edits));
}

TEST (EditHistory, HostAutomationIsNotRecordedAndUndoLeavesItAlone)
{
    TarvenHolmProcessor processor;
    drag (processor, params::drive, { 0.8f });

    // The host moves parameters as it automates them: no gesture.
    processor.setPlainValue (params::mix, 0.4f);
    processor.setPlainValue (params::output, -4.0f);
    EXPECT_EQ (processor.history.undoDepth(), 1);

    // Undoing the drive's step sets only the drive back.
    processor.history.undo();
    EXPECT_FLOAT_EQ (rawValue (processor, params::drive), 0.3f);
    EXPECT_FLOAT_EQ (rawValue (processor, params::mix), 0.4f);
    EXPECT_FLOAT_EQ (rawValue (processor, params::output), -4.0f);
}

TEST (EditHistory, PerformRecordsOneStepOfWhateverItChanges)
{
    TarvenHolmProcessor processor;
    auto& history = processor.history;

    // A preset load: many parameters, some through gestures of their own, one step.
    history.perform ("Load preset", [&] {
        processor.setPlainValue (params::drive, 0.9f);
        drag (processor, params::tone, { 0.5f });
        processor.setCharacterSetting (tarven::engine::characterSettings[3]);
    });
    // A callback that changes nothing leaves no step, so the depth stays 1 and the name on top is
    // still that of the load.
    history.perform ("Nothing", [] {});

    ASSERT_EQ (history.undoDepth(), 1);
    EXPECT_EQ (history.undoName(), "Load preset");

    history.undo();
    EXPECT_FLOAT_EQ (rawValue (processor, params::drive), 0.3f);
    EXPECT_FLOAT_EQ (rawValue (processor, params::tone), 0.0f);
    EXPECT_FLOAT_EQ (rawValue (processor, params::character), 0.0f);
    EXPECT_FLOAT_EQ (rawValue (processor, params::tapeSpeed), 0.0f);
}

TEST (EditHistory, UndoSetsValuesAsGesturesTheHostHears)
{
    TarvenHolmProcessor processor;
    drag (processor, params::drive, { 0.6f });
    drag (processor, params::mix, { 0.2f });

    // Two undos and a redo: the drive set twice, the mix once, the tone never.
    struct Heard
    {
        const char* id;
        int gestures;
        GestureCounter counter;
    };
    Heard heard[] = { { params::drive, 2, {} }, { params::mix, 1, {} }, { params::tone, 0, {} } };
    // The listeners join after the two drags, so the counts hold just the gestures made by undo
    // and redo. The first undo moves the mix, the second the drive, and the redo moves the drive
    // again.
    for (auto& h : heard)
        parameter (processor, h.id).addListener (&h.counter);

    processor.history.undo();
    processor.history.undo();
    processor.history.redo();

    for (auto& h : heard)
    {
        EXPECT_EQ (h.counter.begun, h.gestures) << h.id;
        EXPECT_EQ (h.counter.ended, h.gestures) << h.id;
        // The counters live in a local array, so they are taken off before it goes out of scope
        // and leaves the parameters with dangling pointers.
        parameter (processor, h.id).removeListener (&h.counter);
    }
}

TEST (EditHistory, NoUndoWhileAGestureIsUnderWay)
{
    TarvenHolmProcessor processor;
    drag (processor, params::drive, { 0.6f });

    auto& tone = parameter (processor, params::tone);
    tone.beginChangeGesture();
    tone.setValueNotifyingHost (tone.convertTo0to1 (0.5f));
    // Refused although the drive's step is there to undo. The depth of 2 below shows that the
    // refusal removed nothing and that the open gesture still became a step when it ended.
    EXPECT_FALSE (processor.history.undo());
    tone.endChangeGesture();

    EXPECT_EQ (processor.history.undoDepth(), 2);
    EXPECT_FLOAT_EQ (rawValue (processor, params::drive), 0.6f);
}
