#pragma once

#include "engine/EngineParameters.h"
#include "plugin/Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace tarven::plugin
{
    /** The plug-in's parameters as objects, one for each row of params::table and of the type its
        row makes: a number's AudioParameterFloat, a choice's AudioParameterChoice, a switch's
        AudioParameterBool. They are made in one loop into the layout the host is given, which
        owns them from then on, and read by their place in the table: no lookup by identifier
        and no virtual call, so that the audio code reads them every chunk. */
    class ParameterObjects
    {
    public:
        /** Makes every row's parameter into layout, in the table's order. */
        explicit ParameterObjects (juce::AudioProcessorValueTreeState::ParameterLayout& layout);

        /** The plain value of the parameter at this place in the table: a number's value, a
            choice's index, a switch's 0 or 1. */
        float plain (int index) const noexcept;

        /** The switch at this place in the table, which must be a switch's. */
        juce::AudioParameterBool& onOff (int index) const noexcept;

        /** The engine's parameters, each field from the row that feeds it. */
        engine::EngineParameters engineParameters() const noexcept;

    private:
        struct Typed   // the one object of a row, as its type
        {
            juce::AudioParameterFloat* number = nullptr;
            juce::AudioParameterChoice* choice = nullptr;
            juce::AudioParameterBool* onOff = nullptr;
        };

        std::array<Typed, params::count> objects;
    };
}
