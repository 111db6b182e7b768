// The shaper running: what each character does to a sine, runs and pairs, settings changing
// mid-stream, memory.

#include "engine/characters/ShaperFixture.h"

#include <limits>

using namespace shaper_testing;

namespace
{
    /** Level in dB of the harmonic-th harmonic of a 1 kHz sine of the given amplitude through the
        shaper, relative to the fundamental: a quarter second to settle, then one second read by
        correlation. */
    double harmonicDb (Shaper shaper, int harmonic, float amplitude = 0.5f)
    {
        // One second holds exactly 1000 cycles of the 1 kHz tone, so in the sums below DC and the
        // other harmonics cancel. A length with a broken cycle would leak the fundamental into the
        // harmonic's reading.
        const int settle = (int) oversampledRate / 4, length = (int) oversampledRate;
        // First index: 0 the fundamental, 1 the harmonic asked for. Second index: the sine and
        // cosine sums.
        double level[2][2] = {};

        for (int i = 0; i < settle + length; ++i)
        {
            const double phase = juce::MathConstants<double>::twoPi * 1000.0 * i / oversampledRate;
            const double y = shaper.process (amplitude * (float) std::sin (phase));

            // A quarter second is 12.5 time constants of an 8 Hz DC blocker, so what is left of
            // the start-up transient is a few millionths of its size.
            if (i >= settle)
                for (int k = 0; k < 2; ++k)
                {
                    const double h = k == 0 ? 1.0 : (double) harmonic;
                    level[k][0] += y * std::sin (h * phase);
                    level[k][1] += y * std::cos (h * phase);
                }
        }

        // The hypotenuse of the two sums ignores the phase shift the filters add, and the factor
        // of length / 2 in both levels cancels in the ratio. A harmonic at a hundredth of the
        // fundamental reads -40 dB.
        return 20.0 * std::log10 (std::hypot (level[1][0], level[1][1]) / std::hypot (level[0][0], level[0][1]));
    }

    /** RMS level in dB of a sine through the shaper relative to the sine's own, after a quarter
        second to settle. */
    double levelDb (Shaper shaper, double frequency, float amplitude)
    {
        const int settle = (int) oversampledRate / 4, length = (int) oversampledRate / 2;
        double in = 0.0, out = 0.0;

        for (int i = 0; i < settle + length; ++i)
        {
            const float x = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / oversampledRate);
            const double y = shaper.process (x);

            if (i >= settle)
            {
                in += (double) x * x;
                out += y * y;
            }
        }

        // These are sums of squares, hence 10 and not 20: twice the amplitude gives a ratio of 4,
        // or 6.02 dB. The output sum takes in the harmonics too, not just the tone that went in.
        return 10.0 * std::log10 (out / in);
    }
}

//==============================================================================
TEST (ShaperProcess, DriveZeroReturnsTheInputExactlyWhileTheFiltersRun)
{
    const auto input = testSignal (3000);

    for (const auto& setting : allSettings)
    {
        const auto fresh = preparedShaper (setting, 0.0f);
        // The untouched copy keeps the bytes from before the run. As the output equals the input
        // at drive 0, only a comparison with those bytes can show that the filters moved.
        auto shaper = fresh;

        EXPECT_EQ (run (shaper, input), input) << setting.name;
        EXPECT_NE (std::memcmp (&shaper, &fresh, sizeof (Shaper)), 0) << setting.name << ": memories should advance";

        for (auto x : { -3.0f, -0.7f, -0.01f, 0.0f, 0.2f, 1.0f, 8.0f })
            EXPECT_EQ (shaper.curve (x), x) << setting.name << ", x " << x;
    }
}

TEST (ShaperProcess, OnlyTubeAndSizzleAddEvenHarmonics)
{
    // Tape and Iron shape with odd curves between linear filters: a sine comes out with odd
    // harmonics only. Tube and Sizzle are biased: their second harmonic is strong.
    for (const auto& setting : allSettings)
    {
        // harmonicDb takes its shaper by value, so both readings start from the same freshly
        // prepared memory.
        const auto shaper = preparedShaper (setting, 0.7f);
        const auto second = harmonicDb (shaper, 2), third = harmonicDb (shaper, 3);

        if (setting.character == Character::Tube || setting.character == Character::Sizzle)
            EXPECT_GT (second, -40.0) << setting.name;
        else
            EXPECT_LT (second, -100.0) << setting.name;

        EXPECT_GT (third, -60.0) << setting.name << ": every character saturates";
    }
}

TEST (ShaperProcess, KeepsTheLevelOfTheCalibrationSineAndCompressesAroundIt)
{
    // The level compensation is set on a 0.35 peak sine: at that level a 1 kHz tone leaves about
    // as loud as it came at every drive (up to 23 dB of drive gain; Iron's low band gains most);
    // quieter tones come out louder and louder ones quieter.
    for (const auto& setting : allSettings)
        for (auto drive : { 0.3f, 0.6f, 1.0f })
        {
            const auto shaper = preparedShaper (setting, drive);
            // Each figure is relative to its own input, so the two comparisons below are about
            // falling gain: the loud tone may still leave with more level than the quiet one. The
            // inputs lie about 10.9 dB under and 6 dB over the calibration sine.
            const auto quiet = levelDb (shaper, 1000.0, 0.1f), calibrated = levelDb (shaper, 1000.0, 0.35f), loud = levelDb (shaper, 1000.0, 0.7f);

            EXPECT_LT (std::abs (calibrated), 2.5) << describe (setting, drive);
            EXPECT_GT (quiet, calibrated) << describe (setting, drive);
            EXPECT_GT (calibrated, loud) << describe (setting, drive);
        }
}

