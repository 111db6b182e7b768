#include "engine/SaturationEngine.h"
#include "plugin/ProcessorFixture.h"

#include <iostream>

using namespace testing_support;
using holm::EngineParameters;
using holm::SaturationEngine;

namespace
{
    constexpr double rate = 48000.0;
    constexpr int block = 480;   // 10 ms

    /** Runs a buffer through the engine in blocks, as the frame would hand them over. */
    void runEngine (SaturationEngine& engine, juce::AudioBuffer<float>& buffer, const EngineParameters& params,
                    std::atomic<float>& level, int size = block, int ins = 2, int outs = 2)
    {
        for (int start = 0; start < buffer.getNumSamples(); start += size)
        {
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                           std::min (size, buffer.getNumSamples() - start));
            engine.process (view, ins, outs, params, level);
        }
    }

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

    float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int from = 0, float scaleB = 1.0f)
    {
        float worst = 0.0f;
        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            for (int i = from; i < a.getNumSamples(); ++i)
                worst = std::max (worst, std::abs (a.getSample (ch, i) - scaleB * b.getSample (ch, i)));
        return worst;
    }
}

TEST (EnginePreparation, LatencyIs65AtEveryRateAndKnownBeforePreparing)
{
    // Known from construction, so preparing never has to announce a change to the host.
    struct LatencyAnnouncements : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override  { count += details.latencyChanged ? 1 : 0; }
        int count = 0;
    };

    for (auto sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        TarvenHolmProcessor processor;
        EXPECT_EQ (processor.getLatencySamples(), 65) << "before preparing";

        LatencyAnnouncements announcements;
        processor.addListener (&announcements);
        processor.prepareToPlay (sampleRate, 512);
        processor.prepareToPlay (sampleRate, 2048);
        processor.removeListener (&announcements);

        EXPECT_EQ (processor.getLatencySamples(), 65) << sampleRate;
        EXPECT_EQ (announcements.count, 0) << sampleRate;
    }
}

TEST (EnginePreparation, DryRingsHoldBlockPlusLatencyRoundedUpToAPowerOfTwo)
{
    for (auto [blockSize, ring] : { std::pair { 512, 1024 }, { 958, 2048 }, { 957, 1024 }, { 1, 128 } })
    {
        TarvenHolmProcessor processor;
        processor.prepareToPlay (48000.0, blockSize);
        EXPECT_EQ (processor.dryDelayRingSize(), ring) << "block size " << blockSize;
    }
}

TEST (EnginePreparation, PreparingAgainStartsFromScratch)
{
    TarvenHolmProcessor processor;
    setParameter (processor, "drive", 0.9f);
    setParameter (processor, "character", 3.0f);

    auto first = makeSignal (2, 4096), second = first;
    processor.prepareToPlay (rate, 512);
    runBlocks (processor, first, 512);
    processor.prepareToPlay (rate, 512);
    runBlocks (processor, second, 512);

    EXPECT_EQ (maxDifference (first, second), 0.0f);
}

TEST (EnginePreparation, FirstBlockUsesTheCurrentValuesWithoutRamps)
{
    const EngineParameters params { 0.9f, 1.0f, 0.0f, 1.0f, 0.7f, 0.5f, -6.0f };
    SaturationEngine engine;
    engine.prepare (rate, 512, params);

    EXPECT_EQ (engine.driveSmoothed, 0.9f);
    EXPECT_EQ (engine.shapers[0].drive, 0.9f);
    EXPECT_EQ (engine.shapers[1].character, holm::Character::Tape);
    EXPECT_EQ (engine.activeVariant, 1);
    EXPECT_FALSE (engine.mixSmoothed.isRamping());
    EXPECT_EQ (engine.mixSmoothed.next(), 0.5f);
    EXPECT_NEAR (engine.outputGainSmoothed.next(), std::pow (10.0f, -6.0f / 20.0f), 1e-7f);
    EXPECT_NEAR (engine.toneTilt[1].highGain, std::pow (10.0f, 2.8f / 20.0f), 1e-6f);
    EXPECT_NEAR (engine.toneTilt[0].lowGain, std::pow (10.0f, -2.8f / 20.0f), 1e-6f);
    EXPECT_TRUE (engine.characterFade.isEmpty());
    EXPECT_EQ (engine.shapers[0].sampleRate, 384000.0f);
}

