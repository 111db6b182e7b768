// The shaper running: each character's chain, runs and pairs, settings changing mid-stream, memory.

#include "engine/ShaperFixture.h"

#include <functional>
#include <limits>

using namespace shaper_testing;

namespace
{
    /** The per-sample chains written out with the plain shaping functions and the shaper's public
        gains, run on the filter records of a copy; the shaper's own process uses its derived terms.
    */
    float referenceStep (Shaper& s, float x)
    {
        using namespace holm;
        // Each call advances the filter memories in s, so it has to be made once per sample, in
        // order, and on a copy that the tested shaper does not share.
        const float g = s.gain;
        float z = x;

        switch (s.character)
        {
            case Character::Tube:
            {
                const float x1 = s.tubeSplitA.lowpass (x);
                const float h = x - x1;
                // Taking the low-pass away twice leaves a steeper high band than one split would.
                // A constant input settles to an h of 0, so it ends up entirely in lo.
                const float hi = h - s.tubeSplitB.lowpass (h);
                // The low band is whatever the high band leaves, so the two add up to x again,
                // whatever the splits do.
                const float lo = x - hi;
                // Only variant 1 steps the presence filter; in the other branch its memory stands
                // still.
                const float m = s.variant == 1 ? biasedSigmoid (g * s.pentodePresence.process (hi), s.bias) / g
                                               : biasedTanh (g * hi, s.bias) / g;
                // The low path uses the tanh curve in both variants, with its own gain and 0.3 of
                // lowBias.
                const float l = biasedTanh (s.lowGain * lo, 0.3f * s.lowBias) / s.lowGain;
                // The biased curves turn a signal into a signal plus an offset, so the blocker
                // sits behind both paths, once they are summed.
                z = s.tubeLowpass.lowpass (s.dcBlockA.process (s.makeup * m + s.lowMakeup * l));
                break;
            }

            case Character::Tape:
            {
                // The inner call runs first: bump A, then B, and the shaping only after both.
                const float p = s.tapeBumpB.process (s.tapeBumpA.process (x));
                z = s.tapeLowpass.lowpass (s.makeup * std::tanh (g * p) / g);
                break;
            }

            case Character::Iron:
            {
                const float lo = s.ironSplit.lowpass (x);
                // A single split is enough here: hi is the rest of x, and each band is then driven
                // and scaled back by a gain of its own.
                const float hi = x - lo;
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
                // The offset of the first biased stage is blocked before the second stage, which
                // would otherwise be driven off centre.
                const float u = s.dcBlockA.process (biasedTanh (g1 * s.sizzleEmphasis.process (hi), s.bias));
                const float w = s.sizzleLowpassA.lowpass (u);
                // Both stage gains are divided out here in one go, since the first stage's output
                // was passed on without scaling.
                const float q = std::tanh (g2 * w) / (g1 * g2);
                const float r = s.sizzleLowpassC.lowpass (s.sizzleLowpassB.lowpass (s.sizzleDeemphasis.process (q)));
                // The low path has a fixed bias of 0.08 and its own blocker, since its offset does
                // not pass through the one in the high path.
                const float l = s.dcBlockB.process (s.lowMakeup * biasedTanh (s.lowGain * lo, 0.08f) / s.lowGain);
                z = l + s.makeup * r;
                break;
            }

            default:
                return x;
        }

        // The dry input is mixed in behind the whole chain, so below full wet it goes round the
        // filters and the DC blockers too.
        return x + (z - x) * s.wet;
    }
}

