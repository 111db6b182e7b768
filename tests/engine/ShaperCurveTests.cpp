// The shaper's static side: the drive law, the level compensation and the transfer curve.

#include "engine/ShaperFixture.h"

#include <functional>

using namespace shaper_testing;

namespace
{
    /** The static curve written out with the plain shaping functions and the shaper's public
        gains; the shaper's own curve uses its derived terms. */
    float referenceCurve (const Shaper& s, float x)
    {
        using namespace holm;
        // Each case but the default drives its curve with a gain and divides that gain out again,
        // so a small signal comes out with the slope of its makeup and not of the gain.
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
                // Iron is drawn from its low path alone: s.gain plays no part here, and the curve
                // goes flat where lowGain * x reaches 1.5.
                c = s.lowMakeup * cubicClip (s.lowGain * x) / s.lowGain;
                break;
            case Character::Sizzle:
                // Two stages in series multiply their gains, so the product of both is divided
                // out.
                c = s.makeup * std::tanh (biasedTanh (s.stageOneGain * x, s.bias) * s.stageTwoGain) / (s.stageOneGain * s.stageTwoGain);
                break;
            default:
                // Any other character returns before the wet blend, so the input comes back
                // untouched.
                return x;
        }

        // The blend is written as a step away from x, so a wet of 0 gives x back exactly for a
        // finite c. With x 0.5, c 0.4 and wet 0.25 the result is 0.475.
        return x + (c - x) * s.wet;
    }
}

//==============================================================================
TEST (ShaperDriveLaw, GainFollowsTheDecibelLawAtBothEnds)
{
    struct GainCase
    {
        // The two figures are the gain in dB at drive 0 and at drive 1. The first five settings
        // span 30 dB between them, the last one 40 dB.
        Setting setting;
        float dbAtZero, dbAtOne;
    };

    // Iron shares Triode's law; Tape 15 ips adds 1 dB, 30 ips takes 2 dB off; Pentode adds 6 dB.
    const GainCase cases[] = {
        { allSettings[0], -8.0f, 22.0f },
        { allSettings[1], -2.0f, 28.0f },
        { allSettings[2], -7.0f, 23.0f },
        { allSettings[3], -10.0f, 20.0f },
        { allSettings[4], -8.0f, 22.0f },
        { allSettings[5], 0.0f, 40.0f },
    };

    for (const auto& c : cases)
    {
        for (auto [drive, dB] : { std::pair { 0.0f, c.dbAtZero }, std::pair { 1.0f, c.dbAtOne } })
        {
            const auto shaper = preparedShaper (c.setting, drive);
            // The tolerance scales with the gain: 40 dB expects 100 and allows 0.001, -10 dB
            // expects about 0.316 and allows about 0.000003.
            const float expected = std::pow (10.0f, dB / 20.0f);
            EXPECT_NEAR (shaper.gain, expected, 1.0e-5f * expected) << describe (c.setting, drive) << ", " << dB << " dB";
        }
    }
}

TEST (ShaperDriveLaw, WetFadesInLinearlyUpToEightPercent)
{
    // The expected wet is drive / 0.08, held at 1 from there on: 0.02 gives 0.25 and 0.079 gives
    // 0.9875, just short of the end of the fade.
    struct WetCase
    {
        float drive, wet;
    };

    for (const auto& setting : allSettings)
        for (auto [drive, wet] : {
                 // Only the first entry names its type. The element type of the list is deduced
                 // from it, which bare braces alone could not supply.
                 WetCase { 0.0f, 0.0f },
                 { 0.02f, 0.25f },
                 { 0.04f, 0.5f },
                 { 0.079f, 0.9875f },
                 { 0.08f, 1.0f },
                 { 0.3f, 1.0f },
                 { 1.0f, 1.0f },
             })
            EXPECT_FLOAT_EQ (preparedShaper (setting, drive).wet, wet) << describe (setting, drive);
}

TEST (ShaperDriveLaw, DecibelsToGainIsZeroAtAndBelowMinusHundred)
{
    EXPECT_FLOAT_EQ (holm::decibelsToGain (0.0f), 1.0f);
    EXPECT_FLOAT_EQ (holm::decibelsToGain (-20.0f), 0.1f);
    // The law has a jump at its lower end: -99.9 dB is still about 0.00001, while -100 dB must be
    // exactly 0, hence the exact comparison below.
    EXPECT_GT (holm::decibelsToGain (-99.9f), 0.0f);
    EXPECT_EQ (holm::decibelsToGain (-100.0f), 0.0f);
    EXPECT_EQ (holm::decibelsToGain (-140.0f), 0.0f);
}

