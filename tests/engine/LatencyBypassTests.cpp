#include "engine/LatencyBypass.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <vector>

namespace engine = tarven::engine;
using namespace tarven::testing;

namespace
{
    /** Processing that is only a delay of the given latency, as the engine's path is for a clean signal. */
    struct PureDelay
    {
        PureDelay (int channels, int latency) : lines ((size_t) channels, std::deque<float> ((size_t) latency, 0.0f)) {}

        void operator() (juce::AudioBuffer<float>& chunk)
        {
            for (int ch = 0; ch < std::min (chunk.getNumChannels(), (int) lines.size()); ++ch)
                for (int i = 0; i < chunk.getNumSamples(); ++i)
                {
                    auto& line = lines[(size_t) ch];
                    line.push_back (chunk.getSample (ch, i));
                    chunk.setSample (ch, i, line.front());
                    line.pop_front();
                }
        }

        std::vector<std::deque<float>> lines;
    };

    const auto silence = [] (juce::AudioBuffer<float>& chunk) { chunk.clear(); };

    /** Runs the buffer through the bypass in blocks; processed(block index) says each block's side. */
    template <typename Processing>
    void runBlocks (engine::LatencyBypass& bypass, juce::AudioBuffer<float>& buffer, int blockSize, const std::function<bool (int)>& processed,
                    Processing&& processing, int inputs = 2, int outputs = 2)
    {
        for (int start = 0, block = 0; start < buffer.getNumSamples(); start += blockSize, ++block)
        {
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                           std::min (blockSize, buffer.getNumSamples() - start));
            bypass.process (view, inputs, outputs, processed (block), processing);
        }
    }

    /** The dry weight the output shows when the processing is silent and the input is 1. */
    std::vector<float> dryWeights (const std::vector<bool>& processedPerSample, int fadeLength)
    {
        std::vector<float> weights;
        int position = fadeLength;   // of the processed signal, out of fadeLength

        for (bool processed : processedPerSample)
        {
            position = std::clamp (position + (processed ? 1 : -1), 0, fadeLength);
            weights.push_back (1.0f - (float) position / (float) fadeLength);
        }

        return weights;
    }
}

TEST (LatencyBypass, DryPathLinesUpWithTheProcessingThroughEveryFade)
{
    // The processing is a pure delay, so a dry path off by a sample, or a delay ring too short for
    // the latency, shows as a difference wherever the fade is not fully processed.
    struct Case
    {
        int latency, maxBlock, hostBlock;
    };

    for (auto [latency, maxBlock, hostBlock] : { Case { 0, 64, 64 }, { 1, 1, 1 }, { 65, 512, 1000 }, { 65, 7, 7 }, { 127, 64, 37 }, { 128, 64, 37 }, { 300, 33, 100 } })
    {
        engine::LatencyBypass bypass;
        bypass.prepare (1000.0, maxBlock, 2, latency);   // 20 samples of fade
        PureDelay delay (2, latency);

        const auto input = makeSignal (2, 3000);
        auto out = input;
        runBlocks (
            bypass, out, hostBlock, [] (int block) { return block % 5 == 0 || block % 5 == 1 || block % 5 == 3; }, delay);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < out.getNumSamples(); ++i)
                ASSERT_EQ (out.getSample (ch, i), i >= latency ? input.getSample (ch, i - latency) : 0.0f)
                    << "latency " << latency << ", blocks of " << hostBlock << ", channel " << ch << ", sample " << i;
    }
}

TEST (LatencyBypass, FadesLinearlyFor20MillisecondsEachWay)
{
    // With silent processing and an input of 1, the output is the dry weight itself: it must move
    // by exactly 1/length per sample, the first sample included, and then stay put.
    struct Case
    {
        double rate;
        int length, blockSize;
    };

    for (auto [rate, length, blockSize] : { Case { 1000.0, 20, 1 }, { 44100.0, 882, 13 }, { 48000.0, 960, 512 }, { 96000.0, 1920, 333 } })
    {
        engine::LatencyBypass bypass;
        bypass.prepare (rate, blockSize, 2, 5);   // the lead fills the delay before the fade

        const int lead = blockSize * 6, phase = (length / blockSize + 2) * blockSize;
        juce::AudioBuffer<float> out (2, lead + 2 * phase);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (out.getWritePointer (ch), 1.0f, out.getNumSamples());

        const auto processed = [&] (int block) { return block * blockSize < lead || block * blockSize >= lead + phase; };
        runBlocks (bypass, out, blockSize, processed, silence);

        std::vector<bool> sides;
        for (int i = 0; i < out.getNumSamples(); ++i)
            sides.push_back (processed (i / blockSize));
        const auto expected = dryWeights (sides, length);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < out.getNumSamples(); ++i)
                ASSERT_NEAR (out.getSample (ch, i), expected[(size_t) i], 1e-6f) << rate << " Hz, channel " << ch << ", sample " << i;

        EXPECT_EQ (out.getSample (0, lead + length - 1), 1.0f) << rate << " Hz: fully dry after exactly " << length << " samples";
        EXPECT_LT (out.getSample (0, lead + length - 2), 1.0f) << rate << " Hz: not before";
    }
}

