/*
 * Draws a two-position toggle and turns presses and the space bar into changes of its parameter.
 * Input goes through pick() to the attachment, and the new value comes back through the
 * attachment's callback, which sets index and repaints, so host automation moves the switch by the
 * same path. Writing active does not repaint; the owner has to do that.
 */
#include "controls/MiniSwitch.h"

#include "controls/TarvenColours.h"
#include "controls/TarvenLookAndFeel.h"
#include "tessel/look/Look.h"

namespace tarven::controls
{
    MiniSwitch::MiniSwitch (juce::AudioProcessorValueTreeState& state, juce::String const& parameterID,
                            juce::StringArray labelsToShow)
        : labels (std::move (labelsToShow))
    {
        setWantsKeyboardFocus (true);

        auto* parameter = state.getParameter (parameterID);
        jassert (parameter != nullptr);

        // Without a parameter the attachment stays null, which pick() checks for.
        if (parameter == nullptr)
            return;

        const auto show = [this] (float value) {
            index = value > 0.5f ? 1 : 0;
            repaint();
        };

        // The callback captures this, so the attachment must not outlive the switch. The null
        // argument means changes go to no undo manager.
        attachment = std::make_unique<juce::ParameterAttachment> (*parameter, show, nullptr);

        attachment->sendInitialUpdate();
    }

    MiniSwitch::~MiniSwitch()
    {
        attachment.reset();
    }

    void MiniSwitch::mouseDown (juce::MouseEvent const& e)
    {
        const auto middle = (float) getWidth() * 0.5f;
        const auto x = e.position.x;
        // In a switch 100 px wide, x = 37 asks for 0, 63 asks for 1, and 38 to 62 flips.
        pick (x < middle - 12.0f ? 0 : (x > middle + 12.0f ? 1 : 1 - index));
    }

    bool MiniSwitch::keyPressed (juce::KeyPress const& key)
    {
        // The comparison includes modifiers, so Shift+Space is not taken here.
        if (key != juce::KeyPress (juce::KeyPress::spaceKey))
            return false;

        pick (1 - index);
        return true;
    }

    void MiniSwitch::pick (int target)
    {
        // index follows only when the parameter reports its new value.
        if (target != index && attachment != nullptr)
            attachment->setValueAsCompleteGesture ((float) target);
    }

    void MiniSwitch::paint (juce::Graphics& g)
    {
        using tessel::look::Weight;

        const juce::Point<float> toggle ((float) getWidth() * 0.5f + 1.0f, (float) getHeight() * 0.5f);
        const auto baseline = (float) getHeight() * 0.5f + 3.0f;
        const auto lit = active ? colours::tarven : colours::cream;
        const auto selectedFont = tessel::look::font (9.69f, Weight::Medium, 0.028f);

        g.setColour (index == 0 ? lit : colours::creamDim);
        tessel::look::drawTextAt (g, labels[0], selectedFont, toggle.x - 19.0f, baseline, juce::Justification::right);

        g.setColour (index == 1 ? lit : colours::creamDim);
        tessel::look::drawTextAt (g, labels[1], index == 1 ? selectedFont : tessel::look::font (8.5f, Weight::Regular, 0.0f),
                                  toggle.x + 19.0f, baseline, juce::Justification::left);

        g.setColour (juce::Colour (0x4ceee7e3));
        g.drawRoundedRectangle (toggle.x - 12.5f, toggle.y - 6.5f, 25.0f, 13.0f, 6.5f, 1.0f);

        g.setColour (lit);
        // 6 px off centre puts the thumb in the middle of the track's round end: 12.5 half width
        // less the 6.5 corner radius.
        g.fillEllipse (toggle.x + (index == 0 ? -6.0f : 6.0f) - 4.0f, toggle.y - 4.0f, 8.0f, 8.0f);

        if (hasKeyboardFocus (false))
            TarvenLookAndFeel::drawFocusRing (g, juce::Rectangle<float> (31.0f, 19.0f).withCentre (toggle));
    }
}