//==============================================================================
TEST (ShaperLevelCompensation, RestoresNinetyFivePercentOfTheLostLevel)
{
    struct CompensationCase
    {
        const char* name;
        std::function<float (float)> path;
        float expected;
    };

    // The figure is the input level over the output level to the power 0.95, held between 1 and
    // 30. Half level gives 2^0.95, about 1.93; double level would give about 0.52 and is raised to
    // 1; a thousandth would give about 708 and is cut to 30. Silent and constant paths have no
    // variance to divide by and must fall back to 1.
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
        // The points sit half a step off the zero crossings, so they lie symmetrically over the
        // period of a sine with amplitude 0.35.
        const double s = 0.35 * std::sin ((i + 0.5) * 6.283185307179586 / 64.0);
        y[i] = path ((float) s);
        // The sine has no mean over its full period, so its plain energy serves as its variance;
        // the output's mean has to be taken off below.
        energy += s * s;
        sum += y[i];
    }

    double variance = 0.0;

    // Neither sum is divided by 64, as the factor cancels in the ratio that follows.
    for (auto value : y)
        variance += (value - sum / 64.0) * (value - sum / 64.0);

    const double expected = std::pow (std::sqrt (energy / variance), 0.95);
    // At a limit the clamp would decide the result, and an error in the mean or the weights could
    // go unseen.
    ASSERT_TRUE (expected > 1.5 && expected < 30.0) << "the case should stay clear of the limits";
    EXPECT_NEAR (holm::levelCompensation (path), expected, 1.0e-5 * expected);
}

TEST (ShaperLevelCompensation, MakeupStaysWithinOneToThirtyOverTheDriveRange)
{
    for (const auto& setting : allSettings)
    {
        auto shaper = preparedShaper (setting, 0.0f);

        // Counting in whole steps makes both ends exact: step 0 is drive 0 and step 100 is drive
        // 1. The one shaper is retuned at each step.
        for (int step = 0; step <= 100; ++step)
        {
            const float drive = (float) step / 100.0f;
            shaper.setParams (setting.character, drive, setting.variant);

            EXPECT_TRUE (shaper.makeup >= 1.0f && shaper.makeup <= 30.0f) << describe (setting, drive) << ": makeup " << shaper.makeup;
            EXPECT_TRUE (shaper.lowMakeup >= 1.0f && shaper.lowMakeup <= 30.0f) << describe (setting, drive) << ": lowMakeup " << shaper.lowMakeup;
        }
    }
}

TEST (ShaperLevelCompensation, MakeupReachesTheKnownFiguresAtFullDrive)
{
    struct FigureCase
    {
        Setting setting;
        float makeup, lowMakeup;
    };   // lowMakeup 0: the character has no low path

    const FigureCase cases[] = {
        { allSettings[0], 1.94f, 1.92f },
        { allSettings[1], 5.87f, 3.38f },
        { allSettings[2], 3.51f, 0.0f },
        { allSettings[3], 2.61f, 0.0f },
        { allSettings[4], 2.09f, 5.30f },
        { allSettings[5], 21.2f, 7.93f },
    };

    for (const auto& c : cases)
    {
        const auto shaper = preparedShaper (c.setting, 1.0f);
        EXPECT_NEAR (shaper.makeup, c.makeup, 0.01f * c.makeup) << c.setting.name;

        // A zero marks Tape, whose chain and curve read no low-path gain, so there is no figure to
        // hold it to.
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

        // Sizzle is the one setting that already needs a noticeable makeup at this drive, so it
        // gets a figure with 1% either way and the others only an upper bound.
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
        // The drives start at 0.08, where wet reaches 1. Below that the dry share would pull the
        // slope towards 1 and the makeup alone would no longer predict it.
        for (auto drive : { 0.08f, 0.3f, 0.6f, 1.0f })
        {
            const auto shaper = preparedShaper (setting, drive);
            const float expectedSlope = setting.character == Character::Iron ? shaper.lowMakeup : shaper.makeup;
            // A difference taken evenly about zero cancels the even terms of the curve, so the
            // asymmetry of the biased characters does not disturb the slope.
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
        // Drive 0.04 puts wet at 0.5, so the blend is compared as well; the other three run fully
        // wet.
        for (auto drive : { 0.04f, 0.3f, 0.75f, 1.0f })
        {
            const auto shaper = preparedShaper (setting, drive);

            for (int step = -40; step <= 40; ++step)
            {
                const float x = (float) step * 0.05f;
                const float expected = referenceCurve (shaper, x);
                // The tolerance is absolute near zero and grows with the curve: an expected value
                // of 1 allows 0.00002.
                EXPECT_NEAR (shaper.curve (x), expected, 1.0e-5f * (1.0f + std::abs (expected))) << describe (setting, drive) << ", x " << x;
            }
        }
    }
}

TEST (ShaperCurve, IronClipsAtItsLowMakeupOverLowGain)
{
    const Setting iron = allSettings[4];

    for (auto drive : { 0.1f, 0.5f, 1.0f })
    {
        const auto shaper = preparedShaper (iron, drive);
        const float ceiling = shaper.lowMakeup / shaper.lowGain;

        for (auto overdrive : { 1.0f, 1.2f, 4.0f, 1000.0f })
        {
            // An overdrive of 1 lands right on the clamp point, where lowGain * x is 1.5; the
            // larger ones must stay on the same ceiling.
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
