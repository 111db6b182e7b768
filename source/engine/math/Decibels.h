#pragma once

namespace tarven::engine
{
    /** 10^(dB/20), and 0 at or below -100 dB. */
    float decibelsToGain (float dB) noexcept;
}
