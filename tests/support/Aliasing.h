#pragma once

// How much of a saturated sine folds back: the largest spectral component of a steady output that
// is neither DC nor a harmonic below the Nyquist frequency (harmonics above it fold back and count
// as aliasing). Shared by the aliasing benchmark and the test of the tool's high quality.

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tarven::testing
{
    namespace aliasing
    {
        constexpr int fftOrder = 16;
        constexpr int fftSize = 1 << fftOrder;   // samples analysed

        /** The FFT bin nearest a frequency: a sine exactly on it puts its harmonics and their
            aliases exactly on bins too. */
        inline int binOf (double frequency, double rate) { return (int) std::lround (frequency * fftSize / rate); }
        inline double frequencyOfBin (int bin, double rate) { return bin * rate / fftSize; }

        struct Spur
        {
            double dBc = -300.0;   // relative to the fundamental
            double frequency = 0.0;
        };

        /** The largest component of the fftSize samples at y that is neither DC nor a harmonic of
            the fundamental at fundamentalBin. The four-term Blackman-Harris window keeps a
            component on a bin within three bins of it. */
        inline Spur largestNonHarmonic (const float* y, int fundamentalBin, double rate)
        {
            std::vector<float> data ((size_t) (2 * fftSize), 0.0f);

            for (int n = 0; n < fftSize; ++n)
            {
                const auto phase = juce::MathConstants<double>::twoPi * n / fftSize;
                const auto window = 0.35875 - 0.48829 * std::cos (phase) + 0.14128 * std::cos (2.0 * phase) - 0.01168 * std::cos (3.0 * phase);
                data[(size_t) n] = (float) (window * (double) y[n]);
            }

            juce::dsp::FFT fft (fftOrder);
            fft.performFrequencyOnlyForwardTransform (data.data(), true);

            constexpr int guard = 5;
            const auto half = fftSize / 2;
            std::vector<bool> excluded ((size_t) half + 1, false);

            for (int b = 0; b <= guard; ++b)
                excluded[(size_t) b] = true;

            for (int centre = fundamentalBin; centre <= half; centre += fundamentalBin)
                for (int b = std::max (0, centre - guard); b <= std::min (half, centre + guard); ++b)
                    excluded[(size_t) b] = true;

            const auto fundamental = (double) data[(size_t) fundamentalBin];
            Spur worst;

            for (int b = 0; b <= half; ++b)
            {
                if (excluded[(size_t) b])
                    continue;

                const auto dBc = 20.0 * std::log10 (std::max (1.0e-30, (double) data[(size_t) b] / fundamental));

                if (dBc > worst.dBc)
                    worst = { dBc, frequencyOfBin (b, rate) };
            }

            return worst;
        }
    }
}
