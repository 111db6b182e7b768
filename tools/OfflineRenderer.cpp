/*
 * Renders a whole buffer in memory: the processor gets a mono or stereo layout to match the input
 * and is prepared, a zero-padded copy of the input is processed in place block by block, and the
 * result is returned raw or shifted back by the latency.
 */
#include "OfflineRenderer.h"

namespace tool
{
    juce::AudioBuffer<float> OfflineRenderer::render (TarvenHolmProcessor& processor, const juce::AudioBuffer<float>& input) const
    {
        jassert (input.getNumChannels() == 1 || input.getNumChannels() == 2);
        jassert (blockSize > 0);

        const auto channels = input.getNumChannels();
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();

        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        processor.setBusesLayout (layout);
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.setNonRealtime (true);
        processor.prepareToPlay (sampleRate, blockSize);

        // Taken after prepareToPlay and used for both the padding and the final shift: 1000 input
        // samples with a latency of 64 make a stream of 1064.
        const auto latency = processor.getLatencySamples();
        const auto length = input.getNumSamples();
        const auto total = length + latency;

        juce::AudioBuffer<float> stream (channels, total);
        stream.clear();

        for (int ch = 0; ch < channels; ++ch)
            stream.copyFrom (ch, 0, input, ch, 0, length);

        juce::MidiBuffer midi;
        // About one report per second of audio: 48000 / 512 gives every 93rd block. The lower
        // bound of 1 avoids a modulo by zero when a block is longer than a second.
        const auto reportEvery = std::max (1, (int) sampleRate / blockSize);

        for (int start = 0, block = 0; start < total; start += blockSize, ++block)
        {
            // Refers to the stream's own samples, so processBlock overwrites them. The last block
            // is cut to what is left: 1064 - 1024 = 40 samples.
            juce::AudioBuffer<float> view (stream.getArrayOfWritePointers(), channels, start,
                                           std::min (blockSize, total - start));
            processor.processBlock (view, midi);

            if (progress != nullptr && block % reportEvery == 0)
                progress ((double) start / (double) total);
        }

        processor.releaseResources();

        if (progress != nullptr)
            progress (1.0);

        if (keepLatency)
            return stream;

        juce::AudioBuffer<float> aligned (channels, length);

        for (int ch = 0; ch < channels; ++ch)
            aligned.copyFrom (ch, 0, stream, ch, latency, length);

        return aligned;
    }
}
