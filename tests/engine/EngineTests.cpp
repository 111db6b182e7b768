#include "engine/SaturationEngine.h"
#include "plugin/ProcessorFixture.h"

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
    EXPECT_EQ (engine.characterFade, 0.0f);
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

TEST (EngineChain, CharacterChangeCrossfadesFor20MillisecondsOfOversampledSamples)
{
    SaturationEngine engine;
    EngineParameters params { 0.6f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f };
    engine.prepare (rate, block, params);
    std::atomic<float> level { 0.0f };

    auto signal = makeSignal (2, 1);
    params.character = 3.0f;

    int oversampledSamples = 0;
    engine.process (signal, 2, 2, params, level);
    oversampledSamples += 8;
    EXPECT_EQ (engine.activeCharacter, 3);
    EXPECT_EQ (engine.fadingShapers[0].character, holm::Character::Tube);

    while (engine.characterFade > 0.0f && oversampledSamples < 100000)
    {
        engine.process (signal, 2, 2, params, level);
        oversampledSamples += 8;
    }

    // 20 ms at 384 kHz is 7680 oversampled samples, 960 host samples.
    EXPECT_EQ (oversampledSamples, 7680);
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
