#include "controls/Knob.h"

#include "controls/TarvenColours.h"
#include "tessel/look/Look.h"

#include <cmath>

namespace tarven::controls
{
    Knob::Knob (juce::AudioProcessorValueTreeState& state, juce::String const& parameterID,
                juce::String const& labelText, bool isLarge)
        : param (state.getParameter (parameterID)),
          label (labelText.toUpperCase()),
          radius (isLarge ? 54.0f : 16.0f),
          large (isLarge)
    {
        jassert (param != nullptr);

        slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setRotaryParameters (juce::MathConstants<float>::pi * 1.2f, juce::MathConstants<float>::pi * 2.8f, true);
        slider.setMouseDragSensitivity (220);
        slider.setVelocityBasedMode (false);
        slider.setPopupDisplayEnabled (false, false, nullptr);

        if (param != nullptr)
            // Alt-click resets too: the framework's default single-click modifier.
            slider.setDoubleClickReturnValue (true, param->convertFrom0to1 (param->getDefaultValue()));

        addAndMakeVisible (slider);

        if (param != nullptr)
            attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, parameterID, slider);

        slider.onValueChange = [this] { refresh(); };
        refresh();
    }

    Knob::~Knob()
    {
        // The attachment must detach before the slider it points at goes.
        attachment.reset();
    }

    Knob::Inspection Knob::inspect() const noexcept
    {
        return { slider, param, label, valueText, radius };
    }

    void Knob::refresh()
    {
        if (param != nullptr)
            valueText = param->getText (param->convertTo0to1 ((float) slider.getValue()), 32);

        repaint();
    }

    void Knob::resized()
    {
        const auto w = getWidth();
        const auto h = getHeight();
        const auto l = large ? 1 : 0;

        const auto top = juce::jmin (h, 17 + 3 * l);
        const auto bottom = juce::jmin (h - top, 16 + 2 * l);
        const auto side = 2 * (int) std::ceil (1.42f * radius) + 2;

        const auto centreY = (float) top + (float) (h - top - bottom) * 0.5f;
        slider.setBounds (juce::roundToInt ((float) w * 0.5f - (float) side * 0.5f),
                          juce::roundToInt (centreY - (float) side * 0.5f),
                          side, side);
    }

    void Knob::paint (juce::Graphics& g)
    {
        const auto z = large ? 12.0f : (radius < 20.0f ? 8.2f : (radius < 40.0f ? 9.5f : 11.0f));
        const auto centre = slider.getBounds().toFloat().getCentre();

        g.setColour (colours::cream);
        tessel::look::drawTextAt (g, label, tessel::look::font (1.14f * z, tessel::look::Weight::Medium, 0.056f),
                                  centre.x, centre.y - 1.42f * radius - 8.0f, juce::Justification::horizontallyCentred);

        g.setColour (colours::valueText);
        tessel::look::drawTextAt (g, valueText, tessel::look::font (1.12f * z, tessel::look::Weight::Regular, 0.0f),
                                  centre.x, centre.y + 1.42f * radius + 15.0f, juce::Justification::horizontallyCentred);
    }
}
