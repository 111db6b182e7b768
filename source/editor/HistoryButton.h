#pragma once

#include "plugin/edits/EditHistory.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tarven::editor
{
    /** One of the header's two small arrows: undo (bent to the left) or redo (to the right) of the
        processor's edit history. Greyed while there is nothing to undo or redo; its tooltip names
        the step. A press takes the step at once. */
    class HistoryButton : public juce::Component,
                          public juce::TooltipClient
    {
    public:
        enum class Direction
        {
            undo,
            redo
        };

        HistoryButton (plugin::EditHistory& history, Direction direction);

        void paint (juce::Graphics&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        juce::String getTooltip() override;

        /** Follows the history: repaints when the arrow's greying changed (the window's timer, and
            after a key press calls it). */
        void refresh();

        /** Called after a press took its step, for the window to bring its other parts up to date. */
        std::function<void()> onStep;

        /** Whether there is a step to take: the arrow is lit. */
        bool isAvailable() const noexcept { return available; }

    private:
        bool currentlyAvailable() const;

        plugin::EditHistory& history;
        const Direction direction;
        bool available = false;
        bool hovered = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HistoryButton)
    };
}
