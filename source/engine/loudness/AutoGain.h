#pragma once

#include "engine/LinearFade.h"
#include "engine/loudness/KWeighting.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace holm
{
    /** Loudness matching: follows the K-weighted short-term loudness (3 s) of the input and of
        the processed output and moves a gain on the output so that the output is as loud as the
        input.

        The gain is tracked whether or not it is applied, so that switching it on is matched at
        once; switching crossfades between unity and the tracked gain over 20 ms. It moves by at
        most 3 dB a second, except while the first 3 s of sound after a reset are measured, when
        it follows at 30 dB a second so that it has found its level well before a 10 s phrase is
        over. When the input or the output is quieter than -70 LUFS the gain holds where it is.

        Three limits keep it from ever turning into a hazard:
        - its boost is at most setBoostLimit() (what the engine's settings can take away from a
          loud signal, never more than maxBoostDecibels); above a lowered limit it falls at the
          fast rate;
        - a part (100 ms) of input whose K-weighted loudness comes mostly from content the
          weighting and the engine treat differently, near the host's Nyquist frequency (which
          the oversampler's filters take away) or below 12 Hz (DC and infrasound, which K-weighting
          ignores and which moves the shapers' operating point), is left out of the reading and
          holds the gain;
        - a boost never makes a sample more than 6 dB over the input's peak of the last 50 to
          60 ms: the gain is held under that ceiling over the pre-gain output's peak, cut at once
          and let up at 20 dB a second (a guard that acts only while it would be crossed, without
          look-ahead, so the latency stays the engine's).

        prepare() allocates; measureInput() and process() never allocate or lock. Each chunk is
        handed first to measureInput() (the input, before any processing) and then, processed,
        to process(), with the same number of samples, at most the prepared block size.
    */
    class AutoGain
    {
    public:
        static constexpr double windowSeconds = 3.0;            // short-term loudness
        static constexpr double partSeconds = 0.1;              // the window slides in steps this long
        static constexpr int windowParts = 30;                  // windowSeconds / partSeconds
        static constexpr int firstReadingParts = 4;             // 400 ms before the first reading
        static constexpr double slowDecibelsPerSecond = 3.0;    // on steady material: no pumping
        static constexpr double fastDecibelsPerSecond = 30.0;   // while the first window fills
        static constexpr double silenceLufs = -70.0;            // below it, in or out, the gain holds
        static constexpr double limitDecibels = 40.0;           // the gain cuts by at most 40 dB
        static constexpr double switchSeconds = 0.02;           // the on/off crossfade
        static constexpr double maxBoostDecibels = 12.0;        // whatever the settings
        static constexpr double peakCeilingDecibels = 6.0;      // a boost's output over the input's recent peak
        static constexpr double peakPartSeconds = 0.01;         // the input's peak is kept in parts this long
        static constexpr int peakParts = 5;                     // over the last 50 to 60 ms
        static constexpr double guardRiseDecibelsPerSecond = 20.0;
        static constexpr double guardReleaseSeconds = 0.1;   // the pre-gain output's peak, one pole
        static constexpr double infrasonicHz = 12.0;         // below it: DC and infrasound
        static constexpr double highestInBandHz = 20000.0;   // and no higher than 0.4 of the rate

        /** Sizes the scratch for maxBlockSize samples and starts from unity gain, applied or not. */
        void prepare (double sampleRate, int maxBlockSize, bool enabled);

        /** Forgets the loudness measured so far: unity gain, a first window to fill again. */
        void reset() noexcept;

        /** The most the gain may boost, in dB: clamped to [0, maxBoostDecibels]. */
        void setBoostLimit (double decibels) noexcept;

        /** What a setting can plausibly take away from a loud signal, in dB, and so the boost
            limit for it: curve is the shapers' static transfer curve (dry/wet share of the drive
            included), mix the dry/wet mix and tiltDecibels the tone's tilt. A sine at 0 dBFS RMS
            (the loudest plausible material: a full-scale square has that RMS) through the curve
            less its DC, with the tilt's cut and 3 dB for the characters' filters (their low-pass
            closing with the drive, emphasis and de-emphasis), mixed with the dry signal in phase.
            Never allocates. */
        template <typename Curve>
        static double boostLimitFor (Curve&& curve, float mix, float tiltDecibels) noexcept
        {
            constexpr int points = 64;
            double sum = 0.0, squares = 0.0;

            for (int i = 0; i < points; ++i)
            {
                const auto x = 1.4142135623730951 * std::sin (6.283185307179586 * (i + 0.5) / points);
                const auto y = (double) curve ((float) x);
                sum += y;
                squares += y * y;
            }

            const auto mean = sum / points;
            const auto wetShare = std::sqrt (std::max (0.0, squares / points - mean * mean))   // of the input's RMS, 1
                                  * std::pow (10.0, -(std::abs ((double) tiltDecibels) + filtersDecibels) / 20.0);
            const auto m = std::clamp ((double) mix, 0.0, 1.0);
            const auto kept = (1.0 - m) + m * wetShare;
            if (std::isnan (kept))   // a broken host's mix or a curve gone wrong: no boost
                return 0.0;

            return kept > 0.0 ? std::clamp (-20.0 * std::log10 (kept), 0.0, maxBoostDecibels) : maxBoostDecibels;
        }

        /** K-weights the input of a chunk (numChannels of 1 or 2). */
        void measureInput (const float* const* channels, int numChannels, int numSamples) noexcept;

        /** K-weights the processed chunk, moves the gain and, while enabled (or fading), applies it. */
        void process (float* const* channels, int numChannels, int numSamples, bool enabled) noexcept;

        /** The gain as tracked, in dB, applied or not. */
        float getTrackedDecibels() const noexcept { return (float) gainDb; }

        /** What the last sample was multiplied by: the tracked gain, unity, or between the two
            during a switch. */
        float getAppliedGain() const noexcept { return 1.0f + (gain - 1.0f) * onOff.weight(); }

        /** The boost limit in force, in dB. */
        double getBoostLimit() const noexcept { return boostLimitDb; }

    private:
        static constexpr double filtersDecibels = 3.0;   // in boostLimitFor

        /** A second-order Butterworth filter in double precision, transposed direct form II. */
        struct Biquad
        {
            KWeighting::Coefficients c {};
            double s0 = 0.0, s1 = 0.0;

            double process (double x) noexcept
            {
                const auto y = c.b0 * x + s0;
                s0 = c.b1 * x - c.a1 * y + s1;
                s1 = c.b2 * x - c.a2 * y;
                return y;
            }
            void reset() noexcept { s0 = s1 = 0.0; }
        };

        /** What the input holds outside the band where K-weighting and the engine agree. */
        struct OutOfBand
        {
            Biquad infrasonic, nearNyquist;   // a low-pass at infrasonicHz, a high-pass at the top of the band
        };

        std::array<KWeighting::Filter, 2> inputWeighting, outputWeighting;
        std::array<OutOfBand, 2> outOfBand;
        std::vector<double> inputPower;     // K-weighted power of each input sample of the chunk, summed over channels
        std::vector<double> outsidePower;   // out-of-band power of each input sample, weighted as K-weighting would the highs
        std::vector<float> inputPeaks;      // the input's peak over the last 50 to 60 ms at each sample of the chunk
        int measured = 0;                   // samples of inputPower set by the last measureInput()

        std::array<float, peakParts> peakPartsHeld {};
        float peakPart = 0.0f, peakOfParts = 0.0f, lastInputPeak = 0.0f;
        int32_t peakPartLength = 1, peakPartPosition = 0, nextPeakPart = 0;

        float outputPeak = 0.0f, outputPeakRelease = 0.0f;   // the pre-gain output's peak, instant attack
        float guard = 0.0f, guardRise = 1.0f;                // the most a boost may multiply by now
        float peakCeiling = 2.0f;                            // peakCeilingDecibels, linear
        bool guarding = false;                               // guard tracks the output (while the gain applies)

        double outsidePart = 0.0;
        double boostLimitDb = maxBoostDecibels;

        std::array<double, windowParts> inputParts {}, outputParts {};
        double inputPart = 0.0, outputPart = 0.0;
        int32_t partLength = 1, partPosition = 0, partsFilled = 0, nextPart = 0, fastReadingsLeft = windowParts;

        double gainDb = 0.0, targetDb = 0.0;     // a double: a float would round each step by up to 1 %
        double slowStep = 0.0, fastStep = 0.0;   // dB per sample
        float gain = 1.0f;                       // linear
        LinearFade onOff;

        float guarded (float applied, float preGainPeak, float inputPeak) noexcept;
        void closePart() noexcept;
        void moveGain() noexcept;       // one sample's step, and the linear gain it gives
        void stepDecibels() noexcept;   // one sample's step of the decibels alone
        float linearGain() const noexcept;
    };
}
