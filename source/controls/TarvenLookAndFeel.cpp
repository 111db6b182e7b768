#include "controls/TarvenLookAndFeel.h"

#include "controls/TarvenColours.h"
#include "tessel/look/Look.h"

TarvenLookAndFeel::TarvenLookAndFeel()
{
    setColour (juce::Label::textColourId, TarvenColours::cream);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000));
}

TarvenLookAndFeel::~TarvenLookAndFeel() = default;

juce::Font TarvenLookAndFeel::getLabelFont (juce::Label& label)
{
    return label.getFont();
}

void TarvenLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider&)
{
    tessel::look::drawKnob (g, juce::Rectangle<int> (x, y, width, height).toFloat(), sliderPos,
                            rotaryStartAngle, rotaryEndAngle, TarvenColours::tarven,
                            TarvenColours::knob);
}
