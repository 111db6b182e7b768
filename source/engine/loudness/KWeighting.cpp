#include "engine/loudness/KWeighting.h"

#include <cmath>

namespace tarven::engine
{
    namespace
    {
        constexpr double pi = 3.14159265358979323846;

        // The analogue prototypes of the two stages: corner, quality and gain as they come out of
        // fitting the standard's 48 kHz filters, so that the bilinear transform gives those back.
        constexpr double shelfHz = 1681.974450955533, shelfQ = 0.7071752369554196;
        constexpr double shelfBandExponent = 0.4996667741545416;   // the shelf's mid-band gain, as a power of its high gain
        constexpr double highPassHz = 38.13547087602444, highPassQ = 0.5003270373238773;
    }

    KWeighting::Coefficients KWeighting::shelf (double sampleRate) noexcept
    {
        const auto k = std::tan (pi * shelfHz / sampleRate);
        const auto high = std::pow (10.0, shelfDecibels / 20.0);
        const auto band = std::pow (high, shelfBandExponent);
        const auto a0 = 1.0 + k / shelfQ + k * k;

        return {
            (high + band * k / shelfQ + k * k) / a0,
            2.0 * (k * k - high) / a0,
            (high - band * k / shelfQ + k * k) / a0,
            2.0 * (k * k - 1.0) / a0,
            (1.0 - k / shelfQ + k * k) / a0,
        };
    }

    KWeighting::Coefficients KWeighting::highPass (double sampleRate) noexcept
    {
        // The standard's high-pass keeps 1, -2, 1 above the line rather than normalising it.
        const auto k = std::tan (pi * highPassHz / sampleRate);
        const auto a0 = 1.0 + k / highPassQ + k * k;
        return { 1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / highPassQ + k * k) / a0 };
    }

    void KWeighting::Filter::prepare (double sampleRate) noexcept
    {
        first = shelf (sampleRate);
        second = highPass (sampleRate);
        reset();
    }

    bool KWeighting::Filter::isFinite() const noexcept
    {
        return std::isfinite (s[0] + s[1] + s[2] + s[3]);
    }
}
