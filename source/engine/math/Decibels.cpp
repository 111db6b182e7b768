/*
 * Converts decibels to linear amplitude: 20 dB gives 10, NaN gives 0.
 */
#include "engine/math/Decibels.h"

#include <cmath>

namespace tarven::engine
{
    float decibelsToGain (float dB) noexcept
    {
        return dB > -100.0f ? std::pow (10.0f, dB / 20.0f) : 0.0f;
    }
}
