/*
 * Runs a chunk's untouched input through one ring per channel and mixes the delayed result into
 * the processed output. keepDry() has to copy the input before the in-place processing overwrites
 * it, and blendWithDelayedDry() then feeds that copy to the rings. The write position and both
 * fades are shared by the channels, so they move on once per chunk, not once per channel.
 */
#include "engine/LatencyBypass.h"

namespace tarven::engine
{
    void LatencyBypass::prepare (double sampleRate, int maximumBlockSize, int numChannels, int latencySamples)
    {
        channels = juce::jlimit (0, maxChannels, numChannels);
        maxBlockSize = std::max (1, maximumBlockSize);
        delay = std::max (0, latencySamples);

        // Each sample is written before the one of delay samples ago is read, so delay + 1 will do.
        const auto ringSize = juce::nextPowerOfTwo (delay + 1);
        // The power-of-two size lets & wrap the index, negative values included: a delay of 65
        // gives a ring of 128, and at write 3 the read lands on (3 - 65) & 127 = 66.
        mask = ringSize - 1;

        for (int ch = 0; ch < maxChannels; ++ch)
            rings[(size_t) ch].assign (ch < channels ? (size_t) ringSize : 0, 0.0f);

        dryScratch.setSize (std::max (1, channels), maxBlockSize);
        weight.reset (juce::roundToInt (sampleRate * 0.02), towardsProcessed);   // 20 ms
        deltaWeight.reset (weight.length, towardsDelta);
        reset();
    }

    void LatencyBypass::reset() noexcept
    {
        for (auto& ring : rings)
            std::fill (ring.begin(), ring.end(), 0.0f);

        dryScratch.clear();
        writeIndex = 0;
        weight.setFull (towardsProcessed);
        deltaWeight.setFull (towardsDelta);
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
                // Channels past the last source repeat it: with one source, channel 1 copies
                // channel 0.
                dryScratch.copyFrom (ch, 0, chunk, std::min (ch, sources - 1), 0, length);
            }
        }
    }

    void LatencyBypass::blendWithDelayedDry (juce::AudioBuffer<float>& chunk, int blended) noexcept
    {
        const auto length = chunk.getNumSamples();
        const auto fading = towardsProcessed ? ! weight.isFull() : ! weight.isEmpty();
        const auto deltaFading = towardsDelta ? ! deltaWeight.isFull() : ! deltaWeight.isEmpty();
        // A finished bypass is not settled: it takes the general loop, where w = 0 leaves just the
        // delayed input.
        const auto settled = ! fading && weight.isFull() && ! deltaFading;
        auto fade = weight, deltaFade = deltaWeight;
        auto write = writeIndex;

        for (int ch = 0; ch < blended; ++ch)
        {
            auto* ring = rings[(size_t) ch].data();
            const auto* dry = dryScratch.getReadPointer (ch);
            auto* out = chunk.getWritePointer (ch);
            // Each channel starts from the same saved state, so both get identical fades and ring
            // positions.
            write = writeIndex;
            fade = weight;
            deltaFade = deltaWeight;

            // Processed, delta off: the output stays as the processing left it, to the bit.
            if (settled && deltaFade.isEmpty())
            {
                // The ring is fed even though nothing reads it here, so a later bypass or delta
                // finds the right history.
                for (int i = 0; i < length; ++i)
                {
                    ring[write] = dry[i];
                    write = (write + 1) & mask;
                }
                continue;
            }

            // Delta is fully on here, so the whole delayed input is subtracted.
            if (settled)
            {
                for (int i = 0; i < length; ++i)
                {
                    ring[write] = dry[i];
                    out[i] -= ring[(write - delay) & mask];
                    write = (write + 1) & mask;
                }
                continue;
            }

            auto w = fade.weight(), d = deltaFade.weight();

            for (int i = 0; i < length; ++i)
            {
                ring[write] = dry[i];

                if (fading)
                    w = fade.stepTowards (towardsProcessed);

                if (deltaFading)
                    d = deltaFade.stepTowards (towardsDelta);

                const auto delayed = ring[(write - delay) & mask];
                write = (write + 1) & mask;
                const auto processed = d > 0.0f ? out[i] - d * delayed : out[i];
                // With out 0.8, delayed 0.5, d = 1 and w = 0.25, processed is 0.3 and the result
                // 0.45.
                out[i] = (processed - delayed) * w + delayed;
            }
        }

        // Stored after the last channel; a settled chunk leaves both fades unchanged and advances
        // just the write position.
        weight = fade;
        deltaWeight = deltaFade;
        writeIndex = write;
    }
}
