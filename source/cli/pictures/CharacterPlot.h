#pragma once

#include "plugin/TarvenHolmProcessor.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>

namespace tarven::cli
{
    /** The picture of the plot command: for each of the six character settings, or some of them,
        the transfer curve and the harmonic spectrum, both measured through a TarvenHolmProcessor.

        Transfer curve: a 200 Hz sine at 0 dBFS, one period after it settled, output against
        input. Spectrum: a 1 kHz sine at -6 dBFS, 48 kHz, 16384-point Blackman-Harris FFT,
        relative to the fundamental.
    */
    struct CharacterPlot
    {
        struct Setting
        {
            engine::CharacterSetting character;
            juce::uint32 colour;
        };

        struct Measurement
        {
            Setting setting;
            std::vector<juce::Point<float>> curve;   // (input, output)
            std::vector<float> spectrumDb;           // per FFT bin up to half the rate, 0 dB = fundamental
            std::array<float, 10> harmonicsDb {};    // H1 .. H10, H1 = 0
            float thdPercent = 0.0f;
        };

        static constexpr double sampleRate = 48000.0;
        static constexpr int fftOrder = 14;

        /** The six character settings, each with its colour in the plot. */
        static const std::array<Setting, 6>& settings();

        /** Measures one setting; configure sets the processor's other parameters (drive, tone...). */
        static Measurement measure (const Setting&, const std::function<void (plugin::TarvenHolmProcessor&)>& configure);

        /** The range of the transfer panels' axes: 1, or more if an output goes beyond full scale. */
        static float curveScale (const std::vector<Measurement>&);

        /** Draws the measurements, one card each, three to a row, in an image sized to them: 1800 x 900
            for all six. The transfer panels span -scale..scale; the caption names the drive and the
            other settings. */
        static juce::Image draw (const std::vector<Measurement>&, float scale, const juce::String& caption);
    };
}
