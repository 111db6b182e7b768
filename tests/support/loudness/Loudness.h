#pragma once

// A loudness meter of its own for the tests (BS.1770 with the standard's tabulated 48 kHz
// filters, nothing taken from the engine) and pink noise to measure with.

#include "support/PinkNoise.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace tarven::testing
{
    /** The BS.1770 coefficients as the standard tabulates them for 48 kHz: b0, b1, b2, a1, a2. */
    struct TabulatedStage
    {
        double b0, b1, b2, a1, a2;
    };

    inline constexpr TabulatedStage kWeightingShelf48k { 1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585 };
    inline constexpr TabulatedStage kWeightingHighPass48k { 1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621 };

    /** The K-weighted loudness in LUFS of samples [from, from + count) of a 48 kHz buffer, every
        channel weighted 1; the filters start half a second earlier (where there is one), so
        that they have settled by `from`. */
    inline double lufs (const juce::AudioBuffer<float>& buffer, int from, int count)
    {
        auto sum = 0.0;

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            double x1 = 0, x2 = 0, y1 = 0, y2 = 0, z1 = 0, z2 = 0;   // direct form I, both stages
            const auto& s = kWeightingShelf48k;
            const auto& h = kWeightingHighPass48k;

            for (int i = std::max (0, from - 24000); i < from + count; ++i)
            {
                const double x = buffer.getSample (ch, i);
                const auto y = s.b0 * x + s.b1 * x1 + s.b2 * x2 - s.a1 * y1 - s.a2 * y2;
                const auto z = h.b0 * y + h.b1 * y1 + h.b2 * y2 - h.a1 * z1 - h.a2 * z2;
                x2 = x1, x1 = x, z2 = z1, z1 = z;
                y2 = y1, y1 = y;

                if (i >= from)
                    sum += z * z / count;
            }
        }

        return -0.691 + 10.0 * std::log10 (sum);
    }

    /** The K-weighted power of every sample of a 48 kHz buffer, summed over its channels (each
        weighted 1), the filters running from the first sample. */
    inline std::vector<double> weightedPower (const juce::AudioBuffer<float>& buffer)
    {
        std::vector<double> power ((size_t) buffer.getNumSamples(), 0.0);

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            double x1 = 0, x2 = 0, y1 = 0, y2 = 0, z1 = 0, z2 = 0;
            const auto& s = kWeightingShelf48k;
            const auto& h = kWeightingHighPass48k;

            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const double x = buffer.getSample (ch, i);
                const auto y = s.b0 * x + s.b1 * x1 + s.b2 * x2 - s.a1 * y1 - s.a2 * y2;
                const auto z = h.b0 * y + h.b1 * y1 + h.b2 * y2 - h.a1 * z1 - h.a2 * z2;
                x2 = x1, x1 = x, z2 = z1, z1 = z;
                y2 = y1, y1 = y;
                power[(size_t) i] += z * z;
            }
        }

        return power;
    }

    /** A loudness meter's readings of one buffer, BS.1770-4 at 48 kHz: the momentary loudness
        (400 ms) and the short-term loudness (3 s) of the windows that end every 100 ms, and the
        integrated loudness of any stretch, gated as the standard gates it. */
    class LoudnessMeter
    {
    public:
        static constexpr int rate = 48000;
        static constexpr int hop = rate / 10;   // 100 ms

        explicit LoudnessMeter (const juce::AudioBuffer<float>& buffer)
        {
            const auto power = weightedPower (buffer);
            sums.resize (power.size() + 1, 0.0);

            for (size_t i = 0; i < power.size(); ++i)
                sums[i + 1] = sums[i] + power[i];
        }

        /** The mean K-weighted power of samples [from, to), -inf LUFS for none. */
        double lufsOf (int from, int to) const
        {
            from = std::clamp (from, 0, (int) sums.size() - 1);
            to = std::clamp (to, from, (int) sums.size() - 1);
            return to > from ? -0.691 + 10.0 * std::log10 ((sums[(size_t) to] - sums[(size_t) from]) / (to - from)) : -HUGE_VAL;
        }

        /** The momentary loudness of the 400 ms ending at `seconds` (a multiple of 100 ms). */
        double momentary (double seconds) const { return window (seconds, 0.4); }

        /** The short-term loudness of the 3 s ending at `seconds`. */
        double shortTerm (double seconds) const { return window (seconds, 3.0); }

        /** The integrated loudness of [fromSeconds, toSeconds): 400 ms blocks overlapping by 75 %,
            those under -70 LUFS left out, then those more than 10 LU under the rest's loudness. */
        double integrated (double fromSeconds, double toSeconds) const
        {
            std::vector<double> blocks;

            for (auto end = fromSeconds + 0.4; end <= toSeconds + 1e-9; end += 0.1)
                if (const auto l = window (end, 0.4); l > -70.0)
                    blocks.push_back (l);

            const auto gatedMean = [&blocks] (double gate) {
                auto sum = 0.0;
                auto count = 0;

                for (auto l : blocks)
                    if (l > gate)
                    {
                        sum += std::pow (10.0, (l + 0.691) / 10.0);
                        ++count;
                    }

                return count > 0 ? -0.691 + 10.0 * std::log10 (sum / count) : -HUGE_VAL;
            };

            return gatedMean (gatedMean (-70.0) - 10.0);
        }

    private:
        std::vector<double> sums;   // running sum of the weighted power

        double window (double endSeconds, double seconds) const
        {
            const auto end = (int) std::lround (endSeconds * rate);
            return lufsOf (end - (int) std::lround (seconds * rate), end);
        }
    };

    /** Stereo pink noise (independent channels; white noise through a sum of one-pole low-passes
        whose slope stays close to -3 dB per octave across the audio band) scaled to the given RMS
        level in dBFS on each channel. */
    inline juce::AudioBuffer<float> pinkNoise (int samples, double rmsDb, uint32_t seed = 7)
    {
        juce::AudioBuffer<float> buffer (2, samples);
        std::mt19937 random (seed);
        std::uniform_real_distribution<double> white (-1.0, 1.0);

        for (int ch = 0; ch < 2; ++ch)
        {
            PinkFilter filter;
            auto power = 0.0;

            for (int i = 0; i < samples; ++i)
            {
                const auto pink = filter.next (white (random));
                buffer.setSample (ch, i, (float) pink);
                power += pink * pink;
            }

            buffer.applyGain (ch, 0, samples, (float) (std::pow (10.0, rmsDb / 20.0) / std::sqrt (power / samples)));
        }

        return buffer;
    }
}
