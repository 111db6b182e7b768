#include "engine/SaturationEngine.h"
#include "plugin/Parameters.h"
#include "support/EngineProbe.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <iostream>

namespace engine = tarven::engine;
using namespace tarven::testing;
using engine::EngineParameters;
using engine::SaturationEngine;

namespace
{
    constexpr double rate = 48000.0;
    constexpr int block = 480;   // 10 ms

    /** Engine parameters by name, from the plug-in's defaults: params().drive (0.9f).mix (0.5f). */
    struct Params : EngineParameters
    {
        Params() : EngineParameters (tarven::plugin::params::engineDefaults()) {}

        Params& drive (float value)
        {
            EngineParameters::drive = value;
            return *this;
        }
        Params& character (float value)
        {
            EngineParameters::character = value;
            return *this;
        }
        Params& tubeType (float value)
        {
            EngineParameters::tubeType = value;
            return *this;
        }
        Params& tapeSpeed (float value)
        {
            EngineParameters::tapeSpeed = value;
            return *this;
        }
        Params& tone (float value)
        {
            EngineParameters::tone = value;
            return *this;
        }
        Params& mix (float value)
        {
            EngineParameters::mix = value;
            return *this;
        }
        Params& outputDb (float value)
        {
            EngineParameters::outputDb = value;
            return *this;
        }

        Params& setting (const engine::CharacterSetting& s)
        {
            return character (s.characterValue()).tubeType (s.tubeTypeValue()).tapeSpeed (s.tapeSpeedValue());
        }
    };

    Params params() { return {}; }

    /** An engine prepared with the given parameters, which it keeps processing with until they
        are changed, and its input meter. */
    struct TestEngine
    {
        explicit TestEngine (const EngineParameters& initial, double hostRate = rate, int maxBlockSize = block,
                             int oversamplingStages = SaturationEngine::defaultOversamplingStages)
            : parameters (initial)
        {
            latency = engine.prepare (hostRate, maxBlockSize, parameters, oversamplingStages);
        }

        /** One chunk, in place. */
        void process (juce::AudioBuffer<float>& buffer, int ins = 2, int outs = 2)
        {
            engine.process (buffer, ins, outs, parameters, level);
        }

        /** A buffer in chunks of the given size, as the frame would hand them over. */
        void run (juce::AudioBuffer<float>& buffer, int size = block)
        {
            for (int start = 0; start < buffer.getNumSamples(); start += size)
            {
                juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                               std::min (size, buffer.getNumSamples() - start));
                process (view);
            }
        }

        EngineParameters parameters;
        SaturationEngine engine;
        std::atomic<float> level { 0.0f };
        int latency = 0;
    };

    /** The bare oversampler round trip the engine is built on, for reference. */
    juce::AudioBuffer<float> oversampledOnly (const juce::AudioBuffer<float>& input, int size = block)
    {
        juce::dsp::Oversampling<float> oversampler (2, 3, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true);
        oversampler.initProcessing ((size_t) size);
        auto output = input;

        for (int start = 0; start < output.getNumSamples(); start += size)
        {
            juce::dsp::AudioBlock<float> view (output.getArrayOfWritePointers(), (size_t) output.getNumChannels(), (size_t) start,
                                               (size_t) std::min (size, output.getNumSamples() - start));
            oversampler.processSamplesUp (view);
            oversampler.processSamplesDown (view);
        }

        return output;
    }
}

