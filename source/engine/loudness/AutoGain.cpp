#include "engine/loudness/AutoGain.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarven::engine
{
    namespace
    {
        constexpr double pi = 3.14159265358979323846;

        double decibelsOfPower (double power) noexcept { return 10.0 * std::log10 (power); }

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
        inputSquares.assign (size, 0.0);
        outsidePower.assign (size, 0.0);
        inputPeaks.assign (size, 0.0f);
        peakPartLength = std::max (1, (int32_t) std::lround (peakPartSeconds * sampleRate));
        outputPeakRelease = (float) std::exp (-1.0 / (guardReleaseSeconds * sampleRate));
        guardRise = (float) std::pow (10.0, guardRiseDecibelsPerSecond / 20.0 / sampleRate);
        peakCeiling = (float) std::pow (10.0, peakCeilingDecibels / 20.0);

        // Everything per part is set from the part's own length, which rounds at odd rates.
        partLength = std::max (1, (int32_t) std::lround (partSeconds * sampleRate));
        const auto part = partLength / sampleRate;
        decay = std::exp (-part / memorySeconds);
        maxStepDb = maxDecibelsPerSecond * part;
        partsPerSecond = 1.0 / part;
        settingFadeParts = (int64_t) std::ceil (settingFadeSeconds / part - 1.0e-9);
        modelIntervalSamples = std::max<int64_t> (1, std::llround (modelIntervalSeconds * sampleRate));
        samplesSinceModel = modelIntervalSamples;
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
        peakPartsHeld.fill (0.0f);
        peakPart = peakOfParts = lastInputPeak = 0.0f;
        peakPartPosition = nextPeakPart = 0;
        outputPeak = guard = 0.0f;
        guarding = false;

        inputPart = outputPart = outsidePart = squaresPart = 0.0;
        partPosition = 0;
        partIndex = 0;
        inputSettled = outputSettled = false;

        levelPower.fill (0.0);
        inputSum = partsSum = 0.0;
        outputSum = predictedSum = trimParts = 0.0;
        trimDb = trimPriorDb = 0.0;

        steps.reset();
        latestNext = latestCount = 0;
        stretchParts = 0;
        partsSinceSetting = std::numeric_limits<int32_t>::max();
        stepped = heard = false;

        targetDb = smoothedDb = gainDb = 0.0;
        gain = rampEnd = 1.0f;
        rampStep = 0.0f;
        rampLeft = 0;
    }

    void AutoGain::measureInput (const float* const* channels, int numChannels, int numSamples) noexcept
    {
        measured = numChannels > 0 ? std::clamp (numSamples, 0, (int) inputPower.size()) : 0;
        const auto used = std::min (numChannels, 2);
        measuredChannels = std::max (used, 1);

        // After a reset the filters start as if the first sample had always been there: an
        // offset from the start is out of band at once, not a step through the weighting.
        if (! inputSettled && measured > 0)
        {
            for (int ch = 0; ch < used; ++ch)
            {
                const auto x = (double) channels[ch][0];

                if (std::isfinite (x))
                {
                    inputWeighting[(size_t) ch].settleOn (x);
                    outOfBand[(size_t) ch].infrasonic.settleOn (x);
                    outOfBand[(size_t) ch].nearNyquist.settleOn (x);
                }
            }

            inputSettled = true;
        }

        weigh (inputWeighting, channels, numChannels, 0, measured, [this] (int i, double power) { inputPower[(size_t) i] = power; });

        for (int i = 0; i < measured; ++i)
        {
            auto outside = 0.0, squares = 0.0;
            auto peak = 0.0f;

            for (int ch = 0; ch < used; ++ch)
            {
                const auto x = channels[ch][i];
                const auto low = outOfBand[(size_t) ch].infrasonic.process ((double) x);
                const auto high = outOfBand[(size_t) ch].nearNyquist.process ((double) x);
                outside += low * low + shelfPower * high * high;
                squares += (double) x * x;
                peak = std::max (peak, std::abs (x));   // a NaN never wins
            }

            outsidePower[(size_t) i] = outside;
            inputSquares[(size_t) i] = squares;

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

    void AutoGain::characterChanged() noexcept
    {
        // A change soon after another dips from the gain before the first.
        if (partsSinceSetting > settingFadeParts + 1)
            gainAtSettingDb = gainDb;

        toneChanged();
        partsSinceSetting = 0;
    }

    void AutoGain::toneChanged() noexcept
    {
        trimPriorDb = trimDb;
        outputSum = predictedSum = trimParts = 0.0;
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
        samplesSinceModel = std::min (samplesSinceModel + numSamples, modelIntervalSamples);

        // Off and faded out, the samples are left exactly as they are.
        applying = enabled || ! onOff.isEmpty();

        if (! outputSettled && numSamples > 0)
        {
            for (int ch = 0; ch < numChannels; ++ch)
                if (std::isfinite (channels[ch][0]))
                    outputWeighting[(size_t) ch].settleOn ((double) channels[ch][0]);

            outputSettled = true;
        }

        for (int start = 0; start < numSamples;)
        {
            // Up to the end of the current part: the gain's target moves only between parts.
            // Before the first part of sound it is predicted afresh every firstLookSamples of
            // the part from what has come in before that point, so that the output is the same
            // whatever the host's block size.
            auto length = std::min (numSamples - start, partLength - partPosition);

            if (! heard)
            {
                if (partPosition % firstLookSamples == 0)
                    predictFirstSound();

                length = std::min (length, firstLookSamples - partPosition % firstLookSamples);
            }

            auto sum = 0.0;
            weigh (outputWeighting, channels, numChannels, start, length, [&sum] (int, double power) { sum += power; });
            outputPart += sum;

            for (int i = start; i < std::min (start + length, measured); ++i)
            {
                inputPart += inputPower[(size_t) i];
                squaresPart += inputSquares[(size_t) i];
                outsidePart += outsidePower[(size_t) i];
            }

            if (applying)
            {
                for (int i = start; i < start + length; ++i)
                {
                    onOff.stepTowards (enabled);

                    if (rampLeft > 0)
                        gain = --rampLeft == 0 ? rampEnd : gain + rampStep;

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
            }

            start += length;
            partPosition += length;

            if (partPosition >= partLength)
                closePart();
        }

        measured = 0;
    }

    void AutoGain::predictFirstSound() noexcept
    {
        // What has come in of the part being measured, up to the sample the gain is applied from.
        const auto in = inputPart, squares = squaresPart, outside = outsidePart;
        const auto samples = (double) partPosition;

        if (! (samples > 0.0 && std::isfinite (in + squares) && in / samples >= silencePower && outside < 0.5 * in))
            return;

        gainDb = smoothedDb = targetDb = std::clamp (-decibelsOfPower (model.powerGainAt (decibelsOfPower (squares / (samples * measuredChannels)))),
                                                     -limitDecibels, boostLimitDb);
        gain = rampEnd = linearGain();
        rampLeft = 0;
    }

    void AutoGain::closePart() noexcept
    {
        const auto in = inputPart, out = outputPart, outside = outsidePart, squares = squaresPart;
        inputPart = outputPart = outsidePart = squaresPart = 0.0;
        partPosition = 0;
        ++partIndex;
        partsSinceSetting = std::min (partsSinceSetting + 1, (int64_t) std::numeric_limits<int32_t>::max());

        // A part says nothing about what the engine does to the loudness, and holds the gain, when
        // it met a NaN or an infinity; when its K-weighted loudness is mostly content that the
        // engine treats otherwise than the weighting (near Nyquist the oversampler takes it away,
        // below 12 Hz the weighting ignores it while it moves the shapers' operating point); when
        // it is silent, in or out; and when it is a tail far under the stretch's mean.
        const auto counts = std::isfinite (in + out + squares) && (outside < 0.5 * in || ! (outside > 0.0))
                            && in >= silencePower * partLength && out >= silencePower * partLength
                            && ! (partsSum > 0.0 && in < inputSum / partsSum * quietFactor);

        if (! counts)
        {
            moveGain();
            return;
        }

        const Part part { in, out, decibelsOfPower (squares / ((double) partLength * measuredChannels)), 0.0, partIndex };
        latest[(size_t) latestNext] = part;
        latest[(size_t) latestNext].predicted = model.powerGainAt (part.levelDb);
        latestNext = (latestNext + 1) % (int) latest.size();
        latestCount = std::min (latestCount + 1, (int) latest.size());
        heard = true;

        // During a crossfade between settings the output is neither's: it feeds no trim.
        if (steps.add (in))
            restartStretch();
        else
            take (latest[(size_t) (latestNext + (int) latest.size() - 1) % latest.size()], partsSinceSetting > settingFadeParts);

        aimGain();
        moveGain();
    }

    void AutoGain::take (const Part& part, bool trims) noexcept
    {
        // In the first second after a step, a part louder than the stretch's mean by more than a
        // cap that widens from youngCap counts as that loud: one hit must not stand for the stretch.
        auto weight = 1.0;

        if (stepped && (double) stretchParts < partsPerSecond && partsSum > 0.0)
        {
            const auto cap = youngCap * std::pow (50.0 / youngCap, (double) stretchParts / partsPerSecond);
            const auto mean = inputSum / partsSum;

            if (part.input > cap * mean)
                weight = cap * mean / part.input;
        }

        for (auto& power : levelPower)
            power *= decay;

        const auto [below, towards] = LoudnessModel::positionOf (part.levelDb);
        levelPower[(size_t) below] += (1.0 - towards) * weight * part.input;
        levelPower[(size_t) below + 1] += towards * weight * part.input;
        inputSum = decay * inputSum + weight * part.input;
        partsSum = decay * partsSum + 1.0;
        ++stretchParts;

        if (! trims)
            return;

        outputSum = decay * outputSum + weight * part.output;
        predictedSum = decay * predictedSum + weight * part.input * part.predicted;
        trimParts = decay * trimParts + 1.0;
    }

    void AutoGain::restartStretch() noexcept
    {
        // The prediction starts again from the latest 100 ms of sound (no older, even if
        // silence came between), the trim from where it stands.
        trimPriorDb = trimDb;
        levelPower.fill (0.0);
        inputSum = partsSum = outputSum = predictedSum = trimParts = 0.0;
        stretchParts = 0;
        stepped = true;

        for (int k = latestCount; k > 0; --k)
        {
            const auto& part = latest[(size_t) (latestNext - k + 2 * (int) latest.size()) % latest.size()];

            if (part.index > partIndex - (int64_t) latest.size())
                take (part);
        }
    }

    double AutoGain::predictionDb() const noexcept
    {
        auto power = 0.0, predicted = 0.0;

        for (int i = 0; i < LoudnessModel::levels; ++i)
        {
            power += levelPower[(size_t) i];
            predicted += levelPower[(size_t) i] * model.powerGain (i);
        }

        return power > 0.0 ? decibelsOfPower (predicted / power) : 0.0;
    }

    void AutoGain::followModel (double predictionBeforeDb) noexcept
    {
        // What the new curve predicts for the sound measured so far applies at once, past the
        // smoothing (which is there for what the measurement wavers by, not for the settings).
        // One that moves it by more than a decibel (a drive far from the last) is a new setting
        // for the trim as well: what the curve misses differs with it.
        if (heard)
        {
            const auto shift = predictionBeforeDb - predictionDb();
            targetDb += shift;
            smoothedDb += shift;

            if (std::abs (shift) > trimRestartDecibels)
                toneChanged();
        }
    }

    void AutoGain::aimGain() noexcept
    {
        const auto prediction = predictionDb();

        const auto trimEstimate = predictedSum > 0.0 ? decibelsOfPower (outputSum / predictedSum) : trimPriorDb;
        trimDb = trimPriorDb + (trimEstimate - trimPriorDb) * trimParts / (trimParts + trimPriorParts);

        // Soon after a change of setting the trim it had may be the new one's on the loud side:
        // the gain comes from the quieter of the two until the blend has settled.
        const auto freshSetting = (double) partsSinceSetting <= settingSettleSeconds * partsPerSecond && predictedSum > 0.0;
        const auto trimUsedDb = freshSetting ? std::max (trimDb, trimEstimate) : trimDb;
        targetDb = std::clamp (-(prediction + trimUsedDb), -limitDecibels, maxBoostDecibels);

        // A new setting not yet measured alone: under both the gain before and the prediction.
        if (partsSinceSetting <= settingFadeParts + 1)
            targetDb = std::min (targetDb, gainAtSettingDb) - settingDipDecibels;

        // Once a stretch has settled, through a one-pole: the gain rides out a hit or a phrase.
        const auto settled = (double) stretchParts > settleSeconds * partsPerSecond
                             && (double) partsSinceSetting > settingSettleSeconds * partsPerSecond;
        if (settled)
        {
            // The smoothing lengthens as the stretch grows old: a young stretch still learns its
            // level, an old one only wavers by its phrases.
            const auto age = (double) stretchParts / partsPerSecond;
            const auto seconds = std::clamp (age / smoothingGrowth, smoothingSeconds, longestSmoothingSeconds);
            smoothedDb += (targetDb - smoothedDb) * (1.0 - std::exp (-1.0 / (seconds * partsPerSecond)));
        }
        else
        {
            smoothedDb = targetDb;
        }
    }

    void AutoGain::moveGain() noexcept
    {
        // A lowered boost limit applies at once, silence or not; otherwise at most maxStepDb a part.
        smoothedDb = std::min (smoothedDb, boostLimitDb);
        gainDb += std::clamp (smoothedDb - gainDb, -maxStepDb, maxStepDb);

        // The next part ramps to it; while nothing is applied the gain is simply there.
        rampEnd = linearGain();
        rampLeft = applying ? partLength : 0;
        rampStep = (rampEnd - gain) / (float) partLength;

        if (! applying)
            gain = rampEnd;
    }

    float AutoGain::linearGain() const noexcept
    {
        return (float) std::exp (gainDb * (std::log (10.0) / 20.0));
    }
}
