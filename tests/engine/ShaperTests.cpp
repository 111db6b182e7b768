/*
 * Checks the shaper from three sides: its free shaping functions against double-precision maths,
 * its derived settings (gain, wet, makeup, filter coefficients) against closed formulas or
 * recorded figures, and its sample processing against chains written out by hand. Most cases start
 * from a shaper that has been prepared for the rate and then given its parameters, and loop over
 * one shared table of settings. Comparisons of memory rest on copying a shaper at a chosen moment:
 * the twins start with equal filter memory, take different routes, and must then agree, bit for
 * bit where the arithmetic is meant to be the same and within a tolerance elsewhere.
 */
#include "engine/Shaper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

using holm::Character;
using holm::Shaper;

namespace
{
    // One row of the settings table. The variant chooses between two voicings of Tube and of Tape;
    // Iron and Sizzle are listed with variant 0. The name is used in failure messages.
    struct Setting
    {
        Character character;
        int variant;
        const char* name;
    };

    // The order is part of the contract: tests pick rows by index (4 is Iron, 5 is Sizzle) and one
    // wraps round with % 6, so adding or moving a row means updating those places too.
    const Setting allSettings[] = { { Character::Tube, 0, "Tube Triode" },
                                    { Character::Tube, 1, "Tube Pentode" },
                                    { Character::Tape, 0, "Tape 15 ips" },
                                    { Character::Tape, 1, "Tape 30 ips" },
                                    { Character::Iron, 0, "Iron" },
                                    { Character::Sizzle, 0, "Sizzle" } };

    constexpr float oversampledRate = 384000.0f; // 8 x 48 kHz

    // The rate has to be set first, because the filter coefficients that setParams derives depend
    // on it. The shaper comes back by value with its memory still clear, so a test can copy it to
    // get identical twins.
    Shaper preparedShaper (const Setting& setting, float drive)
    {
        Shaper shaper;
        shaper.prepare (oversampledRate);
        shaper.setParams (setting.character, drive, setting.variant);
        return shaper;
    }

    /** A loud mix of a bass note, a mid tone and a high tone, enough to drive every band. */
    std::vector<float> testSignal (int length)
    {
        // At 384 kHz a 90 Hz cycle lasts about 4267 samples, so the usual 3000 or 4000 samples
        // cover most of one bass cycle and many cycles of the higher tones. The three amplitudes
        // add up to at most 1.5.
        std::vector<float> signal ((size_t) length);
        const double twoPi = 6.283185307179586;

        for (int i = 0; i < length; ++i)
        {
            // Time is worked out from the index in double precision, so no phase error builds up
            // along the signal.
            const double t = i / (double) oversampledRate;
            signal[(size_t) i] = (float) (0.9 * std::sin (twoPi * 90.0 * t) + 0.4 * std::sin (twoPi * 2500.0 * t)
                                          + 0.2 * std::sin (twoPi * 9000.0 * t));
        }

        return signal;
    }

    // Feeds the samples one by one and leaves the caller's shaper with its memory advanced to the
    // end of the input. Calling it again on the same shaper therefore continues the stream instead
    // of restarting it.
    std::vector<float> run (Shaper& shaper, const std::vector<float>& input)
    {
        std::vector<float> output;
        output.reserve (input.size());

        for (auto x : input)
            output.push_back (shaper.process (x));

        return output;
    }

    // Stricter than comparing with ==: memcmp tells +0 from -0 and accepts two NaNs with the same
    // bits. The size check comes first so that memcmp can't read past the shorter vector.
    bool bitIdentical (const std::vector<float>& a, const std::vector<float>& b)
    {
        return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
    }

    // Drive is printed with six decimals, for example "Tube Triode at drive 0.300000".
    std::string describe (const Setting& setting, float drive)
    {
        return std::string (setting.name) + " at drive " + std::to_string (drive);
    }

