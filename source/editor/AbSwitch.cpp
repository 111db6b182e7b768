/*
 * Turns presses on a small three-part strip into steps of the edit history: switching between two
 * slots, or copying the shown one over the other. A single hit test, built on the same rectangles
 * that paint draws from, serves presses, hovering and tooltips. The slots decide which one is
 * shown; the component keeps a copy to notice a change, so refresh has to run after something else
 * moves them.
 */
#include "editor/AbSwitch.h"

#include "controls/TarvenColours.h"
#include "tessel/look/Look.h"

namespace tarven::editor
{
    namespace
    {
        using Slot = plugin::AbSlots::Slot;

        juce::String copyName (Slot shown)
        {
            return "copy " + plugin::AbSlots::nameOf (shown) + juce::String::fromUTF8 (" → ") + plugin::AbSlots::nameOf (plugin::AbSlots::otherThan (shown));
        }
    }

    AbSwitch::AbSwitch (plugin::AbSlots& s, plugin::EditHistory& h)
        : slots (s), history (h), shown (s.shown())
    {
    }

    juce::Rectangle<int> AbSwitch::slotArea (Slot slot) noexcept
    {
        return { slot == Slot::a ? 0 : 20, 0, 20, 24 };
    }

    juce::Rectangle<int> AbSwitch::copyArea() noexcept
    {
        // Starts at 42 while the slots end at 40, so a press in the two pixels between belongs to
        // no part.
        return { 42, 0, 22, 24 };
    }

    AbSwitch::Part AbSwitch::partAt (juce::Point<int> position) const noexcept
    {
        if (slotArea (Slot::a).contains (position))
            return Part::a;
        if (slotArea (Slot::b).contains (position))
            return Part::b;
        if (copyArea().contains (position))
            return Part::copy;
        return Part::none;
    }

    void AbSwitch::show (Slot slot)
    {
        // Asks the slots, not the copy in shown, which may lag until the next refresh. Choosing
        // the slot already shown adds no step to the history.
        if (slots.shown() != slot)
            history.perform ("Switch to " + plugin::AbSlots::nameOf (slot), [this] { slots.switchSlot(); });

        refresh();
    }

    void AbSwitch::copyShownToOther()
    {
        history.perform (copyName (slots.shown()), [this] { slots.copyShownToOther(); });
    }

    void AbSwitch::refresh()
    {
        if (const auto now = slots.shown(); now != shown)
        {
            shown = now;
            repaint();
        }
    }

    void AbSwitch::mouseDown (const juce::MouseEvent& e)
    {
        if (! e.mods.isLeftButtonDown())
            return;

        switch (partAt (e.getPosition()))
        {
            case Part::a: show (Slot::a); break;
            case Part::b: show (Slot::b); break;
            case Part::copy: copyShownToOther(); break;
            // Returns instead of breaking, so a press beside the parts does not reach onStep. A
            // press on the slot already shown still does.
            case Part::none: return;
        }

        if (onStep != nullptr)
            onStep();
    }

    void AbSwitch::mouseMove (const juce::MouseEvent& e)
    {
        // Repaints when the pointer crosses into another part, not on every move within one.
        if (const auto part = partAt (e.getPosition()); part != hovered)
        {
            hovered = part;
            repaint();
        }
    }

    void AbSwitch::mouseExit (const juce::MouseEvent&)
    {
        hovered = Part::none;
        repaint();
    }

    juce::String AbSwitch::getTooltip()
    {
        switch (partAt (getMouseXYRelative()))
        {
            case Part::a:
            case Part::b: return "A/B: two settings to compare; click the other to switch";
            case Part::copy: return copyName (slots.shown()) + ": the other slot takes these settings";
            case Part::none: break;
        }

        return {};
    }

    void AbSwitch::paint (juce::Graphics& g)
    {
        using tessel::look::Weight;
        namespace colours = controls::colours;

        // The two letters in one track like the switches', the shown one lit in the accent.
        const auto track = slotArea (Slot::a).getUnion (slotArea (Slot::b)).toFloat().reduced (0.5f, 4.5f);
        // The track is 39 x 15 from (0.5, 4.5). The half pixels lay the one-pixel outline on whole
        // pixels, and 7.5 is half the height, which makes the ends round.
        g.setColour (juce::Colour (0x4ceee7e3));
        g.drawRoundedRectangle (track, 7.5f, 1.0f);

        // 15 x 11, two pixels inside the track's rectangle on the outer sides; 5.5 is again half
        // the height.
        const auto lit = slotArea (shown).toFloat().reduced (2.5f, 6.5f);
        g.setColour (colours::tarven.withAlpha (0.2f));
        g.fillRoundedRectangle (lit, 5.5f);

        // On a whole pixel's baseline: glyphs drawn on screen and into an image then agree.
        const auto letter = tessel::look::font (10.0f, Weight::Medium, 0.0f);
        for (auto slot : { Slot::a, Slot::b })
        {
            const auto area = slotArea (slot).toFloat();
            // Being shown wins over being hovered: the lit letter keeps the accent under the
            // pointer.
            const auto isShown = slot == shown, isHovered = hovered == (slot == Slot::a ? Part::a : Part::b);
            g.setColour (isShown ? colours::tarven : (isHovered ? colours::creamWarm : colours::creamDim));
            tessel::look::drawTextAt (g, plugin::AbSlots::nameOf (slot), letter, area.getCentreX(), 16.0f, juce::Justification::horizontallyCentred);
        }

        // The copy mark: two overlapping sheets.
        const auto mark = copyArea().toFloat().withSizeKeepingCentre (11.0f, 11.0f);
        g.setColour (hovered == Part::copy ? colours::creamWarm : colours::cream.withAlpha (0.7f));
        // Both sheets are 8 x 8 in the 11 pixel mark. The outlined one goes first, so that the
        // filled one covers its lower right corner.
        g.drawRoundedRectangle (mark.withTrimmedRight (3.0f).withTrimmedBottom (3.0f).translated (0.5f, 0.5f), 1.5f, 1.0f);
        g.fillRoundedRectangle (mark.withTrimmedLeft (3.0f).withTrimmedTop (3.0f), 1.5f);
    }
}