TEST (ShaperProcess, UnknownCharacterReturnsTheInput)
{
    for (auto value : { -1, 4, 100 })
    {
        // Starting from a working setting at full drive shows that the unknown value replaces it,
        // rather than being ignored. The new drive of 0.8 rules out the plain pass-through of
        // drive 0.
        auto shaper = preparedShaper (allSettings[5], 1.0f);
        shaper.setParams (static_cast<Character> (value), 0.8f, 0);

        for (auto x : { -2.0f, -0.3f, 0.0f, 0.45f, 5.0f })
        {
            EXPECT_EQ (shaper.process (x), x) << "character " << value << ", x " << x;
            EXPECT_EQ (shaper.curve (x), x) << "character " << value << ", x " << x;
        }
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
            // This also holds at i = 0 and gives 47 calls over the 3000 samples. A call that
            // cleared a filter's memory or came to slightly different coefficients would break the
            // bit comparison.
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

    for (const auto& setting : allSettings)
    {
        // Two shapers with their own memory, moved to a new drive: one derives, one copies.
        auto derived = preparedShaper (allSettings[(&setting - allSettings + 1) % 6], 0.3f);
        // The run fills the memory under the next setting in the table, wrapping from index 5 to
        // 0, so the change below switches character or variant as well as drive. The copy has to
        // come after it to share that memory.
        run (derived, input);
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
            auto single = preparedShaper (setting, drive), runs = single;
            const auto expected = run (single, input);

            // Runs of 37 and of 150, longer than the shaper's internal stages.
            std::vector<float> output (input.size());
            // The length flips between 37 and 150, since 187 - 37 = 150 and back. The start must
            // advance before the flip: the other way round, the second run would begin at 150 and
            // leave samples 37 to 149 unprocessed. The starts go 0, 37, 187, 224 and so on to 972,
            // where the last run is cut to 28 samples.
            for (size_t start = 0, length = 37; start < input.size(); start += length, length = 187 - length)
                runs.process (input.data() + start, output.data() + start, (int) std::min (length, input.size() - start));

            EXPECT_TRUE (bitIdentical (output, expected)) << setting.name << " at drive " << drive;
        }
}

TEST (ShaperState, APairGivesExactlyTheSamplesOfEachAlone)
{
    const auto input = testSignal (1000);
    // The reversed signal gives the two sides different samples, so swapped channels or memory
    // leaking from one to the other would show.
    std::vector<float> other (input.rbegin(), input.rend());

    for (float drive : { 0.05f, 0.5f, 1.0f })
        for (const auto& setting : allSettings)
        {
            auto left = preparedShaper (setting, drive), right = left;
            // These copies must be taken before the single runs below, which advance the memories
            // of left and right.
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
            // Equal output alone could hide a memory left behind at the end of the last block,
            // which would only be heard in the next one.
            EXPECT_EQ (std::memcmp (&pairLeft, &left, sizeof (Shaper)), 0) << setting.name << ": memories after the run";
        }
}

TEST (ShaperState, ResetMatchesAFreshPrepare)
{
    const auto input = testSignal (2000);

    for (const auto& setting : allSettings)
    {
        auto used = preparedShaper (setting, 0.9f);
        run (used, input);
        // No setParams follows, so the match also needs reset to keep the settings and clear only
        // the memory.
        used.reset();

        auto fresh = preparedShaper (setting, 0.9f);
        EXPECT_TRUE (bitIdentical (run (used, input), run (fresh, input))) << setting.name;
    }
}

TEST (ShaperState, MemorySumFlagsANonFiniteInputThatResetRemoves)
{
    const auto input = testSignal (500);

    for (const auto& setting : allSettings)
    {
        auto shaper = preparedShaper (setting, 0.7f);
        EXPECT_EQ (shaper.memorySum(), 0.0f) << setting.name;

        run (shaper, input);
        EXPECT_TRUE (std::isfinite (shaper.memorySum())) << setting.name;
        // Without this, a sum that read no memory at all would pass the checks for zero.
        EXPECT_NE (shaper.memorySum(), 0.0f) << setting.name;

        shaper.process (std::numeric_limits<float>::quiet_NaN());
        // An ordinary sample after the NaN shows that the bad value stays in the memory, so later
        // good input does not hide it from the sum.
        shaper.process (0.1f);
        EXPECT_FALSE (std::isfinite (shaper.memorySum())) << setting.name;

        shaper.reset();
        EXPECT_EQ (shaper.memorySum(), 0.0f) << setting.name;
        EXPECT_TRUE (std::isfinite (shaper.process (0.3f))) << setting.name;
    }
}

TEST (ShaperState, AByteCopyContinuesIdentically)
{
    // memcpy is only defined for such types. A member that owns storage, such as a vector, stops
    // the build here.
    static_assert (std::is_trivially_copyable_v<Shaper>);

    const auto input = testSignal (3000);
    const std::vector<float> head (input.begin(), input.begin() + 1000), tail (input.begin() + 1000, input.end());

    for (const auto& setting : allSettings)
    {
        auto original = preparedShaper (setting, 0.8f);
        run (original, head);

        // This one is never prepared, so its rate, coefficients and memory must all arrive with
        // the bytes.
        Shaper copy;
        std::memcpy (&copy, &original, sizeof (Shaper));

        // If a Shaper held a pointer into itself, the copy would work on the original's memory and
        // the two runs would disturb each other.
        EXPECT_TRUE (bitIdentical (run (copy, tail), run (original, tail))) << setting.name;
    }
}
