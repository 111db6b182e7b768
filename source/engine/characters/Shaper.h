#pragma once

#include "engine/Character.h"
#include "engine/FastMath.h"
#include "engine/Filters.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>

/** The saturation stage: one shaper per channel, run at the oversampled rate. */
namespace holm
{
    /** 10^(dB/20), and 0 at or below -100 dB. */
    float decibelsToGain (float dB) noexcept;

    /** Biased tanh T(u; b) = (tanh (u + b) - tanh b) / (1 - tanh^2 b): through 0 with slope 1, asymmetric for b != 0. */
    float biasedTanh (float u, float bias) noexcept;

    /** Biased sigmoid P(u; b) = (S(u + b) - S(b)) / S'(b), with S'(b) = (1 + |b|^2.5)^-1.4. */
    float biasedSigmoid (float u, float bias) noexcept;

    /** Cubic clip v - (4/27) v^3 with v = u clamped to [-1.5, 1.5]; exactly +-1 at the clamp points. */
    inline float cubicClip (float u) noexcept
    {
        const float v = u < -1.5f ? -1.5f : (u > 1.5f ? 1.5f : u);
        return v - 0.14814815f * v * v * v;
    }

    /** The positive quarter of the level test sine 0.35 sin ((i + 0.5) 2 pi / 64), i = 0..15,
        and the energy of all 64 points.
    */
    struct LevelTestSignal
    {
        std::array<float, 16> quarter;
        double energy;
    };

    const LevelTestSignal& levelTestSignal() noexcept;

    /** Level compensation K(f): how much a path function loses in RMS on a 0.35 peak sine, DC
        ignored, restored to 95 % in dB and kept within [1, 30].

        The sine repeats each value of its first quarter four times (twice with each sign), so
        32 evaluations with weight 2 give the sums of all 64 points.
    */
    template <typename PathFunction>
    float levelCompensation (PathFunction&& pathFunction) noexcept
    {
        const auto& signal = levelTestSignal();
        std::array<float, 32> y {};

        for (std::size_t i = 0; i < 16; ++i)
        {
            y[2 * i] = pathFunction (signal.quarter[i]);
            y[2 * i + 1] = pathFunction (-signal.quarter[i]);
        }

        double sum = 0.0;

        for (auto value : y)
            sum += 2.0 * value;

        const double mean = sum / 64.0;
        double variance = 0.0;

        for (auto value : y)
            variance += 2.0 * (value - mean) * (value - mean);

        if (! (variance > 1.0e-12))
            return 1.0f;

        const float k = std::pow ((float) std::sqrt (signal.energy / variance), 0.95f);
        return k < 1.0f ? 1.0f : (k > 30.0f ? 30.0f : k);
    }

    //==============================================================================
    /** Per-channel waveshaper: band splits, fixed filters and level-compensated curves for each
        character. A plain value: no heap, copyable byte for byte.

        prepare() sets the rate-dependent coefficients and clears the memory, setParams() derives
        everything that depends on character, drive and variant, process() runs a run of samples
        (or one) and curve() evaluates the static transfer curve for drawing.
    */
    struct Shaper
    {
        /** Rate-dependent setup at the oversampled rate: DC-blocker poles (8 Hz), band splits
            (220 Hz Tube/Iron, 150 Hz Sizzle), cleared memory. Call setParams afterwards.
        */
        void prepare (float oversampledRate) noexcept;

        /** Zeroes every filter memory and leaves every coefficient alone. */
        void clearMemory() noexcept;

        /** Takes every setting of source (what setParams and prepare derive) and keeps this
            shaper's own filter memory: the same as repeating source's setParams here, cheaper. */
        void copySettingsFrom (const Shaper& source) noexcept;

        /** Sum of every filter memory: not finite once a NaN or infinity has got into the filters. */
        float memorySum() const noexcept;

        /** Derives gains, biases, level compensation and filter coefficients; never touches memory,
            so it may be called between any two samples. variant 1 is Pentode (Tube) or 30 ips (Tape).
        */
        void setParams (Character newCharacter, float newDrive, int newVariant) noexcept;

        /** A run of samples through the chain of the current character; an unknown character
            passes the input. */
        void process (const float* input, float* output, int numSamples) noexcept;

        /** Two shapers of one character, a stereo pair, side by side: the samples of a process()
            call on each, with the two channels' filter recursions overlapping in time. */
        static void processPair (Shaper& left, Shaper& right, const float* leftInput, const float* rightInput,
                                 float* leftOutput, float* rightOutput, int numSamples) noexcept;

        /** One sample: the run of one. */
        float process (float x) noexcept
        {
            float y;
            process (&x, &y, 1);
            return y;
        }

        /** Static transfer curve of the current setting, without filters or memory. */
        float curve (float x) const noexcept;

