#pragma once

#include "plugin/edits/AbSlots.h"
#include "plugin/edits/EditHistory.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tarven::editor
{
    /** The header's A/B slots: "A" and "B" side by side, the slot shown lit, and a copy mark that
        copies the shown slot's settings into the other ("copy A → B"). Pressing the slot not shown
        switches to it. Each is one step of the edit history. */
    class AbSwitch : public juce::Component,
                     public juce::TooltipClient
    {
    public:
        AbSwitch (plugin::AbSlots& slots, plugin::EditHistory& history);

        void paint (juce::Graphics&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseMove (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        juce::String getTooltip() override;

        /** Shows the slot, switching to it if it is not shown (one step of the history). */
        void show (plugin::AbSlots::Slot slot);

        /** Copies the shown slot into the other (one step of the history). */
        void copyShownToOther();

        /** Follows the slots: repaints when the slot shown changed (an undo, a restored state). */
        void refresh();

        /** Called after a press switched or copied, for the window to bring its other parts up to date. */
        std::function<void()> onStep;

        /** Where, in the switch's 64 x 24 pixels, a slot's letter and the copy mark are pressed. */
        static juce::Rectangle<int> slotArea (plugin::AbSlots::Slot slot) noexcept;
        static juce::Rectangle<int> copyArea() noexcept;

    private:
        enum class Part
        {
            none,
            a,
            b,
            copy
        };

        Part partAt (juce::Point<int> position) const noexcept;

        plugin::AbSlots& slots;
        plugin::EditHistory& history;
        plugin::AbSlots::Slot shown;
        Part hovered = Part::none;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AbSwitch)
    };
}
