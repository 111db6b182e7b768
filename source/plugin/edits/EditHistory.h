#pragma once

#include "plugin/edits/AbSlots.h"
#include "plugin/Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <vector>

namespace tarven::plugin
{
    /** Undo and redo of the edits made in the plug-in's window, owned by the processor so that it
        outlives the window. A change gesture (what the window's controls make: one for a knob's
        whole drag, one for a click on a switch) is one step, from the settings when it began to
        those when it ended; host automation makes none and is not recorded. Edits that are not
        gestures (a preset loaded, the A/B slots switched or copied) are recorded by perform. Each
        step holds every parameter, the A/B slots and the preset's name, before and after; undoing or redoing it sets
        the parameters the step changed as the window's controls do, and leaves the others as they
        are now. Message thread only: gestures from any other thread are not the window's. */
    class EditHistory : private juce::AudioProcessorParameter::Listener
    {
    public:
        /** The most steps kept; a step past it forgets the oldest. */
        static constexpr int capacity = 128;

        /** The name of the preset the settings came from, as the window shows it: a step that
            loads a preset takes it back with the values. */
        struct PresetName
        {
            std::function<juce::String()> get;
            std::function<void (const juce::String&)> set;
        };

        EditHistory (juce::AudioProcessorValueTreeState& parameters, AbSlots& slots, PresetName presetName = {});
        ~EditHistory() override;

        /** Runs edit, which may set any parameters and the A/B slots, and records what it changed as
            one step called name ("Load preset", "copy A → B"). The gestures it makes are part of it.
            Inside a gesture or another edit, it runs edit as part of that. */
        void perform (const juce::String& name, const std::function<void()>& edit);

        bool canUndo() const noexcept { return ! undoSteps.empty() && ! busy(); }
        bool canRedo() const noexcept { return ! redoSteps.empty() && ! busy(); }

        /** The name of the step undo or redo would take back or make again, or empty. */
        juce::String undoName() const;
        juce::String redoName() const;

        /** Takes the last step back, or makes the last undone step again; false when there is none,
            or while a gesture or an edit is under way. */
        bool undo();
        bool redo();

        /** How many steps undo, and redo, could take (the window greys its arrows at 0). */
        int undoDepth() const noexcept { return (int) undoSteps.size(); }
        int redoDepth() const noexcept { return (int) redoSteps.size(); }

    private:
        struct Snapshot
        {
            std::array<float, params::count> values;   // every parameter, normalised, in the table's order
            AbSlots::Contents slots;
            juce::String presetName;

            bool operator== (const Snapshot& o) const noexcept { return values == o.values && slots == o.slots && presetName == o.presetName; }
        };

        struct Step
        {
            juce::String name;
            Snapshot before, after;
        };

        Snapshot take() const;
        void record (const juce::String& name, const Snapshot& before);
        void apply (const Step& step, const Snapshot& target);
        bool move (std::vector<Step>& from, std::vector<Step>& to, bool forward);   // undo's or redo's step
        bool busy() const noexcept { return gestures > 0 || editing > 0; }

        void parameterValueChanged (int, float) override {}   // the audio thread's too: nothing here
        void parameterGestureChanged (int parameterIndex, bool starting) override;

        AbSlots& slots;
        PresetName presetName;
        std::array<juce::RangedAudioParameter*, params::count> parameters {};   // in the table's order
        std::vector<Step> undoSteps, redoSteps;                                 // the newest last

        int gestures = 0;   // under way now, of any parameter
        int editing = 0;    // perform, undo or redo under way
        Snapshot gestureStart {};
        juce::String gestureName;

        JUCE_DECLARE_NON_COPYABLE (EditHistory)
    };
}