        //==============================================================================
        float sampleRate = 48000.0f;             // rate at which process runs (the oversampled rate)
        Character character = Character::Tube;   // settings of the last setParams
        float drive = 0.0f;
        int32_t variant = 0;
        float gain = 1.0f;           // drive gain g
        float stageOneGain = 1.0f;   // Sizzle: g^0.55
        float stageTwoGain = 1.0f;   // Sizzle: g^0.45
        float lowGain = 1.0f;        // low path: 0.55 g Tube, 1.8 g Iron, 0.35 g Sizzle
        float highGain = 1.0f;       // Iron upper path: 0.6 g
        float wet = 0.0f;            // fades the shaping in below a drive of 0.08
        float lowBias = 0.2f;        // Tube low-path bias base
        float bias = 0.2f;           // Tube upper path, Sizzle first stage
        float makeup = 1.0f;         // level compensation of the main path
        float lowMakeup = 1.0f;      // level compensation of the low path

        DcBlocker dcBlockA;               // Tube after the band sum; Sizzle upper path after stage one
        DcBlocker dcBlockB;               // Sizzle low path
        OnePole tubeSplitA, tubeSplitB;   // band splits, set by prepare
        OnePole sizzleSplitA, sizzleSplitB;
        OnePole ironSplit;
        OnePole tubeLowpass;
        OnePole tapeLowpass;
        OnePole sizzleLowpassA;   // between the two Sizzle stages
        OnePole sizzleLowpassB, sizzleLowpassC;
        Biquad tapeBumpA;         // Tape head bump
        Biquad tapeBumpB;         // Tape low dip
        Biquad pentodePresence;   // Tube Pentode presence boost
        Biquad sizzleEmphasis;    // Sizzle mid lift before stage one, partly undone after stage two
        Biquad sizzleDeemphasis;

        // Products of the settings above, derived by setParams so that process neither divides by a
        // gain nor takes the tanh of a bias. Until the first setParams, wet is 0 and these only have
        // to be finite.
        float mainOffset = 0.0f;      // curve value at the main bias: tanh (bias), or S(bias) for Pentode
        float mainScale = 1.0f;       // makeup over what the main path divides by (slope at the bias, drive gains)
        float lowShapeBias = 0.0f;    // bias of the low-path tanh: 0.3 lowBias (Tube), 0.08 (Sizzle)
        float lowOffset = 0.0f;       // tanh (lowShapeBias)
        float lowScale = 1.0f;        // lowMakeup / (slope at the bias * lowGain)
        float stageOneScale = 1.0f;   // Sizzle: 1 / (1 - tanh^2 bias)
        float stageTwoScale = 1.0f;   // Sizzle: 1 / (stageOneGain * stageTwoGain)

    private:
        float onePoleCoeff (float frequency) const noexcept;
        void setTubeParams() noexcept;
        void setTapeParams() noexcept;
        void setIronParams() noexcept;
        void setSizzleParams() noexcept;

        // The chains of C shapers of one character side by side, on up to maxStageLength samples.
        template <std::size_t C>
        using Shapers = std::array<Shaper*, C>;
        template <std::size_t C>
        using Inputs = std::array<const float*, C>;
        template <std::size_t C>
        using Outputs = std::array<float*, C>;

        template <std::size_t C>
        static void processChannels (const Shapers<C>&, const Inputs<C>&, const Outputs<C>&, int) noexcept;
        template <std::size_t C>
        static void tubeStages (const Shapers<C>&, const Inputs<C>&, const Outputs<C>&, int) noexcept;
        template <std::size_t C>
        static void tapeStages (const Shapers<C>&, const Inputs<C>&, const Outputs<C>&, int) noexcept;
        template <std::size_t C>
        static void ironStages (const Shapers<C>&, const Inputs<C>&, const Outputs<C>&, int) noexcept;
        template <std::size_t C>
        static void sizzleStages (const Shapers<C>&, const Inputs<C>&, const Outputs<C>&, int) noexcept;

        // The path functions, each written once: level compensation evaluates them with the scale
        // of the bare curve, the block loops and curve() with the level-compensated scale.
        float triodePath (float x, float scale) const noexcept;
        float pentodePath (float x, float scale) const noexcept;
        float biasedLowPath (float x, float scale) const noexcept;   // Tube and Sizzle low band
        float tapePath (float x, float scale) const noexcept;
        float ironLowPath (float x, float scale) const noexcept;
        float ironHighPath (float x, float scale) const noexcept;
        float sizzleStageOne (float x) const noexcept;   // not yet divided by any gain
        float sizzleStageTwo (float w, float scale) const noexcept;

        static constexpr int maxStageLength = 64;

        template <typename A, typename B, typename Visit>
        static void visitMemory (A& a, B& b, Visit&& visit) noexcept;
    };

    static_assert (std::is_trivially_copyable_v<Shaper>, "the processor copies shapers byte for byte");
}
