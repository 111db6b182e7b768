#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace tarven::controls
{
    /** The character selector: a knob whose pointer aims at one of the item names arranged on an
        arc above it. Clicking a name picks it, clicking the knob picks the next item (wrapping),
        dragging vertically steps through the items. It reports picks through onChange and never
        changes index itself: the owner writes index back. */
    class SelectorSwitch : public juce::Component,
                           public juce::SettableTooltipClient
    {
    public:
        SelectorSwitch();
        ~SelectorSwitch() override;

        /** Picks a name, or the next item when the press lands on the knob body. */
        void mouseDown (juce::MouseEvent const& e) override;

        /** One step per 30 px of vertical travel from the press (the first at 15 px), up raises. */
        void mouseDrag (juce::MouseEvent const& e) override;

        /** With the keyboard focus: the arrows step (right and up to the next item, without
            wrapping), Home and End pick the first and the last, Space the next (wrapping, as a
            click on the knob). */
        bool keyPressed (juce::KeyPress const& key) override;

        /** The names and the knob aiming at the selected one, ringed while it has the keyboard focus. */
        void paint (juce::Graphics& g) override;

        void focusGained (FocusChangeType) override { repaint(); }
        void focusLost (FocusChangeType) override { repaint(); }

        juce::StringArray items;              // the item names, drawn in upper case
        int index = 0;                        // the item shown as selected; written by the owner
        std::function<void (int)> onChange;   // called with the index the user picked; may be empty
        float radius = 26.0f;                 // knob radius in pixels; also sets the arc of names

        /** A read-only look at the selector's geometry and its press, for tests. */
        struct Inspection
        {
            /** Where one item's name sits. */
            struct Item
            {
                float angle;                  // radians, clockwise from twelve o'clock
                juce::Point<float> anchor;    // the name's end, centre or start, by its side of the knob
                juce::Rectangle<float> box;   // the 52 x 14 box of the name (before the 4-pixel grow of the hit test)
            };

            juce::Point<float> knobCentre;
            std::vector<Item> items;   // one per item name, in order
            int dragStartIndex;        // index when the current press began
        };

        Inspection inspect() const;

    private:
        float itemAngle (int i) const;                  // angle of item i
        juce::Point<float> itemAnchor (int i) const;    // where the name of item i is anchored
        juce::Rectangle<float> itemBox (int i) const;   // the box of item i's name
        juce::Point<float> knobCentre() const;

        void pick (int i);   // reports i through onChange, if it is another item

        int dragStartIndex = 0;   // index when the current press began

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SelectorSwitch)
    };
}
