// Auto Gain on music-like material made for these tests alone, measured with the tests' own
// BS.1770 meter (momentary 400 ms, short-term 3 s, integrated with the standard's gates): from
// the first beat, after level steps and silence, without pumping, and through a change of
// character. Each table prints its figures.
//
// A saturator changes the balance within the material as well as its loudness: at drive 1 a
// hit comes out squashed and the quiet between hits lifted, so even a gain that knew the whole
// file in advance and never moved would leave some momentary windows far from the input's.
// Each row prints that settled gain's figure beside the auto gain's ("settled"), and where it
// is beyond a limit the auto gain must come within 0.75 LU of it (a gain that has only heard
// the first half second cannot know the file).

#include "support/EngineProbe.h"
#include "support/loudness/EngineRender.h"
#include "support/loudness/Loudness.h"
#include "support/loudness/Material.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <iostream>
#include <sstream>

namespace engine = tarven::engine;
using namespace tarven::testing;
using engine::SaturationEngine;

namespace
{
    constexpr double rate = 48000.0;
    constexpr int chunk = 480;   // 10 ms

    /** A render with Auto Gain on: the output, and the applied gain in dB after each chunk. */
    struct Matched
    {
        juce::AudioBuffer<float> output;
        std::vector<double> gainsDb;
    };

    Matched renderMatched (engine::EngineParameters p, const juce::AudioBuffer<float>& input,
                           const std::function<void (int, engine::EngineParameters&)>& change = {})
    {
        p.autoGain = true;
        std::vector<double> gains;
        auto output = renderEngine (p, input, rate, chunk, change, [&gains] (int, const SaturationEngine& engine) {
            gains.push_back (20.0 * std::log10 ((double) inspect (engine).autoGain));
        });
        return { std::move (output), std::move (gains) };
    }

    /** The render without Auto Gain times a gain in dB over [from, to) seconds: what a gain
        settled in advance on that stretch would give there. */
    juce::AudioBuffer<float> withGain (juce::AudioBuffer<float> off, double gainDb, double from = 0.0, double to = HUGE_VAL)
    {
        const auto start = (int) std::lround (from * rate), end = (int) std::min ((double) off.getNumSamples(), std::round (to * rate));
        off.applyGain (start, end - start, (float) std::pow (10.0, gainDb / 20.0));
        return off;
    }

    /** Which momentary or short-term window a figure is over. */
    enum class Window
    {
        momentary,
        shortTerm
    };

    /** The largest difference, output less input, of the windows that end in [from, to), of
        those whose input the standard's gates would keep in the stretch's integrated loudness
        (no quieter than -70 LUFS, nor than 10 LU under the stretch). */
    double worstDifference (const LoudnessMeter& in, const LoudnessMeter& out, Window window, double from, double to, double stretchLufs)
    {
        auto worst = 0.0;

        for (auto t = std::ceil (from * 10.0 - 1.0e-9) / 10.0; t < to - 1.0e-9; t += 0.1)
        {
            const auto input = window == Window::momentary ? in.momentary (t) : in.shortTerm (t);

            if (input < -70.0 || input < stretchLufs - 10.0)
                continue;

            const auto difference = (window == Window::momentary ? out.momentary (t) : out.shortTerm (t)) - input;
            worst = std::abs (difference) > std::abs (worst) ? difference : worst;
        }

        return worst;
    }

    /** Peak to peak of the gains from chunk `from` on. */
    double swing (const std::vector<double>& gainsDb, size_t from)
    {
        const auto [low, high] = std::minmax_element (gainsDb.begin() + (std::ptrdiff_t) from, gainsDb.end());
        return *high - *low;
    }

    /** Within limit, or, where even a settled gain is beyond it, within 0.75 LU of that. */
    double allowed (double limit, double settled) { return std::max (limit, std::abs (settled) + 0.75); }

    /** How far the input's integrated loudness over what has been heard so far moves after the
        first second, in LU: a gain that keeps it matched must move as far where the saturator
        holds the output's level (drive 1 at these levels turns 1 dB of input into far less). */
    double drift (const LoudnessMeter& in, double seconds)
    {
        auto low = HUGE_VAL, high = -HUGE_VAL;

        for (auto t = 1.0; t <= seconds + 1.0e-9; t += 0.5)
        {
            const auto l = in.integrated (0.0, t);
            low = std::min (low, l);
            high = std::max (high, l);
        }

        return high - low;
    }

    struct Kind
    {
        const char* name;
        juce::AudioBuffer<float> samples;
    };