    /** The per-sample chains written out with the plain shaping functions and the shaper's public
        gains, run on the filter records of a copy; the shaper's own process uses its derived terms.
    */
    float referenceStep (Shaper& s, float x)
    {
        using namespace holm;
        const float g = s.gain;
        float z = x;

        switch (s.character)
        {
            case Character::Tube:
            {
                // The first low-pass leaves the remainder h, the second takes out what low end is
                // still in h, and hi is what survives both. Since lo is formed as x - hi, the two
                // bands add up to x again, apart from rounding, whatever the corner frequencies
                // are.
                const float x1 = s.tubeSplitA.lowpass (x);
                const float h = x - x1;
                const float hi = h - s.tubeSplitB.lowpass (h);
                const float lo = x - hi;
                // Dividing by g after the curve undoes the drive for quiet signals: both biased
                // curves have slope one at zero, so a small input returns at its own level and the
                // makeup alone scales it. Triode skips the presence filter altogether, so that
                // filter's memory stays untouched there.
                const float m = s.variant == 1 ? biasedSigmoid (g * s.pentodePresence.process (hi), s.bias) / g
                                               : biasedTanh (g * hi, s.bias) / g;
                // The low band has its own gain and makeup, and takes just 0.3 of the low bias,
                // which makes its curve less lopsided than the full bias would.
                const float l = biasedTanh (s.lowGain * lo, 0.3f * s.lowBias) / s.lowGain;
                // A biased curve turns a symmetric signal into one with an offset. Both bands are
                // summed before the blocker, so a single blocker removes the offset of both.
                z = s.tubeLowpass.lowpass (s.dcBlockA.process (s.makeup * m + s.lowMakeup * l));
                break;
            }

            case Character::Tape:
            {
                const float p = s.tapeBumpB.process (s.tapeBumpA.process (x));
                z = s.tapeLowpass.lowpass (s.makeup * std::tanh (g * p) / g);
                break;
            }

            case Character::Iron:
            {
                const float lo = s.ironSplit.lowpass (x);
                const float hi = x - lo;
                // Each band is divided by the gain that drove it, so the two stay in proportion
                // for quiet signals even though lowGain and highGain may differ. Neither curve is
                // biased, so this chain needs no DC blocker.
                z = s.lowMakeup * cubicClip (s.lowGain * lo) / s.lowGain + s.makeup * std::tanh (s.highGain * hi) / s.highGain;
                break;
            }

            case Character::Sizzle:
            {
                const float x1 = s.sizzleSplitA.lowpass (x);
                const float h = x - x1;
                const float hi = h - s.sizzleSplitB.lowpass (h);
                const float lo = x - hi;
                const float g1 = s.stageOneGain, g2 = s.stageTwoGain;
                // The first stage isn't scaled back here. Its output goes on at driven level, and
                // the division by g1 * g2 after the second stage undoes both gains at once.
                const float u = s.dcBlockA.process (biasedTanh (g1 * s.sizzleEmphasis.process (hi), s.bias));
                const float w = s.sizzleLowpassA.lowpass (u);
                const float q = std::tanh (g2 * w) / (g1 * g2);
                const float r = s.sizzleLowpassC.lowpass (s.sizzleLowpassB.lowpass (s.sizzleDeemphasis.process (q)));
                // The low band has a fixed bias of 0.08 and its own blocker. It can't share
                // dcBlockA, whose memory already belongs to the high band, and it joins after the
                // high band's low-passes, so they don't dull it.
                const float l = s.dcBlockB.process (s.lowMakeup * biasedTanh (s.lowGain * lo, 0.08f) / s.lowGain);
                z = l + s.makeup * r;
                break;
            }

            default:
                return x;
        }

        // At wet 0 the added term is zero as long as z is finite, so x comes back exactly. The
        // filters above have run by then, so their memories move on even when nothing of them is
        // heard.
        return x + (z - x) * s.wet;
    }

    /** The static curve written out the same way. */
    float referenceCurve (const Shaper& s, float x)
    {
        using namespace holm;
        // No filter appears below, so the shaper can stay const. Where a character splits into
        // bands, one band stands for the whole: the high band for Tube and Sizzle, the low band
        // for Iron.
        const float g = s.gain;
        float c = x;

        switch (s.character)
        {
            case Character::Tube:
                c = s.makeup * (s.variant == 1 ? biasedSigmoid (g * x, s.bias) : biasedTanh (g * x, s.bias)) / g;
                break;
            case Character::Tape:
                c = s.makeup * std::tanh (g * x) / g;
                break;
            case Character::Iron:
                c = s.lowMakeup * cubicClip (s.lowGain * x) / s.lowGain;
                break;
            case Character::Sizzle:
                c = s.makeup * std::tanh (biasedTanh (s.stageOneGain * x, s.bias) * s.stageTwoGain) / (s.stageOneGain * s.stageTwoGain);
                break;
            default:
                return x;
        }

        return x + (c - x) * s.wet;
    }
}

//==============================================================================
TEST (ShapingFunctions, FastTanhStaysWithinTwoUlpOfTanh)
{
    // Every 997th float from 1e-30 to 20 covers both the series and the exponential branch densely.
    uint32_t first, last;
    // Positive floats sort in the same order as their bit patterns, so stepping an integer through
    // the patterns spreads the test points evenly per octave: 2^23 / 997 is about 8400 points in
    // each doubling of x.
    const float from = 1.0e-30f, to = 20.0f;
    std::memcpy (&first, &from, sizeof (float));
    std::memcpy (&last, &to, sizeof (float));

    double worst = 0.0;
    float worstAt = 0.0f;

    for (uint32_t bits = first; bits <= last; bits += 997)
    {
        float x;
        std::memcpy (&x, &bits, sizeof (float));
        const double exact = std::tanh ((double) x);
        // The error is measured in steps of the float grid at the exact result. Near saturation
        // the result rounds to 1, and the step above 1 is 2^-23.
        const float ulp = std::nextafter ((float) exact, 2.0f) - (float) exact;
        const double error = std::abs (holm::fastTanh (x) - exact) / ulp;

        if (error > worst)
        {
            worst = error;
            worstAt = x;
        }

        // The loop visits positive x, so this exact mirror check carries the accuracy over to
        // negative x. A NaN would fail it as well, since NaN equals nothing. ASSERT ends the test
        // at the first miss instead of printing hundreds of thousands of them.
        ASSERT_EQ (holm::fastTanh (-x), -holm::fastTanh (x)) << "x " << x;
    }

    EXPECT_LT (worst, 2.0) << "worst at x " << worstAt;
    EXPECT_EQ (holm::fastTanh (0.0f), 0.0f);
    EXPECT_EQ (holm::fastTanh (100.0f), 1.0f);
    EXPECT_EQ (holm::fastTanh (-std::numeric_limits<float>::infinity()), -1.0f);
    EXPECT_TRUE (std::isnan (holm::fastTanh (std::numeric_limits<float>::quiet_NaN())));
}

