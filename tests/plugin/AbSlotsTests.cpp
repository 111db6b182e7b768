#include "plugin/Parameters.h"
#include "plugin/StateXml.h"
#include "support/ProcessorFixture.h"
#include "support/StateBlob.h"

#include <algorithm>
#include <iostream>

namespace engine = tarven::engine;
namespace params = tarven::plugin::params;
using tarven::plugin::AbSlots;
using tarven::plugin::TarvenHolmProcessor;
using Slot = AbSlots::Slot;
using namespace tarven::testing;

namespace
{
    /** A/B switches and copies as the window makes them: one step of the history each. */
    void switchSlot (TarvenHolmProcessor& processor)
    {
        processor.history.perform ("Switch", [&] { processor.abSlots.switchSlot(); });
    }

    void copyShownToOther (TarvenHolmProcessor& processor)
    {
        processor.history.perform ("Copy", [&] { processor.abSlots.copyShownToOther(); });
    }

    void restore (TarvenHolmProcessor& processor, const juce::MemoryBlock& blob)
    {
        processor.setStateInformation (blob.getData(), (int) blob.getSize());
    }

    std::string document (const std::string& body)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <TarvenHolm><PARAM id=\"drive\" value=\"0.9\"/>" + body + "</TarvenHolm>";
    }

    /** Tube in A (drive 0.4, tone dark), Sizzle in B (drive 0.8, mix 0.5), B shown. */
    void setUpTubeAndSizzle (TarvenHolmProcessor& processor)
    {
        processor.setCharacterSetting (engine::characterSettings[0]);
        processor.setPlainValue (params::drive, 0.4f);
        processor.setPlainValue (params::tone, -0.5f);
        switchSlot (processor);
        processor.setCharacterSetting (engine::characterSettings[5]);
        processor.setPlainValue (params::drive, 0.8f);
        processor.setPlainValue (params::mix, 0.5f);
    }
}

TEST (AbSlots, SwitchingKeepsEachSlotsSettings)
{
    TarvenHolmProcessor processor;
    processor.setPlainValue (params::drive, 0.4f);

    // B was never filled: it starts as the settings A had.
    switchSlot (processor);
    EXPECT_EQ (processor.abSlots.shown(), Slot::b);
    EXPECT_FLOAT_EQ (rawValue (processor, params::drive), 0.4f);

    processor.setPlainValue (params::drive, 0.9f);
    processor.setPlainValue (params::character, 3.0f);

    switchSlot (processor);
    EXPECT_EQ (processor.abSlots.shown(), Slot::a);
    EXPECT_FLOAT_EQ (rawValue (processor, params::drive), 0.4f);
    EXPECT_FLOAT_EQ (rawValue (processor, params::character), 0.0f);

    switchSlot (processor);
    EXPECT_FLOAT_EQ (rawValue (processor, params::drive), 0.9f);
    EXPECT_FLOAT_EQ (rawValue (processor, params::character), 3.0f);

    // Copy B to A: switching then changes nothing.
    copyShownToOther (processor);
    switchSlot (processor);
    EXPECT_EQ (processor.abSlots.shown(), Slot::a);
    EXPECT_FLOAT_EQ (rawValue (processor, params::drive), 0.9f);
    EXPECT_FLOAT_EQ (rawValue (processor, params::character), 3.0f);
}

TEST (AbSlots, SwitchesAndCopiesAreUndone)
{
    TarvenHolmProcessor processor;
    setUpTubeAndSizzle (processor);
    copyShownToOther (processor);   // A is now Sizzle too
    ASSERT_EQ (processor.history.undoDepth(), 2) << "the switch and the copy; the host's changes are not steps";

    processor.history.undo();   // the copy: A is Tube again
    switchSlot (processor);
    EXPECT_FLOAT_EQ (rawValue (processor, params::character), 0.0f);
    EXPECT_FLOAT_EQ (rawValue (processor, params::drive), 0.4f);

    processor.history.undo();   // that switch: B shown, with Sizzle
    EXPECT_EQ (processor.abSlots.shown(), Slot::b);
    EXPECT_FLOAT_EQ (rawValue (processor, params::character), 3.0f);

    // The first switch (to a B never filled) moved no parameter: undone, A is shown again, and
    // what the host set since, not a step, stays.
    processor.history.undo();
    EXPECT_EQ (processor.abSlots.shown(), Slot::a);
    EXPECT_FALSE (processor.abSlots.contents().other[0].has_value()) << "B is empty again";
    EXPECT_FLOAT_EQ (rawValue (processor, params::character), 3.0f);
}