    std::vector<Kind> steadyKinds (double seconds)
    {
        return { { "drums", drumLoop (rate, seconds) },
                 { "speech", speech (rate, seconds) },
                 { "bass", bassLine (rate, seconds) },
                 { "tones", decayingTones (rate, seconds) } };
    }

    constexpr float drives[] = { 0.5f, 1.0f };
}

TEST (AutoGainMatch, SteadyMaterialIsMatchedFromTheFirstBeatWithoutPumping)
{
    // 20 s of each kind at -30, -18 and -8 dBFS RMS where its peaks stay under full scale, every
    // setting at drive 0.5 and 1, from a freshly prepared engine: the momentary loudness from
    // 0.5 s on within 2 LU of the input's, the whole file within 0.5 LU, the last 3 s within
    // 0.5 LU, and the applied gain swinging by no more than 1 dB after the first second, or by
    // no more than the input's own loudness so far drifts after it (speech: its first phrase is
    // not the whole talk).
    constexpr double seconds = 20.0;
    std::ostringstream table;
    table << std::fixed << std::setprecision (2)
          << "steady material, 20 s, output - input in LU: worst momentary from 0.5 s, whole file, last 3 s (short-term);\n"
          << "a gain settled on the whole file in brackets; the applied gain's swing after 1 s in dB (the input's drift)\n"
          << "kind    dBFS  setting        drive  momentary (settled)   file   last 3 s (settled)  swing (drift)\n";

    int cases = 0, momentaryWithin = 0, settledWithin = 0, swingWithin = 0;
    double worstFile = 0.0, worstLast = 0.0, worstSwing = 0.0;

    for (const auto& kind : steadyKinds (seconds))
    {
        for (auto levelDb : { -30.0, -18.0, -8.0 })
        {
            const auto input = scaledTo (kind.samples, levelDb);

            if (input.getMagnitude (0, input.getNumSamples()) > 1.0f)
                continue;

            const LoudnessMeter in (input);
            const auto inputLufs = in.integrated (0.0, seconds);
            const auto inputDrift = drift (in, seconds);

            for (const auto& setting : engine::characterSettings)
            {
                for (auto drive : drives)
                {
                    const auto off = renderEngine (engineParameters (setting, drive, false), input);
                    const auto on = renderMatched (engineParameters (setting, drive, true), input);
                    const LoudnessMeter out (on.output), settled (withGain (off, inputLufs - LoudnessMeter (off).integrated (0.0, seconds)));

                    const auto momentary = worstDifference (in, out, Window::momentary, 0.5, seconds, inputLufs);
                    const auto momentarySettled = worstDifference (in, settled, Window::momentary, 0.5, seconds, inputLufs);
                    const auto file = out.integrated (0.0, seconds) - inputLufs;
                    const auto last = out.shortTerm (seconds) - in.shortTerm (seconds);
                    const auto lastSettled = settled.shortTerm (seconds) - in.shortTerm (seconds);
                    const auto gainSwing = swing (on.gainsDb, (size_t) (rate / chunk));

                    table << std::left << std::setw (8) << kind.name << std::right << std::setw (4) << (int) levelDb << "  " << std::left
                          << std::setw (14) << setting.name << std::right << std::setw (5) << drive << "  " << std::setw (8) << momentary
                          << " (" << std::setw (6) << momentarySettled << ")  " << std::setw (6) << file << "  " << std::setw (6) << last
                          << " (" << std::setw (6) << lastSettled << ")  " << std::setw (6) << gainSwing << " (" << std::setw (4) << inputDrift << ")\n";

                    const auto name = std::string (kind.name) + " at " + std::to_string ((int) levelDb) + " dBFS, " + setting.name + ", drive "
                                      + std::to_string (drive);
                    EXPECT_LE (std::abs (momentary), allowed (2.0, momentarySettled)) << name;
                    EXPECT_LE (std::abs (file), 0.5) << name;
                    EXPECT_LE (std::abs (last), std::max (0.5, std::abs (lastSettled) + 0.25)) << name;
                    EXPECT_LE (gainSwing, std::max (1.0, inputDrift)) << name;

                    ++cases;
                    momentaryWithin += std::abs (momentary) <= 2.0 ? 1 : 0;
                    settledWithin += std::abs (momentarySettled) <= 2.0 ? 1 : 0;
                    worstFile = std::max (worstFile, std::abs (file));
                    worstLast = std::max (worstLast, std::abs (last));
                    worstSwing = std::max (worstSwing, gainSwing);
                    swingWithin += gainSwing <= 1.0 ? 1 : 0;
                }
            }
        }
    }

    std::cout << table.str() << cases << " cases: momentary from 0.5 s within 2 LU in " << momentaryWithin << " (a settled gain: "
              << settledWithin << "); whole file within " << worstFile << " LU, last 3 s within " << worstLast << " LU; swing within 1 dB in "
              << swingWithin << ", at most " << worstSwing << " dB" << std::endl;
}

