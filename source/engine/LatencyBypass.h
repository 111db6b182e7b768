#pragma once

#include "engine/LinearFade.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <vector>

namespace tarven::engine
{
    /** A bypass around processing that has latency: the dry input is delayed by that latency, so
        the processed and the dry signals line up, and a switch between them is a linear fade of
        20 ms (a fade turned back half way returns from where it is).

        The same delayed input gives the delta: with it on, the processed signal less the delayed
        input, so only what the processing adds is heard. It is switched with a fade of its own,
        of the same length; the bypass applies after it, so a bypassed signal is the dry one
        whatever the delta.

        prepare() allocates; process() never allocates or locks. The buffer it is given may be
        longer than the prepared block size: it is processed in chunks of at most that size.
    */
    class LatencyBypass
    {
    public:
        static constexpr int maxChannels = 2;

        /** Sizes the delay for the given latency and the scratch space for the given block size
            and channels (at most maxChannels), empties the delay and completes any fade. */
        void prepare (double sampleRate, int maximumBlockSize, int channels, int latencySamples);

        /** Empties the delay and completes any fade: each weight settles at the end it moves to. */
        void reset() noexcept;

        /** Whether the fade of the delta moves towards on (the processed signal less the delayed
            input) or off, from the next process() on. */
        void setDelta (bool on) noexcept { towardsDelta = on; }

        /** Calls processing (taking a juce::AudioBuffer<float>&, working in place) on each chunk
            of the buffer, then blends its output with the input delayed by the latency; processed
            says which of the two the fade moves to. The first inputChannels channels of the buffer
            carry the input (an output channel beyond them takes the last one; with none, the dry
            signal is silence), the first outputChannels are blended; any further channels are left
            to the processing. Unprepared, or given an empty buffer, it only calls processing. */
        template <typename Processing>
        void process (juce::AudioBuffer<float>& buffer, int inputChannels, int outputChannels, bool processed,
                      Processing&& processing) noexcept
        {
            const auto numSamples = buffer.getNumSamples();
            const auto numChannels = buffer.getNumChannels();

            towardsProcessed = processed;

            if (numSamples == 0 || channels == 0)
            {
                processing (buffer);
                return;
            }

            const auto blended = std::min ({ outputChannels, numChannels, channels });
            const auto sources = std::min ({ inputChannels, numChannels, channels });

            for (int start = 0; start < numSamples; start += maxBlockSize)
            {
                const auto length = std::min (numSamples - start, maxBlockSize);

                // A view onto the caller's channels: no copy, no allocation for up to 31 channels.
                juce::AudioBuffer<float> chunk (buffer.getArrayOfWritePointers(), numChannels, start, length);

                if (blended <= 0)
                {
                    processing (chunk);
                    continue;
                }

                keepDry (chunk, sources, blended);
                processing (chunk);
                blendWithDelayedDry (chunk, blended);
            }
        }

    private:
        void keepDry (const juce::AudioBuffer<float>& chunk, int sources, int blended) noexcept;
        void blendWithDelayedDry (juce::AudioBuffer<float>& chunk, int blended) noexcept;

        std::array<std::vector<float>, maxChannels> rings;   // the dry input, one ring per channel
        juce::AudioBuffer<float> dryScratch;                 // this chunk's dry input, kept before processing
        int channels = 0, maxBlockSize = 1, delay = 0, mask = 0, writeIndex = 0;

        LinearFade weight { 1000, 1000 };     // of the processed signal: 1 processed, 0 the delayed dry input
        bool towardsProcessed = true;         // the end the weight moves to
        LinearFade deltaWeight { 0, 1000 };   // of the delayed input taken from the processed signal: 1 delta on
        bool towardsDelta = false;            // the end the delta's weight moves to
    };
}
