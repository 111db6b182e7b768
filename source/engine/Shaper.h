#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <cstddef>
#include <cstdint>
#include <type_traits>

/** The saturation stage: one shaper per channel, run at the oversampled rate. */
namespace holm
{
    /** Saturation characters; the values are the indices of the "character" choice. */
    enum class Character : int32_t
    {
        Tube = 0,
        Tape,
        Iron,
        Sizzle
    };

    //==============================================================================
    /** One-pole low-pass with coeff = exp (-2 pi f / rate); x minus the output is the matching high-pass. */
    struct OnePole
    {
        float state = 0.0f, coeff = 0.0f;

        float lowpass (float x) noexcept   { return state = x + (state - x) * coeff; }
        void reset() noexcept              { state = 0.0f; }
    };

    /** First-order DC blocker: y = x - x[n-1] + pole * y[n-1]. */
    struct DcBlocker
    {
        float prevIn = 0.0f, prevOut = 0.0f, pole = 0.999f;

        float process (float x) noexcept
        {
            const float y = x - prevIn + pole * prevOut;
            prevIn = x;
            prevOut = y;
            return y;
        }

        void reset() noexcept   { prevIn = prevOut = 0.0f; }
    };

    /** Transposed direct form II biquad (a0 = 1) in double precision; the defaults are a wire. */
    struct Biquad
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0, s1 = 0.0, s2 = 0.0;

        float process (float x) noexcept
        {
            const double in = x;
            const double y = b0 * in + s1;
            s1 = b1 * in - a1 * y + s2;
            s2 = b2 * in - a2 * y;
            return (float) y;
        }

        /** Audio EQ Cookbook peaking equaliser; leaves the memory alone so it can change mid-stream. */
        void setPeaking (double rate, double frequency, double q, double gainDb) noexcept;

