/*
 * Lets tests read a processor's parameters, set its one input and one output bus, and push a long
 * buffer through it in place, block by block as a host would.
 */
#pragma once

#include "plugin/TarvenHolmProcessor.h"
#include "support/Signals.h"
#include <gtest/gtest.h>

namespace tarven::testing
{
    inline float rawValue (plugin::TarvenHolmProcessor& processor, const char* id)
    {
        /* The id must be one the processor registered, as the returned pointer is dereferenced
           unchecked. */
        return processor.parameters.getRawParameterValue (id)->load();
    }

    /** Runs a buffer through the processor in host blocks of the given size. */
    inline void runBlocks (plugin::TarvenHolmProcessor& processor, juce::AudioBuffer<float>& buffer, int blockSize, bool bypassed = false)
    {
        juce::MidiBuffer midi;

        for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
        {
            /* The last block may be shorter: 1000 samples at 480 run as 480, 480 and 40. */
            const auto length = std::min (blockSize, buffer.getNumSamples() - start);
            /* Refers to the buffer's own samples, so the output overwrites the input. */
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);

            if (bypassed)
                processor.processBlockBypassed (block, midi);
            else
                processor.processBlock (block, midi);
        }
    }

    inline void setLayout (plugin::TarvenHolmProcessor& processor, const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (in);
        layout.outputBuses.add (out);
        /* A refused layout fails the test but returns only from this helper; the caller runs on. */
        ASSERT_TRUE (processor.setBusesLayout (layout));
    }
}
