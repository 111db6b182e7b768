/*
 * Drives the plug-in's processor over a whole input in chunks of host blocks, pulling audio from
 * one callback and pushing the result to another. The streaming render() prepares the processor,
 * derives all lengths from its latency and announces the output length through begin before the
 * first write. The overload for a buffer in memory supplies callbacks that copy, and runs the same
 * loop.
 */
#include "cli/OfflineRenderer.h"

namespace tarven::cli
{
    juce::Result OfflineRenderer::parseQuality (const juce::String& text, Quality& quality)
    {
        if (text == "standard" || text == "high")
        {
            quality = text == "high" ? Quality::high : Quality::standard;
            return juce::Result::ok();
        }

        return juce::Result::fail ("--quality must be standard or high, not \"" + text + "\"");
    }

    juce::Result OfflineRenderer::render (plugin::TarvenHolmProcessor& processor, int channels, juce::int64 inputFrames, const Streams& streams) const
    {
        jassert (channels == 1 || channels == 2);
        jassert (blockSize > 0);

        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();

        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        processor.setBusesLayout (layout);
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.setNonRealtime (true);
        processor.setOfflineOversampling (quality == Quality::high ? highQualityStages
                                                                   : engine::SaturationEngine::defaultOversamplingStages);
        processor.prepareToPlay (sampleRate, blockSize);

        // Read after prepareToPlay, with layout, rate and oversampling in place, since the lengths
        // below rest on it. With 1000 input frames and a latency of 100, total is 1100; skipping
        // 100 leaves 1000 to write, and keeping the latency writes all 1100.
        const auto latency = (juce::int64) processor.getLatencySamples();
        const auto total = inputFrames + latency;
        const auto skip = keepLatency ? (juce::int64) 0 : latency;

        // Whole host blocks per chunk, so that the host blocks fall where they would without chunks.
        const auto chunk = blockSize * std::max (1, 8192 / blockSize);
        // One chunk is held at a time: 16 blocks of 512 make 8192 frames, two of 3000 make 6000,
        // and a block of 65536 is a chunk by itself.
        juce::AudioBuffer<float> buffer (channels, chunk);
        juce::MidiBuffer midi;

        auto result = streams.begin (total - skip);
        const auto reportEvery = std::max ((juce::int64) chunk, (juce::int64) sampleRate);
        juce::int64 reported = 0;

        for (juce::int64 position = 0; result.wasOk() && position < total; position += chunk)
        {
            const auto frames = (int) std::min ((juce::int64) chunk, total - position);
            // Past the input's end the difference turns negative and is limited to 0. With 10000
            // input frames, a latency of 100 and chunks of 8192, the second chunk has 1908 frames:
            // 1808 read and 100 of silence.
            const auto fromInput = (int) juce::jlimit ((juce::int64) 0, (juce::int64) frames, inputFrames - position);

            if (fromInput > 0)
                result = streams.read (buffer, fromInput);

            if (result.failed())
                break;

            // The buffer still holds the previous chunk's output, since processing is in place;
            // without this the tail would be fed with old audio instead of zeros.
            buffer.clear (fromInput, chunk - fromInput);

            for (int start = 0; start < frames; start += blockSize)
            {
                juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), channels, start, std::min (blockSize, frames - start));
                processor.processBlock (view, midi);
            }

            // Drops the first skip frames, even across chunks: with a latency of 10000 and chunks
            // of 8192, the first chunk writes nothing and the second starts at frame 1808.
            const auto from = (int) juce::jlimit ((juce::int64) 0, (juce::int64) frames, skip - position);

            if (from < frames)
                result = streams.write (buffer, from, frames - from);

            if (progress != nullptr && position - reported >= reportEvery)
            {
                progress ((double) position / (double) total);
                reported = position;
            }
        }

        // Reached after a failure too, because the loop is left by break or by its condition, not
        // by a return.
        processor.releaseResources();

        if (progress != nullptr && result.wasOk())
            progress (1.0);

        return result;
    }

    juce::AudioBuffer<float> OfflineRenderer::render (plugin::TarvenHolmProcessor& processor, const juce::AudioBuffer<float>& input) const
    {
        const auto channels = input.getNumChannels();
        juce::AudioBuffer<float> output;
        // Positions in the two buffers, advanced by each callback; they rely on render() reading
        // and writing strictly in order.
        int read = 0, written = 0;

        Streams streams;
        streams.read = [&] (juce::AudioBuffer<float>& into, int frames) {
            for (int ch = 0; ch < channels; ++ch)
                into.copyFrom (ch, 0, input, ch, read, frames);

            read += frames;
            return juce::Result::ok();
        };
        streams.begin = [&] (juce::int64 frames) {
            output.setSize (channels, (int) frames);
            return juce::Result::ok();
        };
        streams.write = [&] (const juce::AudioBuffer<float>& from, int start, int frames) {
            for (int ch = 0; ch < channels; ++ch)
                output.copyFrom (ch, written, from, ch, start, frames);

            written += frames;
            return juce::Result::ok();
        };

        const auto result = render (processor, channels, input.getNumSamples(), streams);
        jassertquiet (result.wasOk());
        return output;
    }
}