TEST (EnginePreparation, CharacterIsTruncatedAndClamped)
{
    using holm::Character;
    struct Case { float value; Character character; };

    for (auto [value, character] : { Case { 0.0f, Character::Tube }, { 1.99f, Character::Tape }, { 2.0f, Character::Iron },
                                     { 3.7f, Character::Sizzle }, { 9.0f, Character::Sizzle }, { -0.5f, Character::Tube },
                                     { -3.0f, Character::Tube } })
        EXPECT_EQ (holm::characterFrom (value), character) << "value " << value;

    EXPECT_EQ (holm::variantFrom (Character::Tube, 1.0f, 0.0f), 1);
    EXPECT_EQ (holm::variantFrom (Character::Tube, 0.0f, 1.0f), 0);
    EXPECT_EQ (holm::variantFrom (Character::Tape, 0.0f, 1.0f), 1);
    EXPECT_EQ (holm::variantFrom (Character::Iron, 1.0f, 1.0f), 0);
}

TEST (EngineChain, MixZeroIsTheOversampledInputTimesTheOutputGain)
{
    SaturationEngine engine;
    const EngineParameters params { 1.0f, 3.0f, 0.0f, 0.0f, 1.0f, 0.0f, -6.0f };
    engine.prepare (rate, block, params);
    std::atomic<float> level { 0.0f };

    const auto input = makeSignal (2, 9600);
    auto output = input;
    runEngine (engine, output, params, level);

    EXPECT_LT (maxDifference (output, oversampledOnly (input), 0, std::pow (10.0f, -6.0f / 20.0f)), 1e-6f);
}

TEST (EngineChain, DriveZeroFlatToneFullMixIsTransparent)
{
    for (float character : { 0.0f, 1.0f, 2.0f, 3.0f })
    {
        SaturationEngine engine;
        const EngineParameters params { 0.0f, character, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f };
        engine.prepare (rate, block, params);
        std::atomic<float> level { 0.0f };

        const auto input = makeSignal (2, 4800);
        auto output = input;
        runEngine (engine, output, params, level);

        EXPECT_LT (maxDifference (output, oversampledOnly (input)), 1e-6f) << "character " << character;
    }
}

