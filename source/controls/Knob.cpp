/*
 * Shows one parameter as a dial with a caption above and its value as text below, which a text
 * field can replace for typing. The dial takes pointer, wheel, keys and focus and passes most of
 * them to the knob. Drag, wheel, keys and typed text all end in setValue on the dial within an
 * open drag notification, which the attachment turns into one gesture for the host; the value
 * change then comes back through refresh, which renews the text. An open wheel gesture outlives
 * its event, so a press, the text field and the destructor each end it first.
 */
#include "controls/Knob.h"

#include "controls/TarvenColours.h"
#include "tessel/look/Look.h"

#include <cmath>

namespace tarven::controls
{
    /** The slider with the knob's own pointer, wheel and keys: a drag moves by the pointer's travel
        since the last event, so that Shift can slow it at any time without a jump. */
    class Knob::Dial : public juce::Slider
    {
    public:
        // Runs while the knob is still being built, so it may only store the reference.
        explicit Dial (Knob& knobToServe) : knob (knobToServe) {}

        bool held = false;   // a pointer's drag under way

        void mouseDown (juce::MouseEvent const& e) override
        {
            // First, because an open wheel gesture also counts in openGestures and would make held
            // true after an Alt-click.
            knob.endWheelGesture();
            pressed = ! (e.mods.isPopupMenu() || e.mods.isCtrlDown());

            if (! pressed)
            {
                knob.editValueText();
                return;
            }

            Slider::mouseDown (e);   // a drag's gesture opens here; an Alt-click resets and closes its own
            // An Alt-click has opened and closed its gesture by now, so the count is back at 0 and
            // the drag events that follow are ignored.
            held = openGestures > 0;
            last = e.position;
            // The drag keeps its own position instead of reading the value back at each event: if
            // the range has steps, small travels add up here rather than being rounded away.
            proportion = valueToProportionOfLength (getValue());
            knob.refresh();
        }

        void mouseDrag (juce::MouseEvent const& e) override
        {
            if (! held)
                return;

            // Right and up both raise the value: 3 pixels right and 2 up make 5. The screen's y
            // grows downwards, hence the swapped order.
            const auto travel = (double) ((e.position.x - last.x) + (last.y - e.position.y));
            last = e.position;
            // Travel beyond either end is dropped, so the dial answers at once when the pointer
            // turns back.
            proportion = juce::jlimit (0.0, 1.0, proportion + travel / dragPixels * (e.mods.isShiftDown() ? fineDragSpeed : 1.0));
            setValue (proportionOfLengthToValue (proportion), juce::sendNotificationSync);
        }

        void mouseUp (juce::MouseEvent const& e) override
        {
            if (pressed)
                Slider::mouseUp (e);

            // Before refresh, which reads held to choose between the exact and the usual text.
            pressed = held = false;
            knob.refresh();
        }

        void mouseDoubleClick (juce::MouseEvent const& e) override
        {
            // Two quick right-clicks or Ctrl-clicks also arrive as a double click, and would reset
            // the value besides opening the field.
            if (! (e.mods.isPopupMenu() || e.mods.isCtrlDown()))
                Slider::mouseDoubleClick (e);
        }

        void mouseWheelMove (juce::MouseEvent const& e, juce::MouseWheelDetails const& wheel) override
        {
            knob.wheelMoved (e, wheel);
        }

        bool keyPressed (juce::KeyPress const& key) override { return knob.keyPressedOnDial (key); }

        void focusGained (FocusChangeType) override { knob.refresh(); }
        void focusLost (FocusChangeType) override { knob.refresh(); }

        void startedDragging() override { ++openGestures; }
        void stoppedDragging() override { --openGestures; }

    private:
        Knob& knob;
        bool pressed = false;      // the press was the slider's (not one that opened the text field)
        int openGestures = 0;      // the slider's drag notifications under way
        juce::Point<float> last;   // the pointer at the last drag event
        double proportion = 0.0;   // where the drag has the value, 0 .. 1 along the range
    };

