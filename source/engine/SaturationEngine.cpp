#include "engine/SaturationEngine.h"

#include <algorithm>
#include <cmath>

namespace tarven::engine
{
    int SaturationEngine::prepare (double hostRate, int maxBlockSize, const EngineParameters& params,
                                   int oversamplingStages)
    {
        sampleRate = (float) hostRate;

        oversampler.prepare (std::max (1, maxBlockSize), oversamplingStages);
        const auto latency = (int) std::lround (oversampler.getLatencyInSamples());
        jassert (oversamplingStages != defaultOversamplingStages || latency == latencySamples);

        // The drive steps every driveUpdateInterval oversampled samples whatever the factor, with
        // its coefficient for that interval: the same 30 ms glide at every factor.
        const auto rate = (float) oversampler.getFactor() * sampleRate;
        driveCoeff = 1.0f - std::exp (-(float) driveUpdateInterval / (0.03f * rate));
        driveSnap = 0.0001f;
        driveTarget = driveSmoothed = params.drive;
        driveCounter = 0;

        const auto character = characterFrom (params.character);
        const auto variant = variantFrom (character, params.tubeType, params.tapeSpeed);

        for (auto& shaper : shapers)
        {
            shaper.prepare (rate);
            shaper.setParams (character, driveSmoothed, variant);
        }

        fadingShapers = shapers;
        activeCharacter = (int32_t) character;
        activeVariant = variant;
        characterFade.reset ((int32_t) std::lround (0.02 * (double) rate), false);   // 20 ms

        toneSmoothed.reset ((double) rate, 0.05, params.tone);

        for (auto& tilt : toneTilt)
        {
            tilt.prepare (rate);
            tilt.setTone (params.tone);
        }

        mixSmoothed.reset ((double) rate, 0.05, params.mix);
        outputGainSmoothed.reset (hostRate, 0.05, decibelsToGain (params.outputDb));
        levelEnvelope = 0.0f;
        autoGain.prepare (hostRate, maxBlockSize, params.autoGain);
        boostLimitFor = {};
        limitAutoGainBoost (params);

        return latency;
    }

    void SaturationEngine::process (juce::AudioBuffer<float>& buffer, int ins, int outs,
                                    const EngineParameters& params, std::atomic<float>& inputLevel) noexcept
    {
        const juce::ScopedNoDenormals noDenormals;

        const auto n = buffer.getNumSamples();
        const auto available = buffer.getNumChannels();

        if (ins == 1 && outs == 2 && n > 0 && available >= 2 && ! buffer.hasBeenCleared())
            buffer.copyFrom (1, 0, buffer, 0, 0, n);

        const auto k = std::min ({ 2, outs, available });

        if (n == 0 || k <= 0 || ! oversampler.isPrepared())
            return;

        meter (buffer, k, inputLevel);

        driveTarget = params.drive;
        toneSmoothed.setTarget (params.tone);

        const auto character = characterFrom (params.character);
        const auto variant = variantFrom (character, params.tubeType, params.tapeSpeed);

        // A change waits for a running crossfade to end, and the latest one wins: starting again
        // would drop the fading shapers' share of the output at once, a click.
        if (((int32_t) character != activeCharacter || variant != activeVariant) && characterFade.isEmpty())
            startCharacterChange ((int32_t) character, variant);

        setShaperParams ((Character) activeCharacter, k);

        mixSmoothed.setTarget (params.mix);
        outputGainSmoothed.setTarget (decibelsToGain (params.outputDb));

        auto* const* host = buffer.getArrayOfWritePointers();
        limitAutoGainBoost (params);
        autoGain.measureInput (host, k, n);
        oversampler.up (host, k, n);
        const auto upSamples = oversampler.getFactor() * n;

        float* channel[2] = { oversampler.getOversampled (0), k > 1 ? oversampler.getOversampled (1) : nullptr };

        // The oversampled block goes in runs that end where the drive steps (every 64 samples),
        // so the shapers run over whole runs; per sample everything happens as in one pass.
        for (int start = 0; start < upSamples;)
        {
            if (driveCounter >= driveUpdateInterval - 1)
            {
                driveCounter = 0;
                stepDrive (k);
            }
            else
            {
                ++driveCounter;
            }

            const auto length = std::min (upSamples - start, driveUpdateInterval - driveCounter);
            driveCounter += length - 1;   // the rest of the run only counts
            processRun (channel, k, start, length);
            start += length;
        }

        oversampler.down (host, k, n);
        autoGain.process (host, k, n, params.autoGain);   // before the output gain, which stays the user's trim

        auto* left = buffer.getWritePointer (0);
        auto* right = outs >= 2 && k > 1 ? buffer.getWritePointer (1) : nullptr;

        for (int s = 0; s < n; ++s)
        {
            const auto gain = outputGainSmoothed.next();
            left[s] *= gain;

            if (right != nullptr)
                right[s] *= gain;
        }

        if (outs >= 3 && ! buffer.hasBeenCleared())
            for (int ch = 2; ch < std::min (outs, available); ++ch)
                buffer.clear (ch, 0, n);

        recoverFromNonFiniteState();
    }

