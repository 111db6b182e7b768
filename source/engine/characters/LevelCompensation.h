#pragma once

#include "engine/math/FastMath.h"

#include <array>
#include <cmath>
#include <cstddef>

namespace tarven::engine
{
    /** The positive quarter of the level test sine 0.35 sin ((i + 0.5) 2 pi / 64), i = 0..15,
        and the energy of all 64 points.
    */
    struct LevelTestSignal
    {
        std::array<float, 16> quarter;
        double energy;
    };

    const LevelTestSignal& levelTestSignal() noexcept;

    /** Level compensation K(f) of every character: how much a path function loses in RMS on a
        0.35 peak sine, DC ignored, restored to 95 % in dB and kept within [1, 30].

        The sine repeats each value of its first quarter four times (twice with each sign), so
        32 evaluations with weight 2 give the sums of all 64 points.
    */
    template <typename PathFunction>
    float levelCompensation (PathFunction&& pathFunction) noexcept
    {
        const auto& signal = levelTestSignal();
        std::array<float, 32> x, y;

        for (std::size_t i = 0; i < 16; ++i)
        {
            x[2 * i] = signal.quarter[i];
            x[2 * i + 1] = -signal.quarter[i];
        }

        mapRun (x.data(), y.data(), (int) y.size(), pathFunction);

        double sum = 0.0;

        for (auto value : y)
            sum += 2.0 * value;

        const double mean = sum / 64.0;
        double variance = 0.0;

        for (auto value : y)
            variance += 2.0 * (value - mean) * (value - mean);

        if (! (variance > 1.0e-12))
            return 1.0f;

        const float k = std::pow ((float) std::sqrt (signal.energy / variance), 0.95f);
        return k < 1.0f ? 1.0f : (k > 30.0f ? 30.0f : k);
    }
}