        void reset() noexcept   { s1 = s2 = 0.0; }
    };

    //==============================================================================
    /** e^x in single precision, within about one ulp: reduced to |r| <= ln2/2 and a degree-7
        polynomial. Plain arithmetic without branches or calls, so that loops over arrays of it
        vectorise. Clamped to e^-87 .. e^88; NaN stays NaN. */
    inline float exponential (float x) noexcept
    {
        x = std::min (std::max (x, -87.0f), 88.0f);   // in this order a NaN passes through

        // Adding 1.5 * 2^23 rounds x / ln 2 to an integer n, which then stands in the low bits.
        constexpr float roundingShift = 12582912.0f;
        const float shifted = x * 1.44269504f + roundingShift;
        const float n = shifted - roundingShift;
        const float r = (x - n * 0.693145751953125f) - n * 1.42860677e-6f;   // ln 2 in two parts
        const float p = ((((((r * (1.0f / 5040.0f) + (1.0f / 720.0f)) * r + (1.0f / 120.0f)) * r + (1.0f / 24.0f)) * r
                             + (1.0f / 6.0f)) * r + 0.5f) * r + 1.0f) * r + 1.0f;

        // 2^n built from the bits: n + 127 in the exponent field.
        uint32_t shiftedBits, scaleBits;
        std::memcpy (&shiftedBits, &shifted, sizeof (shifted));
        scaleBits = (shiftedBits - 0x4b400000u + 127u) << 23;
        float scale;
        std::memcpy (&scale, &scaleBits, sizeof (scale));
        return p * scale;
    }

    /** tanh in single precision, within 2 ulp everywhere and several times faster than the C
        library's tanhf, which would otherwise dominate the cost of every character. Both branches
        are plain arithmetic, so loops over arrays of it vectorise. */
    inline float fastTanh (float x) noexcept
    {
        const float a = std::abs (x);

        // Below 0.55: the Taylor series to x^15 (the next term is under one ulp), evaluated in
        // pairs so that the terms do not wait on each other.
        const float s = x * x;
        const float s2 = s * s;
        const float s4 = s2 * s2;
        const float p = (-0.33333333f + s * 0.13333333f) + s2 * (-0.053968254f + s * 0.021869489f)
                      + s4 * ((-0.0088632355f + s * 0.0035921280f) + s2 * -0.0014558344f);
        const float series = x + x * s * p;

        // Above it tanh >= 0.5, so the subtraction loses nothing.
        const float large = std::copysign (1.0f - 2.0f / (exponential (2.0f * a) + 1.0f), x);

        return a < 0.55f ? series : large;
    }

    /** fastTanh of every value of an array, in place. */
    inline void fastTanh (float* values, int numValues) noexcept
    {
        for (int i = 0; i < numValues; ++i)
            values[i] = fastTanh (values[i]);
    }

    /** y^0.4 for y >= 1, correctly rounded in all but rare ties: the root z of z^5 = y^2 by
        Newton's method in double precision, from a first guess read off the float's bits. No
        branches or calls, so loops over arrays of it vectorise. */
    inline float powerTwoFifths (float y) noexcept
    {
        // The bits of a float are nearly 2^23 (log2 y + 127): scale the logarithm by 0.4.
        int32_t bits;
        std::memcpy (&bits, &y, sizeof (bits));
        const auto guessBits = (int32_t) (0.4f * (float) (bits - 0x3f800000)) + 0x3f800000;
        float guess;
        std::memcpy (&guess, &guessBits, sizeof (guess));

        // Within 3 % at first; each step squares the error: 1e-3, 3e-6, 2e-11.
        const double square = (double) y * (double) y;
        double z = guess;

        for (int step = 0; step < 3; ++step)
        {
            const double z2 = z * z;
            z = 0.8 * z + 0.2 * square / (z2 * z2);
        }

        return (float) z;
    }

    /** Algebraic sigmoid S(w) = w / (1 + |w|^2.5)^0.4: a harder knee than tanh. */
    inline float algebraicSigmoid (float w) noexcept
    {
        // Beyond 1e6 S is 1 to float precision; the clamp keeps the power's guess in range.
        w = std::min (std::max (w, -1.0e6f), 1.0e6f);
        const float a = std::abs (w);
        return w / powerTwoFifths (1.0f + a * a * std::sqrt (a));   // |w|^2.5 as w^2 sqrt|w|
    }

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
            y[2 * i]     = pathFunction (signal.quarter[i]);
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
        everything that depends on character, drive and variant, process() runs one sample and
        curve() evaluates the static transfer curve for drawing.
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

        /** One sample through the chain of the current character; an unknown character returns x. */
        float process (float x) noexcept;

        /** The same for a run of samples, with the character chosen once for the run. */
        void process (const float* input, float* output, int numSamples) noexcept;

        /** Static transfer curve of the current setting, without filters or memory. */
        float curve (float x) const noexcept;

        //==============================================================================
        float sampleRate = 48000.0f;           // rate at which process runs (the oversampled rate)
        Character character = Character::Tube; // settings of the last setParams
        float drive = 0.0f;
        int32_t variant = 0;
        float gain = 1.0f;                     // drive gain g
        float stageOneGain = 1.0f;             // Sizzle: g^0.55
        float stageTwoGain = 1.0f;             // Sizzle: g^0.45
        float lowGain = 1.0f;                  // low path: 0.55 g Tube, 1.8 g Iron, 0.35 g Sizzle
        float highGain = 1.0f;                 // Iron upper path: 0.6 g
        float wet = 0.0f;                      // fades the shaping in below a drive of 0.08
        float lowBias = 0.2f;                  // Tube low-path bias base
        float bias = 0.2f;                     // Tube upper path, Sizzle first stage
        float makeup = 1.0f;                   // level compensation of the main path
        float lowMakeup = 1.0f;                // level compensation of the low path

        DcBlocker dcBlockA;                    // Tube after the band sum; Sizzle upper path after stage one
        DcBlocker dcBlockB;                    // Sizzle low path
        OnePole tubeSplitA, tubeSplitB;        // band splits, set by prepare
        OnePole sizzleSplitA, sizzleSplitB;
        OnePole ironSplit;
        OnePole tubeLowpass;
        OnePole tapeLowpass;
        OnePole sizzleLowpassA;                // between the two Sizzle stages
        OnePole sizzleLowpassB, sizzleLowpassC;
        Biquad tapeBumpA;                      // Tape head bump
        Biquad tapeBumpB;                      // Tape low dip
        Biquad pentodePresence;                // Tube Pentode presence boost
        Biquad sizzleEmphasis;                 // Sizzle mid lift before stage one, partly undone after stage two
        Biquad sizzleDeemphasis;

        // Products of the settings above, derived by setParams so that process neither divides by a
        // gain nor takes the tanh of a bias. Until the first setParams, wet is 0 and these only have
        // to be finite.
        float mainOffset = 0.0f;               // curve value at the main bias: tanh (bias), or S(bias) for Pentode
        float mainScale = 1.0f;                // makeup over what the main path divides by (slope at the bias, drive gains)
        float lowShapeBias = 0.0f;             // bias of the low-path tanh: 0.3 lowBias (Tube), 0.08 (Sizzle)
        float lowOffset = 0.0f;                // tanh (lowShapeBias)
        float lowScale = 1.0f;                 // lowMakeup / (slope at the bias * lowGain)
        float stageOneScale = 1.0f;            // Sizzle: 1 / (1 - tanh^2 bias)
        float stageTwoScale = 1.0f;            // Sizzle: 1 / (stageOneGain * stageTwoGain)

    private:
        float onePoleCoeff (float frequency) const noexcept;
        void setTubeParams() noexcept;
        void setTapeParams() noexcept;
        void setIronParams() noexcept;
        void setSizzleParams() noexcept;
        float processTube (float x) noexcept;
        float processTape (float x) noexcept;
        float processIron (float x) noexcept;
        float processSizzle (float x) noexcept;
        void processTubeStages (const float* input, float* output, int numSamples) noexcept;
        void processTapeStages (const float* input, float* output, int numSamples) noexcept;
        void processIronStages (const float* input, float* output, int numSamples) noexcept;
        void processSizzleStages (const float* input, float* output, int numSamples) noexcept;

        static constexpr int maxStageLength = 64;

        template <typename A, typename B, typename Visit>
        static void visitMemory (A& a, B& b, Visit&& visit) noexcept;
    };

    static_assert (std::is_trivially_copyable_v<Shaper>, "the processor copies shapers byte for byte");
}
