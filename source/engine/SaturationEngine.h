#pragma once

#include "engine/EngineParameters.h"
#include "engine/loudness/AutoGain.h"
#include "engine/LinearFade.h"
#include "engine/LinearRamp.h"
#include "engine/Oversampler.h"
#include "engine/ToneTilt.h"
#include "engine/characters/Shaper.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>

namespace tarven::testing
{
    struct EngineProbe;
}

namespace tarven::engine
{
    /** The saturation engine: oversampling (8x, or more for offline renders) around two
        channels of shaper, tone tilt and dry/wet mix, then, at the host rate, the loudness match
        (AutoGain, which also measures the input) and the output gain.

        Every time constant and corner is derived from the oversampled rate, so the factor changes
        only how much of the shapers' harmonics fold back, not how the engine behaves in time
        or frequency.

        prepare() allocates and settles everything at the given parameters; process() works in
        place on chunks of at most the prepared block size and never allocates or locks.
    */
    class SaturationEngine
    {
    public:
        static constexpr int defaultOversamplingStages = Oversampler::defaultStages;   // 8x
        static constexpr int driveUpdateInterval = 64;                                 // oversampled samples between drive steps

        /** What prepare() returns at every rate with the default oversampling: the oversampler's
            64.25 samples of filter delay plus its 0.75 of compensation. Known before any prepare,
            so that a host never has to be told about a change. */
        static constexpr int latencySamples = 65;

        /** Builds the oversampler with oversamplingStages 2x stages (3 = 8x, 4 = 16x, 5 = 32x)
            and settles every filter and smoother. Returns the latency in host samples that the
            host must be told about: latencySamples with the default stages. */
        int prepare (double hostRate, int maxBlockSize, const EngineParameters& params,
                     int oversamplingStages = defaultOversamplingStages);

        /** Processes channels 0 and 1 of buffer in place and clears any further channels.
            ins and outs are the bus layout's channel counts; the input meter goes to inputLevel. */
        void process (juce::AudioBuffer<float>& buffer, int ins, int outs,
                      const EngineParameters& params, std::atomic<float>& inputLevel) noexcept;

        bool isPrepared() const noexcept { return oversampler.isPrepared(); }

    private:
        friend struct testing::EngineProbe;   // the tests' look at the state that changes over time

        Oversampler oversampler;
        std::array<Shaper, 2> shapers, fadingShapers;
        int32_t activeCharacter = 0, activeVariant = 0;
        LinearFade characterFade;   // weight of fadingShapers, 1 at a change of character, then falling to 0
        std::array<ToneTilt, 2> toneTilt;
        float driveSmoothed = 0.0f, driveTarget = 0.0f, driveCoeff = 1.0f, driveSnap = 0.0001f;
        int32_t driveCounter = 0;
        LinearRamp mixSmoothed, outputGainSmoothed, toneSmoothed;
        float levelEnvelope = 0.0f;
        AutoGain autoGain;
        struct BoostLimitFor   // the settings the auto gain's boost limit was derived for
        {
            float drive = -1.0f, mix = 0.0f, tone = 0.0f;
            int32_t character = -1, variant = -1;
            bool operator== (const BoostLimitFor& o) const noexcept
            {
                return drive == o.drive && mix == o.mix && tone == o.tone && character == o.character && variant == o.variant;
            }
        } boostLimitFor;
        float sampleRate = 48000.0f;

        void limitAutoGainBoost (const EngineParameters&) noexcept;

        void meter (const juce::AudioBuffer<float>& buffer, int channels, std::atomic<float>& inputLevel) noexcept;
        void startCharacterChange (int32_t character, int32_t variant) noexcept;
        void stepDrive (int channels) noexcept;
        void setShaperParams (Character, int channels) noexcept;
        void processRun (float* const* channel, int channels, int start, int length) noexcept;

        /** The tone tilt and the dry/wet mix of C channels of a run, with the tilt's gains of each
            sample when the tone moves. */
        template <std::size_t C, bool retunes>
        void tiltAndMix (float* const* x, const float (*shaped)[driveUpdateInterval], const float* mix,
                         const ToneTilt::Gains* tilts, int length) noexcept;
        void recoverFromNonFiniteState() noexcept;
    };
}
