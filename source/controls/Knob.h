#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tarven::controls
{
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

        /** A read-only look at what the knob shows, for tests: its slider, which a test reaches to
            press as a pointer would, through the component tree (getComponentAt). */
        struct Inspection
        {
            const juce::Slider& slider;                    // the rotary control, the knob's one child
            const juce::RangedAudioParameter* parameter;   // the bound parameter
            juce::String caption;                          // drawn above the slider, in upper case
            juce::String valueText;                        // drawn below it: the parameter's current value as text
            float radius;                                  // knob radius in pixels: sizes the slider, places the texts
        };

        Inspection inspect() const noexcept;

    private:
        void refresh();

        juce::Slider slider;
        juce::RangedAudioParameter* param = nullptr;   // not owned
        juce::String label;                            // the caption, in upper case
        juce::String valueText;
        float radius = 16.0f;
        bool large = false;                                                                 // large geometry and fonts
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;   // slider <-> parameter

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
    };
}