//==============================================================================
TEST (ShaperProcess, DriveZeroReturnsTheInputExactlyWhileTheFiltersRun)
{
    const auto input = testSignal (3000);

    for (const auto& setting : allSettings)
    {
        const auto fresh = preparedShaper (setting, 0.0f);
        auto shaper = fresh;

        // With wet at 0 the chain's result is multiplied away, so the comparison can be exact and
        // needs no tolerance.
        EXPECT_EQ (run (shaper, input), input) << setting.name;
        // Both records hold the same settings, so a difference in their bytes has to come from the
        // filter memories. They must keep running at drive 0, or raising the drive would start the
        // filters from stale values.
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
            // The copy is taken before the first sample, so both sides start from the same
            // settings and the same empty memories.
            auto reference = shaper;
            float worst = 0.0f;
            size_t worstIndex = 0;

            for (size_t i = 0; i < input.size(); ++i)
            {
                const float expected = referenceStep (reference, input[i]);
                // The error is absolute for small outputs and relative for large ones, as the two
                // sides round differently and cannot agree to the bit.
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

        for (int i = 0; i < (int) oversampledRate; ++i)   // one second, 50 time constants of the 8 Hz blockers
            y = shaper.process (level);

        // Drive 0.7 is fully wet, so no dry share carries the constant past the blockers. At drive
        // 0.04, where wet is 0.5, half of it would remain: 0.25.
        if (setting.character == Character::Tube || setting.character == Character::Sizzle)
        {
            EXPECT_NEAR (y, 0.0f, 1.0e-5f) << setting.name;
        }
        else
        {
            // Their filters pass DC unchanged, so the static curve is what remains.
            EXPECT_GT (std::abs (y), 0.1f) << setting.name;
            // For Iron this works because a settled constant lies wholly in the low band, and its
            // curve is drawn from the low path alone.
            EXPECT_NEAR (y, shaper.curve (level), 1.0e-5f) << setting.name;
        }
    }
}

TEST (ShaperProcess, UnknownCharacterReturnsTheInput)
{
    for (auto value : { -1, 4, 100 })
    {
        // It starts as Sizzle at full drive, so settings left over from a known character would
        // show in the output.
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
    struct BypassCase
    {
        const char* name;
        Setting setting;
        std::function<void (Shaper&)> change;
    };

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
            c.change (changed);

            // Bit identity is the point here: a filter that was merely almost flat would already
            // change the last bits.
            EXPECT_TRUE (bitIdentical (run (shaper, input), run (changed, input))) << c.name << " at drive " << drive;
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
            // This also hits sample 0, so the settings are derived again 47 times over the 3000
            // samples. Any filter memory that setParams cleared or rescaled would show from the
            // next sample on.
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
        // The starting setting is the next one in the table, with the last wrapping round to the
        // first, so the move changes more than the drive. This run fills the memories that both
        // shapers must keep.
        run (derived, input);
        // Copied after the run, so both go into the change with the same history.
        auto copied = derived;

        auto source = preparedShaper (setting, 0.8f);
        run (source, testSignal (100));   // a memory of its own, which must not come along
        derived.setParams (setting.character, 0.8f, setting.variant);
        // Only settings may cross over. If the source's memory came along, the two outputs would
        // part at the first samples.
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
            // The length flips between 37 and 150, as 187 - 37 is 150 and 187 - 150 is 37. The
            // increment uses the old length before it is replaced. The last run starts at 972 and
            // is cut to the 28 samples that are left.
            for (size_t start = 0, length = 37; start < input.size(); start += length, length = 187 - length)
                runs.process (input.data() + start, output.data() + start, (int) std::min (length, input.size() - start));

            EXPECT_TRUE (bitIdentical (output, expected)) << setting.name << " at drive " << drive;
        }
}

TEST (ShaperState, APairGivesExactlyTheSamplesOfEachAlone)
{
    const auto input = testSignal (1000);
    // The second channel is the input backwards, so channels that were swapped or shared a memory
    // would give different samples.
    std::vector<float> other (input.rbegin(), input.rend());

    for (float drive : { 0.05f, 0.5f, 1.0f })
        for (const auto& setting : allSettings)
        {
            auto left = preparedShaper (setting, drive), right = left;
            // The pair gets its own copies before the single runs below advance the originals.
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
            // Equal samples could still hide a memory that was not written back at the end of a
            // run; comparing the bytes finds it.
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
        // The settings have to survive this call, since the shaper is not given its parameters
        // again before the comparison.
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
        // A new shaper has all its memories at zero, so the sum is compared exactly.
        EXPECT_EQ (shaper.memorySum(), 0.0f) << setting.name;

        run (shaper, input);
        EXPECT_TRUE (std::isfinite (shaper.memorySum())) << setting.name;
        EXPECT_NE (shaper.memorySum(), 0.0f) << setting.name;

        // The filters feed their memory back into itself, so one NaN stays in it.
        shaper.process (std::numeric_limits<float>::quiet_NaN());
        // A finite sample afterwards does not wash it out, which is why the sum can still report
        // it later.
        shaper.process (0.1f);
        EXPECT_FALSE (std::isfinite (shaper.memorySum())) << setting.name;

        shaper.clearMemory();
        EXPECT_EQ (shaper.memorySum(), 0.0f) << setting.name;
        // The setting is kept and the next sample is finite again, so clearing is enough to
        // recover without a new prepare.
        EXPECT_TRUE (std::isfinite (shaper.process (0.3f))) << setting.name;
    }
}

TEST (ShaperState, AByteCopyContinuesIdentically)
{
    // Copying with memcpy is only defined for trivially copyable types, so this stops the build if
    // Shaper gains a member that breaks it.
    static_assert (std::is_trivially_copyable_v<Shaper>);

    const auto input = testSignal (3000);
    const std::vector<float> head (input.begin(), input.begin() + 1000), tail (input.begin() + 1000, input.end());

    for (const auto& setting : allSettings)
    {
        auto original = preparedShaper (setting, 0.8f);
        run (original, head);

        Shaper copy;
        // This replaces the settings along with the memories, so the copy needs no prepare or
        // setParams of its own.
        std::memcpy (&copy, &original, sizeof (Shaper));

        // The order in which the two runs are evaluated is not fixed. It does not matter as long
        // as the records share nothing, and a pointer back into the original would break that.
        EXPECT_TRUE (bitIdentical (run (copy, tail), run (original, tail))) << setting.name;
    }
}
