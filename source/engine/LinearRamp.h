/*
 * Steps a value towards its target by a fixed increment per next() call, worked out once when
 * setTarget() accepts a new target.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace tarven::engine
{
    /** A value that moves linearly to each new target over a fixed number of steps. */
    struct LinearRamp
    {
        float current = 0.0f, target = 0.0f, step = 0.0f;
        int32_t remaining = 0, length = 0;

        /** Sets the ramp length to floor (seconds x rate) steps and settles at value. */
        void reset (double rate, double seconds, float value) noexcept
        {
            length = (int32_t) std::floor (seconds * rate);
            current = target = value;
            remaining = 0;
        }

        void setTarget (float value) noexcept
        {
            /* Repeating the current target must not restart the ramp, so setTarget() can be called
               every block. */
            if (nearlyEqual (value, target))
                return;

            if (length <= 0)
            {
                current = target = value;
                return;
            }

            target = value;
            remaining = length;
            /* A new target in mid-ramp starts from the current value and takes the full length
               again: from 0.5 to 0 over 4 steps, each is -0.125. */
            step = (target - current) / (float) remaining;
        }

        float next() noexcept
        {
            if (remaining == 0)
                return target;

            /* The last step assigns the target itself, so rounding in the sums leaves no residue. */
            current = --remaining == 0 ? target : current + step;
            return current;
        }

        bool isRamping() const noexcept { return remaining > 0; }

    private:
        static bool nearlyEqual (float a, float b) noexcept
        {
            /* Equal infinities would subtract to NaN below and count as different. */
            if (! (std::isfinite (a) && std::isfinite (b)))
                return a == b;

            const auto diff = std::abs (a - b);
            return diff <= std::numeric_limits<float>::min()
                   || diff <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
        }
    };
}