TEST (EnginePreparation, FirstBlockSoundsAsASettledEngineDoes)
{
    // Prepared with these values, the engine starts from them: no drive glide, mix or gain ramp,
    // tone retune or crossfade (which would also hold back a change of setting that follows).
    // An engine that has spent a second of silence at the same values (every ramp run out, every
    // memory back at zero) must give the very same samples, for a block and then for a change
    // to Sizzle.
    const auto values = params().drive (0.9f).setting (engine::characterSettings[3]).tone (0.7f).mix (0.5f).outputDb (-6.0f);
    TestEngine fresh (values), settled (values);

    juce::AudioBuffer<float> silence (2, 48000);
    silence.clear();
    settled.run (silence);

    const auto play = [] (TestEngine& engine, juce::AudioBuffer<float>& buffer) {
        juce::AudioBuffer<float> first (buffer.getArrayOfWritePointers(), 2, 0, block);
        juce::AudioBuffer<float> rest (buffer.getArrayOfWritePointers(), 2, block, buffer.getNumSamples() - block);
        engine.run (first);
        engine.parameters.character = 3.0f;
        engine.run (rest);
    };

    const auto input = makeSignal (2, 4800);
    auto a = input, b = input;
    play (fresh, a);
    play (settled, b);

    EXPECT_EQ (maxDifference (a, b), 0.0f);
    EXPECT_GT (a.getMagnitude (0, 4800), 0.1f);
}

TEST (EnginePreparation, ToneTiltsByFourDecibelsPerUnitEitherSide)
{
    // Drive 0 leaves only the tilt: -4 x tone dB below a one-pole split at 1.2 kHz, +4 x tone dB
    // above it. Relative to a flat tone, the figures are those shelves' at 40 Hz and 16 kHz
    // (at 40 Hz within 0.2 dB of the low shelf's own gain, at 16 kHz within 0.2 dB of the high one's).
    const auto levelDb = [] (float tone, double frequency) {
        TestEngine engine (params().drive (0.0f).tone (tone));
        const int settle = (int) rate / 4, length = (int) rate;
        juce::AudioBuffer<float> buffer (2, settle + length);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, i, 0.25f * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate));

        engine.run (buffer);

        double inPhase = 0.0, quadrature = 0.0;
        for (int i = settle; i < settle + length; ++i)
        {
            const double phase = juce::MathConstants<double>::twoPi * frequency * i / rate;
            inPhase += buffer.getSample (0, i) * std::sin (phase);
            quadrature += buffer.getSample (0, i) * std::cos (phase);
        }

        return 20.0 * std::log10 (2.0 * std::hypot (inPhase, quadrature) / length);
    };

    struct TiltCase
    {
        float tone;
        double frequency, dB;
    };

    for (auto [tone, frequency, dB] : {
             TiltCase { 0.7f, 40.0, -2.7875 },
             { -0.7f, 40.0, 2.7965 },
             { 0.7f, 16000.0, 2.7420 },
             { -1.0f, 16000.0, -3.7506 },
         })
        EXPECT_NEAR (levelDb (tone, frequency) - levelDb (0.0f, frequency), dB, 0.01) << "tone " << tone << " at " << frequency << " Hz";
}

TEST (EnginePreparation, CharacterIsTruncatedAndClamped)
{
    using engine::Character;
    struct Case
    {
        float value;
        Character character;
    };

    for (auto [value, character] : {
             Case { 0.0f, Character::Tube },
             { 1.99f, Character::Tape },
             { 2.0f, Character::Iron },
             { 3.7f, Character::Sizzle },
             { 9.0f, Character::Sizzle },
             { -0.5f, Character::Tube },
             { -3.0f, Character::Tube },
         })
        EXPECT_EQ (engine::characterFrom (value), character) << "value " << value;

    EXPECT_EQ (engine::variantFrom (Character::Tube, 1.0f, 0.0f), 1);
    EXPECT_EQ (engine::variantFrom (Character::Tube, 0.0f, 1.0f), 0);
    EXPECT_EQ (engine::variantFrom (Character::Tape, 0.0f, 1.0f), 1);
    EXPECT_EQ (engine::variantFrom (Character::Iron, 1.0f, 1.0f), 0);
}

TEST (EngineChain, MixZeroIsTheOversampledInputTimesTheOutputGain)
{
    TestEngine engine (params().drive (1.0f).character (3.0f).tone (1.0f).mix (0.0f).outputDb (-6.0f));

    const auto input = makeSignal (2, 9600);
    auto output = input;
    engine.run (output);

    EXPECT_LT (maxDifference (output, oversampledOnly (input), 0, std::pow (10.0f, -6.0f / 20.0f)), 1e-6f);
}

