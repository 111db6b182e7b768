#include "cli/demo/DemoSignal.h"
#include "engine/SaturationEngine.h"
#include "engine/loudness/LevelSteps.h"
#include "plugin/Parameters.h"
#include "support/EngineProbe.h"
#include "support/loudness/EngineRender.h"
#include "support/loudness/Material.h"
#include "support/loudness/Loudness.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <functional>
#include <iomanip>
#include <iostream>
#include <sstream>

namespace engine = tarven::engine;
using namespace tarven::testing;
using engine::AutoGain;
using engine::EngineParameters;
using engine::KWeighting;
using engine::SaturationEngine;

namespace
{
    constexpr double rate = 48000.0;
    constexpr int block = 480;   // 10 ms
    constexpr int seconds = (int) rate;

    EngineParameters with (const engine::CharacterSetting& setting, float drive, bool autoGain)
    {
        return engineParameters (setting, drive, autoGain);
    }

    /** The input through a freshly prepared engine in 10 ms chunks, as renderEngine does. */
    juce::AudioBuffer<float> render (EngineParameters p, const juce::AudioBuffer<float>& input,
                                     const std::function<void (int, EngineParameters&)>& change = {},
                                     const std::function<void (int, const SaturationEngine&)>& watch = {})
    {
        return renderEngine (p, input, rate, block, change, watch);
    }

    /** Output minus input loudness over the last 3 s of a render, in LU. */
    double difference (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output)
    {
        const auto from = input.getNumSamples() - 3 * seconds;
        return lufs (output, from, 3 * seconds) - lufs (input, from, 3 * seconds);
    }

    double responseDb (const KWeighting::Coefficients& c, double hz, double sampleRate)
    {
        const auto w = std::polar (1.0, -juce::MathConstants<double>::twoPi * hz / sampleRate);
        return 20.0 * std::log10 (std::abs ((c.b0 + c.b1 * w + c.b2 * w * w) / (1.0 + c.a1 * w + c.a2 * w * w)));
    }
}

TEST (AutoGain, KWeightingIsDerivedForTheRateAndGivesTheStandardsFiltersAt48kHz)
{
    struct Stage
    {
        KWeighting::Coefficients (*derive) (double);
        TabulatedStage tabulated;
        const char* name;
    };

    for (const auto& [derive, tabulated, name] : { Stage { KWeighting::shelf, kWeightingShelf48k, "shelf" },
                                                   Stage { KWeighting::highPass, kWeightingHighPass48k, "high-pass" } })
    {
        const auto c = derive (48000.0);
        EXPECT_NEAR (c.b0, tabulated.b0, 1e-6) << name;
        EXPECT_NEAR (c.b1, tabulated.b1, 1e-6) << name;
        EXPECT_NEAR (c.b2, tabulated.b2, 1e-6) << name;
        EXPECT_NEAR (c.a1, tabulated.a1, 1e-6) << name;
        EXPECT_NEAR (c.a2, tabulated.a2, 1e-6) << name;

        // At other rates the same curve (the high-pass's unnormalised 1, -2, 1 lets its pass band
        // drift by 0.05 dB at 22.05 kHz): a rate taken as 48 kHz would put the corners elsewhere.
        for (auto sampleRate : { 22050.0, 44100.0, 96000.0, 192000.0 })
            for (auto hz : { 20.0, 40.0, 200.0, 1000.0, 2000.0, 5000.0 })
                EXPECT_NEAR (responseDb (derive (sampleRate), hz, sampleRate), responseDb (c, hz, 48000.0), 0.1)
                    << name << " at " << hz << " Hz, " << sampleRate << " Hz rate";
    }
}

#if HOLM_FLOAT4
TEST (AutoGain, KWeightingOfAPairInLanesGivesTheBitsOfEachChannelAlone)
{
    // The stereo path runs both channels in one register; each lane must be the one-channel filter.
    juce::Random random (7);
    std::vector<float> left (4096), right (4096);

    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = random.nextFloat() * 2.0f - 1.0f;
        right[i] = i % 512 < 8 ? 1.0e-30f : random.nextFloat() * 0.01f;   // denormal-sized stretches too
    }

    KWeighting::Filter pairLeft, pairRight, aloneLeft, aloneRight;

    for (auto* f : { &pairLeft, &pairRight, &aloneLeft, &aloneRight })
        f->prepare (44100.0);

    // In two calls, so that the state carried between them counts as well.
    for (const auto& [start, length] : { std::pair { 0, 1000 }, { 1000, 3096 } })
        KWeighting::Filter::processPair (pairLeft, pairRight, left.data() + start, right.data() + start, length, [&] (int i, engine::Double2 y) {
            const auto at = (size_t) (start + i);
            ASSERT_EQ (engine::laneOf (y, 0), aloneLeft.process ((double) left[at])) << at;
            ASSERT_EQ (engine::laneOf (y, 1), aloneRight.process ((double) right[at])) << at;
        });
}
#endif

