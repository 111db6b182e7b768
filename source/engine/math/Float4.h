#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

// Four floats (or two doubles) in one SSE2 register: the curves of the characters four samples at
// a time, and the filters of a stereo pair with left and right in lanes 0 and 1. Each operation
// is the IEEE operation of the one-lane code on each lane, so a kernel or filter written once for
// float and Float4 gives the same bits either way. Without SSE2 (other processors), or with
// HOLM_NO_FLOAT4 (scalar_engine_tests), only the float form of the curves is built, and a stereo
// pair is two plain values side by side (TwoLanes below).
#if defined(__SSE2__) && ! defined(HOLM_NO_FLOAT4)
# define HOLM_FLOAT4 1
# include <emmintrin.h>
#else
# define HOLM_FLOAT4 0
#endif

#if HOLM_FLOAT4
namespace tarven::engine
{
    /** The lanes where a comparison of Float4s held. */
    struct Mask4
    {
        __m128 bits;

        bool all() const noexcept { return _mm_movemask_ps (bits) == 0xf; }
        bool none() const noexcept { return _mm_movemask_ps (bits) == 0; }
    };

    struct Float4
    {
        __m128 v;

        Float4() noexcept = default;
        Float4 (__m128 value) noexcept : v (value) {}
        Float4 (float value) noexcept : v (_mm_set1_ps (value)) {}   // every lane

        static Float4 load (const float* p) noexcept { return _mm_loadu_ps (p); }
        void store (float* p) const noexcept { _mm_storeu_ps (p, v); }

        friend Float4 operator+ (Float4 a, Float4 b) noexcept { return _mm_add_ps (a.v, b.v); }
        friend Float4 operator- (Float4 a, Float4 b) noexcept { return _mm_sub_ps (a.v, b.v); }
        friend Float4 operator* (Float4 a, Float4 b) noexcept { return _mm_mul_ps (a.v, b.v); }
        friend Float4 operator/ (Float4 a, Float4 b) noexcept { return _mm_div_ps (a.v, b.v); }
        friend Mask4 operator<(Float4 a, Float4 b) noexcept { return { _mm_cmplt_ps (a.v, b.v) }; }
        friend Mask4 operator> (Float4 a, Float4 b) noexcept { return { _mm_cmpgt_ps (a.v, b.v) }; }
    };

    // std::min (a, b) is b < a ? b : a and std::max (a, b) is a < b ? b : a; minps and maxps give
    // their second operand when the comparison fails, so they take b first.
    inline Float4 minOf (Float4 a, Float4 b) noexcept { return _mm_min_ps (b.v, a.v); }
    inline Float4 maxOf (Float4 a, Float4 b) noexcept { return _mm_max_ps (b.v, a.v); }

    inline Float4 abs (Float4 x) noexcept { return _mm_andnot_ps (_mm_set1_ps (-0.0f), x.v); }

    inline Float4 copySign (Float4 magnitude, Float4 sign) noexcept
    {
        const __m128 signBit = _mm_set1_ps (-0.0f);
        return _mm_or_ps (_mm_andnot_ps (signBit, magnitude.v), _mm_and_ps (signBit, sign.v));
    }

    /** a where the mask is set, b elsewhere. */
    inline Float4 select (Mask4 mask, Float4 a, Float4 b) noexcept
    {
        return _mm_or_ps (_mm_and_ps (mask.bits, a.v), _mm_andnot_ps (mask.bits, b.v));
    }

    /** Two doubles in one register: the double-precision filters of a stereo pair. */
    struct Double2
    {
        __m128d v;

        Double2() noexcept = default;
        Double2 (__m128d value) noexcept : v (value) {}
        Double2 (double value) noexcept : v (_mm_set1_pd (value)) {}   // both lanes

        friend Double2 operator+ (Double2 a, Double2 b) noexcept { return _mm_add_pd (a.v, b.v); }
        friend Double2 operator- (Double2 a, Double2 b) noexcept { return _mm_sub_pd (a.v, b.v); }
        friend Double2 operator* (Double2 a, Double2 b) noexcept { return _mm_mul_pd (a.v, b.v); }
    };

