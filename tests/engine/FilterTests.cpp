// The small filters, set in Hz and measured: each one's gain at the frequencies that define it,
// at DC and towards Nyquist, at the oversampled rates the engine runs them at.

#include "engine/Filters.h"
#include "engine/ToneTilt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace engine = tarven::engine;

namespace
{
    constexpr double twoPi = juce::MathConstants<double>::twoPi;
    constexpr double rates[] = { 352800.0, 384000.0, 768000.0 };

    /** Steady-state gain in dB of step (a copy of a filter) at a whole-Hz frequency: a quarter
        second to settle, then the amplitude of one second of output (whole periods) read by
        correlation with the sine. */
    template <typename Step>
    double gainDb (Step step, double frequency, double rate)
    {
        const int settle = (int) rate / 4, length = (int) rate;
        double inPhase = 0.0, quadrature = 0.0;

        for (int i = 0; i < settle + length; ++i)
        {
            const double phase = twoPi * frequency * i / rate;
            const double y = step ((float) std::sin (phase));

            if (i >= settle)
            {
                inPhase += y * std::sin (phase);
                quadrature += y * std::cos (phase);
            }
        }

        return 20.0 * std::log10 (2.0 * std::hypot (inPhase, quadrature) / length);
    }

    /** Gain in dB at Nyquist: the output's level for +1, -1, ... once settled. */
    template <typename Step>
    double nyquistGainDb (Step step)
    {
        float y = 0.0f;

        for (int i = 0; i < 100000; ++i)
            y = step (i % 2 == 0 ? 1.0f : -1.0f);

        return 20.0 * std::log10 (std::abs ((double) y));
    }

    /** The output a unit step settles at: the DC gain. */
    template <typename Step>
    float dcGain (Step step, int length = 400000)
    {
        float y = 0.0f;

        for (int i = 0; i < length; ++i)
            y = step (1.0f);

        return y;
    }

    template <typename Filter>
    auto lowpassOf (Filter filter)
    {
        return [filter] (float x) mutable { return filter.lowpass (x); };
    }

    template <typename Filter>
    auto processOf (Filter filter)
    {
        return [filter] (float x) mutable { return filter.process (x); };
    }
}

TEST (Filters, OnePoleIsThreeDecibelsDownAtItsCorner)
{
    // The matched form warps a little towards Nyquist: -2.98 dB at 16.4 kHz and 352.8 kHz.
    for (auto rate : rates)
        for (auto corner : { 150.0, 220.0, 1200.0, 12600.0, 16400.0 })
        {
            engine::OnePole filter;
            filter.setCutoff ((float) corner, (float) rate);
            const auto where = std::to_string (corner) + " Hz at rate " + std::to_string (rate);

            EXPECT_NEAR (gainDb (lowpassOf (filter), corner, rate), -3.0103, 0.035) << where;
            EXPECT_NEAR (gainDb (lowpassOf (filter), 2.0 * corner, rate), -6.9897, 0.13) << where << ", an octave up";
            EXPECT_NEAR (dcGain (lowpassOf (filter)), 1.0f, 1.0e-4f) << where << ": in float the state stalls a hair short";
            EXPECT_LT (nyquistGainDb (lowpassOf (filter)), -16.0) << where;
        }
}

TEST (Filters, BandSplitPassesTheHighsAndIsSixDecibelsDownAtItsCorner)
{
    for (auto rate : rates)
        for (auto corner : { 150.0, 220.0 })
        {
            engine::BandSplit split;
            split.setCutoff ((float) corner, (float) rate);
            const auto highpass = [split] (float x) mutable { return split.highpass (x); };
            const auto where = std::to_string (corner) + " Hz at rate " + std::to_string (rate);

            EXPECT_NEAR (gainDb (highpass, corner, rate), -6.0206, 0.04) << where;
            EXPECT_NEAR (gainDb (highpass, 10.0 * corner, rate), -0.0864, 0.04) << where << ", a decade up";
            EXPECT_NEAR (dcGain (highpass), 0.0f, 1.0e-5f) << where;
            EXPECT_NEAR (nyquistGainDb (highpass), 0.0, 0.04) << where;
        }
}

TEST (Filters, DcBlockerStepFallsToOneOverEInItsTimeConstant)
{
    for (auto rate : rates)
    {
        engine::DcBlocker blocker;
        blocker.setCutoff (8.0f, (float) rate);

        // A step falls to 1/e in 1 / (2 pi 8 Hz), and to nothing in the end.
        auto step = processOf (blocker);
        const auto timeConstant = (int) std::lround (rate / (twoPi * 8.0));
        float y = 0.0f;

        for (int i = 0; i <= timeConstant; ++i)
            y = step (1.0f);

        EXPECT_NEAR (y, std::exp (-1.0f), 1.0e-3f) << "rate " << rate;
        EXPECT_NEAR (dcGain (processOf (blocker), (int) rate), 0.0f, 1.0e-6f) << "rate " << rate;
        EXPECT_NEAR (gainDb (processOf (blocker), 1000.0, rate), 0.0, 0.01) << "rate " << rate;
        EXPECT_NEAR (nyquistGainDb (processOf (blocker)), 0.0, 0.01) << "rate " << rate;
    }
}

