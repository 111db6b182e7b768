#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tarven::plugin
{
    /** Sets a parameter as the window's controls do, as one whole change gesture, so that a host
        hears that it moved (and records it, where it writes automation). Message thread. */
    inline void setAsGesture (juce::AudioProcessorParameter& parameter, float normalisedValue)
    {
        parameter.beginChangeGesture();
        parameter.setValueNotifyingHost (normalisedValue);
        parameter.endChangeGesture();
    }
}
