/*
 * Turns edits into steps, each with a snapshot from before and after, and shifts them between an
 * undo and a redo stack. A step comes either from perform(), around a function, or from parameter
 * gestures, from the first start to the last end; both finish in record(). While perform() or
 * apply() runs, the editing count is raised, so the gestures they cause open no steps of their
 * own.
 */
#include "plugin/edits/EditHistory.h"

#include "plugin/edits/ParameterGesture.h"

namespace tarven::plugin
{
    EditHistory::EditHistory (juce::AudioProcessorValueTreeState& state, AbSlots& slotsToKeep, PresetName presetNameToKeep)
        : slots (slotsToKeep), presetName (std::move (presetNameToKeep))
    {
        for (int i = 0; i < params::count; ++i)
        {
            parameters[(size_t) i] = state.getParameter (params::table[i].id);
            jassert (parameters[(size_t) i] != nullptr);
            parameters[(size_t) i]->addListener (this);
        }

        // Both stacks together never exceed capacity: record() drops the oldest step at the limit
        // and clears redo, and move() only passes one across. So neither has to reallocate.
        undoSteps.reserve (capacity);
        redoSteps.reserve (capacity);
    }

    EditHistory::~EditHistory()
    {
        // The parameters must still exist here; the processor declares its history after the tree,
        // so the history is destroyed first.
        for (auto* parameter : parameters)
            parameter->removeListener (this);
    }

    EditHistory::Snapshot EditHistory::take() const
    {
        Snapshot snapshot { {}, slots.contents(), presetName.get ? presetName.get() : juce::String() };

        // Normalised 0 to 1 values, the form apply() hands back to setAsGesture(); the slots'
        // contents hold plain ones.
        for (size_t i = 0; i < parameters.size(); ++i)
            snapshot.values[i] = parameters[i]->getValue();

        return snapshot;
    }

    void EditHistory::record (const juce::String& name, const Snapshot& before)
    {
        auto after = take();

        // An edit that ends where it began adds no step and leaves redo intact.
        if (after == before)
            return;

        if ((int) undoSteps.size() == capacity)
            undoSteps.erase (undoSteps.begin());

        undoSteps.push_back ({ name, before, std::move (after) });
        redoSteps.clear();   // a new edit starts a new branch
    }

    void EditHistory::perform (const juce::String& name, const std::function<void()>& edit)
    {
        if (busy())
        {
            edit();   // part of the step under way
            return;
        }

        const auto before = take();
        ++editing;
        // Lowers the count even if the edit throws; otherwise later gestures would go unrecorded.
        const juce::ScopeGuard done { [this] { --editing; } };
        edit();
        record (name, before);
    }

    void EditHistory::parameterGestureChanged (int parameterIndex, bool starting)
    {
        // A host's gesture (on its own thread) is not the window's, and our own undo and perform
        // make theirs inside a step.
        if (! juce::MessageManager::existsAndIsCurrentThread() || editing > 0)
            return;

        if (starting)
        {
            // Overlapping gestures make one step: start X, start Y, end X, end Y counts 1, 2, 1,
            // 0, is named after X and is recorded at the last end. An end whose start was ignored
            // finds the count at 0 and does nothing.
            if (gestures++ == 0)
            {
                gestureStart = take();
                gestureName = {};

                for (auto* parameter : parameters)
                    if (parameter->getParameterIndex() == parameterIndex)
                        gestureName = parameter->getName (64);
            }
        }
        else if (gestures > 0 && --gestures == 0)
        {
            record (gestureName, gestureStart);
        }
    }

    juce::String EditHistory::undoName() const { return undoSteps.empty() ? juce::String() : undoSteps.back().name; }
    juce::String EditHistory::redoName() const { return redoSteps.empty() ? juce::String() : redoSteps.back().name; }

    void EditHistory::apply (const Step& step, const Snapshot& target)
    {
        ++editing;
        const juce::ScopeGuard done { [this] { --editing; } };

        // Before the parameters, as in switchSlot(), so listeners to a move already see the right
        // slot.
        if (slots.contents() != target.slots)
            slots.setContents (target.slots, juce::sendNotification);

        // Compares the step's own two ends, so a name set outside the step survives undoing it.
        if (presetName.set && step.before.presetName != step.after.presetName)
            presetName.set (target.presetName);

        // Only what the step changed: a parameter moved since (automation, say) keeps its place.
        for (size_t i = 0; i < parameters.size(); ++i)
            if (step.before.values[i] != step.after.values[i] && parameters[i]->getValue() != target.values[i])
                setAsGesture (*parameters[i], target.values[i]);
    }

    bool EditHistory::undo() { return canUndo() && move (undoSteps, redoSteps, false); }
    bool EditHistory::redo() { return canRedo() && move (redoSteps, undoSteps, true); }

    bool EditHistory::move (std::vector<Step>& from, std::vector<Step>& to, bool forward)
    {
        // Needs a non-empty stack, which undo() and redo() check first. The step holds both ends,
        // so the same one serves either direction.
        auto step = std::move (from.back());
        from.pop_back();
        apply (step, forward ? step.after : step.before);
        to.push_back (std::move (step));
        return true;
    }
}
