#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Draws the framework's widgets in the plug-in's style: rotary sliders as look knobs, text
    buttons as toggle pills, cream labels and outline-free slider text boxes. A rotary slider
    whose component properties hold "accent" (an ARGB integer) is drawn in that colour. */
class TarvenLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** Sets the label and text-box colours on top of the default scheme. */
    TarvenLookAndFeel();
    ~TarvenLookAndFeel() override;

    /** A rounded pill, amber when the button's toggle state is on, with an indicator dot. */
    void drawButtonBackground (juce::Graphics& g, juce::Button& button, juce::Colour const& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** The button's text in capitals, centred right of the indicator dot. */
    void drawButtonText (juce::Graphics& g, juce::TextButton& button,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** The label's own font. */
    juce::Font getLabelFont (juce::Label& label) override;

    /** A look knob in the slider's bounds, in the slider's accent colour. */
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarvenLookAndFeel)
};
