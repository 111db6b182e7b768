#include "engine/LatencyBypass.h"

namespace holm
{
    void LatencyBypass::prepare (double sampleRate, int maximumBlockSize, int numChannels, int latencySamples)
    {
        channels = juce::jlimit (0, maxChannels, numChannels);
        maxBlockSize = std::max (1, maximumBlockSize);
        delay = std::max (0, latencySamples);

        // Each sample is written before the one of delay samples ago is read, so delay + 1 will do.
        const auto ringSize = juce::nextPowerOfTwo (delay + 1);
        mask = ringSize - 1;

        for (int ch = 0; ch < maxChannels; ++ch)
            rings[(size_t) ch].assign (ch < channels ? (size_t) ringSize : 0, 0.0f);

        dryScratch.setSize (std::max (1, channels), maxBlockSize);
        weight.reset (juce::roundToInt (sampleRate * 0.02), towardsProcessed);   // 20 ms
        reset();
    }

    void LatencyBypass::reset() noexcept
    {
        for (auto& ring : rings)
            std::fill (ring.begin(), ring.end(), 0.0f);

        dryScratch.clear();
        writeIndex = 0;
        weight.setFull (towardsProcessed);
    }

    void LatencyBypass::keepDry (const juce::AudioBuffer<float>& chunk, int sources, int blended) noexcept
    {
        const auto length = chunk.getNumSamples();

        for (int ch = 0; ch < blended; ++ch)
        {
            if (sources <= 0)
            {
                if (! dryScratch.hasBeenCleared())
                    dryScratch.clear (ch, 0, length);
            }
            else
            {
                dryScratch.copyFrom (ch, 0, chunk, std::min (ch, sources - 1), 0, length);
            }
        }
    }

    void LatencyBypass::blendWithDelayedDry (juce::AudioBuffer<float>& chunk, int blended) noexcept
    {
        const auto length = chunk.getNumSamples();
        const auto fading = towardsProcessed ? ! weight.isFull() : ! weight.isEmpty();
        auto fade = weight;
        auto write = writeIndex;

        for (int ch = 0; ch < blended; ++ch)
        {
            auto* ring = rings[(size_t) ch].data();
            const auto* dry = dryScratch.getReadPointer (ch);
            auto* out = chunk.getWritePointer (ch);
            write = writeIndex;
            fade = weight;

            if (! fading && fade.isFull())
            {
                for (int i = 0; i < length; ++i)
                {
                    ring[write] = dry[i];
                    write = (write + 1) & mask;
                }
                continue;
            }

            auto w = fade.weight();

            for (int i = 0; i < length; ++i)
            {
                ring[write] = dry[i];

                if (fading)
                    w = fade.stepTowards (towardsProcessed);

                const auto delayed = ring[(write - delay) & mask];
                write = (write + 1) & mask;
                out[i] = (out[i] - delayed) * w + delayed;
            }
        }

        weight = fade;
        writeIndex = write;
    }
}