TEST (Filters, PeakingBiquadPeaksAtItsFrequencyByItsGainAndIsFlatFarAway)
{
    struct PeakCase
    {
        double rate, frequency, q, dB;
    };

    // The characters' peaks: Pentode's presence, the tape bumps and dips, Sizzle's emphasis.
    for (auto [rate, frequency, q, dB] : {
             PeakCase { 384000.0, 2800.0, 0.8, 2.5 },
             { 384000.0, 60.0, 0.8, 3.0 },
             { 384000.0, 40.0, 1.0, -2.0 },
             { 352800.0, 1800.0, 0.7, 9.0 },
             { 768000.0, 1800.0, 0.7, -5.4 },
             { 48000.0, 1000.0, 0.7, -6.0 },
         })
    {
        engine::Biquad filter;
        filter.setPeaking (rate, frequency, q, dB);
        const auto where = std::to_string (frequency) + " Hz, " + std::to_string (dB) + " dB at rate " + std::to_string (rate);

        EXPECT_NEAR (gainDb (processOf (filter), frequency, rate), dB, 2.0e-3) << where;

        // Q: the cookbook peak's bandwidth puts the half-gain (in dB) points at f / k and f k.
        const double k = std::pow (2.0, std::asinh (1.0 / (2.0 * q)) / std::log (2.0));
        EXPECT_NEAR (gainDb (processOf (filter), std::round (frequency * k), rate), dB / 2.0, 0.06 * std::abs (dB)) << where << ", upper edge";

        EXPECT_NEAR (dcGain (processOf (filter), (int) rate), 1.0f, 1.0e-5f) << where;
        EXPECT_NEAR (nyquistGainDb (processOf (filter)), 0.0, 0.01) << where;
    }
}

TEST (Filters, PeakingBiquadAtZeroDecibelsIsAWireAndResettingKeepsTheMemory)
{
    std::vector<float> input (2000);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = (float) (0.8 * std::sin (0.01 * (double) i) + 0.3 * std::sin (0.37 * (double) i));

    engine::Biquad wire;
    wire.setPeaking (384000.0, 28.0, 1.0, 0.0);

    for (auto x : input)
        ASSERT_EQ (wire.process (x), x) << "a 0 dB peak must pass every sample exactly";

    // The same setting again mid-stream changes nothing: the memory stays.
    engine::Biquad plain, refreshed;
    plain.setPeaking (384000.0, 2800.0, 0.8, 2.5);
    refreshed = plain;

    for (size_t i = 0; i < input.size(); ++i)
    {
        if (i % 64 == 0)
            refreshed.setPeaking (384000.0, 2800.0, 0.8, 2.5);

        ASSERT_EQ (refreshed.process (input[i]), plain.process (input[i])) << "sample " << i;
    }
}

TEST (Filters, ResetClearsTheMemoryAndMemorySumFlagsANonFiniteInput)
{
    // Fed a NaN, each filter's memory sum says so; reset clears the memory and keeps the setting,
    // so that it then runs as a fresh copy does.
    const auto check = [] (const char* name, auto filter, auto step) {
        const auto fresh = filter;
        EXPECT_EQ (filter.memorySum(), 0.0) << name;

        step (filter, 0.5f);
        step (filter, -0.25f);
        EXPECT_NE (filter.memorySum(), 0.0) << name;

        step (filter, std::numeric_limits<float>::quiet_NaN());
        step (filter, 0.1f);
        EXPECT_FALSE (std::isfinite (filter.memorySum())) << name;

        filter.reset();
        auto copy = fresh;
        EXPECT_EQ (filter.memorySum(), 0.0) << name;

        for (int i = 0; i < 100; ++i)
        {
            const auto x = std::sin (0.3f * (float) i);
            ASSERT_EQ (step (filter, x), step (copy, x)) << name << ", sample " << i;
        }
    };

    engine::OnePole onePole;
    engine::BandSplit split;
    engine::DcBlocker blocker;
    engine::Biquad biquad;
    engine::ToneTilt tilt;
    onePole.setCutoff (1200.0f, 384000.0f);
    split.setCutoff (220.0f, 384000.0f);
    blocker.setCutoff (8.0f, 384000.0f);
    biquad.setPeaking (384000.0, 2800.0, 0.8, 2.5);
    tilt.prepare (384000.0f);
    tilt.setTone (0.5f);

    check ("one-pole", onePole, [] (auto& f, float x) { return f.lowpass (x); });
    check ("band split", split, [] (auto& f, float x) { return f.highpass (x); });
    check ("DC blocker", blocker, [] (auto& f, float x) { return f.process (x); });
    check ("biquad", biquad, [] (auto& f, float x) { return f.process (x); });
    check ("tone tilt", tilt, [] (auto& f, float x) { return f.process (x); });
}

TEST (Filters, ToneTiltsFourDecibelsPerUnitEitherSideOfTheCorner)
{
    // The lows (DC) fall by 4 x tone dB and the highs (Nyquist, where the 1.2 kHz split lets
    // 1 % of the lows through) rise by as many.
    for (auto tone : { -1.0f, -0.5f, 0.0f, 0.7f, 1.0f })
    {
        engine::ToneTilt tilt;
        tilt.prepare (384000.0f);
        tilt.setTone (tone);

        EXPECT_FLOAT_EQ (engine::ToneTilt::tiltDecibels (tone), 4.0f * tone);
        EXPECT_NEAR (20.0 * std::log10 (dcGain (processOf (tilt))), -4.0 * tone, 1.0e-4) << "tone " << tone;
        EXPECT_NEAR (nyquistGainDb (processOf (tilt)), 4.0 * tone, 0.15) << "tone " << tone;
    }
}