TEST (EngineChain, DriveZeroFlatToneFullMixIsTransparent)
{
    for (float character : { 0.0f, 1.0f, 2.0f, 3.0f })
    {
        TestEngine engine (params().drive (0.0f).character (character).tubeType (1.0f).tapeSpeed (1.0f));

        const auto input = makeSignal (2, 4800);
        auto output = input;
        engine.run (output);

        EXPECT_LT (maxDifference (output, oversampledOnly (input)), 1e-6f) << "character " << character;
    }
}

TEST (EngineChain, OutputGainRampsOver50Milliseconds)
{
    TestEngine engine (params().mix (0.0f));

    auto warm = makeSignal (2, 4800);
    engine.run (warm);

    engine.parameters.outputDb = -18.0f;
    const auto target = std::pow (10.0f, -18.0f / 20.0f);
    float gains[2400 + 1];
    juce::AudioBuffer<float> ones (2, 1);

    // Measure the gain sample by sample with a constant input after the oversampler has settled.
    for (int i = 0; i <= 2400; ++i)
    {
        ones.setSample (0, 0, 1.0f);
        ones.setSample (1, 0, 1.0f);
        engine.process (ones);
        gains[i] = inspect (engine.engine).outputGain;
    }

    EXPECT_NEAR (gains[0], 1.0f - (1.0f - target) / 2400.0f, 1e-6f);
    EXPECT_NEAR (gains[1199], 1.0f - (1.0f - target) / 2.0f, 1e-4f);   // a float sum of 1200 steps
    EXPECT_EQ (gains[2399], target);
    EXPECT_EQ (gains[2400], target);
}

TEST (EngineChain, CharacterCrossfadeLasts20MillisecondsOfOversampledSamplesAtEveryRate)
{
    // 20 ms at eight times the rate: the weight of the old setting falls by 1/length per
    // oversampled sample, eight of them per host sample, and reaches 0 with the last one.
    for (auto hostRate : { 8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0 })
    {
        const auto length = (int) std::lround (0.16 * hostRate);
        TestEngine engine (params().drive (0.6f), hostRate, 1);

        auto signal = makeSignal (2, 1);
        engine.parameters.character = 3.0f;
        int calls = 0;

        do
        {
            engine.process (signal);
            ++calls;
            ASSERT_EQ (inspect (engine.engine).crossfadeWeight, (float) std::max (0, length - 8 * calls) / (float) length)
                << hostRate << " Hz, after " << calls << " host samples";
        } while (inspect (engine.engine).crossfadeWeight > 0.0f && calls < length);

        EXPECT_EQ (8 * calls, length) << hostRate << " Hz";
        EXPECT_EQ (inspect (engine.engine).character, engine::Character::Sizzle);
        EXPECT_EQ (inspect (engine.engine).fadingCharacter, engine::Character::Tube);
    }
}

namespace
{
    using engine::CharacterSetting;
    constexpr auto& settings = engine::characterSettings;

    /** A 100 Hz sine at -6 dBFS through the engine at drive 0.8, mono, in host blocks of 64 that
        are also cut where the setting changes: changes[i] takes effect at sample changeAt[i]. */
    std::vector<float> renderSettings (const CharacterSetting& first, std::initializer_list<std::pair<int, const CharacterSetting*>> changes,
                                       int total)
    {
        TestEngine engine (params().drive (0.8f).setting (first), rate, 64);

        juce::AudioBuffer<float> buffer (1, total);
        for (int i = 0; i < total; ++i)
            buffer.setSample (0, i, 0.5f * std::sin (juce::MathConstants<float>::twoPi * 100.0f * (float) i / (float) rate));

        auto next = changes.begin();

        for (int start = 0; start < total;)
        {
            while (next != changes.end() && next->first <= start)
                engine.parameters = params().drive (0.8f).setting (*(next++)->second);

            auto end = std::min (total, (start / 64 + 1) * 64);
            if (next != changes.end())
                end = std::min (end, next->first);

            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 1, start, end - start);
            engine.process (view, 1, 1);
            start = end;
        }

