#include "controls/TarvenLookAndFeel.h"

#include "controls/TarvenColours.h"
#include "tessel/look/Look.h"

TarvenLookAndFeel::TarvenLookAndFeel()
{
    setColour (juce::Label::textColourId, TarvenColours::cream);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000));
}

TarvenLookAndFeel::~TarvenLookAndFeel() = default;

void TarvenLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, juce::Colour const&,
                                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto w = (float) button.getWidth();
    const auto h = (float) button.getHeight();
    const auto on = button.getToggleState();

    const juce::Rectangle<float> pill (1.0f, 1.0f, juce::jmax (0.0f, w - 2.0f), juce::jmax (0.0f, h - 2.0f));
    const auto corner = pill.getHeight() * 0.5f;

    g.setColour (on ? juce::Colour (0x29d4845f) : juce::Colour (0x0dffffff));
    g.fillRoundedRectangle (pill, corner);

    if (shouldDrawButtonAsDown || shouldDrawButtonAsHighlighted)
    {
        g.setColour (shouldDrawButtonAsDown ? juce::Colour (0x0fffffff) : juce::Colour (0x08ffffff));
        g.fillRoundedRectangle (pill, corner);
    }

    g.setColour (on ? TarvenColours::tarven
                    : (shouldDrawButtonAsHighlighted ? juce::Colour (0x42ffffff) : juce::Colour (0x2effffff)));
    g.drawRoundedRectangle ({ 1.5f, 1.5f, juce::jmax (0.0f, w - 3.0f), juce::jmax (0.0f, h - 3.0f) }, corner, 1.0f);

    g.setColour (on ? TarvenColours::tarven : juce::Colour (0x24ffffff));
    g.fillEllipse (10.0f, h * 0.5f - 3.0f, 6.0f, 6.0f);
}

void TarvenLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto w = (float) button.getWidth();
    const auto h = (float) button.getHeight();

    g.setColour (button.getToggleState() ? TarvenColours::creamWarm : TarvenColours::creamDim);
    tessel::look::drawTextAt (g, button.getButtonText().toUpperCase(),
                              tessel::look::font (9.69f, tessel::look::Weight::Medium, 0.07f),
                              14.0f + (w - 14.0f) * 0.5f, h * 0.5f + 3.06f, juce::Justification::horizontallyCentred);
}

juce::Font TarvenLookAndFeel::getLabelFont (juce::Label& label)
{
    return label.getFont();
}

void TarvenLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    auto accent = TarvenColours::tarven;

    if (auto* value = slider.getProperties().getVarPointer ("accent"))
        accent = juce::Colour ((juce::uint32) (juce::int64) *value);

    tessel::look::drawKnob (g, juce::Rectangle<int> (x, y, width, height).toFloat(), sliderPos,
                            rotaryStartAngle, rotaryEndAngle, accent,
                            TarvenColours::knob);
}
