#pragma once

#include "plugin/TarvenHolmProcessor.h"

#include <functional>

namespace tarven::cli
{
    /** Runs audio through a TarvenHolmProcessor as a host would, block by block, streaming: only
        a few blocks are ever held, whatever the length.

        The processor is prepared at the given rate with its parameters as they are set now, so
        nothing glides at the start. Unless the latency is kept, the input is followed by as many
        zeros as the latency and the output starts that many samples late: it lines up sample for
        sample with the input and has its length, the tail flushed. With the latency kept, the
        output is the raw stream, the input's length plus the latency.
    */
    struct OfflineRenderer
    {
        /** standard runs the engine as the plug-in does, to the bit; high oversamples more
            (highQualityStages), for less aliasing at a higher cost. Either way the output lines up
            with the input. */
        enum class Quality
        {
            standard,
            high
        };

        /** 2x oversampling stages of the high quality: 32x, the most the engine has. No factor
            keeps every character's aliasing of a full-scale 11 or 15 kHz sine at 44.1 and 48 kHz
            at drive 1 below -80 dBc; 32x comes closest (aliasing_bench: -68 dBc at worst, Tube
            Pentode at 15 kHz, against -29 at 8x and -40 at 16x). */
        static constexpr int highQualityStages = 5;

        /** "standard" or "high", as --quality takes it. */
        static juce::Result parseQuality (const juce::String& text, Quality& quality);

        double sampleRate = 48000.0;
        int blockSize = 512;
        bool keepLatency = false;
        Quality quality = Quality::standard;

        /** Called now and then with the share done, 0 to 1. */
        std::function<void (double)> progress;

        /** Where the input comes from and the output goes. read fills the first frames of the
            buffer with the next frames of the input; begin is told the output's length before
            the first write; write takes frames [start, start + frames) of the buffer. A failure
            of any of them ends the render with that failure. */
        struct Streams
        {
            std::function<juce::Result (juce::AudioBuffer<float>&, int frames)> read;
            std::function<juce::Result (juce::int64 outputFrames)> begin;
            std::function<juce::Result (const juce::AudioBuffer<float>&, int start, int frames)> write;
        };

        /** Mono runs the mono layout, stereo the stereo one. */
        juce::Result render (plugin::TarvenHolmProcessor&, int channels, juce::int64 inputFrames, const Streams&) const;

        /** The same on a buffer in memory. */
        juce::AudioBuffer<float> render (plugin::TarvenHolmProcessor&, const juce::AudioBuffer<float>& input) const;
    };
}
