#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tarven::controls
{
    /** A two-position toggle with a label on each side, bound to a two-choice parameter.
        Pressing a label picks its position; pressing the toggle itself flips it, as Space does while
        it has the keyboard focus. */
    class MiniSwitch : public juce::Component,
                       public juce::SettableTooltipClient
    {
    public:
        /** Binds the switch to `parameterID` of `state`, a parameter whose values are 0 and 1;
            labels[0] is drawn on the left, labels[1] on the right. */
        MiniSwitch (juce::AudioProcessorValueTreeState& state, juce::String const& parameterID, juce::StringArray labels);
        ~MiniSwitch() override;

        /** Left of the toggle asks for 0, right of it for 1, within 12 px of the middle flips. */
        void mouseDown (juce::MouseEvent const& e) override;

        /** Space flips it, as a press on the toggle does. */
        bool keyPressed (juce::KeyPress const& key) override;

        /** Labels, track and thumb; the selected side in the accent while active; the focus ring
            around the track while it has the keyboard focus. */
        void paint (juce::Graphics& g) override;

        void focusGained (FocusChangeType) override { repaint(); }
        void focusLost (FocusChangeType) override { repaint(); }

        int index = 0;        // the position shown, following the parameter: 0 left, 1 right; read by the owner
        bool active = true;   // lit: selected label and thumb in the accent; written by the owner

        /** A read-only look at what the switch shows, for tests. */
        struct Inspection
        {
            juce::StringArray labels;   // position labels: left, right
        };

        Inspection inspect() const { return { labels }; }

    private:
        void pick (int target);   // as one gesture, if it is not the position shown

        juce::StringArray labels;
        std::unique_ptr<juce::ParameterAttachment> attachment;   // binds the switch to its parameter

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MiniSwitch)
    };
}
