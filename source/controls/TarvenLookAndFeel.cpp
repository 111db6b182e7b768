#include "controls/TarvenLookAndFeel.h"

#include "controls/TarvenColours.h"
#include "tessel/look/Look.h"

namespace tarven::controls
{
    void TarvenLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                              float rotaryStartAngle, float rotaryEndAngle, juce::Slider&)
    {
        tessel::look::drawKnob (g, juce::Rectangle<int> (x, y, width, height).toFloat(), sliderPos,
                                rotaryStartAngle, rotaryEndAngle, colours::tarven,
                                colours::knob);
    }
}