TEST (AutoGain, OutputIsAsLoudAsTheInputForEveryCharacterDriveAndLevel)
{
    // 10 s of each signal; the last 3 s measured with the tests' own meter. Pink noise at three
    // levels and the tool's demo loop, every setting at drive 0, 0.5 and 1. Off, the same renders
    // differ by up to some 20 LU at drive 1 (the table below shows both).
    struct Signal
    {
        const char* name;
        juce::AudioBuffer<float> samples;
    };

    const Signal signals[] = {
        { "pink -30 dBFS", pinkNoise (10 * seconds, -30.0) },
        { "pink -18 dBFS", pinkNoise (10 * seconds, -18.0) },
        { "pink -6 dBFS", pinkNoise (10 * seconds, -6.0) },
        { "demo", tarven::demo::DemoSignal::make (rate, 10.0) },
    };

    std::ostringstream table;
    table << std::fixed << std::setprecision (2);
    double worst = 0.0;

    for (const auto& signal : signals)
    {
        table << signal.name << " (output - input, LU, off / on):\n";

        for (const auto& setting : engine::characterSettings)
        {
            table << "  " << std::setw (14) << std::left << setting.name << std::right;

            for (auto drive : { 0.0f, 0.5f, 1.0f })
            {
                const auto on = difference (signal.samples, render (with (setting, drive, true), signal.samples));
                const auto off = difference (signal.samples, render (with (setting, drive, false), signal.samples));
                worst = std::max (worst, std::abs (on));
                table << "  drive " << drive << ": " << std::setw (6) << off << " / " << std::setw (5) << on;

                EXPECT_NEAR (on, 0.0, 0.5) << signal.name << ", " << setting.name << ", drive " << drive << " (off: " << off << ")";
            }

            table << "\n";
        }
    }

    std::cout << table.str() << "largest difference with auto gain on: " << worst << " LU" << std::endl;
}

TEST (AutoGain, AChangeOfDriveIsPredictedAtOnce)
{
    // Steady noise at Sizzle's drive 0 for 5 s, then drive 1, some 15 dB louder at this level
    // and then some 4 dB quieter at 0.5: the curve the shapers run predicts the new loudness the
    // moment it is taken, so from 0.2 s after each change the momentary loudness (400 ms) is
    // within 1.5 LU of the input's and the last second within 0.5 LU.
    const auto input = pinkNoise (15 * seconds, -30.0);
    const auto output = render (with (tarven::engine::characterSettings[5], 0.0f, true), input, [] (int start, EngineParameters& p) {
        p.drive = start < 5 * seconds ? 0.0f : start < 10 * seconds ? 1.0f
                                                                    : 0.5f;
    });

    const LoudnessMeter in (input), out (output);

    for (auto change : { 5.0, 10.0 })
    {
        for (auto t = change + 0.2; t < change + 5.0; t += 0.1)
            ASSERT_NEAR (out.momentary (t), in.momentary (t), 1.5) << "at " << t << " s";

        EXPECT_NEAR (out.lufsOf ((int) ((change + 4.0) * rate), (int) ((change + 5.0) * rate)),
                     in.lufsOf ((int) ((change + 4.0) * rate), (int) ((change + 5.0) * rate)), 0.5);
    }
}