        return { buffer.getReadPointer (0), buffer.getReadPointer (0) + total };
    }

    float largestStep (const std::vector<float>& samples, int from)
    {
        float largest = 0.0f;
        for (size_t i = (size_t) from; i < samples.size(); ++i)
            largest = std::max (largest, std::abs (samples[i] - samples[i - 1]));
        return largest;
    }
}

TEST (EngineChain, CharacterChangesDuringACrossfadeDoNotClick)
{
    // A change, and a change back after a gap shorter than, as long as or longer than the 20 ms
    // (960 samples) crossfade: the output never steps further than either setting does alone.
    constexpr int settle = 4800, total = 9600;   // 100 ms for the filters to settle, 100 ms after
    const int gaps[] = { 1, 2, 17, 63, 64, 65, 130, 240, 333, 480, 700, 900, 950, 959, 960, 961 };

    float steady[std::size (settings)];
    for (size_t i = 0; i < std::size (settings); ++i)
        steady[i] = largestStep (renderSettings (settings[i], {}, total), settle);

    float worstRatio = 0.0f;

    for (size_t a = 0; a < std::size (settings); ++a)
    {
        for (size_t b = 0; b < std::size (settings); ++b)
        {
            if (a == b)
                continue;

            for (auto gap : gaps)
            {
                const auto output = renderSettings (settings[a], { { settle, &settings[b] }, { settle + gap, &settings[a] } }, total);
                const auto ratio = largestStep (output, settle) / std::max (steady[a], steady[b]);
                worstRatio = std::max (worstRatio, ratio);
                EXPECT_LE (ratio, 1.05f) << settings[a].name << " to " << settings[b].name << " and back after " << gap << " samples";
            }
        }
    }

    std::cout << "largest step over the larger steady step, worst of all pairs and gaps: " << worstRatio << std::endl;
}

TEST (EngineChain, ChangesDuringACrossfadeWaitForItsEndAndTheLatestWins)
{
    TestEngine test (params().drive (0.8f), rate, 64);
    const auto& engine = test.engine;
    auto signal = makeSignal (2, 64);

    // Tube to Sizzle, passing Tape and Iron within a few milliseconds.
    for (auto character : { 1.0f, 2.0f, 3.0f })
    {
        test.parameters.character = character;
        test.process (signal);
        EXPECT_EQ (inspect (engine).character, engine::Character::Tape) << "the first change fades on undisturbed";
    }

    int blocks = 3;
    while (inspect (engine).character == engine::Character::Tape && blocks < 100)
    {
        test.process (signal);
        ++blocks;
    }

    // The first crossfade (960 host samples) ends in block 15; the next one starts with block 16.
    EXPECT_EQ (blocks, 16);
    EXPECT_EQ (inspect (engine).character, engine::Character::Sizzle) << "Iron is skipped: the latest setting wins";
    EXPECT_EQ (inspect (engine).fadingCharacter, engine::Character::Tape);
}