    void SaturationEngine::stepDrive (int channels) noexcept
    {
        if (driveSmoothed == driveTarget)
            return;

        driveSmoothed += (driveTarget - driveSmoothed) * driveCoeff;

        if (std::abs (driveTarget - driveSmoothed) < driveSnap)
            driveSmoothed = driveTarget;

        setShaperParams ((Character) activeCharacter, channels);
    }

    void SaturationEngine::setShaperParams (Character character, int channels) noexcept
    {
        // Both channels have the same settings: derive them once, copy them to the other channel.
        shapers[0].setParams (character, driveSmoothed, activeVariant);

        if (channels > 1)
            shapers[1].copySettingsFrom (shapers[0]);
    }

    void SaturationEngine::processRun (float* const* channel, int channels, int start, int length) noexcept
    {
        jassert (length <= driveUpdateInterval);
        float mix[driveUpdateInterval], fade[driveUpdateInterval];
        ToneTilt::Gains tilts[driveUpdateInterval];
        float shapedChannels[2][driveUpdateInterval], fadedChannels[2][driveUpdateInterval];

        // The smoothed values of each sample of the run, shared by both channels.
        const auto toneMoves = toneSmoothed.isRamping();
        const auto fading = ! characterFade.isEmpty();

        if (mixSmoothed.isRamping())
            for (int j = 0; j < length; ++j)
                mix[j] = mixSmoothed.next();
        else
            std::fill (mix, mix + length, mixSmoothed.next());   // the target, every time

        if (toneMoves)
            for (int j = 0; j < length; ++j)
                tilts[j] = ToneTilt::gainsFor (toneSmoothed.next());

        if (fading)
            for (int j = 0; j < length; ++j)
            {
                fade[j] = characterFade.weight();
                characterFade.stepTowards (false);
            }

        // Both channels' shapers side by side, so that their filter recursions overlap.
        const auto shape = [&] (std::array<Shaper, 2>& pair, float (&out)[2][driveUpdateInterval]) {
            if (channels > 1)
                Shaper::processPair (pair[0], pair[1], channel[0] + start, channel[1] + start, out[0], out[1], length);
            else
                pair[0].process (channel[0] + start, out[0], length);
        };

        shape (shapers, shapedChannels);

        // The fade's weight only falls, so the samples it still weighs are the first ones of the run.
        if (fading)
        {
            shape (fadingShapers, fadedChannels);
            const auto weighed = (int) (std::find (fade, fade + length, 0.0f) - fade);

            for (int i = 0; i < channels; ++i)
                for (int j = 0; j < weighed; ++j)
                    shapedChannels[i][j] = dryWet (shapedChannels[i][j], fadedChannels[i][j], fade[j]);
        }

        // Both channels in one loop, so that their tone tilt recursions overlap.
        float* const x[2] = { channel[0] + start, channels > 1 ? channel[1] + start : nullptr };

        if (channels > 1)
            toneMoves ? tiltAndMix<2, true> (x, shapedChannels, mix, tilts, length)
                      : tiltAndMix<2, false> (x, shapedChannels, mix, tilts, length);
        else
            toneMoves ? tiltAndMix<1, true> (x, shapedChannels, mix, tilts, length)
                      : tiltAndMix<1, false> (x, shapedChannels, mix, tilts, length);
    }

