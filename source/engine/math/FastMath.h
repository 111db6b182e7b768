#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "engine/math/Float4.h"

// The kernels inline into their loops, where they vectorise; left to itself the compiler calls
// the larger ones out of line.
#if defined(__GNUC__)
# define HOLM_KERNEL inline __attribute__ ((always_inline))
#else
# define HOLM_KERNEL inline
#endif

/** Single-precision kernels of the shaping curves: plain arithmetic without branches or calls,
    so that loops over arrays of them vectorise. */

namespace tarven::engine
{
    /** std::min and std::max, and their four-lane forms below, which keep the same order of
        arguments: a NaN in the first stays. */
    inline float minOf (float a, float b) noexcept { return std::min (a, b); }
    inline float maxOf (float a, float b) noexcept { return std::max (a, b); }
    inline float copySign (float magnitude, float sign) noexcept { return std::copysign (magnitude, sign); }

    /** 2^n from x / ln 2 + 1.5 * 2^23, which holds the integer n in its low bits: n + 127 in the
        exponent field. */
    HOLM_KERNEL float powerOfTwoFromShifted (float shifted) noexcept
    {
        uint32_t bits;
        std::memcpy (&bits, &shifted, sizeof (shifted));
        bits = (bits - 0x4b400000u + 127u) << 23;
        float scale;
        std::memcpy (&scale, &bits, sizeof (scale));
        return scale;
    }

    /** e^x in single precision, within about one ulp: reduced to |r| <= ln2/2 and a degree-7
        polynomial. Plain arithmetic without branches or calls, so that loops over arrays of it
        vectorise; T is float or Float4. Clamped to e^-87 .. e^88; NaN stays NaN. */
    template <typename T>
    HOLM_KERNEL T exponential (T x) noexcept
    {
        x = minOf (maxOf (x, T (-87.0f)), T (88.0f));   // in this order a NaN passes through

        // Adding 1.5 * 2^23 rounds x / ln 2 to an integer n, which then stands in the low bits.
        constexpr float roundingShift = 12582912.0f;
        const T shifted = x * 1.44269504f + roundingShift;
        const T n = shifted - roundingShift;
        const T r = (x - n * 0.693145751953125f) - n * 1.42860677e-6f;   // ln 2 in two parts
        const T high = (((r * (1.0f / 5040.0f) + (1.0f / 720.0f)) * r + (1.0f / 120.0f)) * r + (1.0f / 24.0f)) * r + (1.0f / 6.0f);
        const T p = ((high * r + 0.5f) * r + 1.0f) * r + 1.0f;   // Horner's rule, e^r to r^7
        return p * powerOfTwoFromShifted (shifted);
    }

    /** tanh below 0.55: the Taylor series to x^15 (the next term is under one ulp), evaluated in
        pairs so that the terms do not wait on each other. */
    template <typename T>
    HOLM_KERNEL T tanhSeries (T x) noexcept
    {
        const T s = x * x;
        const T s2 = s * s;
        const T s4 = s2 * s2;
        const T p = (-0.33333333f + s * 0.13333333f) + s2 * (-0.053968254f + s * 0.021869489f)
                    + s4 * ((-0.0088632355f + s * 0.0035921280f) + s2 * -0.0014558344f);
        return x + x * s * p;
    }

    /** tanh from 0.55 up, a = |x|: there tanh >= 0.5, so the subtraction loses nothing. */
    template <typename T>
    HOLM_KERNEL T tanhLarge (T x, T a) noexcept
    {
        return copySign (1.0f - 2.0f / (exponential (2.0f * a) + 1.0f), x);
    }

    /** tanh in single precision, within 2 ulp everywhere and several times faster than the C
        library's tanhf, which would otherwise dominate the cost of every character. Both branches
        are plain arithmetic, so loops over arrays of it vectorise. */
    HOLM_KERNEL float fastTanh (float x) noexcept
    {
        const float a = std::abs (x);
        return a < 0.55f ? tanhSeries (x) : tanhLarge (x, a);
    }

    /** y^0.4 for y >= 1 (up to 1e15), correctly rounded in all but rare ties: the root z of
        z^5 = y^2 by Newton's method, from a first guess read off the float's bits. No branches
        or calls, so loops over arrays of it vectorise. */
    inline float powerTwoFifths (float y) noexcept
    {
        // The bits of a float are nearly 2^23 (log2 y + 127): scale the logarithm by 0.4.
        int32_t bits;
        std::memcpy (&bits, &y, sizeof (bits));
        const auto guessBits = (int32_t) (0.4f * (float) (bits - 0x3f800000)) + 0x3f800000;
        float guess;
        std::memcpy (&guess, &guessBits, sizeof (guess));

        // Within 6 % at first; each step takes the relative error e to about 2 e^2: 7e-3, 1e-4 and
        // 2e-8 in single precision (four lanes to a vector), where rounding leaves it near 1e-7;
        // then 2e-14 in double, far below the half ulp that rounding to float needs.
        const float square = y * y;
        float z = guess;

        for (int step = 0; step < 3; ++step)
        {
            const float z2 = z * z;
            z = 0.8f * z + 0.2f * square / (z2 * z2);
        }

        const double zd = z, z2 = zd * zd;
        return (float) (0.8 * zd + 0.2 * ((double) y * (double) y) / (z2 * z2));
    }

    /** Algebraic sigmoid S(w) = w / (1 + |w|^2.5)^0.4: a harder knee than tanh. */
    inline float algebraicSigmoid (float w) noexcept
    {
        // Beyond 1e6 S is 1 to float precision; the clamp keeps the power's guess in range.
        w = std::min (std::max (w, -1.0e6f), 1.0e6f);
        const float a = std::abs (w);
        return w / powerTwoFifths (1.0f + a * a * std::sqrt (a));   // |w|^2.5 as w^2 sqrt|w|
    }

    /** Cubic clip v - (4/27) v^3 with v = u clamped to [-1.5, 1.5]; exactly +-1 at the clamp points. */
    inline float cubicClip (float u) noexcept
    {
        const float v = u < -1.5f ? -1.5f : (u > 1.5f ? 1.5f : u);
        return v - 0.14814815f * v * v * v;
    }

#if HOLM_FLOAT4
    /** fastTanh of four lanes, each to the bit as the one-lane form gives it: the two branches
        are worked out only when the lanes need both. */
    HOLM_KERNEL Float4 fastTanh (Float4 x) noexcept
    {
        const Float4 a = abs (x);
        const Mask4 series = a < 0.55f;

        if (series.all())
            return tanhSeries (x);

        if (series.none())
            return tanhLarge (x, a);

        return select (series, tanhSeries (x), tanhLarge (x, a));
    }
#endif

    /** out[i] = f (in[i]) over a run; in and out may be the same array. With SSE2 four samples at
        a time where f takes a Float4 as it takes a float (giving the same bits), the rest one by
        one. */
    template <typename Function>
    void mapRun (const float* in, float* out, int numSamples, Function&& f) noexcept
    {
        int i = 0;

#if HOLM_FLOAT4
        if constexpr (std::is_invocable_r_v<Float4, Function, Float4>)
            for (; i + 4 <= numSamples; i += 4)
                f (Float4::load (in + i)).store (out + i);
#endif

        for (; i < numSamples; ++i)
            out[i] = f (in[i]);
    }
}
