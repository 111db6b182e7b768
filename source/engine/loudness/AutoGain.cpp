#include "engine/loudness/AutoGain.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace holm
{
    namespace
    {
        constexpr double pi = 3.14159265358979323846;

        // BS.1770 adds -0.691 dB so that a 997 Hz sine at 0 dBFS on one channel reads -3.01 LUFS.
        constexpr double loudnessOffset = -0.691;

        /** K-weights samples [start, start + length) of one or two channels and hands sink each
            sample's index (from 0) and its weighted power summed over the channels. Both channels
            in one loop, so that their filter recursions overlap. */
        template <typename Sink>
        void weigh (std::array<KWeighting::Filter, 2>& filters, const float* const* channels, int numChannels, int start, int length,
                    Sink&& sink) noexcept
        {
            if (numChannels >= 2)
            {
                const auto *left = channels[0] + start, *right = channels[1] + start;
#if HOLM_FLOAT4
                KWeighting::Filter::processPair (filters[0], filters[1], left, right, length, [&sink] (int i, Double2 y) {
                    const auto squares = y * y;
                    sink (i, laneOf (squares, 0) + laneOf (squares, 1));
                });
#else
                for (int i = 0; i < length; ++i)
                {
                    const auto l = filters[0].process ((double) left[i]);
                    const auto r = filters[1].process ((double) right[i]);
                    sink (i, l * l + r * r);
                }
#endif
            }
            else if (numChannels == 1)
            {
                const auto* mono = channels[0] + start;

                for (int i = 0; i < length; ++i)
                {
                    const auto y = filters[0].process ((double) mono[i]);
                    sink (i, y * y);
                }
            }

            // A NaN or an infinity would stay in a filter for good; the part it fell into is dropped.
            for (auto& filter : filters)
                if (! filter.isFinite())
                    filter.reset();
        }
    }

    //==============================================================================
    namespace
    {
        /** Second-order Butterworth low- or high-pass coefficients at hz, by the bilinear transform. */
        KWeighting::Coefficients butterworth (double hz, double sampleRate, bool highPass) noexcept
        {
            const auto k = std::tan (pi * hz / sampleRate);
            const auto q = 1.0 / std::sqrt (2.0);
            const auto a0 = 1.0 + k / q + k * k;
            const auto a1 = 2.0 * (k * k - 1.0) / a0, a2 = (1.0 - k / q + k * k) / a0;

            if (highPass)
                return { 1.0 / a0, -2.0 / a0, 1.0 / a0, a1, a2 };

            return { k * k / a0, 2.0 * k * k / a0, k * k / a0, a1, a2 };
        }

        // K-weighting's shelf lifts the highs by 4 dB: near-Nyquist power counts that much more.
        const double shelfPower = std::pow (10.0, KWeighting::shelfDecibels / 10.0);
    }

    void AutoGain::prepare (double sampleRate, int maxBlockSize, bool enabled)
    {
        for (auto* weighting : { &inputWeighting, &outputWeighting })
            for (auto& filter : *weighting)
                filter.prepare (sampleRate);

        for (auto& filters : outOfBand)
        {
            filters.infrasonic.c = butterworth (infrasonicHz, sampleRate, false);
            filters.nearNyquist.c = butterworth (std::min (highestInBandHz, 0.4 * sampleRate), sampleRate, true);
        }

        const auto size = (size_t) std::max (1, maxBlockSize);
        inputPower.assign (size, 0.0);
        outsidePower.assign (size, 0.0);
        inputPeaks.assign (size, 0.0f);
        peakPartLength = std::max (1, (int32_t) std::lround (peakPartSeconds * sampleRate));
        outputPeakRelease = (float) std::exp (-1.0 / (guardReleaseSeconds * sampleRate));
        guardRise = (float) std::pow (10.0, guardRiseDecibelsPerSecond / 20.0 / sampleRate);
        peakCeiling = (float) std::pow (10.0, peakCeilingDecibels / 20.0);
        partLength = std::max (1, (int32_t) std::lround (partSeconds * sampleRate));
        slowStep = slowDecibelsPerSecond / sampleRate;
        fastStep = fastDecibelsPerSecond / sampleRate;
        onOff.reset ((int32_t) std::lround (switchSeconds * sampleRate), enabled);
        reset();
    }

    void AutoGain::reset() noexcept
    {
        for (auto* weighting : { &inputWeighting, &outputWeighting })
            for (auto& filter : *weighting)
                filter.reset();

        for (auto& filters : outOfBand)
        {
            filters.infrasonic.reset();
            filters.nearNyquist.reset();
        }

        measured = 0;
        inputParts.fill (0.0);
        outputParts.fill (0.0);
        inputPart = outputPart = outsidePart = 0.0;
        peakPartsHeld.fill (0.0f);
        peakPart = peakOfParts = lastInputPeak = 0.0f;
        peakPartPosition = nextPeakPart = 0;
        outputPeak = guard = 0.0f;
        guarding = false;
        partPosition = partsFilled = nextPart = 0;
        fastReadingsLeft = windowParts;
        gainDb = targetDb = 0.0;
        gain = 1.0f;
    }

    void AutoGain::measureInput (const float* const* channels, int numChannels, int numSamples) noexcept
    {
        measured = numChannels > 0 ? std::clamp (numSamples, 0, (int) inputPower.size()) : 0;
        weigh (inputWeighting, channels, numChannels, 0, measured, [this] (int i, double power) { inputPower[(size_t) i] = power; });

        const auto used = std::min (numChannels, 2);

        for (int i = 0; i < measured; ++i)
        {
            auto outside = 0.0;
            auto peak = 0.0f;

            for (int ch = 0; ch < used; ++ch)
            {
                const auto x = channels[ch][i];
                const auto low = outOfBand[(size_t) ch].infrasonic.process ((double) x);
                const auto high = outOfBand[(size_t) ch].nearNyquist.process ((double) x);
                outside += low * low + shelfPower * high * high;
                peak = std::max (peak, std::abs (x));   // a NaN never wins
            }

            outsidePower[(size_t) i] = outside;

            // The peak over the parts held and the one filling: a window 50 to 60 ms long.
            peakPart = std::max (peakPart, peak);
            inputPeaks[(size_t) i] = std::max (peakOfParts, peakPart);

            if (++peakPartPosition >= peakPartLength)
            {
                peakPartsHeld[(size_t) nextPeakPart] = peakPart;
                nextPeakPart = (nextPeakPart + 1) % peakParts;
                peakOfParts = *std::max_element (peakPartsHeld.begin(), peakPartsHeld.end());
                peakPart = 0.0f;
                peakPartPosition = 0;
            }
        }

        for (auto& filters : outOfBand)
            if (! std::isfinite (filters.infrasonic.s0 + filters.infrasonic.s1 + filters.nearNyquist.s0 + filters.nearNyquist.s1))
            {
                filters.infrasonic.reset();
                filters.nearNyquist.reset();
            }

        if (measured > 0)
            lastInputPeak = inputPeaks[(size_t) measured - 1];
    }

    void AutoGain::setBoostLimit (double decibels) noexcept
    {
        boostLimitDb = decibels >= 0.0 ? std::min (decibels, maxBoostDecibels) : 0.0;   // NaN: no boost
    }

    float AutoGain::guarded (float applied, float preGainPeak, float inputPeak) noexcept
    {
        // The pre-gain output's peak, at once up and falling over guardReleaseSeconds; the
        // guard, the ceiling over that peak, is cut at once and rises at guardRise per sample.
        outputPeak = std::max (preGainPeak, outputPeak * outputPeakRelease);
        const auto limit = outputPeak > 0.0f ? peakCeiling * inputPeak / outputPeak : std::numeric_limits<float>::max();
        guard = guarding ? std::min (limit, guard * guardRise) : limit;
        guarding = true;

        // Only a boost is held back: below unity the gain is the loudness match's alone.
        return applied > 1.0f ? std::min (applied, std::max (guard, 1.0f)) : applied;
    }

    void AutoGain::process (float* const* channels, int numChannels, int numSamples, bool enabled) noexcept
    {
        numChannels = std::min (numChannels, 2);

        // Off and faded out, the samples are left exactly as they are.
        const auto applies = enabled || ! onOff.isEmpty();

        for (int start = 0; start < numSamples;)
        {
            // Up to the end of the current part: the gain's target moves only between parts.
            const auto length = std::min (numSamples - start, partLength - partPosition);

            auto sum = 0.0;
            weigh (outputWeighting, channels, numChannels, start, length, [&sum] (int, double power) { sum += power; });
            outputPart += sum;

            for (int i = start; i < std::min (start + length, measured); ++i)
            {
                inputPart += inputPower[(size_t) i];
                outsidePart += outsidePower[(size_t) i];
            }

            if (applies)
            {
                for (int i = start; i < start + length; ++i)
                {
                    moveGain();
                    onOff.stepTowards (enabled);
                    auto peak = 0.0f;

                    for (int ch = 0; ch < numChannels; ++ch)
                        peak = std::max (peak, std::abs (channels[ch][i]));

                    const auto applied = guarded (getAppliedGain(), peak, i < measured ? inputPeaks[(size_t) i] : lastInputPeak);

                    for (int ch = 0; ch < numChannels; ++ch)
                        channels[ch][i] *= applied;
                }
            }
            else
            {
                guarding = false;

                // Nothing to multiply: only the decibels move, and the linear gain follows once.
                for (int i = 0; i < length && gainDb != std::min (targetDb, boostLimitDb); ++i)
                    stepDecibels();

                gain = linearGain();
            }

            start += length;
            partPosition += length;

            if (partPosition >= partLength)
                closePart();
        }

        measured = 0;
    }

    void AutoGain::moveGain() noexcept
    {
        if (gainDb == std::min (targetDb, boostLimitDb))
            return;

        stepDecibels();
        gain = linearGain();
    }

    void AutoGain::stepDecibels() noexcept
    {
        // Above a lowered boost limit the gain falls at the fast rate.
        const auto target = std::min (targetDb, boostLimitDb);
        const auto step = fastReadingsLeft > 0 || gainDb > boostLimitDb ? fastStep : slowStep;
        gainDb += std::clamp (target - gainDb, -step, step);
    }

    float AutoGain::linearGain() const noexcept
    {
        return (float) std::exp (gainDb * (std::log (10.0) / 20.0));
    }

    void AutoGain::closePart() noexcept
    {
        const auto in = inputPart, out = outputPart, outside = outsidePart;
        inputPart = outputPart = outsidePart = 0.0;
        partPosition = 0;

        // A part that met a NaN or an infinity says nothing about the loudness: it is left out.
        if (! std::isfinite (in) || ! std::isfinite (out))
            return;

        // Nor does one whose K-weighted loudness is mostly content that the engine treats
        // otherwise than the weighting: near Nyquist the oversampler takes it away, below 12 Hz
        // the weighting ignores it while it moves the shapers' operating point; either way the
        // output would read far quieter than the input for no reason the setting gives.
        if (! (outside < 0.5 * in) && outside > 0.0)
            return;

        inputParts[(size_t) nextPart] = in;
        outputParts[(size_t) nextPart] = out;
        nextPart = (nextPart + 1) % windowParts;
        partsFilled = std::min (partsFilled + 1, windowParts);

        if (partsFilled < firstReadingParts)
            return;

        auto inputSum = 0.0, outputSum = 0.0;

        for (int i = 0; i < windowParts; ++i)
        {
            inputSum += inputParts[(size_t) i];
            outputSum += outputParts[(size_t) i];
        }

        // Silence, in or out, holds the gain: as soon as the latest part is silent, not only once
        // the whole window is (by then the reading would rest on the last few parts of sound in
        // it). Mean squares against the threshold's: the loudness offset is the same on both sides.
        const auto silence = std::pow (10.0, (silenceLufs - loudnessOffset) / 10.0);
        const auto audible = [silence] (double sum, double samples) { return sum / samples >= silence; };   // false for NaN too
        const auto windowSamples = (double) partsFilled * (double) partLength;

        if (! (audible (in, partLength) && audible (out, partLength) && audible (inputSum, windowSamples) && audible (outputSum, windowSamples)))
            return;

        targetDb = std::clamp (10.0 * std::log10 (inputSum / outputSum), -limitDecibels, maxBoostDecibels);

        if (fastReadingsLeft > 0)
            --fastReadingsLeft;
    }
}