    Knob::Knob (juce::AudioProcessorValueTreeState& state, juce::String const& parameterID,
                juce::String const& labelText, bool isLarge, Texts textsToUse)
        : dial (std::make_unique<Dial> (*this)),
          param (state.getParameter (parameterID)),
          texts (std::move (textsToUse)),
          label (labelText.toUpperCase()),
          radius (isLarge ? 54.0f : 16.0f),
          large (isLarge)
    {
        // A missing parameter leaves a dial without attachment or value text; the wheel and the
        // text field then do nothing.
        jassert (param != nullptr);

        auto& slider = *dial;
        slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        // From 216 to 504 degrees clockwise from the top: a sweep of 288 degrees with its middle
        // at 360, straight up, and a stop at both ends.
        slider.setRotaryParameters (juce::MathConstants<float>::pi * 1.2f, juce::MathConstants<float>::pi * 2.8f, true);
        slider.setMouseDragSensitivity ((int) dragPixels);
        slider.setVelocityBasedMode (false);
        slider.setPopupDisplayEnabled (false, false, nullptr);
        slider.setWantsKeyboardFocus (true);

        if (param != nullptr)
            // Alt-click resets too: the framework's default single-click modifier.
            slider.setDoubleClickReturnValue (true, param->convertFrom0to1 (param->getDefaultValue()));

        addAndMakeVisible (slider);

        if (param != nullptr)
            attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, parameterID, slider);