TEST (LatencyBypass, OnOffOnWithinOneFadeTurnsBackFromWhereItIs)
{
    for (int blockSize : { 1, 3 })
    {
        engine::LatencyBypass bypass;
        bypass.prepare (1000.0, blockSize, 2, 2);   // 20 samples of fade

        juce::AudioBuffer<float> out (2, 60);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (out.getWritePointer (ch), 1.0f, 60);

        // Processed for 6 samples (the delay fills), bypassed for 6, processed for 3, bypassed on.
        const auto processedAt = [] (int sample) { return sample < 6 || (sample >= 12 && sample < 15); };
        runBlocks (
            bypass, out, blockSize, [&] (int block) { return processedAt (block * blockSize); }, silence);

        std::vector<bool> sides;
        for (int i = 0; i < 60; ++i)
            sides.push_back (processedAt (i / blockSize * blockSize));
        const auto expected = dryWeights (sides, 20);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 60; ++i)
                ASSERT_NEAR (out.getSample (ch, i), expected[(size_t) i], 1e-6f) << "blocks of " << blockSize << ", sample " << i;

        EXPECT_NEAR (out.getSample (0, 14), 3.0f / 20.0f, 1e-6f) << "turned back after 6 steps down and 3 up";
    }
}

TEST (LatencyBypass, ChannelLayouts)
{
    // Silent processing, settled in bypass: each blended output is the delayed input of its source.
    struct Case
    {
        const char* name;
        int prepared, bufferChannels, inputs, outputs;
        std::vector<int> source;   // per buffer channel: the input channel it carries, -1 silence
    };

    constexpr int latency = 4;

    for (const auto& c : {
             Case { "stereo", 2, 2, 2, 2, { 0, 1 } },
             Case { "mono to stereo", 2, 2, 1, 2, { 0, 0 } },
             Case { "mono", 2, 1, 1, 1, { 0 } },
             Case { "no inputs", 2, 2, 0, 2, { -1, -1 } },
             Case { "extra host channels are left to the processing", 2, 6, 2, 2, { 0, 1, -1, -1, -1, -1 } },
             Case { "no outputs", 2, 2, 2, 0, { -1, -1 } },
             Case { "prepared for one channel", 1, 2, 2, 2, { 0, -1 } },
         })
    {
        engine::LatencyBypass bypass;
        bypass.prepare (1000.0, 16, c.prepared, latency);

        const auto input = makeSignal (c.bufferChannels, 200);
        auto out = input;
        runBlocks (
            bypass, out, 9, [] (int) { return false; }, silence, c.inputs, c.outputs);

        for (int ch = 0; ch < c.bufferChannels; ++ch)
            for (int i = 30; i < 200; ++i)
            {
                const auto source = c.source[(size_t) ch];
                ASSERT_EQ (out.getSample (ch, i), source < 0 ? 0.0f : input.getSample (source, i - latency)) << c.name << ", channel " << ch << ", sample " << i;
            }
    }
}

TEST (LatencyBypass, ResetEmptiesTheDelayAndCompletesTheFade)
{
    engine::LatencyBypass bypass;
    bypass.prepare (1000.0, 8, 2, 3);

    auto before = makeSignal (2, 12);
    runBlocks (
        bypass, before, 4, [] (int) { return false; }, silence);   // 12 of 20 steps towards dry

    bypass.reset();
    const auto input = makeSignal (2, 16, 0.5f, 9);
    auto out = input;
    runBlocks (
        bypass, out, 4, [] (int) { return false; }, silence);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 16; ++i)
            ASSERT_EQ (out.getSample (ch, i), i >= 3 ? input.getSample (ch, i - 3) : 0.0f) << "fully dry from an empty delay, sample " << i;
}

