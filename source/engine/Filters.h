#pragma once

#include <cmath>

/** The small recursive filters of the shaper and the tone tilt. */
namespace holm
{
    /** One-pole low-pass with coeff = exp (-2 pi f / rate); x minus the output is the matching high-pass. */
    struct OnePole
    {
        float state = 0.0f, coeff = 0.0f;

        float lowpass (float x) noexcept { return state = x + (state - x) * coeff; }
        void reset() noexcept { state = 0.0f; }
    };

    /** First-order DC blocker: y = x - x[n-1] + pole * y[n-1]. */
    struct DcBlocker
    {
        float prevIn = 0.0f, prevOut = 0.0f, pole = 0.999f;

        float process (float x) noexcept
        {
            const float y = x - prevIn + pole * prevOut;
            prevIn = x;
            prevOut = y;
            return y;
        }

        void reset() noexcept { prevIn = prevOut = 0.0f; }
    };

    /** Transposed direct form II biquad (a0 = 1) in double precision; the defaults are a wire. */
    struct Biquad
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0, s1 = 0.0, s2 = 0.0;

        float process (float x) noexcept
        {
            const double in = x;
            const double y = b0 * in + s1;
            s1 = b1 * in - a1 * y + s2;
            s2 = b2 * in - a2 * y;
            return (float) y;
        }

        /** Audio EQ Cookbook peaking equaliser; leaves the memory alone so it can change mid-stream. */
        void setPeaking (double rate, double frequency, double q, double gainDb) noexcept
        {
            constexpr double twoPi = 6.283185307179586;
            const double a = std::pow (10.0, gainDb / 40.0);
            const double w0 = twoPi * frequency / rate;
            const double alpha = std::sin (w0) / (2.0 * q);
            const double a0 = 1.0 + alpha / a;

            b0 = (1.0 + alpha * a) / a0;
            b1 = -2.0 * std::cos (w0) / a0;
            b2 = (1.0 - alpha * a) / a0;
            a1 = b1;
            a2 = (1.0 - alpha / a) / a0;
        }

        void reset() noexcept { s1 = s2 = 0.0; }
    };

    /** Tilts the spectrum around the split's corner (1.2 kHz in the engine): lowGain below the
        one-pole split, highGain above it. */
    struct ToneTilt
    {
        OnePole split;
        float lowGain = 1.0f, highGain = 1.0f;

        float process (float y) noexcept
        {
            const float low = split.lowpass (y);
            return low * lowGain + (y - low) * highGain;
        }
    };
}
