#pragma once

#include <algorithm>
#include <cstdint>

namespace tarven::engine
{
    /** A weight between 0 and 1 that moves by 1/length per step. The position is counted in whole
        steps, so a fade from end to end takes exactly length steps at every rate (a float sum of
        1/length steps drifts by a step at high rates), and a fade turned back half way returns at
        the same speed. */
    struct LinearFade
    {
        int32_t position = 0, length = 1;   // the weight is position / length

        /** Sets the length of a whole fade and settles at weight 1 (full) or 0. */
        void reset (int32_t steps, bool full) noexcept
        {
            length = std::max (1, steps);
            position = full ? length : 0;
        }

        void setFull (bool full) noexcept { position = full ? length : 0; }

        float weight() const noexcept { return (float) position / (float) length; }
        bool isFull() const noexcept { return position == length; }
        bool isEmpty() const noexcept { return position == 0; }

        /** One step towards weight 1 (full) or 0; stays at the end it reaches. */
        float stepTowards (bool full) noexcept
        {
            position = full ? std::min (position + 1, length) : std::max (position - 1, 0);
            return weight();
        }
    };
}
