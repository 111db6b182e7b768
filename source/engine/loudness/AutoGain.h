#pragma once

#include "engine/math/Float4.h"
#include "engine/LinearFade.h"
#include "engine/loudness/KWeighting.h"
#include "engine/loudness/LevelSteps.h"
#include "engine/loudness/LoudnessModel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace tarven::engine
{
    /** Loudness matching: a gain on the processed output so that it is as loud as the input,
        K-weighted as BS.1770 weighs loudness, right from the first sample and without pumping.

        Most of what a saturator does to loudness is a static function of the input's level and
        the settings, and the curve is the engine's own: the gain is predicted from it
        (LoudnessModel) for the input's levels as they are measured, in parts of 10 ms, and the
        measured loudness only trims what the prediction misses. Both are exponential averages
        over about 8 s (memorySeconds) of sound:
        - the prediction is the predicted power gain at each part's level, weighted by the part's
          K-weighted power: a histogram of the input's power on the model's grid of levels, so
          that a new curve (a drive, a mix, a character) applies to everything measured so far
          at once;
        - the trim is the measured output power over the predicted output power, blended with the
          trim it had before while the measurement is young (trimPriorParts), so that it neither
          starts from nothing nor waits for a full window; it is measured afresh after what the
          curve does not show changes (characterChanged(), toneChanged()).
        The gain is the inverse of the two; before the first part of sound is complete it is the
        prediction for the level of what has come in so far, renewed every firstLookSamples (at
        fixed points of the part, so that the host's block size changes nothing).

        A step in the input's level (LevelSteps: 100 ms of sound more than 6 dB outside the range
        the stretch has shown) starts the prediction again from the latest 100 ms, with every part
        louder than 1.5 times the stretch's mean counted as that loud during the new stretch's
        first second (the first hit after a step must not stand for the whole stretch); the trim
        carries on from where it was. After the first second of a stretch the gain follows its
        target through a one-pole smoothing of smoothingSeconds at first, lengthening with the
        stretch's age (smoothingGrowth) up to longestSmoothingSeconds, and it never moves faster
        than maxDecibelsPerSecond; it is applied as a linear ramp over each part.

        Parts that say nothing about what the engine does to the loudness hold the gain: silence
        in or out (below -70 LUFS), parts more than quietDecibels under the stretch's mean power
        (tails and room noise), and parts of non-finite samples. The gain is tracked whether or not
        it is applied, so that switching it on is matched at once; switching crossfades between
        unity and the tracked gain over 20 ms.

        Three limits keep it from ever turning into a hazard:
        - its boost is at most setBoostLimit() (what the engine's settings can take away from a
          loud signal, never more than maxBoostDecibels);
        - a part of input whose K-weighted loudness comes mostly from content the weighting and
          the engine treat differently, near the host's Nyquist frequency (which the
          oversampler's filters take away) or below 12 Hz (DC and infrasound, which K-weighting
          ignores and which moves the shapers' operating point), is left out and holds the gain;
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
        static constexpr double partSeconds = 0.01;              // the loudness is measured in parts this long
        static constexpr double memorySeconds = 8.0;             // the averages' time constant
        static constexpr double trimPriorParts = 2.0;            // the weight of the trim it had, in parts of measurement
        static constexpr double settleSeconds = 1.0;             // from a stretch's start, before the smoothing
        static constexpr double smoothingSeconds = 1.0;          // the shortest, in a stretch's first seconds
        static constexpr double longestSmoothingSeconds = 8.0;   // once a stretch is some seconds old
        static constexpr double smoothingGrowth = 1.75;          // the stretch's age over the smoothing's time
        static constexpr double settingSettleSeconds = 0.3;      // after a change of setting, before the smoothing
        static constexpr double settingFadeSeconds = 0.02;       // the engine's crossfade between settings
        static constexpr double settingDipDecibels = 2.0;        // under the gain before, until the new setting is measured
        static constexpr double maxDecibelsPerSecond = 300.0;
        static constexpr double youngCap = 1.5;               // times the mean, a part's weight at a new stretch's start
        static constexpr double quietDecibels = 30.0;         // under the stretch's mean power: a tail, held
        static constexpr double silenceLufs = -70.0;          // below it, in or out, the gain holds
        static constexpr double limitDecibels = 40.0;         // the gain cuts by at most 40 dB
        static constexpr double switchSeconds = 0.02;         // the on/off crossfade
        static constexpr int firstLookSamples = 32;           // before the first part of sound, the prediction's interval
        static constexpr double modelIntervalSeconds = 0.1;   // a moving drive or mix is followed this often
        static constexpr double trimRestartDecibels = 1.0;    // a new curve that moves the prediction further measures the trim afresh
        static constexpr double maxBoostDecibels = 12.0;      // whatever the settings
        static constexpr double peakCeilingDecibels = 6.0;    // a boost's output over the input's recent peak
        static constexpr double peakPartSeconds = 0.01;       // the input's peak is kept in parts this long
        static constexpr int peakParts = 5;                   // over the last 50 to 60 ms
        static constexpr double guardRiseDecibelsPerSecond = 20.0;
        static constexpr double guardReleaseSeconds = 0.1;   // the pre-gain output's peak, one pole
        static constexpr double infrasonicHz = 12.0;         // below it: DC and infrasound
        static constexpr double highestInBandHz = 20000.0;   // and no higher than 0.4 of the rate

        /** Sizes the scratch for maxBlockSize samples and starts from unity gain, applied or not. */
        void prepare (double sampleRate, int maxBlockSize, bool enabled);

        /** Forgets the loudness measured so far: the next sound is predicted afresh. */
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
            const auto wetShare = SineThroughCurve::at<64> (curve, 1.4142135623730951, 1.0f).wet   // of the input's RMS, 1
                                  * std::pow (10.0, -(std::abs ((double) tiltDecibels) + filtersDecibels) / 20.0);
            const auto m = std::clamp ((double) mix, 0.0, 1.0);
            const auto kept = (1.0 - m) + m * wetShare;
            if (std::isnan (kept))   // a broken host's mix or a curve gone wrong: no boost
                return 0.0;

            return kept > 0.0 ? std::clamp (-20.0 * std::log10 (kept), 0.0, maxBoostDecibels) : maxBoostDecibels;
        }

        /** The curve (dry/wet share of the drive included) and the mix the shapers run now, from
            which the gain is predicted. Unless atOnce (a new character or variant), a curve less
            than modelIntervalSeconds after the last one is left for a later chunk: the return
            says whether it was taken. Never allocates. */
        template <typename Curve>
        bool setCurve (Curve&& curve, float mix, bool atOnce) noexcept
        {
            if (! atOnce && samplesSinceModel < modelIntervalSamples)
                return false;

            const auto before = predictionDb();
            model.set (curve, mix);
            samplesSinceModel = 0;
            followModel (before);
            return true;
        }

        /** A new character or variant, whose filters the curve does not show: the trim is
            measured afresh, starting from where it is, once the crossfade to the new setting
            (settingFadeSeconds) is over. Until a part of the new setting alone has been measured,
            the gain stays settingDipDecibels under the lower of the gain before and the
            prediction for the new setting, and for settingSettleSeconds it takes the quieter of
            the trim it had and the new one measured alone: what the prediction misses is never
            heard as a louder output, whose sharper edges would click. */
        void characterChanged() noexcept;

        /** The tone moved, which the curve does not show either (and a new curve moved the
            prediction by more than trimRestartDecibels): the trim is measured afresh, starting
            from where it is. */
        void toneChanged() noexcept;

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

        // BS.1770 adds -0.691 dB so that a 997 Hz sine at 0 dBFS on one channel reads -3.01 LUFS.
        static constexpr double loudnessOffsetDecibels = -0.691;

        // Mean K-weighted power per sample at silenceLufs, and the quiet parts' share of the mean.
        static inline const double silencePower = std::pow (10.0, (silenceLufs - loudnessOffsetDecibels) / 10.0);
        static inline const double quietFactor = std::pow (10.0, -quietDecibels / 10.0);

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
            void settleOn (double x) noexcept { KWeighting::Filter::settle (c, x, s0, s1); }
        };

        /** What the input holds outside the band where K-weighting and the engine agree. */
        struct OutOfBand
        {
            Biquad infrasonic, nearNyquist;   // a low-pass at infrasonicHz, a high-pass at the top of the band
        };

        /** One part of sound as measured: K-weighted power in and out, the input's RMS level in
            dBFS and the power gain predicted for it then. */
        struct Part
        {
            double input = 0.0, output = 0.0, levelDb = 0.0, predicted = 1.0;
            int64_t index = 0;   // counted in parts since the reset
        };

        std::array<KWeighting::Filter, 2> inputWeighting, outputWeighting;
        std::array<OutOfBand, 2> outOfBand;
        std::vector<double> inputPower;           // K-weighted power of each input sample of the chunk, summed over channels
        std::vector<double> inputSquares;         // its plain power, summed over channels
        std::vector<double> outsidePower;         // out-of-band power of each input sample, weighted as K-weighting would the highs
        std::vector<float> inputPeaks;            // the input's peak over the last 50 to 60 ms at each sample of the chunk
        int measured = 0, measuredChannels = 1;   // samples and channels the last measureInput() set

        std::array<float, peakParts> peakPartsHeld {};
        float peakPart = 0.0f, peakOfParts = 0.0f, lastInputPeak = 0.0f;
        int32_t peakPartLength = 1, peakPartPosition = 0, nextPeakPart = 0;

        float outputPeak = 0.0f, outputPeakRelease = 0.0f;   // the pre-gain output's peak, instant attack
        float guard = 0.0f, guardRise = 1.0f;                // the most a boost may multiply by now
        float peakCeiling = 2.0f;                            // peakCeilingDecibels, linear
        bool guarding = false;                               // guard tracks the output (while the gain applies)

        double boostLimitDb = maxBoostDecibels;

        // The part being measured.
        double inputPart = 0.0, outputPart = 0.0, outsidePart = 0.0, squaresPart = 0.0;
        int32_t partLength = 1, partPosition = 0;
        int64_t partIndex = 0;
        bool inputSettled = false, outputSettled = false;   // the filters set on the first samples since the reset

        // The prediction: the model, and the input's K-weighted power by RMS level on its grid
        // (each part's shared between the two nearest levels).
        LoudnessModel model;
        std::array<double, LoudnessModel::levels> levelPower {};
        double inputSum = 0.0, partsSum = 0.0;   // the histogram's total and its parts, exponentially weighted
        int64_t samplesSinceModel = 0, modelIntervalSamples = 1;

        // The trim: measured over predicted output power, exponentially weighted.
        double outputSum = 0.0, predictedSum = 0.0, trimParts = 0.0;
        double trimDb = 0.0, trimPriorDb = 0.0;

        // The stretch: its steps, its age, the latest parts of sound for a new start.
        LevelSteps steps;
        std::array<Part, LevelSteps::windowParts> latest {};
        int latestNext = 0, latestCount = 0;
        int64_t stretchParts = 0, partsSinceSetting = 0;
        int64_t settingFadeParts = 2;   // the crossfade, in parts, rounded up
        double gainAtSettingDb = 0.0;   // the gain when the setting changed
        bool stepped = false;           // the stretch began at a step (not at the reset)
        bool heard = false;             // a part of sound since the reset
        bool applying = false;          // the gain is applied in this chunk (on, or fading)
        double decay = 1.0;             // the averages' factor per part
        double partsPerSecond = 100.0;

        // The gain: its target, smoothed, moved at most maxStepDb a part, applied as a ramp.
        double targetDb = 0.0, smoothedDb = 0.0, gainDb = 0.0;
        double maxStepDb = 1.0;
        float gain = 1.0f, rampStep = 0.0f, rampEnd = 1.0f;   // linear
        int32_t rampLeft = 0;
        LinearFade onOff;

        float guarded (float applied, float preGainPeak, float inputPeak) noexcept;
        void predictFirstSound() noexcept;   // before the first part of sound is complete
        void closePart() noexcept;
        void take (const Part& part, bool trims = true) noexcept;   // into the averages (and into the trim's)
        void restartStretch() noexcept;
        void followModel (double predictionBeforeDb) noexcept;   // a new model: the gain it predicts, at once
        double predictionDb() const noexcept;                    // over the histogram
        void aimGain() noexcept;                                 // the target, from the prediction and the trim
        void moveGain() noexcept;                                // one part's step towards it, and the ramp to it
        float linearGain() const noexcept;
    };
}