TEST (AutoGain, LevelStepsTellANewLevelFromTheMaterialsOwnSwing)
{
    // Parts of power swinging by 10 dB from one to the next (as speech's and a drum loop's do),
    // then a step of 12 dB up or down, or a swing twice as wide: a step is told within the
    // 100 ms its window takes to fill, a wider swing of the same mean never, and nothing before
    // the stretch has lasted a second.
    struct Case
    {
        const char* name;
        double stepDb;    // from part 300 on
        double swingDb;   // from part 300 on, peak to peak
        int toldBy;       // parts after the step, or -1 for never
    };

    for (const auto& [name, stepDb, swingDb, toldBy] :
         { Case { "12 dB up", 12.0, 10.0, tarven::engine::LevelSteps::windowParts }, Case { "12 dB down", -12.0, 10.0, tarven::engine::LevelSteps::windowParts },
           Case { "a swing twice as wide", 0.0, 20.0, -1 }, Case { "nothing", 0.0, 10.0, -1 } })
    {
        tarven::engine::LevelSteps steps;
        steps.reset();
        int told = -1;

        for (int part = 0; part < 600; ++part)
        {
            const auto swing = part < 300 ? 10.0 : swingDb;
            const auto db = (part >= 300 ? stepDb : 0.0) + (part % 2 == 0 ? swing / 2 : -swing / 2);

            if (steps.add (std::pow (10.0, db / 10.0)))
            {
                ASSERT_GE (part, 300) << name << ": a step told in the steady swing";

                if (told < 0)
                    told = part - 300;
            }
        }

        if (toldBy < 0)
            EXPECT_EQ (told, -1) << name;
        else
            EXPECT_TRUE (told >= 0 && told <= toldBy) << name << ": told after " << told << " parts";
    }
}

TEST (AutoGain, SilenceHoldsTheGain)
{
    // Settled on noise, then 6 s of digital silence or of noise at -80 dBFS (below -70 LUFS): the
    // gain stays where it was, and to the bit once the weighting filters' ring-out has passed
    // (it still makes the first 100 ms of silence a reading). Sizzle's level compensation lifts quiet material far more than loud, so a gain that
    // followed the quiet noise would fall by many dB; digital silence has no ratio at all, and a
    // reading from what is left of the noise in the window drifts as the window empties.
    struct Case
    {
        const char* name;
        float level;   // linear gain on the noise during the silence
    };

    for (const auto& [name, level] : { Case { "digital silence", 0.0f }, { "noise at -80 dBFS", std::pow (10.0f, -62.0f / 20.0f) } })
    {
        auto input = pinkNoise (11 * seconds, -18.0);
        input.applyGain (0, 5 * seconds, 6 * seconds, level);
        input.applyGain (1, 5 * seconds, 6 * seconds, level);
        std::vector<float> gains;

        render (with (engine::characterSettings[5], 1.0f, true), input, {},
                [&gains] (int, const SaturationEngine& engine) { gains.push_back (inspect (engine).autoGainDecibels); });

        const auto before = gains[499];
        EXPECT_LT (before, -3.0f) << name << ": the gain had somewhere to be";

        for (size_t i = 500; i < gains.size(); ++i)
        {
            ASSERT_NEAR (gains[i], before, 0.05f) << name << ", " << 0.01 * (double) (i - 499) << " s into the silence";

            if (i >= 520)
            {
                ASSERT_EQ (gains[i], gains[520]) << name << ", " << 0.01 * (double) (i - 499) << " s into the silence";
            }
        }
    }
}

TEST (AutoGain, IsTrackedWhileOffSwitchesIn20MillisecondsAndOffLeavesTheSamplesAlone)
{
    // Off for 5 s, on for 2, off again: switched on, the output is matched at once; switched off,
    // it is, 20 ms later and to the bit, the output of an engine that never had it on.
    const auto input = pinkNoise (9 * seconds, -18.0);
    const auto p = with (engine::characterSettings[5], 1.0f, false);
    std::vector<float> applied, tracked;

    const auto switched = render (
        p, input, [] (int start, EngineParameters& q) { q.autoGain = start >= 5 * seconds && start < 7 * seconds; },
        [&] (int, const SaturationEngine& engine) {
            applied.push_back (inspect (engine).autoGain);
            tracked.push_back (std::pow (10.0f, inspect (engine).autoGainDecibels / 20.0f));
        });
    const auto never = render (p, input);

    EXPECT_LT (tracked[499], 0.7f) << "tracked while off";
    EXPECT_EQ (applied[499], 1.0f);
    EXPECT_NEAR (applied[500], 0.5f * (1.0f + tracked[500]), 1e-5f) << "half way through the fade";
    EXPECT_NEAR (applied[501], tracked[501], 1e-4f) << "the tracked gain (to within a part's ramp), after 20 ms";
    EXPECT_NEAR (lufs (switched, 5 * seconds, seconds), lufs (input, 5 * seconds, seconds), 0.5) << "matched from the switch on";
    EXPECT_EQ (applied[701], 1.0f);
    EXPECT_EQ (maxDifference (switched, never, 7 * seconds + 960), 0.0f);
    EXPECT_GT (maxDifference (switched, never, 5 * seconds), 0.1f);
}

