#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace tarven::engine
{
    /** 2^stages x up- and down-sampling of up to two channels: 2x half-band equiripple FIR stages
        (three by default, 8x; four or five for offline renders) and a first-order Thiran allpass
        that rounds the latency up to a whole host sample.

        The filters and the arithmetic are those of juce::dsp::Oversampling<float> built with
        (2 channels, order = stages, filterHalfBandFIREquiripple, maximum quality, integer
        latency), and the output is the same to the bit: every output is summed in the same order
        from the same products. The speed comes from keeping each signal's history in one linear
        buffer (no per-sample shifting of the state) and from computing consecutive outputs side
        by side.

        prepare() designs the filters and allocates; up(), down() and reset() never allocate,
        lock or wait.
    */
    class Oversampler
    {
    public:
        static constexpr int maxChannels = 2;
        static constexpr int defaultStages = 3;   // 8x, what the plug-in runs
        static constexpr int maxStages = 5;       // 32x

        /** Designs the filters of `stages` 2x stages (1 to maxStages), allocates for blocks of up
            to maxBlockSize host samples and clears every memory. */
        void prepare (int maxBlockSize, int stages = defaultStages);

        /** Clears every filter memory, as if the input had been silent for ever. */
        void reset() noexcept;

        bool isPrepared() const noexcept { return maxBlock > 0; }
        int getMaxBlockSize() const noexcept { return maxBlock; }
        int getNumStages() const noexcept { return numStages; }
        int getFactor() const noexcept { return 1 << numStages; }

        /** Filter delay plus the compensation delay, in host samples: 65 with three stages. */
        float getLatencyInSamples() const noexcept { return filterLatency + compensationDelay; }

        /** Upsamples numSamples host samples of channels 0 .. numChannels - 1. The result,
            getFactor() times numSamples samples per channel, is at getOversampled (channel); it
            may be changed in place before down(). */
        void up (const float* const* input, int numChannels, int numSamples) noexcept;

        /** Downsamples the oversampled channels of the last up() (of numSamples host samples) into
            output, compensation delay included. */
        void down (float* const* output, int numChannels, int numSamples) noexcept;

        float* getOversampled (int channel) noexcept { return oversampled[(std::size_t) channel].data(); }

        //==============================================================================
        /** A half-band filter of order 4 n + 2 as the design gives it: every other tap is zero
            apart from the centre one, and the filter is symmetric, so the taps 0, 2, .. 2n and the
            centre say everything. */
        struct HalfBand
        {
            std::vector<float> taps;
            float centre = 0.5f;

            int halfLength() const noexcept { return 2 * (int) taps.size() - 1; }   // 2 n + 1
        };

    private:
        struct Stage
        {
            HalfBand upFilter, downFilter;

            // Per channel, each with the history the filter needs in front of the current block:
            // the stage's input doubled (up), and the even and odd samples of the input at the
            // higher rate (down).
            std::array<std::vector<float>, maxChannels> upInput, downEven, downOdd;

            int upHistory() const noexcept { return upFilter.halfLength(); }
            int evenHistory() const noexcept { return downFilter.halfLength(); }
            int oddHistory() const noexcept { return (int) downFilter.taps.size(); }
        };

        std::array<Stage, maxStages> stages;   // the first numStages in use
        std::array<std::vector<float>, maxChannels> oversampled;
        std::array<float, maxChannels> delayIn {}, delayOut {};
        float delayCoeff = 0.0f, filterLatency = 0.0f, compensationDelay = 0.0f;
        int maxBlock = 0, numStages = defaultStages;
    };
}
