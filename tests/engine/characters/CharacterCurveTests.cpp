// The characters' static side, measured through their curves: the drive law, the level
// compensation, symmetry, continuity and the curve against the audio path.

#include "engine/math/Decibels.h"
#include "engine/characters/LevelCompensation.h"
#include "engine/characters/ShaperFixture.h"

#include <functional>

namespace engine = tarven::engine;
using namespace shaper_testing;

namespace
{
    constexpr float slopeStep = 1.0e-4f;

    float slopeAtZero (const Shaper& shaper)
    {
        return (shaper.curve (slopeStep) - shaper.curve (-slopeStep)) / (2.0f * slopeStep);
    }

    /** The drive gain in dB, read off the curve: for a curve m tanh (g x) / g (Tape), or
        m clip (1.8 g x) / (1.8 g) (Iron), the slope at zero over the ceiling; for Triode's
        m (tanh (g x + b) - tanh b) / (g (1 - tanh^2 b)) half the slope times the sum of the
        inverse ceilings either side. */
    double measuredGainDb (const Setting& setting, float drive)
    {
        const auto shaper = preparedShaper (setting, drive);
        const double slope = slopeAtZero (shaper), top = shaper.curve (100.0f), bottom = -shaper.curve (-100.0f);

        switch (setting.character)
        {
            case Character::Tape: return 20.0 * std::log10 (slope / top);
            case Character::Iron: return 20.0 * std::log10 (slope / top / 1.8);
            case Character::Tube: return 20.0 * std::log10 (slope / 2.0 * (1.0 / top + 1.0 / bottom));
            case Character::Sizzle:
            default: return std::nan ("");
        }
    }
}

//==============================================================================
TEST (CharacterDriveLaw, GainFollowsTheDecibelLaw)
{
    // 30 (0.6 + 0.4 d) d^2 - 8 dB: -2 dB at drive 0.5, 22 dB at 1. Iron shares Triode's law;
    // Tape 15 ips adds 1 dB, 30 ips takes 2 dB off.
    struct GainCase
    {
        Setting setting;
        float dbAtHalf, dbAtOne;
    };

    for (const auto& c : {
             GainCase { allSettings[0], -2.0f, 22.0f },
             { allSettings[2], -1.0f, 23.0f },
             { allSettings[3], -4.0f, 20.0f },
             { allSettings[4], -2.0f, 22.0f },
         })
        for (auto [drive, dB] : { std::pair { 0.5f, c.dbAtHalf }, std::pair { 1.0f, c.dbAtOne } })
            EXPECT_NEAR (measuredGainDb (c.setting, drive), dB, 0.01) << describe (c.setting, drive);
}

TEST (CharacterDriveLaw, ShapingFadesInContinuouslyFromTheInputAtDriveZero)
{
    // Drive 0 is the input exactly; from there the curve moves by small steps as the drive rises
    // (the shaping fades in over the first 0.08), never by a jump.
    for (const auto& setting : allSettings)
    {
        float previous = 0.5f;

        for (int step = 0; step <= 200; ++step)
        {
            const float drive = (float) step / 1000.0f;
            const float y = preparedShaper (setting, drive).curve (0.5f);

            if (step == 0)
            {
                EXPECT_EQ (y, 0.5f) << setting.name;
            }

            EXPECT_LT (std::abs (y - previous), 0.01f) << describe (setting, drive);
            previous = y;
        }
    }
}

TEST (CharacterDriveLaw, DecibelsToGainIsZeroAtAndBelowMinusHundred)
{
    EXPECT_FLOAT_EQ (engine::decibelsToGain (0.0f), 1.0f);
    EXPECT_FLOAT_EQ (engine::decibelsToGain (-20.0f), 0.1f);
    EXPECT_FLOAT_EQ (engine::decibelsToGain (6.0f), 1.9952623f);
    EXPECT_GT (engine::decibelsToGain (-99.9f), 0.0f);
    EXPECT_EQ (engine::decibelsToGain (-100.0f), 0.0f);
    EXPECT_EQ (engine::decibelsToGain (-140.0f), 0.0f);
}

//==============================================================================
TEST (CharacterLevelCompensation, RestoresNinetyFivePercentOfTheLostLevel)
{
    struct CompensationCase
    {
        const char* name;
        std::function<float (float)> path;
        float expected;
    };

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
        EXPECT_NEAR (engine::levelCompensation (c.path), c.expected, 1.0e-6f * c.expected) << c.name;
}

TEST (CharacterLevelCompensation, AgreesWithTheFullSixtyFourPointSineOnAnAsymmetricCurve)
{
    // A strongly biased curve makes the DC removal and every point's weight count.
    const auto path = [] (float x) { return 0.2f * std::tanh (6.0f * x + 0.9f) - 0.3f * x * x; };

    double energy = 0.0, sum = 0.0;
    float y[64];

    for (int i = 0; i < 64; ++i)
    {
        const double s = 0.35 * std::sin ((i + 0.5) * juce::MathConstants<double>::twoPi / 64.0);
        y[i] = path ((float) s);
        energy += s * s;
        sum += y[i];
    }

    double variance = 0.0;

    for (auto value : y)
        variance += (value - sum / 64.0) * (value - sum / 64.0);

    const double expected = std::pow (std::sqrt (energy / variance), 0.95);
    ASSERT_TRUE (expected > 1.5 && expected < 30.0) << "the case should stay clear of the limits";
    EXPECT_NEAR (engine::levelCompensation (path), expected, 1.0e-5 * expected);
}

