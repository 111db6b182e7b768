#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tarven::controls
{
    /** Draws the framework's rotary sliders as look knobs in the accent colour (the plug-in shows no
        other framework widget but the knobs' text field, in the framework's drawing and our
        colours), and the keyboard focus's ring every control of ours draws. */
    class TarvenLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        TarvenLookAndFeel() = default;

        /** A look knob in the slider's bounds, ringed while it has the keyboard focus. */
        void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                               float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

        /** The keyboard focus's ring, around a control's area: a circle around a square (a knob's),
            a pill around a longer one (a switch's track). In the accent, 1.5 pixels wide at 100 %,
            scaled with the window like everything in it. */
        static void drawFocusRing (juce::Graphics& g, juce::Rectangle<float> area);

        /** The ring's place around a knob of this radius in a square of its slider's size. */
        static juce::Rectangle<float> focusRingAround (juce::Point<float> knobCentre, float knobRadius);

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarvenLookAndFeel)
    };
}