TEST (AutoGainMatch, LevelStepsAndSilenceAreMatchedWithinHalfASecond)
{
    // The band at -30 dBFS RMS with 12 dB steps up and down and 5 s of digital silence (quiet,
    // loud, quiet, silence, loud, quiet), every setting at drive 0.5 and 1: from 0.5 s after each
    // step (and after the sound's return) the momentary loudness within 1.5 LU of the input's,
    // and from 3.5 s after it the short-term within 0.5 LU.
    std::vector<LevelStretch> stretches;
    const auto input = levelSteps (rate, -30.0, stretches);
    const auto seconds = input.getNumSamples() / rate;
    const LoudnessMeter in (input);

    std::ostringstream table;
    table << std::fixed << std::setprecision (2)
          << "level steps (the band at -30 dBFS RMS, stretches from 0, 6, 12, 23 and 29 s), output - input in LU: worst momentary\n"
          << "from 0.5 s after the stretch's start (a gain settled on the stretch in brackets) / worst short-term from 3.5 s\n";

    double worstMomentary = 0.0, worstShortTerm = 0.0;

    for (const auto& setting : engine::characterSettings)
    {
        for (auto drive : drives)
        {
            const auto off = renderEngine (engineParameters (setting, drive, false), input);
            const auto on = renderMatched (engineParameters (setting, drive, true), input);
            const LoudnessMeter out (on.output), offMeter (off);
            table << std::left << std::setw (14) << setting.name << std::right << std::setw (4) << drive;

            for (size_t s = 0; s < stretches.size(); ++s)
            {
                if (stretches[s].silent)
                    continue;

                const auto from = stretches[s].start, to = s + 1 < stretches.size() ? stretches[s + 1].start : seconds;
                const auto stretchLufs = in.integrated (from, to);
                const LoudnessMeter settled (withGain (off, stretchLufs - offMeter.integrated (from, to)));
                const auto momentary = worstDifference (in, out, Window::momentary, from + 0.5, to, stretchLufs);
                const auto momentarySettled = worstDifference (in, settled, Window::momentary, from + 0.5, to, stretchLufs);
                const auto shortTerm = worstDifference (in, out, Window::shortTerm, from + 3.5, to, stretchLufs);
                table << "   " << std::setw (5) << momentary << " (" << std::setw (5) << momentarySettled << ") / " << std::setw (5)
                      << (s == 0 ? 0.0 : shortTerm);

                const auto name = std::string (setting.name) + ", drive " + std::to_string (drive) + ", the stretch from " + std::to_string ((int) from) + " s";
                EXPECT_LE (std::abs (momentary), allowed (s == 0 ? 2.0 : 1.5, momentarySettled)) << name;

                if (s > 0)
                {
                    EXPECT_LE (std::abs (shortTerm), 0.5) << name;
                    worstMomentary = std::max (worstMomentary, std::abs (momentary));
                    worstShortTerm = std::max (worstShortTerm, std::abs (shortTerm));
                }
            }

            table << "\n";
        }
    }

    std::cout << table.str() << "after a step: momentary within " << worstMomentary << " LU, short-term within " << worstShortTerm << " LU"
              << std::endl;
}

