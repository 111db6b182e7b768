#pragma once

#include "engine/math/Decibels.h"
#include "engine/Filters.h"

/** The tone control: a tilt of the spectrum around a one-pole split at 1.2 kHz. */
namespace tarven::engine
{
    class ToneTilt
    {
    public:
        static constexpr float cornerHz = 1200.0f;

        /** The tilt of a tone of -1 (dark) .. +1 (bright): the highs rise by this many dB and the
            lows fall by as many. The tone's text shows it too. */
        static float tiltDecibels (float tone) noexcept { return 4.0f * tone; }

        /** The tone whose tilt is this many dB: what a typed tilt sets. */
        static float toneForTilt (float decibels) noexcept { return decibels / 4.0f; }

        /** The linear gains below and above the corner. */
        struct Gains
        {
            float low = 1.0f, high = 1.0f;
        };

        static Gains gainsFor (float tone) noexcept
        {
            const auto dB = tiltDecibels (tone);
            return { decibelsToGain (-dB), decibelsToGain (dB) };
        }

        /** Sets the corner at the rate it runs at and clears the memory. */
        void prepare (float sampleRate) noexcept
        {
            split.setCutoff (cornerHz, sampleRate);
            split.reset();
        }

        void setTone (float tone) noexcept { gains = gainsFor (tone); }
        void setGains (Gains newGains) noexcept { gains = newGains; }

        float process (float y) noexcept
        {
            const float low = split.lowpass (y);
            return low * gains.low + (y - low) * gains.high;
        }

        void reset() noexcept { split.reset(); }
        double memorySum() const noexcept { return split.memorySum(); }

    private:
        OnePole split;
        Gains gains;
    };
}
