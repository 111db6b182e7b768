/*
 * Lays item names on an arc around a knob and turns presses, vertical drags and keys into requests
 * for an item. Drawing, hit testing and inspect() share the geometry of itemAngle(), itemAnchor()
 * and itemBox(), so a change there moves them together. Requests leave through onChange, and index
 * changes only when the owner writes it, which does not repaint by itself.
 */
#include "controls/SelectorSwitch.h"

#include "controls/TarvenColours.h"
#include "controls/TarvenLookAndFeel.h"
#include "tessel/look/Look.h"

#include <cmath>

namespace tarven::controls
{
    SelectorSwitch::SelectorSwitch()
    {
        setWantsKeyboardFocus (true);
    }

    SelectorSwitch::~SelectorSwitch() = default;

    // Four items take fixed angles; other counts spread evenly from -80 to 80 degrees, so three
    // sit at -80, 0 and 80. The jmax keeps a single item from dividing by zero and leaves it at
    // -80.
    float SelectorSwitch::itemAngle (int i) const
    {
        const auto n = items.size();
        static constexpr float fourItems[] = { -80.0f, -32.0f, 32.0f, 80.0f };

        const auto degrees = n == 4 ? fourItems[juce::jlimit (0, 3, i)]
                                    : -80.0f + (float) i * 160.0f / (float) juce::jmax (n - 1, 1);
        return degrees * juce::MathConstants<float>::pi / 180.0f;
    }

    juce::Point<float> SelectorSwitch::knobCentre() const
    {
        return { (float) getWidth() * 0.5f, (float) getHeight() * 0.62f };
    }

    juce::Point<float> SelectorSwitch::itemAnchor (int i) const
    {
        // With the default radius of 26 the names sit 52.92 px from the knob's centre.
        return knobCentre().getPointOnCircumference (1.42f * radius + 16.0f, itemAngle (i));
    }

    juce::Rectangle<float> SelectorSwitch::itemBox (int i) const
    {
        const auto anchor = itemAnchor (i);
        const auto angle = itemAngle (i);
        // 0.5 radians is about 29 degrees, so the outer names of four, at 32 and 80 degrees, all
        // count as sides. The box ends at the anchor on the left, starts there on the right and is
        // centred on it near the top, matching the justification in paint().
        const auto left = angle < -0.5f ? anchor.x - 52.0f : (angle > 0.5f ? anchor.x : anchor.x - 26.0f);
        return { left, anchor.y - 7.0f, 52.0f, 14.0f };
    }

    SelectorSwitch::Inspection SelectorSwitch::inspect() const
    {
        Inspection inspection { knobCentre(), {}, dragStartIndex };

        for (int i = 0; i < items.size(); ++i)
            inspection.items.push_back ({ itemAngle (i), itemAnchor (i), itemBox (i) });

        return inspection;
    }

    void SelectorSwitch::mouseDown (juce::MouseEvent const& e)
    {
        dragStartIndex = index;

        const auto n = items.size();
        if (n == 0)
            return;

        for (int i = 0; i < n; ++i)
        {
            // Names are tried before the knob, and the first box hit wins. Unlike pick(), this
            // reports a name that is already selected.
            if (itemBox (i).expanded (4.0f).contains (e.position))
            {
                if (onChange)
                    onChange (i);

                return;
            }
        }

        // Wraps past the last item: with four, index 3 gives 0. Adding n before the second
        // remainder keeps the result in range even for a negative index.
        if (knobCentre().getDistanceFrom (e.position) < radius && onChange)
            onChange (((index + 1) % n + n) % n);
    }

    void SelectorSwitch::mouseDrag (juce::MouseEvent const& e)
    {
        const auto n = items.size();
        if (n == 0)
            return;

        // Screen y grows downwards, hence the minus. From item 1 of four, 75 px up is 2.5, rounded
        // to 3 steps, and the sum of 4 is held at item 3.
        const auto steps = (int) std::lround (-(double) e.getDistanceFromDragStartY() / 30.0);
        const auto candidate = juce::jlimit (0, n - 1, dragStartIndex + steps);

        if (candidate != index && onChange)
            onChange (candidate);
    }

    void SelectorSwitch::pick (int i)
    {
        if (i != index && onChange)
            onChange (i);
    }

    bool SelectorSwitch::keyPressed (juce::KeyPress const& key)
    {
        const auto n = items.size();
        const auto mods = key.getModifiers();

        // isKeyCode() ignores modifiers, so shortcuts with Ctrl, Alt or Command are turned away
        // here; Shift passes.
        if (n == 0 || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown())
            return false;

        if (key.isKeyCode (juce::KeyPress::rightKey) || key.isKeyCode (juce::KeyPress::upKey))
            pick (juce::jmin (n - 1, index + 1));
        else if (key.isKeyCode (juce::KeyPress::leftKey) || key.isKeyCode (juce::KeyPress::downKey))
            pick (juce::jmax (0, index - 1));
        else if (key.isKeyCode (juce::KeyPress::homeKey))
            pick (0);
        else if (key.isKeyCode (juce::KeyPress::endKey))
            pick (n - 1);
        else if (key.isKeyCode (juce::KeyPress::spaceKey))
            pick (((index + 1) % n + n) % n);
        else
            return false;

        // The key counts as used even when pick() reports nothing, as with the right arrow on the
        // last item.
        return true;
    }

    void SelectorSwitch::paint (juce::Graphics& g)
    {
        const auto nameFont = tessel::look::font (10.26f, tessel::look::Weight::Medium, 0.056f);

        for (int i = 0; i < items.size(); ++i)
        {
            const auto anchor = itemAnchor (i);
            const auto angle = itemAngle (i);
            const auto justification = angle < -0.5f ? juce::Justification::right
                                                     : (angle > 0.5f ? juce::Justification::left : juce::Justification::horizontallyCentred);

            g.setColour (i == index ? colours::tarven : colours::creamDim);
            tessel::look::drawTextAt (g, items[i].toUpperCase(), nameFont, anchor.x, anchor.y + 3.0f, justification);
        }

        const auto shown = items.size() == 4 ? juce::jlimit (0, 3, index) : index;
        const auto angle = itemAngle (shown);
        const auto pi = juce::MathConstants<float>::pi;
        const auto side = 2.0f * 1.42f * radius + 2.0f;

        // Turns the angle into a share of the 270 degree sweep: 0 degrees gives 0.5, and -80 gives
        // 55 / 270, about 0.2.
        tessel::look::drawKnob (g, juce::Rectangle<float> (side, side).withCentre (knobCentre()),
                                (angle + 0.75f * pi) / (1.5f * pi), -0.75f * pi, 0.75f * pi, colours::tarven,
                                colours::knob);

        if (hasKeyboardFocus (false))
            TarvenLookAndFeel::drawFocusRing (g, TarvenLookAndFeel::focusRingAround (knobCentre(), radius));
    }
}