TEST (AutoGainMatch, ACharacterChangeIsMatchedWithinTwoTenthsOfASecond)
{
    // The band at -30 and -18 dBFS RMS, drive 0.5 and 1, settled on one setting for 8 s, then
    // every other setting: from 0.2 s after the change the momentary loudness within 1.5 LU of
    // the input's.
    constexpr double seconds = 12.0, at = 8.0;
    const auto bandSamples = band (rate, seconds);
    std::ostringstream table;
    table << std::fixed << std::setprecision (1)
          << "character changes at 8 s (the band), output - input in LU, worst momentary from 0.2 s to 3 s after the change;\n"
          << "rows from, columns to (in the order of the settings), then a gain settled on each setting before and after the change\n";
    double worst = 0.0;

    for (auto levelDb : { -30.0, -18.0 })
    {
        const auto input = scaledTo (bandSamples, levelDb);
        const LoudnessMeter in (input);
        const auto inputLufs = in.integrated (at, seconds);

        for (auto drive : drives)
        {
            table << (int) levelDb << " dBFS, drive " << drive << ":\n";
            double settledFor[std::size (engine::characterSettings)] {};

            for (const auto& from : engine::characterSettings)
            {
                table << "  " << std::left << std::setw (14) << from.name << std::right;

                for (const auto& to : engine::characterSettings)
                {
                    if (&from == &to)
                    {
                        table << "      -";
                        continue;
                    }

                    const auto change = [&to, at] (int start, engine::EngineParameters& p) {
                        if (start >= (int) (at * rate))
                            p = engineParameters (to, p.drive, p.autoGain);
                    };
                    const auto on = renderMatched (engineParameters (from, drive, true), input, change);
                    const auto off = renderEngine (engineParameters (from, drive, false), input, rate, chunk, change);
                    const LoudnessMeter out (on.output), offMeter (off);
                    const auto before = in.integrated (0.0, at) - offMeter.integrated (0.0, at);
                    const LoudnessMeter settled (withGain (withGain (off, before, 0.0, at), inputLufs - offMeter.integrated (at, seconds), at));
                    const auto momentary = worstDifference (in, out, Window::momentary, at + 0.2, at + 3.0, inputLufs);
                    const auto momentarySettled = worstDifference (in, settled, Window::momentary, at + 0.2, at + 3.0, inputLufs);
                    table << std::setw (7) << momentary;
                    worst = std::max (worst, std::abs (momentary));
                    auto& settledTo = settledFor[(size_t) (&to - engine::characterSettings)];
                    settledTo = std::abs (momentarySettled) > std::abs (settledTo) ? momentarySettled : settledTo;

                    EXPECT_LE (std::abs (momentary), allowed (1.5, momentarySettled))
                        << from.name << " to " << to.name << " at " << levelDb << " dBFS, drive " << drive << " (settled " << momentarySettled << ")";
                }

                table << "\n";
            }

            table << "  " << std::left << std::setw (14) << "settled" << std::right;

            for (auto settled : settledFor)
                table << std::setw (7) << settled;

            table << "\n";
        }
    }

    std::cout << table.str() << "worst: " << worst << " LU" << std::endl;
}

TEST (AutoGainMatch, ACharacterChangeDoesNotClick)
{
    // A 100 Hz sine at -6 dBFS in host blocks of 64, Auto Gain on and settled for 3 s, then a
    // change of setting: the output never steps from one sample to the next further than 1.05
    // times the larger of the two settings' own steps, each settled with Auto Gain on.
    constexpr int settle = 3 * (int) rate, total = settle + (int) rate / 2;
    juce::AudioBuffer<float> sine (1, total);

    for (int i = 0; i < total; ++i)
        sine.setSample (0, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 100.0 * i / rate));

    const auto largestStep = [] (const juce::AudioBuffer<float>& b, int from, int to) {
        auto largest = 0.0f;
        for (int i = std::max (from, 1); i < to; ++i)
            largest = std::max (largest, std::abs (b.getSample (0, i) - b.getSample (0, i - 1)));
        return largest;
    };

    const auto renderSettings = [&] (const engine::CharacterSetting& first, const engine::CharacterSetting& then) {
        return renderEngine (engineParameters (first, 0.8f, true), sine, rate, 64, [&] (int start, engine::EngineParameters& p) {
            if (start >= settle)
                p = engineParameters (then, 0.8f, true);
        });
    };

    constexpr auto& settings = engine::characterSettings;
    float steady[std::size (settings)];

    for (size_t i = 0; i < std::size (settings); ++i)
        steady[i] = largestStep (renderSettings (settings[i], settings[i]), settle, total);

    float worstRatio = 0.0f;

    for (size_t a = 0; a < std::size (settings); ++a)
        for (size_t b = 0; b < std::size (settings); ++b)
        {
            if (a == b)
                continue;

            const auto ratio = largestStep (renderSettings (settings[a], settings[b]), settle, total) / std::max (steady[a], steady[b]);
            worstRatio = std::max (worstRatio, ratio);
            EXPECT_LE (ratio, 1.05f) << settings[a].name << " to " << settings[b].name;
        }

    std::cout << "a change of setting with Auto Gain on: largest step over the larger settled step, worst of all pairs: " << worstRatio
              << std::endl;
}