    /** A stereo pair in lanes 0 (left) and 1 (right); a Float4's other two lanes are zero. */
    inline Float4 pairOf (float left, float right) noexcept { return _mm_setr_ps (left, right, 0.0f, 0.0f); }
    inline Double2 pairOf (double left, double right) noexcept { return _mm_setr_pd (left, right); }

    inline float laneOf (Float4 x, int lane) noexcept
    {
        alignas (16) float lanes[4];
        _mm_store_ps (lanes, x.v);
        return lanes[lane];
    }

    inline double laneOf (Double2 x, int lane) noexcept
    {
        alignas (16) double lanes[2];
        _mm_store_pd (lanes, x.v);
        return lanes[lane];
    }

    /** Lanes 0 and 1 between float and double, as a cast of each. */
    inline Double2 widen (Float4 x) noexcept { return _mm_cvtps_pd (x.v); }
    inline Float4 narrow (Double2 x) noexcept { return _mm_cvtpd_ps (x.v); }

    inline Float4 powerOfTwoFromShifted (Float4 shifted) noexcept
    {
        const __m128i bits = _mm_add_epi32 (_mm_sub_epi32 (_mm_castps_si128 (shifted.v), _mm_set1_epi32 (0x4b400000)), _mm_set1_epi32 (127));
        return _mm_castsi128_ps (_mm_slli_epi32 (bits, 23));
    }

    /** The sample types of a stereo pair: its channels in lanes 0 and 1 of one register. */
    using FloatPair = Float4;
    using DoublePair = Double2;
}
#else
namespace tarven::engine
{
    /** A stereo pair without SSE2: two values side by side, each operation done on the left and
        then on the right, so that the two channels' recursions overlap in time. */
    template <typename S>
    struct TwoLanes
    {
        S lanes[2];

        TwoLanes() noexcept = default;
        TwoLanes (S value) noexcept : lanes { value, value } {}   // both lanes
        TwoLanes (S left, S right) noexcept : lanes { left, right } {}

        friend TwoLanes operator+ (TwoLanes a, TwoLanes b) noexcept { return { a.lanes[0] + b.lanes[0], a.lanes[1] + b.lanes[1] }; }
        friend TwoLanes operator- (TwoLanes a, TwoLanes b) noexcept { return { a.lanes[0] - b.lanes[0], a.lanes[1] - b.lanes[1] }; }
        friend TwoLanes operator* (TwoLanes a, TwoLanes b) noexcept { return { a.lanes[0] * b.lanes[0], a.lanes[1] * b.lanes[1] }; }
    };

    using FloatPair = TwoLanes<float>;
    using DoublePair = TwoLanes<double>;

    inline FloatPair pairOf (float left, float right) noexcept { return { left, right }; }
    inline DoublePair pairOf (double left, double right) noexcept { return { left, right }; }

    template <typename S>
    S laneOf (TwoLanes<S> x, int lane) noexcept
    {
        return x.lanes[lane];
    }

    inline DoublePair widen (FloatPair x) noexcept { return { (double) x.lanes[0], (double) x.lanes[1] }; }
    inline FloatPair narrow (DoublePair x) noexcept { return { (float) x.lanes[0], (float) x.lanes[1] }; }
}
#endif

namespace tarven::engine
{
    /** The sample type of C channels side by side: float for one, a stereo pair's lanes for two. */
    template <std::size_t C>
    using SampleOf = std::conditional_t<C == 1, float, FloatPair>;

    /** One channel is its own lane: the one-channel forms of pairOf and laneOf. */
    inline float lanesOf (float x) noexcept { return x; }
    inline double lanesOf (double x) noexcept { return x; }
    inline float laneOf (float x, int) noexcept { return x; }
    inline double laneOf (double x, int) noexcept { return x; }

    template <typename S>
    auto lanesOf (S left, S right) noexcept
    {
        return pairOf (left, right);
    }
}
