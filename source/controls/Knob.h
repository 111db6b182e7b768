#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** A rotary control bound to one float parameter: the slider in the middle, the caption in
    capitals above it and the parameter's value text below it. The slider is drawn by the
    look-and-feel the knob inherits. */
class Knob : public juce::Component
{
public:
    /** Binds a knob to the parameter `parameterID` of `state`, which must be a float parameter.
        `large` selects the large geometry (radius 54) and fonts; otherwise the radius is 16. */
    Knob (juce::AudioProcessorValueTreeState& state, juce::String const& parameterID,
          juce::String const& labelText, bool large);
    ~Knob() override;

    /** Draws the caption and the value text; the slider draws itself. */
    void paint (juce::Graphics& g) override;

    /** Places the slider square in the band between the caption and the value text. */
    void resized() override;

    juce::Slider slider;                                                                // the rotary control, a visible child
    juce::RangedAudioParameter* param = nullptr;                                        // the bound parameter; not owned
    juce::String label;                                                                 // the caption, in upper case
    juce::String valueText;                                                             // the parameter's current value as text
    float radius = 16.0f;                                                               // knob radius in pixels: sizes the slider, places the texts
    bool large = false;                                                                 // large geometry and fonts
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;   // slider <-> parameter

private:
    void refresh();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};