TEST (EngineChain, OutputGainRampsOver50Milliseconds)
{
    SaturationEngine engine;
    EngineParameters params { 0.3f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    engine.prepare (rate, block, params);
    std::atomic<float> level { 0.0f };

    auto warm = makeSignal (2, 4800);
    runEngine (engine, warm, params, level);

    params.outputDb = -18.0f;
    const auto target = std::pow (10.0f, -18.0f / 20.0f);
    float gains[2400 + 1];
    juce::AudioBuffer<float> ones (2, 1);

    // Measure the gain sample by sample with a constant input after the oversampler has settled.
    for (int i = 0; i <= 2400; ++i)
    {
        ones.setSample (0, 0, 1.0f);
        ones.setSample (1, 0, 1.0f);
        engine.process (ones, 2, 2, params, level);
        gains[i] = engine.outputGainSmoothed.current;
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
        SaturationEngine engine;
        EngineParameters params { 0.6f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f };
        engine.prepare (hostRate, 1, params);
        std::atomic<float> level { 0.0f };

        auto signal = makeSignal (2, 1);
        params.character = 3.0f;
        int calls = 0;

        do
        {
            engine.process (signal, 2, 2, params, level);
            ++calls;
            ASSERT_EQ (engine.characterFade.weight(), (float) std::max (0, length - 8 * calls) / (float) length)
                << hostRate << " Hz, after " << calls << " host samples";
        }
        while (! engine.characterFade.isEmpty() && calls < length);

        EXPECT_EQ (8 * calls, length) << hostRate << " Hz";
        EXPECT_EQ (engine.activeCharacter, 3);
        EXPECT_EQ (engine.fadingShapers[0].character, holm::Character::Tube);
    }
}

namespace
{
    struct Setting { const char* name; float character, tubeType, tapeSpeed; };

    const Setting settings[] = { { "Tube Triode", 0.0f, 0.0f, 0.0f }, { "Tube Pentode", 0.0f, 1.0f, 0.0f },
                                 { "Tape 15 ips", 1.0f, 0.0f, 0.0f }, { "Tape 30 ips", 1.0f, 0.0f, 1.0f },
                                 { "Iron", 2.0f, 0.0f, 0.0f }, { "Sizzle", 3.0f, 0.0f, 0.0f } };

    /** A 100 Hz sine at -6 dBFS through the engine at drive 0.8, mono, in host blocks of 64 that
        are also cut where the setting changes: changes[i] takes effect at sample changeAt[i]. */
    std::vector<float> renderSettings (const Setting& first, std::initializer_list<std::pair<int, const Setting*>> changes, int total)
    {
        const auto paramsFor = [] (const Setting& s) { return EngineParameters { 0.8f, s.character, s.tubeType, s.tapeSpeed, 0.0f, 1.0f, 0.0f }; };
        SaturationEngine engine;
        auto params = paramsFor (first);
        engine.prepare (rate, 64, params);
        std::atomic<float> level { 0.0f };

        juce::AudioBuffer<float> buffer (1, total);
        for (int i = 0; i < total; ++i)
            buffer.setSample (0, i, 0.5f * std::sin (juce::MathConstants<float>::twoPi * 100.0f * (float) i / (float) rate));

        auto next = changes.begin();

        for (int start = 0; start < total;)
        {
            while (next != changes.end() && next->first <= start)
                params = paramsFor (*(next++)->second);

            auto end = std::min (total, (start / 64 + 1) * 64);
            if (next != changes.end())
                end = std::min (end, next->first);

            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 1, start, end - start);
            engine.process (view, 1, 1, params, level);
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
    SaturationEngine engine;
    EngineParameters params { 0.8f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f };
    engine.prepare (rate, 64, params);
    std::atomic<float> level { 0.0f };
    auto signal = makeSignal (2, 64);

    // Tube to Sizzle, passing Tape and Iron within a few milliseconds.
    for (auto character : { 1.0f, 2.0f, 3.0f })
    {
        params.character = character;
        engine.process (signal, 2, 2, params, level);
        EXPECT_EQ (engine.activeCharacter, 1) << "the first change fades on undisturbed";
    }

    int blocks = 3;
    while (engine.activeCharacter == 1 && blocks < 100)
    {
        engine.process (signal, 2, 2, params, level);
        ++blocks;
    }

    // The first crossfade (960 host samples) ends in block 15; the next one starts with block 16.
    EXPECT_EQ (blocks, 16);
    EXPECT_EQ (engine.activeCharacter, 3) << "Iron is skipped: the latest setting wins";
    EXPECT_EQ (engine.fadingShapers[0].character, holm::Character::Tape);
    EXPECT_EQ (engine.shapers[0].character, holm::Character::Sizzle);
}

TEST (EngineChain, VariantSwitchesOfTheInactiveCharacterDoNothing)
{
    struct Case { float character; const char* id; };

    for (auto [character, id] : { Case { 1.0f, "tubetype" }, { 0.0f, "tapespeed" }, { 2.0f, "tubetype" }, { 3.0f, "tapespeed" } })
    {
        TarvenHolmProcessor changed, steady;
        for (auto* p : { &changed, &steady })
        {
            setParameter (*p, "character", character);
            setParameter (*p, "drive", 0.8f);
            p->prepareToPlay (rate, 512);
        }

        auto a = makeSignal (2, 4096), b = a;
        juce::AudioBuffer<float> firstHalf (a.getArrayOfWritePointers(), 2, 0, 2048);
        juce::AudioBuffer<float> secondHalf (a.getArrayOfWritePointers(), 2, 2048, 2048);
        runBlocks (changed, firstHalf, 512);
        setParameter (changed, id, 1.0f);
        runBlocks (changed, secondHalf, 512);
        runBlocks (steady, b, 512);

        EXPECT_EQ (maxDifference (a, b), 0.0f) << id << " with character " << character;
    }

    // The same switch on the active character is heard.
    TarvenHolmProcessor tube, pentode;
    for (auto* p : { &tube, &pentode })
    {
        setParameter (*p, "drive", 0.8f);
        p->prepareToPlay (rate, 512);
    }
    auto a = makeSignal (2, 2048), b = a;
    setParameter (pentode, "tubetype", 1.0f);
    runBlocks (tube, a, 512);
    runBlocks (pentode, b, 512);
    EXPECT_GT (maxDifference (a, b), 1e-3f);
}

TEST (EngineChain, MonoInputGivesIdenticalStereoOutputsAndExtraChannelsAreSilent)
{
    TarvenHolmProcessor processor;
    setLayout (processor, juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo());
    setParameter (processor, "drive", 0.9f);
    setParameter (processor, "character", 2.0f);
    processor.prepareToPlay (rate, 512);

    auto buffer = makeSignal (2, 2048);
    buffer.clear (1, 0, 2048);
    runBlocks (processor, buffer, 512);

    for (int i = 0; i < 2048; ++i)
        ASSERT_EQ (buffer.getSample (0, i), buffer.getSample (1, i)) << "sample " << i;
    EXPECT_GT (buffer.getMagnitude (0, 0, 2048), 0.1f);

    SaturationEngine engine;
    const EngineParameters params;
    engine.prepare (rate, 512, params);
    std::atomic<float> level { 0.0f };
    auto wide = makeSignal (4, 512);
    engine.process (wide, 2, 4, params, level);
    EXPECT_GT (wide.getMagnitude (0, 0, 512), 0.0f);
    EXPECT_EQ (wide.getMagnitude (2, 0, 512), 0.0f);
    EXPECT_EQ (wide.getMagnitude (3, 0, 512), 0.0f);
}

TEST (EngineChain, DriveGlidesInStepsAndLandsExactlyOnTheTarget)
{
    SaturationEngine engine;
    EngineParameters params { 0.2f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f };
    engine.prepare (rate, 64, params);
    std::atomic<float> level { 0.0f };

    params.drive = 0.8f;
    auto signal = makeSignal (2, 8);   // 64 oversampled samples per call: one drive step each
    float previous = 0.2f;
    int steps = 0;

    while (engine.driveSmoothed != 0.8f && steps < 10000)
    {
        engine.process (signal, 2, 2, params, level);
        EXPECT_GE (engine.driveSmoothed, previous);
        EXPECT_EQ (engine.shapers[0].drive, engine.driveSmoothed);
        previous = engine.driveSmoothed;
        ++steps;
    }

    // One step per 64 oversampled samples with a 30 ms time constant: ln (0.6 / 0.0001) x 30 ms ~ 261 ms.
    const auto expected = std::log (0.6 / 0.0001) * 0.03 * 384000.0 / 64.0;
    EXPECT_NEAR ((double) steps, expected, 2.0);
    EXPECT_EQ (engine.driveSmoothed, 0.8f);
}

TEST (EngineChain, InputLevelAttacksIn10AndReleasesIn300Milliseconds)
{
    SaturationEngine engine;
    const EngineParameters params;
    engine.prepare (rate, block, params);
    std::atomic<float> level { 0.0f };

    juce::AudioBuffer<float> loud (2, block);
    for (int i = 0; i < block; ++i)
        loud.setSample (0, i, i == 100 ? -0.5f : 0.1f), loud.setSample (1, i, 0.2f);

    engine.process (loud, 2, 2, params, level);   // 10 ms: one attack time constant
    EXPECT_NEAR (level.load(), 0.5f * (1.0f - std::exp (-1.0f)), 1e-5f);

    const auto afterAttack = level.load();
    juce::AudioBuffer<float> silence (2, 14400);   // 300 ms: one release time constant
    silence.clear();
    runEngine (engine, silence, params, level);
    EXPECT_NEAR (level.load(), afterAttack * std::exp (-1.0f), 1e-5f);

    juce::AudioBuffer<float> empty (2, 0);
    engine.process (empty, 2, 2, params, level);
    EXPECT_NEAR (level.load(), afterAttack * std::exp (-1.0f), 1e-5f) << "an empty call leaves the meter alone";
}

TEST (EngineChain, RecoversFromNonFiniteInputWithinTheLatencyAndOneChunk)
{
    for (auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        for (float character : { 0.0f, 1.0f, 2.0f, 3.0f })
        {
            TarvenHolmProcessor processor;
            setParameter (processor, "character", character);
            setParameter (processor, "drive", 0.7f);
            setParameter (processor, "tone", 0.5f);
            processor.prepareToPlay (rate, 512);

            auto buffer = makeSignal (2, 512 * 8);
            buffer.setSample (0, 1000, bad);
            buffer.setSample (1, 1023, bad);
            runBlocks (processor, buffer, 512);

            // The last bad sample is in the chunk ending at 1024; from 1024 + 512 + 65 all is finite.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 1024 + 512 + 65; i < buffer.getNumSamples(); ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << "sample " << i << " character " << character;

            EXPECT_TRUE (std::isfinite (processor.inputLevel.load()));
            EXPECT_GT (buffer.getMagnitude (0, 4096 - 512, 512), 0.01f) << "still processing audio";
        }
    }
}
