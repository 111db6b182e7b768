#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Draws the framework's widgets in the plug-in's style: rotary sliders as look knobs in the
    accent colour, cream labels and outline-free slider text boxes. */
class TarvenLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** Sets the label and text-box colours on top of the default scheme. */
    TarvenLookAndFeel();
    ~TarvenLookAndFeel() override;

    /** The label's own font. */
    juce::Font getLabelFont (juce::Label& label) override;

    /** A look knob in the slider's bounds. */
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarvenLookAndFeel)
};
