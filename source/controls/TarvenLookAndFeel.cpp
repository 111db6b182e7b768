/*
 * Draws a rotary slider as a knob fitted to its bounds, with a ring around it while the slider has
 * keyboard focus. Placing the ring and drawing it are separate static steps, so another control
 * can draw the same ring around an area of its own.
 */
#include "controls/TarvenLookAndFeel.h"

#include "controls/TarvenColours.h"
#include "tessel/look/Look.h"

namespace tarven::controls
{
    void TarvenLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                              float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
    {
        const auto bounds = juce::Rectangle<int> (x, y, width, height).toFloat();
        tessel::look::drawKnob (g, bounds, sliderPos, rotaryStartAngle, rotaryEndAngle, colours::tarven, colours::knob);

        // The false leaves out focus held by a child, such as a text field. In a 142 pixel square
        // the knob's radius is 71 / 1.42 = 50 and the ring's is 67.
        if (slider.hasKeyboardFocus (false))
            drawFocusRing (g, focusRingAround (bounds.getCentre(), juce::jmin (bounds.getWidth(), bounds.getHeight()) * 0.5f / 1.42f));
    }

    juce::Rectangle<float> TarvenLookAndFeel::focusRingAround (juce::Point<float> knobCentre, float knobRadius)
    {
        // Outside the value arc (1.16 radii, and half its stroke), inside the slider's square (1.42).
        const auto ringRadius = 1.34f * knobRadius;
        return juce::Rectangle<float> (2.0f * ringRadius, 2.0f * ringRadius).withCentre (knobCentre);
    }

    void TarvenLookAndFeel::drawFocusRing (juce::Graphics& g, juce::Rectangle<float> area)
    {
        g.setColour (colours::focusRing);
        g.drawRoundedRectangle (area, juce::jmin (area.getWidth(), area.getHeight()) * 0.5f, 1.5f);
    }
}