TEST (AbSlots, BothSlotsAndTheOneShownAreSavedInTheState)
{
    TarvenHolmProcessor source;
    setUpTubeAndSizzle (source);

    TarvenHolmProcessor target;
    restore (target, saveState (source));
    EXPECT_EQ (saveState (target), saveState (source));
    EXPECT_EQ (target.abSlots.shown(), Slot::b);
    EXPECT_FLOAT_EQ (rawValue (target, params::character), 3.0f);
    EXPECT_FLOAT_EQ (rawValue (target, params::mix), 0.5f);

    switchSlot (target);
    EXPECT_FLOAT_EQ (rawValue (target, params::character), 0.0f);
    EXPECT_FLOAT_EQ (rawValue (target, params::drive), 0.4f);
    EXPECT_FLOAT_EQ (rawValue (target, params::tone), -0.5f);
    EXPECT_FLOAT_EQ (rawValue (target, params::mix), 1.0f);
}

TEST (AbSlots, AStateWithoutSlotsLoadsIntoA)
{
    // A state of the slots' first release, when unused, and one from before them, saved by the tool of 3b306d7.
    juce::MemoryBlock old;
    ASSERT_TRUE (juce::File (TARVEN_SOURCE_DIR).getChildFile ("tests/plugin/fixtures/main-3b306d7.state").loadFileAsData (old));
    TarvenHolmProcessor unused;
    EXPECT_EQ (stateText (saveState (unused)).find ("<AB"), std::string::npos) << "slots never used save nothing";

    for (const auto& blob : { old, saveState (unused) })
    {
        TarvenHolmProcessor processor;
        setUpTubeAndSizzle (processor);
        restore (processor, blob);

        EXPECT_EQ (processor.abSlots.shown(), Slot::a);
        const auto loaded = rawValue (processor, params::drive);
        switchSlot (processor);   // B holds nothing: it starts as A
        EXPECT_EQ (rawValue (processor, params::drive), loaded);
    }
}

TEST (AbSlots, SavedSlotsAreReadWithinTheStatesRules)
{
    // Each case restores a state with an <AB> element over a processor with Tube in A and Sizzle
    // in B shown; a refused one changes nothing. Otherwise, what the slot not shown then holds.
    struct SlotCase
    {
        const char* name;
        std::string ab;
        const char* refusal;
        Slot shown = Slot::a;
        std::vector<std::pair<const char*, float>> other = {};   // the rest: none
    };

    const SlotCase cases[] = {
        { "B shown, A's settings", "<AB shown=\"B\"><PARAM id=\"drive\" value=\"0.25\"/><PARAM id=\"character\" value=\"2\"/></AB>", nullptr, Slot::b, { { "drive", 0.25f }, { "character", 2.0f } } },
        { "A shown, B empty", "<AB shown=\"A\"/>", nullptr },
        { "out of range values clamped, a choice to its nearest index", "<AB shown=\"A\"><PARAM id=\"output\" value=\"40\"/><PARAM id=\"character\" value=\"1.6\"/></AB>", nullptr, Slot::a, { { "output", 12.0f }, { "character", 2.0f } } },
        { "values that are not numbers, none, and unknown ids are left out", "<AB shown=\"A\"><PARAM id=\"drive\" value=\"nan\"/><PARAM id=\"mix\"/><PARAM id=\"future\" value=\"1\"/><Extra/></AB>", nullptr },
        { "two AB elements", "<AB shown=\"A\"/><AB shown=\"B\"/>", "two <AB> elements" },
        { "shown neither A nor B", "<AB shown=\"C\"/>", "<AB> shows \"C\", neither A nor B" },
        { "no shown", "<AB/>", "neither A nor B" },
        { "another attribute", "<AB shown=\"A\" version=\"2\"/>", "unknown attribute \"version\" on <AB>" },
        { "a PARAM with another attribute", "<AB shown=\"B\"><PARAM id=\"drive\" value=\"1\" unit=\"%\"/></AB>", "unknown attribute \"unit\" on a PARAM element in <AB>" },
        { "two PARAMs with one id", "<AB shown=\"B\"><PARAM id=\"drive\" value=\"1\"/><PARAM id=\"drive\" value=\"0\"/></AB>", "two PARAM elements with the id \"drive\" in <AB>" },
    };

    for (const auto& c : cases)
    {
        TarvenHolmProcessor processor;
        setUpTubeAndSizzle (processor);
        const auto before = saveState (processor);
        const auto blob = makeStateBlob (document (c.ab));
        const auto result = processor.restoreState (blob.getData(), (int) blob.getSize());

        if (c.refusal != nullptr)
        {
            EXPECT_TRUE (result.getErrorMessage().contains (c.refusal)) << c.name << ": " << (result.wasOk() ? "accepted" : result.getErrorMessage());
            EXPECT_TRUE (saveState (processor) == before) << c.name << ": the state changed";
            continue;
        }

        ASSERT_TRUE (result.wasOk()) << c.name << ": " << result.getErrorMessage();
        const auto contents = processor.abSlots.contents();
        EXPECT_EQ (contents.shown, c.shown) << c.name;

        for (int i = 0; i < params::count; ++i)
        {
            const auto named = std::find_if (c.other.begin(), c.other.end(), [&] (const auto& e) { return e.first == std::string (params::table[i].id); });
            if (named == c.other.end())
            {
                EXPECT_FALSE (contents.other[(size_t) i].has_value()) << c.name << ": " << params::table[i].id;
            }
            else
            {
                EXPECT_EQ (contents.other[(size_t) i], std::optional<float> (named->second)) << c.name << ": " << params::table[i].id;
            }
        }

        // What it saves loads as it is.
        TarvenHolmProcessor again;
        restore (again, saveState (processor));
        EXPECT_TRUE (again.abSlots.contents() == contents) << c.name;
    }
}