TEST (ShapingFunctions, PowerTwoFifthsRoundsCorrectlyOverTheSigmoidsRange)
{
    // Every 101st float from 1 to 1e15 (what the sigmoid's clamp lets through): at most a hair
    // beyond half an ulp, where the exact value is all but a tie.
    uint32_t first, last;
    const float from = 1.0f, to = 1.0e15f;
    std::memcpy (&first, &from, sizeof (float));
    std::memcpy (&last, &to, sizeof (float));

    double worst = 0.0;
    float worstAt = 0.0f;

    for (uint32_t bits = first; bits <= last; bits += 101)
    {
        float y;
        std::memcpy (&y, &bits, sizeof (float));
        // The exact value runs from 1 up to 1e6, because 1e15 to the power 0.4 is 1e6. An error of
        // half a step is the best a float result can do, so the limit below leaves room for near
        // ties and little else.
        const double exact = std::pow ((double) y, 0.4);
        const float ulp = std::nextafter ((float) exact, 1.0e30f) - (float) exact;
        const double error = std::abs (holm::powerTwoFifths (y) - exact) / ulp;

        if (error > worst)
        {
            worst = error;
            worstAt = y;
        }
    }

    EXPECT_LT (worst, 0.5001) << "worst at y " << worstAt;
}

TEST (ShapingFunctions, BiasedCurvesPassThroughZeroWithUnitSlope)
{
    // The step is a compromise: smaller and float rounding, around 1e-7 divided by 2h, would swamp
    // the slope; larger and the bend of the curve would.
    constexpr float h = 1.0e-3f;

    for (auto bias : { -0.5f, 0.0f, 0.06f, 0.3f, 1.06f })
    {
        EXPECT_NEAR (holm::biasedTanh (0.0f, bias), 0.0f, 1.0e-7f) << "tanh, bias " << bias;
        EXPECT_NEAR (holm::biasedSigmoid (0.0f, bias), 0.0f, 1.0e-7f) << "sigmoid, bias " << bias;
        // Taking the difference across zero cancels the squared term that a bias adds to the
        // curve. A one-sided slope would keep that term and come out wrong in proportion to h.
        EXPECT_NEAR ((holm::biasedTanh (h, bias) - holm::biasedTanh (-h, bias)) / (2.0f * h), 1.0f, 2.0e-3f) << "tanh, bias " << bias;
        EXPECT_NEAR ((holm::biasedSigmoid (h, bias) - holm::biasedSigmoid (-h, bias)) / (2.0f * h), 1.0f, 2.0e-3f) << "sigmoid, bias " << bias;
    }

    // The sigmoid's knee: S(1) = 1 / 2^0.4.
    EXPECT_NEAR (holm::algebraicSigmoid (1.0f), std::pow (2.0f, -0.4f), 1.0e-6f);
    // Here 4 to the power 2.5 is 32, and one more makes 33. The result is about -0.988, and the
    // input's sign has to survive the fractional power.
    EXPECT_NEAR (holm::algebraicSigmoid (-4.0f), -4.0f / std::pow (33.0f, 0.4f), 1.0e-6f);
}

TEST (ShapingFunctions, CubicClipReachesExactlyOneAtTheClampPoints)
{
    struct ClipCase { float u, expected; };

    // The figures lie on u - 4u^3/27: at 0.75 that is 0.75 - 0.0625 = 0.6875, and at 1.5 it is 1.5
    // - 0.5 = 1. The slope is zero at 1.5, so the flat part joins without a corner.
    for (auto [u, expected] : { ClipCase { 0.0f, 0.0f }, { 0.75f, 0.6875f }, { -0.75f, -0.6875f }, { 1.5f, 1.0f },
                                { -1.5f, -1.0f }, { 3.0f, 1.0f }, { -1.0e6f, -1.0f } })
        EXPECT_NEAR (holm::cubicClip (u), expected, 1.0e-7f) << "u " << u;
}

//==============================================================================
TEST (ShaperDriveLaw, GainFollowsTheDecibelLawAtBothEnds)
{
    // Between the two ends the span is 30 dB for Tube, Tape and Iron and 40 dB for Sizzle.
    struct GainCase { Setting setting; float dbAtZero, dbAtOne; };

    // Iron shares Triode's law; Tape 15 ips adds 1 dB, 30 ips takes 2 dB off; Pentode adds 6 dB.
    const GainCase cases[] = { { allSettings[0], -8.0f, 22.0f },
                               { allSettings[1], -2.0f, 28.0f },
                               { allSettings[2], -7.0f, 23.0f },
                               { allSettings[3], -10.0f, 20.0f },
                               { allSettings[4], -8.0f, 22.0f },
                               { allSettings[5], 0.0f, 40.0f } };

    for (const auto& c : cases)
    {
        for (auto [drive, dB] : { std::pair { 0.0f, c.dbAtZero }, std::pair { 1.0f, c.dbAtOne } })
        {
            const auto shaper = preparedShaper (c.setting, drive);
            // 22 dB, for instance, is a gain of about 12.6. The tolerance scales with the expected
            // gain, so small and large gains are held equally tightly.
            const float expected = std::pow (10.0f, dB / 20.0f);
            EXPECT_NEAR (shaper.gain, expected, 1.0e-5f * expected) << describe (c.setting, drive) << ", " << dB << " dB";
        }
    }
}

TEST (ShaperDriveLaw, WetFadesInLinearlyUpToEightPercent)
{
    // The expected wet is drive / 0.08, held at 1 from there on: 0.02 / 0.08 = 0.25 and 0.079 /
    // 0.08 = 0.9875.
    struct WetCase { float drive, wet; };

    for (const auto& setting : allSettings)
        for (auto [drive, wet] : { WetCase { 0.0f, 0.0f }, { 0.02f, 0.25f }, { 0.04f, 0.5f }, { 0.079f, 0.9875f },
                                   { 0.08f, 1.0f }, { 0.3f, 1.0f }, { 1.0f, 1.0f } })
            EXPECT_FLOAT_EQ (preparedShaper (setting, drive).wet, wet) << describe (setting, drive);
}

