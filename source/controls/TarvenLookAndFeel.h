#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tarven::controls
{
    /** Draws the framework's rotary sliders as look knobs in the accent colour (the plug-in shows no
        other framework widget). */
    class TarvenLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        TarvenLookAndFeel() = default;

        /** A look knob in the slider's bounds. */
        void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                               float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarvenLookAndFeel)
    };
}