TEST (AbSlots, SwitchingFromTubeToSizzleDoesNotClick)
{
    // The switch sets the parameters as any change: the engine's crossfade and smoothing apply,
    // and no step of the output is larger than the steady outputs' own.
    constexpr int settle = 4800, total = 19200, block = 240;   // the switch between two blocks
    const auto render = [&] (bool switchAtSettle, Slot startIn) {
        TarvenHolmProcessor processor;
        setUpTubeAndSizzle (processor);
        if (startIn == Slot::a)
            switchSlot (processor);
        processor.prepareToPlay (48000.0, block);

        auto buffer = makeSignal (2, total);
        juce::MidiBuffer midi;
        for (int start = 0; start < total; start += block)
        {
            if (switchAtSettle && start == settle)
                switchSlot (processor);
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, start, block);
            processor.processBlock (view, midi);
        }
        return buffer;
    };
    const auto largestStep = [] (const juce::AudioBuffer<float>& buffer, int from) {
        float largest = 0.0f;
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = from; i < buffer.getNumSamples(); ++i)
                largest = std::max (largest, std::abs (buffer.getSample (ch, i) - buffer.getSample (ch, i - 1)));
        return largest;
    };

    const auto steady = std::max (largestStep (render (false, Slot::a), settle), largestStep (render (false, Slot::b), settle));

    for (auto from : { Slot::a, Slot::b })
    {
        const auto switched = render (true, from);
        EXPECT_GT (maxDifference (switched, render (false, from), settle + 4800), 0.01f) << "the other slot's sound, once faded";
        EXPECT_LE (largestStep (switched, settle), steady * 1.05f) << "from " << AbSlots::nameOf (from);
        std::cout << "largest step switching from " << AbSlots::nameOf (from) << " over the larger steady step: " << largestStep (switched, settle) / steady << std::endl;
    }
}

TEST (AbSlots, TheHostHearsThatTheStateChangedWhenOnlyTheSlotsDid)
{
    // A copy moves no parameter: without a word, a host would not save the session (LV2's
    // state:StateChanged, VST3's dirty flag). A state the host restores itself is not news to it.
    struct StateListener : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override { heard += details.nonParameterStateChanged; }
        int heard = 0;
    };

    TarvenHolmProcessor processor;
    StateListener host;
    processor.addListener (&host);

    copyShownToOther (processor);
    EXPECT_EQ (host.heard, 1) << "the copy";
    processor.history.undo();
    EXPECT_EQ (host.heard, 2) << "the copy undone";

    const auto saved = saveState (processor);
    switchSlot (processor);
    EXPECT_EQ (host.heard, 3) << "the switch";
    restore (processor, saved);
    EXPECT_EQ (host.heard, 3) << "the host's own restore";
    processor.removeListener (&host);
}
