#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <optional>

namespace tarven::controls
{
    /** A rotary control bound to one float parameter: the slider in the middle, the caption in
        capitals above it and the parameter's value text below it. The slider is drawn by the
        look-and-feel the knob inherits.

        Dragging moves the whole range over 220 pixels, a tenth as fast with Shift (pressed or let
        go at any time in the drag); the wheel and the arrow keys step it, Home and End go to the
        ends, a double-click (or Alt-click) resets it, and a right-click or Ctrl-click (or Return
        while focused) opens a text field over the value text to type a value in. Every change is
        one gesture of the parameter's. While held or focused it shows its value in full. */
    class Knob : public juce::Component,
                 private juce::Timer
    {
    public:
        /** How the knob reads its parameter beyond the parameter's own text: the text in full,
            shown while held or focused (from the plain value), and typed text read back as a plain
            value, nullopt when it cannot be read. Either may be empty: the parameter's text, and
            the parameter's reading of text. */
        struct Texts
        {
            std::function<juce::String (float)> exact;
            std::function<std::optional<float> (const juce::String&)> read;
        };

        /** Binds a knob to the parameter `parameterID` of `state`, which must be a float parameter.
            `large` selects the large geometry (radius 54) and fonts; otherwise the radius is 16. */
        Knob (juce::AudioProcessorValueTreeState& state, juce::String const& parameterID,
              juce::String const& labelText, bool large, Texts texts = {});
        ~Knob() override;

        // Steps, in parts of the whole range.
        static constexpr double keyStep = 0.01, fineKeyStep = 0.001;       // an arrow key; with Shift
        static constexpr double wheelStep = 0.02, fineWheelStep = 0.002;   // a notch of the wheel; with Shift
        static constexpr double dragPixels = 220.0, fineDragSpeed = 0.1;   // the range's length in a drag; Shift's share of it

        /** A wheel notch as the framework's X11 windows report it; a smooth wheel's parts add up. */
        static constexpr float wheelNotch = 50.0f / 256.0f;

        /** A wheel's steps are one gesture while they keep coming: it ends this long after the last. */
        static constexpr int wheelGestureMs = 400;

        /** Opens the text field over the value text with the text it shows, all of it selected and
            focused: Return sets what it reads, Escape or leaving the field sets nothing. */
        void editValueText();

        /** Draws the caption and the value text; the slider draws itself. */
        void paint (juce::Graphics& g) override;

        /** Places the slider square in the band between the caption and the value text. */
        void resized() override;

        /** A right-click or Ctrl-click on the caption or the value text opens the text field. */
        void mouseDown (juce::MouseEvent const& e) override;

        /** A read-only look at what the knob shows, for tests: its slider, which a test reaches to
            press as a pointer would, through the component tree (getComponentAt). */
        struct Inspection
        {
            const juce::Slider& slider;                    // the rotary control, the knob's child (with the field while it is open)
            const juce::RangedAudioParameter* parameter;   // the bound parameter
            juce::String caption;                          // drawn above the slider, in upper case
            juce::String valueText;                        // drawn below it: the parameter's current value as text
            float radius;                                  // knob radius in pixels: sizes the slider, places the texts
            const juce::TextEditor* field;                 // the typed value's field while open, else nullptr
        };

        Inspection inspect() const noexcept;

    private:
        class Dial;

        void refresh();
        double proportion() const;                // the value, 0 .. 1 along the range
        bool changes (double proportion) const;   // whether the value there (clamped) is another
        void setProportion (double proportion);   // within a gesture already open
        void moveTo (double proportion);          // as a gesture of its own, if it changes anything
        void wheelMoved (juce::MouseEvent const& e, juce::MouseWheelDetails const& wheel);
        void endWheelGesture();
        bool keyPressedOnDial (juce::KeyPress const& key);
        void closeField (bool apply);
        void timerCallback() override;   // ends the wheel's gesture
        float captionSize() const;       // the font size the caption and value text derive from
        juce::Font valueFont() const;
        float valueBaseline() const;
        juce::Rectangle<int> valueTextArea() const;   // the text field's place

        std::unique_ptr<Dial> dial;
        juce::RangedAudioParameter* param = nullptr;   // not owned
        Texts texts;
        juce::String label;   // the caption, in upper case
        juce::String valueText;
        float radius = 16.0f;
        bool large = false;                                                                 // large geometry and fonts
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;   // slider <-> parameter
        std::unique_ptr<juce::TextEditor> field;                                            // the typed value's, made when first wanted
        bool editing = false;                                                               // the field is open
        juce::String fieldStartText;                                                        // what the field opened with
        std::unique_ptr<juce::Slider::ScopedDragNotification> wheelGesture;                 // while the wheel turns
        float wheelTravel = 0.0f;                                                           // notches not yet stepped

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
    };
}
