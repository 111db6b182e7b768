#include "controls/TarvenLookAndFeel.h"

#include "controls/TarvenColours.h"
#include "tessel/look/Look.h"

void TarvenLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider&)
{
    tarven::tessel::look::drawKnob (g, juce::Rectangle<int> (x, y, width, height).toFloat(), sliderPos,
                                    rotaryStartAngle, rotaryEndAngle, TarvenColours::tarven,
                                    TarvenColours::knob);
}