TEST (ShaperDriveLaw, DecibelsToGainIsZeroAtAndBelowMinusHundred)
{
    EXPECT_FLOAT_EQ (holm::decibelsToGain (0.0f), 1.0f);
    EXPECT_FLOAT_EQ (holm::decibelsToGain (-20.0f), 0.1f);
    EXPECT_GT (holm::decibelsToGain (-99.9f), 0.0f);
    // The plain formula would give 1e-5 here, so the exact zero shows a deliberate cut-off. The
    // check at -99.9 dB pins down that the cut doesn't start earlier.
    EXPECT_EQ (holm::decibelsToGain (-100.0f), 0.0f);
    EXPECT_EQ (holm::decibelsToGain (-140.0f), 0.0f);
}

//==============================================================================
TEST (ShaperLevelCompensation, RestoresNinetyFivePercentOfTheLostLevel)
{
    struct CompensationCase { const char* name; std::function<float (float)> path; float expected; };

    // The result is the level ratio to the power 0.95, held between 1 and 30. Half level gives
    // 2^0.95, about 1.93; double level would give 0.52 and is raised to 1; a thousandth would give
    // about 708 and is cut to 30. Without variance there is no ratio to form, so the answer is 1.
    const CompensationCase cases[] = {
        { "identity", [] (float x) { return x; }, 1.0f },
        { "identity plus DC (DC is ignored)", [] (float x) { return x + 0.5f; }, 1.0f },
        { "half level", [] (float x) { return 0.5f * x; }, std::pow (2.0f, 0.95f) },
        { "double level (never attenuates)", [] (float x) { return 2.0f * x; }, 1.0f },
        { "silence (no variance)", [] (float) { return 0.0f; }, 1.0f },
        { "constant (no variance)", [] (float) { return 0.25f; }, 1.0f },
        { "a thousandth (boost capped)", [] (float x) { return 0.001f * x; }, 30.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (holm::levelCompensation (c.path), c.expected, 1.0e-6f * c.expected) << c.name;
}

TEST (ShaperLevelCompensation, AgreesWithTheFullSixtyFourPointSineOnAnAsymmetricCurve)
{
    // A strongly biased curve makes the DC removal and every point's weight count.
    const auto path = [] (float x) { return 0.2f * std::tanh (6.0f * x + 0.9f) - 0.3f * x * x; };

    double energy = 0.0, sum = 0.0;
    float y[64];

    for (int i = 0; i < 64; ++i)
    {
        // One full cycle at amplitude 0.35. The half-step offset makes points i and 31 - i fall on
        // the same value, and the points sum to zero, so the input's energy needs no DC removal.
        const double s = 0.35 * std::sin ((i + 0.5) * 6.283185307179586 / 64.0);
        y[i] = path ((float) s);
        energy += s * s;
        sum += y[i];
    }

    // The offset has to come out before the levels are compared, or the curve's DC would count as
    // signal and lower the expected boost. Neither sum is divided by 64, as that factor cancels in
    // the ratio.
    double variance = 0.0;

    for (auto value : y)
        variance += (value - sum / 64.0) * (value - sum / 64.0);

    const double expected = std::pow (std::sqrt (energy / variance), 0.95);
    ASSERT_TRUE (expected > 1.5 && expected < 30.0) << "the case should stay clear of the limits";
    EXPECT_NEAR (holm::levelCompensation (path), expected, 1.0e-5 * expected);
}

TEST (ShaperLevelCompensation, MakeupStaysWithinOneToThirtyOverTheDriveRange)
{
    for (const auto& setting : allSettings)
    {
        auto shaper = preparedShaper (setting, 0.0f);

        // Counting in whole steps reaches drive 0 and drive 1 exactly; adding 0.01 repeatedly
        // would drift. The same shaper is retuned each time, so the limits are also checked after
        // earlier settings.
        for (int step = 0; step <= 100; ++step)
        {
            const float drive = (float) step / 100.0f;
            shaper.setParams (setting.character, drive, setting.variant);

            EXPECT_TRUE (shaper.makeup >= 1.0f && shaper.makeup <= 30.0f) << describe (setting, drive) << ": makeup " << shaper.makeup;
            // This holds for Tape as well: its chain doesn't use the low makeup, but the field
            // must still carry a value within the limits.
            EXPECT_TRUE (shaper.lowMakeup >= 1.0f && shaper.lowMakeup <= 30.0f) << describe (setting, drive) << ": lowMakeup " << shaper.lowMakeup;
        }
    }
}

TEST (ShaperLevelCompensation, MakeupReachesTheKnownFiguresAtFullDrive)
{
    struct FigureCase { Setting setting; float makeup, lowMakeup; }; // lowMakeup 0: the character has no low path

    const FigureCase cases[] = { { allSettings[0], 1.94f, 1.92f },
                                 { allSettings[1], 5.87f, 3.38f },
                                 { allSettings[2], 3.51f, 0.0f },
                                 { allSettings[3], 2.61f, 0.0f },
                                 { allSettings[4], 2.09f, 5.30f },
                                 { allSettings[5], 21.2f, 7.93f } };

    for (const auto& c : cases)
    {
        const auto shaper = preparedShaper (c.setting, 1.0f);
        // The figures are given to three digits, so one percent is allowed: 1.94 accepts roughly
        // 1.92 to 1.96.
        EXPECT_NEAR (shaper.makeup, c.makeup, 0.01f * c.makeup) << c.setting.name;

        if (c.lowMakeup > 0.0f)
        {
            EXPECT_NEAR (shaper.lowMakeup, c.lowMakeup, 0.01f * c.lowMakeup) << c.setting.name;
        }
    }
}

TEST (ShaperLevelCompensation, MakeupStaysNearUnityAtModerateDrive)
{
    for (const auto& setting : allSettings)
    {
        const auto shaper = preparedShaper (setting, 0.3f);

        // Sizzle gets its own figure because it already needs about 8 percent of makeup at this
        // drive. For the others an upper limit is enough, since the test over the drive range
        // holds makeup at 1 or more; 1.02 is less than 0.2 dB.
        if (setting.character == Character::Sizzle)
            EXPECT_NEAR (shaper.makeup, 1.08f, 0.0108f) << setting.name;
        else
            EXPECT_LT (shaper.makeup, 1.02f) << setting.name;

        EXPECT_LT (shaper.lowMakeup, 1.02f) << setting.name;
    }
}

//==============================================================================
TEST (ShaperCurve, PassesThroughZeroWithTheSlopeOfItsMakeup)
{
    constexpr float h = 1.0e-4f;

    for (const auto& setting : allSettings)
    {
        // The lowest drive is 0.08 because wet is 1 from there on. Below it the dry share would
        // pull the slope towards 1 and it would no longer equal the makeup.
        for (auto drive : { 0.08f, 0.3f, 0.6f, 1.0f })
        {
            const auto shaper = preparedShaper (setting, drive);
            // Iron's static curve follows its low band, so its slope comes from lowMakeup and not
            // from makeup.
            const float expectedSlope = setting.character == Character::Iron ? shaper.lowMakeup : shaper.makeup;
            const float slope = (shaper.curve (h) - shaper.curve (-h)) / (2.0f * h);

            EXPECT_NEAR (shaper.curve (0.0f), 0.0f, 1.0e-6f) << describe (setting, drive);
            EXPECT_NEAR (slope, expectedSlope, 2.0e-3f * expectedSlope) << describe (setting, drive);
        }
    }
}

TEST (ShaperCurve, MatchesThePlainShapingFormulas)
{
    for (const auto& setting : allSettings)
    {
        for (auto drive : { 0.04f, 0.3f, 0.75f, 1.0f })
        {
            const auto shaper = preparedShaper (setting, drive);

            for (int step = -40; step <= 40; ++step)
            {
                const float x = (float) step * 0.05f;
                const float expected = referenceCurve (shaper, x);
                // The tolerance is absolute near zero and relative for large values, so it doesn't
                // shrink to nothing where the curve crosses zero. The drive of 0.04 in the list
                // puts the half-wet blend under test too.
                EXPECT_NEAR (shaper.curve (x), expected, 1.0e-5f * (1.0f + std::abs (expected))) << describe (setting, drive) << ", x " << x;
            }
        }
    }
}

TEST (ShaperCurve, IronClipsAtItsLowMakeupOverLowGain)
{
    const Setting iron = allSettings[4];

    // These drives lie above 0.08, so the output is fully wet. With dry signal mixed in, the curve
    // would go on rising past the clamp point and have no ceiling.
    for (auto drive : { 0.1f, 0.5f, 1.0f })
    {
        const auto shaper = preparedShaper (iron, drive);
        // The clip reaches exactly 1 once lowGain * x is 1.5, which leaves lowMakeup / lowGain as
        // the highest output.
        const float ceiling = shaper.lowMakeup / shaper.lowGain;

        for (auto overdrive : { 1.0f, 1.2f, 4.0f, 1000.0f })
        {
            const float x = overdrive * 1.5f / shaper.lowGain;
            // The wet blend x + (c - x) rounds at the scale of x.
            const float tolerance = 1.0e-5f * ceiling + 2.0e-7f * x;
            EXPECT_NEAR (shaper.curve (x), ceiling, tolerance) << "drive " << drive << ", x " << x;
            EXPECT_NEAR (shaper.curve (-x), -ceiling, tolerance) << "drive " << drive << ", x " << -x;
        }

        // Just below the clamp point the curve is still rising.
        EXPECT_LT (shaper.curve (1.4f / shaper.lowGain), ceiling * 0.9999f) << "drive " << drive;
    }
}

//==============================================================================
TEST (ShaperProcess, DriveZeroReturnsTheInputExactlyWhileTheFiltersRun)
{
    const auto input = testSignal (3000);

    for (const auto& setting : allSettings)
    {
        // Kept const as the untouched twin, so the memory comparison after the run has something
        // to compare with.
        const auto fresh = preparedShaper (setting, 0.0f);
        auto shaper = fresh;

        EXPECT_EQ (run (shaper, input), input) << setting.name;
        // A shaper that skipped its chain at drive zero would pass the output check above but fail
        // here.
        EXPECT_NE (std::memcmp (&shaper, &fresh, sizeof (Shaper)), 0) << setting.name << ": memories should advance";

        for (auto x : { -3.0f, -0.7f, -0.01f, 0.0f, 0.2f, 1.0f, 8.0f })
            EXPECT_EQ (shaper.curve (x), x) << setting.name << ", x " << x;
    }
}

TEST (ShaperProcess, FollowsTheChainOfEachCharacter)
{
    const auto input = testSignal (4000);

    for (const auto& setting : allSettings)
    {
        for (auto drive : { 0.04f, 0.35f, 1.0f })
        {
            auto shaper = preparedShaper (setting, drive);
            // The copy has to be made before the first sample, so that both start from the same
            // memory. From then on each advances its own filters.
            auto reference = shaper;
            float worst = 0.0f;
            size_t worstIndex = 0;

            for (size_t i = 0; i < input.size(); ++i)
            {
                const float expected = referenceStep (reference, input[i]);
                // A tolerance is used here instead of bit equality, because the two sides group
                // their arithmetic differently and round differently.
                const float error = std::abs (shaper.process (input[i]) - expected) / (1.0f + std::abs (expected));

                if (error > worst)
                {
                    worst = error;
                    worstIndex = i;
                }
            }

            EXPECT_LT (worst, 2.0e-5f) << describe (setting, drive) << ", worst at sample " << worstIndex;
        }
    }
}

TEST (ShaperProcess, ConstantInputIsBlockedByTubeAndSizzleAndHeldByTapeAndIron)
{
    for (const auto& setting : allSettings)
    {
        auto shaper = preparedShaper (setting, 0.7f);
        const float level = 0.5f;
        float y = 0.0f;

        for (int i = 0; i < (int) oversampledRate; ++i) // one second, 50 time constants of the 8 Hz blockers
            y = shaper.process (level);

        // At DC the split filters settle on the input, which leaves the high band empty. Tube
        // sends both bands through one blocker and Sizzle has one in each band, so the offset dies
        // away; Tape and Iron have no blocker in their chains.
        if (setting.character == Character::Tube || setting.character == Character::Sizzle)
        {
            EXPECT_NEAR (y, 0.0f, 1.0e-5f) << setting.name;
        }
        else
        {
            // Their filters pass DC unchanged, so the static curve is what remains.
            EXPECT_GT (std::abs (y), 0.1f) << setting.name;
            EXPECT_NEAR (y, shaper.curve (level), 1.0e-5f) << setting.name;
        }
    }
}

TEST (ShaperProcess, UnknownCharacterReturnsTheInput)
{
    for (auto value : { -1, 4, 100 })
    {
        // Starting from Sizzle at full drive means that gains left over from the previous
        // character would show up in the output if the unknown value were still processed.
        auto shaper = preparedShaper (allSettings[5], 1.0f);
        shaper.setParams (static_cast<Character> (value), 0.8f, 0);

        for (auto x : { -2.0f, -0.3f, 0.0f, 0.45f, 5.0f })
        {
            EXPECT_EQ (shaper.process (x), x) << "character " << value << ", x " << x;
            EXPECT_EQ (shaper.curve (x), x) << "character " << value << ", x " << x;
        }
    }
}

TEST (ShaperProcess, FiltersOutsideTheActivePathLeaveTheOutputAlone)
{
    // Each case alters one filter that should have no say in the output. If the chain began to use
    // it, the altered twin would drift away from the plain one.
    struct BypassCase { const char* name; Setting setting; std::function<void (Shaper&)> change; };

    // Tape 15 ips runs a 0 dB dip, which must be an exact wire; Triode never runs the presence filter.
    const BypassCase cases[] = {
        { "Tape 15 ips dip replaced by a wire", allSettings[2], [] (Shaper& s) { s.tapeBumpB = holm::Biquad {}; } },
        { "Tube Triode presence set to +12 dB", allSettings[0], [] (Shaper& s) { s.pentodePresence.setPeaking (oversampledRate, 2800.0, 0.8, 12.0); } },
    };

    const auto input = testSignal (3000);

    for (const auto& c : cases)
    {
        for (auto drive : { 0.3f, 1.0f })
        {
            auto shaper = preparedShaper (c.setting, drive);
            auto changed = shaper;
            // The change has to follow the set-up, because setParams writes these coefficients
            // itself and would overwrite it.
            c.change (changed);

            EXPECT_TRUE (bitIdentical (run (shaper, input), run (changed, input))) << c.name << " at drive " << drive;
        }
    }
}

//==============================================================================
TEST (ShaperFilters, PeakingFollowsTheAudioEqCookbookAndKeepsItsMemory)
{
    // There is no a1 column because b1 and a1 are equal in a peaking filter. In both rows b0 + b2
    // also equals 1 + a2, so the gain at DC is one whatever the boost.
    struct PeakingCase { double rate, frequency, q, dB; double b0, b1, b2, a2; };

    const PeakingCase cases[] = { { 384000.0, 2800.0, 0.8, 2.5, 1.0080672335418182, -1.9495760218782519, 0.94355666367227453, 0.95162389721409257 },
                                  { 48000.0, 1000.0, 0.7, -6.0, 0.94195327047558586, -1.7521412913270318, 0.8253071789851647, 0.76726044946075067 } };

    for (const auto& c : cases)
    {
        holm::Biquad filter;
        // Binary fractions, so they can be compared exactly afterwards. A retune in mid-stream
        // must change the coefficients and leave these values alone; resetting them would put a
        // jump in the signal.
        filter.s1 = 0.25;
        filter.s2 = -0.125;
        filter.setPeaking (c.rate, c.frequency, c.q, c.dB);

        EXPECT_NEAR (filter.b0, c.b0, 1.0e-12) << c.frequency << " Hz";
        EXPECT_NEAR (filter.b1, c.b1, 1.0e-12) << c.frequency << " Hz";
        EXPECT_NEAR (filter.b2, c.b2, 1.0e-12) << c.frequency << " Hz";
        EXPECT_NEAR (filter.a1, c.b1, 1.0e-12) << c.frequency << " Hz";
        EXPECT_NEAR (filter.a2, c.a2, 1.0e-12) << c.frequency << " Hz";
        EXPECT_EQ (filter.s1, 0.25) << c.frequency << " Hz";
        EXPECT_EQ (filter.s2, -0.125) << c.frequency << " Hz";
    }
}

TEST (ShaperFilters, EachSettingTunesItsFixedFilters)
{
    constexpr float d = 0.6f;

    // A pointer to member lets one loop reach a different filter per row. The decibels are written
    // as a function of the drive d: the emphasis is 6 * 0.6 + 3 = 6.6 dB, and the de-emphasis
    // takes back 0.6 of that, -3.96 dB.
    struct PeakCase { Setting setting; holm::Biquad Shaper::* filter; const char* name; double frequency, q, dB; };

    const PeakCase peaks[] = { { allSettings[1], &Shaper::pentodePresence, "presence", 2800.0, 0.8, 2.5 * d },
                               { allSettings[0], &Shaper::pentodePresence, "presence", 2800.0, 0.8, 0.0 },
                               { allSettings[2], &Shaper::tapeBumpA, "head bump", 60.0, 0.8, 3.0 * d },
                               { allSettings[2], &Shaper::tapeBumpB, "low dip", 28.0, 1.0, 0.0 },
                               { allSettings[3], &Shaper::tapeBumpA, "head bump", 110.0, 1.0, 1.5 * d },
                               { allSettings[3], &Shaper::tapeBumpB, "low dip", 40.0, 1.0, -2.0 * d },
                               { allSettings[5], &Shaper::sizzleEmphasis, "emphasis", 1800.0, 0.7, 6.0 * d + 3.0 },
                               { allSettings[5], &Shaper::sizzleDeemphasis, "de-emphasis", 1800.0, 0.7, -0.6 * (6.0 * d + 3.0) } };

    for (const auto& c : peaks)
    {
        const auto shaper = preparedShaper (c.setting, d);
        holm::Biquad expected;
        expected.setPeaking (oversampledRate, c.frequency, c.q, c.dB);
        const auto& filter = shaper.*c.filter;

        for (auto [actual, wanted] : { std::pair { filter.b0, expected.b0 }, { filter.b1, expected.b1 }, { filter.b2, expected.b2 },
                                       { filter.a1, expected.a1 }, { filter.a2, expected.a2 } })
            EXPECT_NEAR (actual, wanted, 1.0e-7) << c.setting.name << " " << c.name;
    }

    // The corners fall as drive rises. For Triode at 0.6 it is 18000 - 5100 = 12900 Hz, which at
    // 384 kHz gives a coefficient of about 0.81.
    struct CornerCase { Setting setting; holm::OnePole Shaper::* filter; const char* name; float corner; };

    const CornerCase corners[] = { { allSettings[1], &Shaper::tubeLowpass, "output low-pass", 20000.0f - 6000.0f * d },
                                   { allSettings[0], &Shaper::tubeLowpass, "output low-pass", 18000.0f - 8500.0f * d },
                                   { allSettings[2], &Shaper::tapeLowpass, "output low-pass", 17000.0f - 10500.0f * d },
                                   { allSettings[3], &Shaper::tapeLowpass, "output low-pass", 20000.0f - 9000.0f * d },
                                   { allSettings[5], &Shaper::sizzleLowpassA, "low-pass A", 16000.0f - 9500.0f * d },
                                   { allSettings[5], &Shaper::sizzleLowpassB, "low-pass B", 18000.0f - 9000.0f * d },
                                   { allSettings[5], &Shaper::sizzleLowpassC, "low-pass C", 18000.0f - 9000.0f * d } };

    for (const auto& c : corners)
    {
        const auto shaper = preparedShaper (c.setting, d);
        EXPECT_NEAR ((shaper.*c.filter).coeff, std::exp (-6.283185307179586 * c.corner / oversampledRate), 1.0e-6)
            << c.setting.name << " " << c.name;
    }
}

//==============================================================================
TEST (ShaperState, RepeatingSetParamsMidStreamChangesNothing)
{
    const auto input = testSignal (3000);

    for (const auto& setting : allSettings)
    {
        auto plain = preparedShaper (setting, 0.6f);
        auto refreshed = plain;
        std::vector<float> expected, output;

        for (size_t i = 0; i < input.size(); ++i)
        {
            // This also fires at i = 0, before any sample. Deriving the same settings again has to
            // give the same bits and must not touch the filter memory.
            if (i % 64 == 0)
                refreshed.setParams (setting.character, 0.6f, setting.variant);

            expected.push_back (plain.process (input[i]));
            output.push_back (refreshed.process (input[i]));
        }

        EXPECT_TRUE (bitIdentical (output, expected)) << setting.name;
    }
}

TEST (ShaperState, CopiedSettingsEqualDerivedOnesAndKeepTheMemory)
{
    const auto input = testSignal (3000);

    // The setting is bound by reference so that its address yields its index. The shapers below
    // start on the next row of the table, and for Sizzle (5 + 1) % 6 leads back to Tube Triode, so
    // each case also crosses to another setting.
    for (const auto& setting : allSettings)
    {
        // Two shapers with their own memory, moved to a new drive: one derives, one copies.
        auto derived = preparedShaper (allSettings[(&setting - allSettings + 1) % 6], 0.3f);
        run (derived, input);
        // Copied after the run, so both carry the same used memory into the change of settings.
        auto copied = derived;

        auto source = preparedShaper (setting, 0.8f);
        run (source, testSignal (100));   // a memory of its own, which must not come along
        derived.setParams (setting.character, 0.8f, setting.variant);
        copied.copySettingsFrom (source);

        EXPECT_TRUE (bitIdentical (run (copied, input), run (derived, input))) << setting.name;
    }
}

TEST (ShaperState, RunsGiveExactlyTheSamplesOfOneAtATime)
{
    const auto input = testSignal (1000);

    for (float drive : { 0.05f, 0.5f, 1.0f })
        for (const auto& setting : allSettings)
        {
            // The second declarator copies the first while its memory is still clear, before the
            // reference run below advances it.
            auto single = preparedShaper (setting, drive), runs = single;
            const auto expected = run (single, input);

            // Runs of 37 and of 150, longer than the shaper's internal stages.
            std::vector<float> output (input.size());
            // The length flips between 37 and 150, because 187 - 37 = 150 and 187 - 150 = 37. The
            // start moves on by the old length before it flips. After 972 samples the last run is
            // cut from 150 to the 28 that remain.
            for (size_t start = 0, length = 37; start < input.size(); start += length, length = 187 - length)
                runs.process (input.data() + start, output.data() + start, (int) std::min (length, input.size() - start));

            EXPECT_TRUE (bitIdentical (output, expected)) << setting.name << " at drive " << drive;
        }
}

TEST (ShaperState, APairGivesExactlyTheSamplesOfEachAlone)
{
    const auto input = testSignal (1000);
    // The reversed signal gives the right channel different samples from the left, so swapped or
    // mixed-up channels can't go unnoticed.
    std::vector<float> other (input.rbegin(), input.rend());

    for (float drive : { 0.05f, 0.5f, 1.0f })
        for (const auto& setting : allSettings)
        {
            auto left = preparedShaper (setting, drive), right = left;
            auto pairLeft = left, pairRight = right;
            const auto expectedLeft = run (left, input), expectedRight = run (right, other);

            std::vector<float> outLeft (input.size()), outRight (input.size());
            for (size_t start = 0, length = 37; start < input.size(); start += length, length = 187 - length)
            {
                const auto n = std::min (length, input.size() - start);
                Shaper::processPair (pairLeft, pairRight, input.data() + start, other.data() + start,
                                     outLeft.data() + start, outRight.data() + start, (int) n);
            }

            EXPECT_TRUE (bitIdentical (outLeft, expectedLeft)) << setting.name << " at drive " << drive << ", left";
            EXPECT_TRUE (bitIdentical (outRight, expectedRight)) << setting.name << " at drive " << drive << ", right";
            // Matching output doesn't prove matching state, so the left shaper is compared byte by
            // byte as well. A difference here would surface in later samples.
            EXPECT_EQ (std::memcmp (&pairLeft, &left, sizeof (Shaper)), 0) << setting.name << ": memories after the run";
        }
}

TEST (ShaperState, ClearMemoryMatchesAFreshPrepare)
{
    const auto input = testSignal (2000);

    for (const auto& setting : allSettings)
    {
        auto used = preparedShaper (setting, 0.9f);
        run (used, input);
        // No setParams follows, so the settings have to survive the clearing; the fresh shaper
        // below has the same ones.
        used.clearMemory();

        auto fresh = preparedShaper (setting, 0.9f);
        EXPECT_TRUE (bitIdentical (run (used, input), run (fresh, input))) << setting.name;
    }
}

TEST (ShaperState, MemorySumFlagsANonFiniteInputThatClearMemoryRemoves)
{
    const auto input = testSignal (500);

    for (const auto& setting : allSettings)
    {
        auto shaper = preparedShaper (setting, 0.7f);
        EXPECT_EQ (shaper.memorySum(), 0.0f) << setting.name;

        run (shaper, input);
        EXPECT_TRUE (std::isfinite (shaper.memorySum())) << setting.name;
        EXPECT_NE (shaper.memorySum(), 0.0f) << setting.name;

        // The ordinary sample that follows is part of the check: the filters feed their own output
        // back, so a NaN stays in their memory after the bad input has gone. In a sum, one NaN is
        // enough to make the total NaN.
        shaper.process (std::numeric_limits<float>::quiet_NaN());
        shaper.process (0.1f);
        EXPECT_FALSE (std::isfinite (shaper.memorySum())) << setting.name;

        shaper.clearMemory();
        EXPECT_EQ (shaper.memorySum(), 0.0f) << setting.name;
        EXPECT_TRUE (std::isfinite (shaper.process (0.3f))) << setting.name;
    }
}

TEST (ShaperState, PrepareSetsTheRateDependentCoefficients)
{
    const double twoPi = 6.283185307179586;

    for (auto rate : { 352800.0f, 384000.0f, 768000.0f })
    {
        Shaper shaper;
        // No setParams call follows, so the coefficients checked below have to come from prepare
        // alone.
        shaper.prepare (rate);

        EXPECT_EQ (shaper.sampleRate, rate);
        // The blocker's pole uses the straight-line form, 1 - 2 pi * 8 / rate, about 0.99987 at
        // 384 kHz, while the split filters below use the exponential.
        EXPECT_NEAR (shaper.dcBlockA.pole, 1.0 - twoPi * 8.0 / rate, 1.0e-6) << rate;
        EXPECT_NEAR (shaper.dcBlockB.pole, 1.0 - twoPi * 8.0 / rate, 1.0e-6) << rate;

        for (auto* split : { &shaper.tubeSplitA, &shaper.tubeSplitB, &shaper.ironSplit })
            EXPECT_NEAR (split->coeff, std::exp (-twoPi * 220.0 / rate), 1.0e-6) << rate;

        for (auto* split : { &shaper.sizzleSplitA, &shaper.sizzleSplitB })
            EXPECT_NEAR (split->coeff, std::exp (-twoPi * 150.0 / rate), 1.0e-6) << rate;
    }
}

TEST (ShaperState, AByteCopyContinuesIdentically)
{
    // Copying the bytes with memcpy is defined just for such types. Giving the shaper a vector
    // member or a virtual function would stop the build here.
    static_assert (std::is_trivially_copyable_v<Shaper>);

    const auto input = testSignal (3000);
    // The copy is taken after 1000 samples, with the filters in full swing, so a lost memory would
    // show in the remaining 2000.
    const std::vector<float> head (input.begin(), input.begin() + 1000), tail (input.begin() + 1000, input.end());

    for (const auto& setting : allSettings)
    {
        auto original = preparedShaper (setting, 0.8f);
        run (original, head);

        // Never prepared or given settings: the rate, gains, coefficients and memory all have to
        // arrive with the bytes.
        Shaper copy;
        std::memcpy (&copy, &original, sizeof (Shaper));

        EXPECT_TRUE (bitIdentical (run (copy, tail), run (original, tail))) << setting.name;
    }
}
