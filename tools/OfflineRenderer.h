#pragma once

#include "plugin/TarvenHolmProcessor.h"

#include <functional>

namespace tool
{
    /** Runs a whole buffer through a TarvenHolmProcessor as a host would, block by block.

        The processor is prepared at the buffer's rate with its parameters as they are set now, so
        nothing glides at the start. Unless the latency is kept, the input is followed by as many
        zeros as the latency and the output starts that many samples late: it lines up sample for
        sample with the input and has its length, the tail flushed. With the latency kept, the
        output is the raw stream, the input's length plus the latency.
    */
    struct OfflineRenderer
    {
        double sampleRate = 48000.0;
        int blockSize = 512;
        bool keepLatency = false;

        /** Called now and then with the share done, 0 to 1. */
        std::function<void (double)> progress;

        /** Mono input runs the mono layout, stereo the stereo one. */
        juce::AudioBuffer<float> render (TarvenHolmProcessor&, const juce::AudioBuffer<float>& input) const;
    };
}