TEST (CharacterLevelCompensation, SlopeAtZeroIsTheMakeupWithinOneToThirty)
{
    // The curves pass through zero with the slope of their level compensation: near 1 at a
    // moderate drive (Sizzle's two stages lose more), the known figures at full drive, and never
    // outside [1, 30] in between.
    struct FigureCase
    {
        Setting setting;
        float atModerate, atFull;
    };

    for (const auto& c : {
             FigureCase { allSettings[0], 1.0f, 1.94f },
             { allSettings[1], 1.0f, 5.87f },
             { allSettings[2], 1.0f, 3.51f },
             { allSettings[3], 1.0f, 2.61f },
             { allSettings[4], 1.0f, 5.30f },
             { allSettings[5], 1.08f, 21.2f },
         })
    {
        auto shaper = preparedShaper (c.setting, 0.0f);

        for (int step = 0; step <= 100; ++step)
        {
            const float drive = (float) step / 100.0f;
            shaper.setParams (c.setting.character, drive, c.setting.variant);
            const float slope = slopeAtZero (shaper);

            EXPECT_NEAR (shaper.curve (0.0f), 0.0f, 1.0e-6f) << describe (c.setting, drive);
            EXPECT_TRUE (slope >= 0.998f && slope <= 30.0f) << describe (c.setting, drive) << ": slope " << slope;

            if (step == 30)
            {
                EXPECT_NEAR (slope, c.atModerate, 0.02f * c.atModerate) << describe (c.setting, drive);
            }

            if (step == 100)
            {
                EXPECT_NEAR (slope, c.atFull, 0.01f * c.atFull) << describe (c.setting, drive);
            }
        }
    }
}

//==============================================================================
TEST (CharacterCurve, TapeAndIronAreOddAndTubeAndSizzleAsymmetric)
{
    for (const auto& setting : allSettings)
    {
        const bool symmetric = setting.character == Character::Tape || setting.character == Character::Iron;

        for (auto drive : { 0.3f, 0.7f, 1.0f })
        {
            const auto shaper = preparedShaper (setting, drive);
            float largestAsymmetry = 0.0f;

            for (int step = 1; step <= 400; ++step)
            {
                const float x = (float) step * 0.005f;
                largestAsymmetry = std::max (largestAsymmetry, std::abs (shaper.curve (x) + shaper.curve (-x)));
            }

            if (symmetric)
                EXPECT_EQ (largestAsymmetry, 0.0f) << describe (setting, drive);
            else
                EXPECT_GT (largestAsymmetry, 0.005f) << describe (setting, drive);
        }
    }
}

TEST (CharacterCurve, RisesContinuouslyAndSaturates)
{
    // Over -4 .. 4 in steps of 0.001: never falling (beyond rounding at the scale of x), never
    // jumping by more than the steepest slope allows, and flatter at the ends than at zero.
    constexpr float h = 0.001f;

    for (const auto& setting : allSettings)
    {
        for (auto drive : { 0.04f, 0.3f, 0.75f, 1.0f })
        {
            const auto shaper = preparedShaper (setting, drive);
            float previous = shaper.curve (-4.0f), largestFall = 0.0f, largestStep = 0.0f;

            for (int step = -3999; step <= 4000; ++step)
            {
                const float y = shaper.curve ((float) step * h);
                largestFall = std::max (largestFall, previous - y);
                largestStep = std::max (largestStep, y - previous);
                previous = y;
            }

            EXPECT_LT (largestFall, 1.0e-6f) << describe (setting, drive);
            EXPECT_LT (largestStep, 30.0f * h) << describe (setting, drive);

            if (drive >= 0.75f)
            {
                EXPECT_LT ((shaper.curve (4.0f) - shaper.curve (3.9f)) / 0.1f, 0.05f * slopeAtZero (shaper)) << describe (setting, drive);
            }
        }
    }
}

TEST (CharacterCurve, IsWhatTapeAndIronDoToASteadyInputAndTubeAndSizzleBlockIt)
{
    // Tape's and Iron's filters pass DC unchanged, so a constant input settles at the curve's
    // value; Tube and Sizzle end in DC blockers.
    for (const auto& setting : allSettings)
    {
        for (auto level : { -0.6f, 0.5f })
        {
            auto shaper = preparedShaper (setting, 0.7f);
            float y = 0.0f;

            for (int i = 0; i < (int) oversampledRate; ++i)   // one second, 50 time constants of the 8 Hz blockers
                y = shaper.process (level);

            if (setting.character == Character::Tube || setting.character == Character::Sizzle)
            {
                EXPECT_NEAR (y, 0.0f, 1.0e-5f) << setting.name << ", level " << level;
            }
            else
            {
                EXPECT_GT (std::abs (y), 0.1f) << setting.name << ", level " << level;
                EXPECT_NEAR (y, shaper.curve (level), 1.0e-5f) << setting.name << ", level " << level;
            }
        }
    }
}