        // Set after the attachment has given the slider its first value, so refresh is called once
        // by hand.
        slider.onValueChange = [this] { refresh(); };
        refresh();
    }

    Knob::~Knob()
    {
        stopTimer();
        wheelGesture.reset();   // the host hears the wheel's gesture end

        // A field that has the focus loses it as it goes, and would call closeField on a knob half
        // taken down.
        if (field != nullptr)
            field->onFocusLost = nullptr;

        field.reset();

        // The attachment must detach before the slider it points at goes.
        attachment.reset();
    }

    Knob::Inspection Knob::inspect() const noexcept
    {
        return { *dial, param, label, valueText, radius, editing ? field.get() : nullptr };
    }

    void Knob::refresh()
    {
        if (param != nullptr)
        {
            const auto plain = (float) dial->getValue();
            // The exact text shows while the value is being worked on, by drag, wheel or with the
            // keyboard focus on the dial; otherwise, or without an exact function, the parameter's
            // own text does.
            const auto exact = dial->held || wheelGesture != nullptr || dial->hasKeyboardFocus (false);
            valueText = exact && texts.exact ? texts.exact (plain) : param->getText (param->convertTo0to1 (plain), 32);
        }

        repaint();
    }

    void Knob::setProportion (double proportion)
    {
        // Opens no gesture itself: moveTo and wheelMoved do that before they call here.
        dial->setValue (dial->proportionOfLengthToValue (juce::jlimit (0.0, 1.0, proportion)), juce::sendNotificationSync);
    }

    bool Knob::changes (double proportion) const
    {
        // Compares after the limit, so a step up from the top counts as no change and the host
        // gets no empty gesture.
        return dial->proportionOfLengthToValue (juce::jlimit (0.0, 1.0, proportion)) != dial->getValue();
    }

    void Knob::moveTo (double proportion)
    {
        if (! changes (proportion))
            return;

        const juce::Slider::ScopedDragNotification gesture (*dial);
        setProportion (proportion);
    }

    double Knob::proportion() const
    {
        return dial->valueToProportionOfLength (dial->getValue());
    }

    bool Knob::keyPressedOnDial (juce::KeyPress const& key)
    {
        const auto mods = key.getModifiers();

        // Ctrl, Alt and Command keys are the window's (undo, for one).
        if (mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown())
            return false;

        const auto step = mods.isShiftDown() ? fineKeyStep : keyStep;

        if (key.isKeyCode (juce::KeyPress::upKey) || key.isKeyCode (juce::KeyPress::rightKey))
            moveTo (proportion() + step);
        else if (key.isKeyCode (juce::KeyPress::downKey) || key.isKeyCode (juce::KeyPress::leftKey))
            moveTo (proportion() - step);
        else if (key.isKeyCode (juce::KeyPress::homeKey))
            moveTo (0.0);
        else if (key.isKeyCode (juce::KeyPress::endKey))
            moveTo (1.0);
        else if (key.isKeyCode (juce::KeyPress::returnKey) && ! mods.isShiftDown())
            editValueText();
        else
            return false;

        // True even if the value was already at its end, so that a key the dial knows does not
        // travel on to the window.
        return true;
    }

    void Knob::wheelMoved (juce::MouseEvent const& e, juce::MouseWheelDetails const& wheel)
    {
        if (e.mods.isAnyMouseButtonDown() || param == nullptr)
            return;

        // The stronger axis counts alone, and a reversed wheel is turned back, so the physical
        // direction decides.
        const auto amount = (std::abs (wheel.deltaX) > std::abs (wheel.deltaY) ? -wheel.deltaX : wheel.deltaY) * (wheel.isReversed ? -1.0f : 1.0f);
        // The cast below cuts towards zero, so both directions keep their remainder: 0.6 + 0.6 =
        // 1.2 gives one notch and leaves 0.2, -1.3 gives -1 and leaves -0.3.
        wheelTravel += amount / wheelNotch;

        // Whole notches step; a smooth wheel's parts wait until they make one.
        const auto notches = (int) wheelTravel;
        wheelTravel -= (float) notches;

        const auto target = proportion() + notches * (e.mods.isShiftDown() ? fineWheelStep : wheelStep);

        if (notches == 0 || ! changes (target))
            return;

        // The first step opens the gesture and each later one only restarts the timer, so a run of
        // notches is one edit for the host. It must be open before setProportion, whose refresh
        // looks at it.
        if (wheelGesture == nullptr)
            wheelGesture = std::make_unique<juce::Slider::ScopedDragNotification> (*dial);

        startTimer (wheelGestureMs);
        setProportion (target);
    }

    void Knob::endWheelGesture()
    {
        stopTimer();
        wheelTravel = 0.0f;

        if (wheelGesture != nullptr)
        {
            wheelGesture.reset();
            refresh();
        }
    }

    void Knob::timerCallback()
    {
        endWheelGesture();
    }

    juce::Font Knob::valueFont() const
    {
        return tessel::look::font (1.12f * captionSize(), tessel::look::Weight::Regular, 0.0f);
    }

    float Knob::captionSize() const
    {
        return large ? 12.0f : (radius < 20.0f ? 8.2f : (radius < 40.0f ? 9.5f : 11.0f));
    }

    float Knob::valueBaseline() const
    {
        return dial->getBounds().toFloat().getCentreY() + 1.42f * radius + 15.0f;
    }

    juce::Rectangle<int> Knob::valueTextArea() const
    {
        const auto font = valueFont();
        const auto height = std::ceil (font.getHeight() + 6.0f);
        const auto width = juce::jmin ((float) getWidth(), juce::jmax (64.0f, tessel::look::textWidth (valueText, font) + 16.0f));
        // The field's top is worked back from the painted text's baseline, so that the typed text
        // appears about where the value stood.
        const auto top = valueBaseline() - font.getAscent() - 3.0f;

        return juce::Rectangle<float> ((float) getWidth() * 0.5f - width * 0.5f, top, width, height).getSmallestIntegerContainer();
    }

    void Knob::editValueText()
    {
        if (param == nullptr)
            return;

        // Before valueText is copied below, since ending a wheel gesture may rewrite it.
        endWheelGesture();

        if (field == nullptr)
        {
            field = std::make_unique<juce::TextEditor>();
            field->setMultiLine (false);
            field->setJustification (juce::Justification::centred);
            field->setInputRestrictions (32);
            field->setIndents (4, 2);
            field->setColour (juce::TextEditor::backgroundColourId, colours::backgroundBottom);
            field->setColour (juce::TextEditor::textColourId, colours::cream);
            field->setColour (juce::TextEditor::highlightColourId, colours::tarven.withAlpha (0.4f));
            field->setColour (juce::TextEditor::highlightedTextColourId, colours::creamWarm);
            field->setColour (juce::TextEditor::outlineColourId, colours::tarven);
            field->setColour (juce::TextEditor::focusedOutlineColourId, colours::tarven);
            field->setColour (juce::CaretComponent::caretColourId, colours::tarven);
            field->onReturnKey = [this] { closeField (true); };
            field->onEscapeKey = [this] { closeField (false); };
            field->onFocusLost = [this] { closeField (false); };
            addChildComponent (*field);
        }

        field->setFont (valueFont());
        field->setText (valueText, false);
        // Both copies are taken before the focus moves: the dial refreshes when it loses the
        // focus, and valueText may then differ from what the field shows.
        fieldStartText = valueText;
        field->setBounds (valueTextArea());
        editing = true;
        field->setVisible (true);
        field->grabKeyboardFocus();
        field->selectAll();
        repaint();
    }

    void Knob::closeField (bool apply)
    {
        if (field == nullptr || ! editing)
            return;

        editing = false;   // first: hiding the field loses its focus, which calls here again
        const auto typed = field->getText();

        // Only if the field still has the focus; when a click elsewhere took it, it stays there.
        if (field->hasKeyboardFocus (true))
            dial->grabKeyboardFocus();

        field->setVisible (false);

        // Return on the text as it came changes nothing: the text is the value rounded.
        if (apply && typed != fieldStartText)
        {
            // A reader of the knob's own may return nothing for text it cannot read, and the value
            // then stays; the parameter's conversion gives a value for whatever was typed.
            const auto plain = texts.read ? texts.read (typed)
                                          : std::optional<float> (param->convertFrom0to1 (param->getValueForText (typed)));

            if (plain.has_value() && (double) *plain != dial->getValue())
            {
                // One gesture, so that the host and the window's history see one edit.
                const juce::Slider::ScopedDragNotification gesture (*dial);
                dial->setValue (*plain, juce::sendNotificationSync);
            }
        }

        refresh();
    }

    void Knob::mouseDown (juce::MouseEvent const& e)
    {
        if (e.mods.isPopupMenu() || e.mods.isCtrlDown())
            editValueText();
    }

    void Knob::resized()
    {
        const auto w = getWidth();
        const auto h = getHeight();
        const auto l = large ? 1 : 0;

        const auto top = juce::jmin (h, 17 + 3 * l);
        const auto bottom = juce::jmin (h - top, 16 + 2 * l);
        // Set by the radius alone, not by the room there is: 2 * 23 + 2 = 48 for a small knob, 2 *
        // 77 + 2 = 156 for a large one.
        const auto side = 2 * (int) std::ceil (1.42f * radius) + 2;

        const auto centreY = (float) top + (float) (h - top - bottom) * 0.5f;
        dial->setBounds (juce::roundToInt ((float) w * 0.5f - (float) side * 0.5f),
                         juce::roundToInt (centreY - (float) side * 0.5f),
                         side, side);

        // After the dial has its new bounds, from which the text's place is worked out.
        if (editing)
            field->setBounds (valueTextArea());
    }

    void Knob::paint (juce::Graphics& g)
    {
        const auto z = captionSize();
        const auto centre = dial->getBounds().toFloat().getCentre();

        g.setColour (colours::cream);
        tessel::look::drawTextAt (g, label, tessel::look::font (1.14f * z, tessel::look::Weight::Medium, 0.056f),
                                  centre.x, centre.y - 1.42f * radius - 8.0f, juce::Justification::horizontallyCentred);

        if (editing)
            return;   // the field is over it

        g.setColour (colours::valueText);
        tessel::look::drawTextAt (g, valueText, valueFont(), centre.x, valueBaseline(), juce::Justification::horizontallyCentred);
    }
}