    template <std::size_t C, bool retunes>
    void SaturationEngine::tiltAndMix (float* const* x, const float (*shaped)[driveUpdateInterval], const float* mix,
                                       const ToneTilt::Gains* tilts, int length) noexcept
    {
        ToneTilt tilt[C];   // copies: x might alias them, for all the compiler knows

        for (std::size_t c = 0; c < C; ++c)
            tilt[c] = toneTilt[c];

        for (int j = 0; j < length; ++j)
            for (std::size_t c = 0; c < C; ++c)
            {
                if constexpr (retunes)
                    tilt[c].setGains (tilts[j]);

                x[c][j] = dryWet (x[c][j], tilt[c].process (shaped[c][j]), mix[j]);
            }

        for (std::size_t c = 0; c < C; ++c)
            toneTilt[c] = tilt[c];
    }

    void SaturationEngine::limitAutoGainBoost (const EngineParameters& params) noexcept
    {
        // The settings the auto gain predicts from and bounds its boost by: the drive, the mix
        // and the tone the shapers are heading for (the drive glides there in some 30 ms), so
        // that a new drive is predicted as it is taken.
        const BoostLimitFor now { params.drive, params.mix, params.tone, activeCharacter, activeVariant };

        if (now == boostLimitFor)
            return;

        // While the drive glides, the curve at its target: a copy of the shapers' settings there.
        auto target = shapers[0];

        if (params.drive != target.getDrive())
            target.setParams ((Character) activeCharacter, params.drive, activeVariant);

        const auto curve = [&target] (float x) { return target.curve (x); };
        const auto first = boostLimitFor.character < 0;
        const auto newSetting = now.character != boostLimitFor.character || now.variant != boostLimitFor.variant;

        // A drive or mix on the move is followed ten times a second, a new character at once.
        if (! autoGain.setCurve (curve, params.mix, newSetting))
            return;

        // What the curve does not show (a character's filters, the tone) the trim measures afresh.
        if (! first && newSetting)
            autoGain.characterChanged();
        else if (! first && now.tone != boostLimitFor.tone)
            autoGain.toneChanged();

        boostLimitFor = now;
        autoGain.setBoostLimit (AutoGain::boostLimitFor (curve, params.mix, ToneTilt::tiltDecibels (params.tone)));
    }

    void SaturationEngine::meter (const juce::AudioBuffer<float>& buffer, int channels,
                                  std::atomic<float>& inputLevel) noexcept
    {
        auto peak = 0.0f;

        if (! buffer.hasBeenCleared())
            for (int ch = 0; ch < channels; ++ch)
                for (auto *x = buffer.getReadPointer (ch), *end = x + buffer.getNumSamples(); x != end; ++x)
                    peak = std::max (peak, std::abs (*x));   // a NaN sample never wins this comparison

        // An infinite input has no meaningful level; keep the envelope finite for the display.
        if (! std::isfinite (peak))
            return;

        const auto tau = peak > levelEnvelope ? 0.01f : 0.3f;
        const auto seconds = (float) buffer.getNumSamples() / sampleRate;
        levelEnvelope += (1.0f - std::exp (-seconds / tau)) * (peak - levelEnvelope);
        inputLevel.store (levelEnvelope, std::memory_order_relaxed);
    }

    void SaturationEngine::startCharacterChange (int32_t character, int32_t variant) noexcept
    {
        // The old setting fades out with its memory; the new one starts from silence.
        fadingShapers = shapers;

        for (auto& shaper : shapers)
            shaper.reset();

        characterFade.setFull (true);
        activeCharacter = character;
        activeVariant = variant;
    }

    void SaturationEngine::recoverFromNonFiniteState() noexcept
    {
        // A NaN or infinity from upstream would otherwise stay in the recursive filters for good.
        // Summing the memories costs a few adds per chunk; finite audio never takes the reset.
        auto sum = 0.0f;

        for (size_t i = 0; i < 2; ++i)
            sum += shapers[i].memorySum() + fadingShapers[i].memorySum() + (float) toneTilt[i].memorySum();

        if (std::isfinite (sum))
            return;

        oversampler.reset();

        for (size_t i = 0; i < 2; ++i)
        {
            shapers[i].reset();
            fadingShapers[i].reset();
            toneTilt[i].reset();
        }
    }
}