TEST (EngineChain, VariantSwitchesOfTheInactiveCharacterDoNothing)
{
    struct Case
    {
        float character;
        float EngineParameters::*variant;
        const char* name;
    };

    const auto drive = params().drive (0.8f);

    for (auto [character, variant, name] : {
             Case { 1.0f, &EngineParameters::tubeType, "tube type" },
             { 0.0f, &EngineParameters::tapeSpeed, "tape speed" },
             { 2.0f, &EngineParameters::tubeType, "tube type" },
             { 3.0f, &EngineParameters::tapeSpeed, "tape speed" },
         })
    {
        TestEngine changed (Params (drive).character (character), rate, 512), steady (Params (drive).character (character), rate, 512);

        auto a = makeSignal (2, 4096), b = a;
        juce::AudioBuffer<float> firstHalf (a.getArrayOfWritePointers(), 2, 0, 2048);
        juce::AudioBuffer<float> secondHalf (a.getArrayOfWritePointers(), 2, 2048, 2048);
        changed.run (firstHalf, 512);
        changed.parameters.*variant = 1.0f;
        changed.run (secondHalf, 512);
        steady.run (b, 512);

        EXPECT_EQ (maxDifference (a, b), 0.0f) << name << " with character " << character;
    }

    // The same switch on the active character is heard.
    TestEngine tube (drive, rate, 512), pentode (Params (drive).tubeType (1.0f), rate, 512);
    auto a = makeSignal (2, 2048), b = a;
    tube.run (a, 512);
    pentode.run (b, 512);
    EXPECT_GT (maxDifference (a, b), 1e-3f);
}

TEST (EngineChain, MonoInputGivesIdenticalStereoOutputsAndExtraChannelsAreSilent)
{
    // One input, two outputs: the engine copies the input to both before it processes them.
    TestEngine engine (params().drive (0.9f).character (2.0f), rate, 512);

    auto buffer = makeSignal (2, 2048);
    buffer.clear (1, 0, 2048);

    for (int start = 0; start < 2048; start += 512)
    {
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, start, 512);
        engine.process (view, 1, 2);
    }

    for (int i = 0; i < 2048; ++i)
        ASSERT_EQ (buffer.getSample (0, i), buffer.getSample (1, i)) << "sample " << i;
    EXPECT_GT (buffer.getMagnitude (0, 0, 2048), 0.1f);

    TestEngine wideEngine (params(), rate, 512);
    auto wide = makeSignal (4, 512);
    wideEngine.process (wide, 2, 4);
    EXPECT_GT (wide.getMagnitude (0, 0, 512), 0.0f);
    EXPECT_EQ (wide.getMagnitude (2, 0, 512), 0.0f);
    EXPECT_EQ (wide.getMagnitude (3, 0, 512), 0.0f);
}

TEST (EngineChain, DriveGlidesInStepsAndLandsExactlyOnTheTarget)
{
    TestEngine test (params().drive (0.2f), rate, 64);
    const auto& engine = test.engine;

    test.parameters.drive = 0.8f;
    auto signal = makeSignal (2, 8);   // 64 oversampled samples per call: one drive step each
    float previous = 0.2f;
    int steps = 0;

    while (inspect (engine).drive != 0.8f && steps < 10000)
    {
        test.process (signal);
        EXPECT_GE (inspect (engine).drive, previous);
        previous = inspect (engine).drive;
        ++steps;
    }

    // One step per 64 oversampled samples with a 30 ms time constant: ln (0.6 / 0.0001) x 30 ms ~ 261 ms.
    const auto expected = std::log (0.6 / 0.0001) * 0.03 * 384000.0 / 64.0;
    EXPECT_NEAR ((double) steps, expected, 2.0);
    EXPECT_EQ (inspect (engine).drive, 0.8f);
}

TEST (EngineChain, InputLevelAttacksIn10AndReleasesIn300Milliseconds)
{
    TestEngine engine (params());
    const auto& level = engine.level;

    juce::AudioBuffer<float> loud (2, block);
    for (int i = 0; i < block; ++i)
        loud.setSample (0, i, i == 100 ? -0.5f : 0.1f), loud.setSample (1, i, 0.2f);

    engine.process (loud);   // 10 ms: one attack time constant
    EXPECT_NEAR (level.load(), 0.5f * (1.0f - std::exp (-1.0f)), 1e-5f);

    const auto afterAttack = level.load();
    juce::AudioBuffer<float> silence (2, 14400);   // 300 ms: one release time constant
    silence.clear();
    engine.run (silence);
    EXPECT_NEAR (level.load(), afterAttack * std::exp (-1.0f), 1e-5f);

    juce::AudioBuffer<float> empty (2, 0);
    engine.process (empty);
    EXPECT_NEAR (level.load(), afterAttack * std::exp (-1.0f), 1e-5f) << "an empty call leaves the meter alone";
}

