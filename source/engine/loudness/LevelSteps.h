#pragma once

#include <algorithm>
#include <array>
#include <cmath>

namespace tarven::engine
{
    /** Tells a new level from the material's own swing. Each part of sound that is measured
        gives a reading, the loudness of the last windowParts of them (100 ms of sound); once a
        stretch has lasted historyParts, a reading more than marginDecibels above the highest or
        below the lowest of the stretch's readings over the last rangeParts (all but the latest
        recentParts, through which a step is still rising) starts a new stretch. A 12 dB step in a band is told within its first
        100 ms; speech, whose syllables and pauses swing far wider than any 100 ms of a steady
        band, is not taken for one.

        A plain value: no allocation, nothing but arithmetic.
    */
    class LevelSteps
    {
    public:
        static constexpr int windowParts = 10;
        static constexpr int recentParts = 2 * windowParts;   // left out of the range
        static constexpr int rangeParts = 600;
        static constexpr int historyParts = 100;
        static constexpr double marginDecibels = 6.0;

        /** Forgets everything: the next reading starts a stretch. */
        void reset() noexcept
        {
            recentCount = recentNext = readingsNext = readingsInStretch = 0;
            recentSum = 0.0;
            recent.fill (0.0);
        }

        /** Takes the K-weighted power of one part of sound; true when it starts a new stretch,
            which then holds the latest window's reading. */
        bool add (double power) noexcept
        {
            recentSum += power - recent[(size_t) recentNext];
            recent[(size_t) recentNext] = power;
            recentNext = (recentNext + 1) % windowParts;
            recentCount = std::min (recentCount + 1, windowParts);

            // The running sum is exact only up to rounding; every window it starts again.
            if (recentNext == 0)
            {
                recentSum = 0.0;
                for (auto p : recent)
                    recentSum += p;
            }

            const auto reading = (float) (10.0 * std::log10 (std::max (recentSum, 1.0e-30) / recentCount));
            readings[(size_t) readingsNext] = reading;
            readingsNext = (readingsNext + 1) % (int) readings.size();
            readingsInStretch = std::min (readingsInStretch + 1, 1 << 30);

            if (readingsInStretch <= historyParts + recentParts)
                return false;

            // The stretch's readings up to the last recentParts (which a step takes to rise
            // through), at most rangeParts of them: the ring's stretch from `first` to `last`
            // (inclusive), in at most two runs.
            const auto size = (int) readings.size();
            const auto count = std::min (readingsInStretch - recentParts, rangeParts);
            const auto last = (readingsNext - 1 - recentParts + 2 * size) % size;
            const auto first = (last - count + 1 + size) % size;
            auto lowest = readings[(size_t) first], highest = lowest;

            const auto scan = [&] (int from, int to) {
                for (int k = from; k <= to; ++k)
                {
                    lowest = std::min (lowest, readings[(size_t) k]);
                    highest = std::max (highest, readings[(size_t) k]);
                }
            };

            if (first <= last)
                scan (first, last);
            else
            {
                scan (first, size - 1);
                scan (0, last);
            }

            if (! (reading > highest + (float) marginDecibels || reading < lowest - (float) marginDecibels))
                return false;

            readingsInStretch = 1;
            return true;
        }

    private:
        std::array<double, windowParts> recent {};
        double recentSum = 0.0;
        int recentCount = 0, recentNext = 0;
        std::array<float, rangeParts + recentParts + 1> readings {};
        int readingsNext = 0, readingsInStretch = 0;
    };
}