TEST (LatencyBypass, UnpreparedOrEmptyBuffersOnlyProcess)
{
    engine::LatencyBypass bypass;
    auto buffer = makeSignal (2, 32);
    int calls = 0;
    const auto counted = [&] (juce::AudioBuffer<float>& chunk) {
        ++calls;
        chunk.applyGain (2.0f);
    };

    const auto input = buffer;
    bypass.process (buffer, 2, 2, false, counted);
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (maxDifference (buffer, input, 0, 2.0f), 0.0f) << "unprepared: the processing alone, bypassed or not";

    bypass.prepare (48000.0, 16, 2, 10);
    juce::AudioBuffer<float> empty (2, 0);
    bypass.process (empty, 2, 2, false, counted);
    EXPECT_EQ (calls, 2);
}

TEST (LatencyBypass, DeltaIsTheProcessedSignalLessTheDelayedInput)
{
    // Processing that delays and halves: the delta of a settled run is exactly half the delayed
    // input, negated, and it adds back to the processed signal.
    constexpr int latency = 65;
    const auto input = makeSignal (2, 4000);

    engine::LatencyBypass plain, delta;
    for (auto* unit : { &plain, &delta })
        unit->prepare (48000.0, 256, 2, latency);

    delta.setDelta (true);
    delta.reset();   // settled on, as prepare leaves the fades

    auto processed = input, differences = input;
    PureDelay delayA (2, latency), delayB (2, latency);
    const auto halved = [] (PureDelay& line) {
        return [&line] (juce::AudioBuffer<float>& chunk) {
            line (chunk);
            chunk.applyGain (0.5f);
        };
    };
    runBlocks (
        plain, processed, 100, [] (int) { return true; }, halved (delayA));
    runBlocks (
        delta, differences, 100, [] (int) { return true; }, halved (delayB));

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            const auto delayed = i >= latency ? input.getSample (ch, i - latency) : 0.0f;
            ASSERT_EQ (differences.getSample (ch, i), 0.5f * delayed - delayed) << "channel " << ch << ", sample " << i;
            ASSERT_NEAR (differences.getSample (ch, i) + delayed, processed.getSample (ch, i), 1e-7f) << "channel " << ch << ", sample " << i;
        }
}

TEST (LatencyBypass, DeltaFadesLikeTheBypassAndTheBypassWins)
{
    // Silent processing and an input of 1: the output is minus the delta weight while processed,
    // and the dry input (1) once bypassed, whatever the delta.
    struct Case
    {
        const char* name;
        std::function<bool (int)> deltaAt, processedAt;   // per sample
        std::function<float (float delta, float processed)> output;
    };

    const auto always = [] (int) { return true; };
    const auto minusDelta = [] (float delta, float) { return -delta; };
    const auto throughBypass = [] (float delta, float processed) { return -delta * processed + (1.0f - processed); };

    const Case cases[] = {
        { "on, off within the fade, on, off", [] (int i) { return (i >= 40 && i < 50) || (i >= 60 && i < 100); }, always, minusDelta },
        { "on while bypassed", [] (int i) { return i >= 40; }, [] (int i) { return i < 30 || i >= 90; }, throughBypass },
        { "bypassed while on", [] (int) { return true; }, [] (int i) { return i < 40 || i >= 80; }, throughBypass },
    };

    for (int blockSize : { 1, 7 })
    {
        for (const auto& c : cases)
        {
            engine::LatencyBypass bypass;
            bypass.prepare (1000.0, blockSize, 2, 3);   // 20 samples of fade
            bypass.setDelta (c.deltaAt (0));
            bypass.reset();

            juce::AudioBuffer<float> out (2, 140);
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (out.getWritePointer (ch), 1.0f, out.getNumSamples());

            // Both weights step per sample from where they are, the sides fixed per block.
            int deltaPosition = c.deltaAt (0) ? 20 : 0, processedPosition = 20;
            std::vector<float> expected;

            for (int start = 0; start < out.getNumSamples(); start += blockSize)
            {
                const auto length = std::min (blockSize, out.getNumSamples() - start);
                bypass.setDelta (c.deltaAt (start));
                juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), 2, start, length);
                bypass.process (view, 2, 2, c.processedAt (start), silence);

                for (int i = 0; i < length; ++i)
                {
                    deltaPosition = std::clamp (deltaPosition + (c.deltaAt (start) ? 1 : -1), 0, 20);
                    processedPosition = std::clamp (processedPosition + (c.processedAt (start) ? 1 : -1), 0, 20);
                    expected.push_back (start + i < 3 ? 0.0f : c.output ((float) deltaPosition / 20.0f, (float) processedPosition / 20.0f));
                }
            }

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 3; i < out.getNumSamples(); ++i)
                    ASSERT_NEAR (out.getSample (ch, i), expected[(size_t) i], 1e-6f) << c.name << ", blocks of " << blockSize << ", sample " << i;
        }
    }
}