TEST (AutoGain, NonFiniteInputLeavesTheGainFiniteAndTheMeterWorking)
{
    // A chunk of NaN and, half a second later, one of infinities amid steady noise: the gain stays
    // finite and where it was, and the meters work on: when the drive falls afterwards, the gain
    // follows it to a match again (a meter stuck on NaN would hold the gain for good).
    auto input = pinkNoise (14 * seconds, -18.0);
    const float values[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() };

    for (int i = 0; i < 2; ++i)
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (input.getWritePointer (ch, 5 * seconds + i * seconds / 2), values[i], block);

    std::vector<float> gains;
    auto output = render (
        with (engine::characterSettings[5], 1.0f, true), input, [] (int start, EngineParameters& p) { p.drive = start < 6 * seconds ? 1.0f : 0.5f; },
        [&gains] (int, const SaturationEngine& engine) { gains.push_back (inspect (engine).autoGainDecibels); });

    for (size_t i = 0; i < gains.size(); ++i)
        ASSERT_TRUE (std::isfinite (gains[i])) << "after " << 0.01 * (double) (i + 1) << " s";

    EXPECT_NEAR (gains[599], gains[499], 0.5f) << "through the bad chunks";
    EXPECT_GT (gains.back() - gains[599], 3.0f) << "the lower drive is some 4 dB quieter";

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 7 * seconds; i < 14 * seconds; ++i)
            ASSERT_TRUE (std::isfinite (output.getSample (ch, i)));

    EXPECT_NEAR (difference (input, output), 0.0, 0.5);
}

TEST (AutoGain, FindsItsLevelWithinTwoSecondsOfTheStart)
{
    // Sizzle at drive 1 on quiet noise comes out some 20 LU louder: at 3 dB/s from the start the
    // gain would take seven seconds to get there. It follows faster until its first full window.
    const auto input = pinkNoise (3 * seconds, -45.0);
    const auto p = with (engine::characterSettings[5], 1.0f, true);
    const auto on = render (p, input);
    auto offParameters = p;
    offParameters.autoGain = false;
    const auto off = render (offParameters, input);

    EXPECT_GT (lufs (off, 2 * seconds, seconds) - lufs (input, 2 * seconds, seconds), 15.0);
    EXPECT_NEAR (lufs (on, 2 * seconds, seconds), lufs (input, 2 * seconds, seconds), 0.5);
}

TEST (AutoGain, TheOutputIsTheSameWhateverTheBlockSize)
{
    // A host's block size is not the user's choice: a render offline and the same track played
    // must come out the same, the first sound's prediction included.
    const auto input = scaledTo (drumLoop (rate, 1.5), -30.0);
    const auto p = engineParameters (engine::characterSettings[5], 1.0f, true);
    const auto reference = renderEngine (p, input, rate, 480);

    for (const int chunk : { 1, 37, 512, 4096 })
    {
        const auto output = renderEngine (p, input, rate, chunk);
        int differing = 0;

        for (int ch = 0; ch < output.getNumChannels(); ++ch)
            for (int i = 0; i < output.getNumSamples(); ++i)
                differing += output.getSample (ch, i) != reference.getSample (ch, i) ? 1 : 0;

        EXPECT_EQ (differing, 0) << "blocks of " << chunk;
    }
}