TEST (EngineChain, MoreOversamplingKeepsEveryTimeConstantAndTheResponse)
{
    // 16x and 32x derive every glide, fade and filter from their own rate: the drive glide and the
    // character crossfade take the same host time as at 8x, and a quiet signal (where the
    // shapers are all but linear) comes out the same once the latency each factor reports is
    // taken off. A constant kept in oversampled samples, or a latency one sample off, shows here.
    // The signal stays below 4 kHz: above it the allpass that rounds each factor's latency to a
    // whole sample is a fraction of a sample off in its own way (0.05 samples at 10 kHz at 8x).
    struct Trace
    {
        std::vector<float> drive;   // after each 8 host samples of a glide from 0.2 to 0.8
        int fadeSamples = 0;        // host samples until a crossfade to Sizzle has ended
        juce::AudioBuffer<float> quiet;
        int latency = 0;
    };

    const auto trace = [] (int stages) {
        Trace result;
        TestEngine glide (params().drive (0.2f), rate, 8, stages);
        glide.parameters.drive = 0.8f;

        for (int call = 0; call < 2000; ++call)   // 333 ms, the glide's 261 and some
        {
            auto signal = makeSignal (2, 8);
            glide.process (signal);
            result.drive.push_back (inspect (glide.engine).drive);
        }

        glide.parameters.character = 3.0f;

        do
        {
            auto signal = makeSignal (2, 1);
            glide.process (signal);
            ++result.fadeSamples;
        } while (inspect (glide.engine).crossfadeWeight > 0.0f && result.fadeSamples < 10000);

        TestEngine quiet (params().drive (0.3f).setting (engine::characterSettings[3]).tone (0.6f).mix (0.8f), rate, block, stages);
        result.quiet.setSize (2, 9600);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < result.quiet.getNumSamples(); ++i)
            {
                const auto t = juce::MathConstants<double>::twoPi * i / rate;
                result.quiet.setSample (ch, i, (float) (0.005 * std::sin (110.0 * t + ch) + 0.003 * std::sin (1234.0 * t) + 0.002 * std::sin (3000.0 * t)));
            }

        quiet.run (result.quiet);
        result.latency = quiet.latency;
        return result;
    };

    const auto standard = trace (3);
    EXPECT_EQ (standard.fadeSamples, 960);   // 20 ms
    EXPECT_EQ (standard.latency, SaturationEngine::latencySamples);

    for (auto stages : { 4, 5 })
    {
        const auto high = trace (stages);
        const auto label = std::to_string (1 << stages) + "x";

        EXPECT_EQ (high.fadeSamples, standard.fadeSamples) << label;
        EXPECT_EQ (high.drive.back(), 0.8f) << label;

        for (size_t i = 0; i < standard.drive.size(); ++i)
            ASSERT_NEAR (high.drive[i], standard.drive[i], 2.0e-4f) << label << ", after " << 8 * (i + 1) << " host samples";

        // The quiet outputs, aligned: residual against the signal in dB.
        const auto shift = high.latency - standard.latency;
        double signal = 0.0, residual = 0.0;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 2400; i < standard.quiet.getNumSamples() - std::abs (shift); ++i)
            {
                const auto a = (double) standard.quiet.getSample (ch, i);
                const auto b = (double) high.quiet.getSample (ch, i + shift);
                signal += a * a;
                residual += (a - b) * (a - b);
            }

        // About -45 dB: the extra stages' passband ripple (0.05 dB) and the allpass; one sample
        // off would be -16.5 dB.
        EXPECT_LT (10.0 * std::log10 (residual / signal), -36.0) << label << ", latency " << high.latency;
    }
}