TEST (AutoGain, HostileSignalsThenMusicNeverGetABoostOverSixDecibelsAboveTheInputsPeak)
{
    // Each row: 6 s of a signal that K-weighting and the engine treat very differently, or one
    // the shapers flatten hard, then 6 s of the demo loop 12 dB down (or a full-scale square).
    // Measured in 10 ms windows of the output: its peak over the input's peak in that window and
    // the 60 ms before (the input runs 65 samples ahead of the output). With Auto Gain on, no
    // window is more than 6 dB over the input's peak unless the engine alone (off) puts it there,
    // the tracked gain never boosts by more than 12 dB, and on the near-Nyquist, DC and
    // infrasonic parts it does not climb at all.
    struct Row
    {
        const char* name;
        double sampleRate;
        int setting;   // index into characterSettings
        float drive;
        std::function<float (int ch, int i, double sampleRate)> hostile;
        bool shouldHold;    // the gain must not climb during the hostile part
        bool squareAfter;   // a full-scale 100 Hz square follows instead of the music
    };

    const auto nearNyquist = [] (int, int i, double) { return std::sin (juce::MathConstants<float>::pi * 0.996f * (float) (i % 500)); };
    const auto square = [] (int, int i, double fs) { return std::fmod ((double) i * 100.0 / fs, 1.0) < 0.5 ? 1.0f : -1.0f; };
    juce::Random random (3);
    const auto noise = [&random] { return 0.1f * (random.nextFloat() * 2.0f - 1.0f); };   // about -20 dBFS

    const Row rows[] = {
        { "0.498 fs tone, then square", 48000.0, 0, 0.3f, nearNyquist, true, true },
        { "0.498 fs tone, then square, 384 kHz", 384000.0, 0, 0.3f, nearNyquist, true, true },
        { "0.498 fs tone, then music (Sizzle 1)", 48000.0, 5, 1.0f, nearNyquist, true, false },
        { "DC 0.7 + noise -20 dBFS, Sizzle 0.5", 48000.0, 5, 0.5f, [&] (int, int, double) { return 0.7f + noise(); }, true, false },
        { "5 Hz sine + noise -20 dBFS, Tape 0.5", 48000.0, 2, 0.5f,
          [&] (int, int i, double fs) { return 0.7f * (float) std::sin (juce::MathConstants<double>::twoPi * 5.0 * i / fs) + noise(); }, true, false },
        { "100 Hz square 0 dBFS, Pentode 1, then music", 48000.0, 1, 1.0f, square, false, false },
    };

    std::ostringstream table;
    table << std::fixed << std::setprecision (1)
          << "hostile signal, then music: largest output peak over the input's (dB), seconds over +6 dB; off / on; largest boost\n";

    for (const auto& row : rows)
    {
        const auto fs = row.sampleRate;
        const auto part = (int) (6.0 * fs), total = 2 * part;
        const auto music = tarven::demo::DemoSignal::make (fs, 6.0);
        juce::AudioBuffer<float> input (2, total);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < total; ++i)
                input.setSample (ch, i,
                                 i < part          ? row.hostile (ch, i, fs)
                                 : row.squareAfter ? square (ch, i, fs)
                                                   : 0.25f * music.getSample (ch, i - part));

        auto p = with (engine::characterSettings[row.setting], row.drive, true);
        std::vector<float> gains;

        const auto renderWith = [&] (bool on) {
            p.autoGain = on;
            SaturationEngine engine;
            const auto chunk = (int) (fs / 100.0);
            engine.prepare (fs, chunk, p);
            std::atomic<float> level { 0.0f };
            auto output = input;

            for (int start = 0; start < total; start += chunk)
            {
                juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, start, std::min (chunk, total - start));
                engine.process (view, 2, 2, p, level);

                if (on)
                    gains.push_back (inspect (engine).autoGainDecibels);
            }

            return output;
        };

        const auto off = renderWith (false), on = renderWith (true);
        const auto window = (int) (fs / 100.0), before = (int) (0.06 * fs);

        const auto peakOf = [] (const juce::AudioBuffer<float>& b, int from, int to) {
            auto peak = 0.0f;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = std::max (0, from); i < std::min (to, b.getNumSamples()); ++i)
                    peak = std::max (peak, std::abs (b.getSample (ch, i)));
            return peak;
        };

        double worstOn = -100.0, worstOff = -100.0, secondsOn = 0.0, secondsOff = 0.0;

        for (int start = 0; start + window <= total; start += window)
        {
            const auto in = peakOf (input, start - before, start + window);
            const auto overOn = 20.0 * std::log10 (peakOf (on, start, start + window) / in);
            const auto overOff = 20.0 * std::log10 (peakOf (off, start, start + window) / in);
            worstOn = std::max (worstOn, overOn);
            worstOff = std::max (worstOff, overOff);
            secondsOn += overOn > 6.0 ? 0.01 : 0.0;
            secondsOff += overOff > 6.0 ? 0.01 : 0.0;

            EXPECT_LE (overOn, std::max (overOff, 6.0) + 0.01) << row.name << ", at " << (double) start / fs << " s";
        }

        const auto largest = *std::max_element (gains.begin(), gains.end());
        const auto duringHostile = *std::max_element (gains.begin(), gains.begin() + (std::ptrdiff_t) (gains.size() / 2));
        table << "  " << std::setw (44) << std::left << row.name << std::right << std::setw (6) << worstOff << " dB " << std::setw (4)
              << secondsOff << " s / " << std::setw (6) << worstOn << " dB " << std::setw (4) << secondsOn << " s; " << largest << " dB\n";

        EXPECT_LE (largest, 12.0f) << row.name;

        if (row.shouldHold)
        {
            EXPECT_LE (duringHostile, 0.5f) << row.name << ": the gain climbed on content the engine takes away";
        }
    }

    std::cout << table.str() << std::flush;
}
