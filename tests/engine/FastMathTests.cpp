// The shaping functions on their own: accuracy of the fast kernels and the shapes of the curves.

#include "engine/math/FastMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace engine = tarven::engine;

namespace
{
    struct WorstError
    {
        double ulps = 0.0;
        float at = 0.0f;
    };

    /** The largest error of fast against exact, in ulps of the exact value's float, over every
        stride-th float from `from` to `to`. */
    template <typename Fast, typename Exact>
    WorstError worstError (float from, float to, uint32_t stride, Fast&& fast, Exact&& exact)
    {
        uint32_t first, last;
        std::memcpy (&first, &from, sizeof (float));
        std::memcpy (&last, &to, sizeof (float));
        WorstError worst;

        for (uint32_t bits = first; bits <= last; bits += stride)
        {
            float x;
            std::memcpy (&x, &bits, sizeof (float));
            const double expected = exact ((double) x);
            const float ulp = std::nextafter ((float) expected, std::numeric_limits<float>::infinity()) - (float) expected;
            const double error = std::abs (fast (x) - expected) / ulp;

            if (error > worst.ulps)
                worst = { error, x };
        }

        return worst;
    }
}

TEST (ShapingFunctions, FastTanhStaysWithinTwoUlpOfTanh)
{
    // Every 997th float from 1e-30 to 20 covers both the series and the exponential branch densely.
    int asymmetric = 0;
    const auto worst = worstError (
        1.0e-30f, 20.0f, 997,
        [&] (float x) { asymmetric += engine::fastTanh (-x) != -engine::fastTanh (x); return engine::fastTanh (x); },
        [] (double x) { return std::tanh (x); });

    EXPECT_LT (worst.ulps, 2.0) << "worst at x " << worst.at;
    EXPECT_EQ (asymmetric, 0) << "fastTanh (-x) must be -fastTanh (x)";
    EXPECT_EQ (engine::fastTanh (0.0f), 0.0f);
    EXPECT_EQ (engine::fastTanh (100.0f), 1.0f);
    EXPECT_EQ (engine::fastTanh (-std::numeric_limits<float>::infinity()), -1.0f);
    EXPECT_TRUE (std::isnan (engine::fastTanh (std::numeric_limits<float>::quiet_NaN())));
}

TEST (ShapingFunctions, PowerTwoFifthsRoundsCorrectlyOverTheSigmoidsRange)
{
    // Every 101st float from 1 to 1e15 (what the sigmoid's clamp lets through): at most a hair
    // beyond half an ulp, where the exact value is all but a tie.
    const auto worst = worstError (
        1.0f, 1.0e15f, 101, [] (float y) { return engine::powerTwoFifths (y); },
        [] (double y) { return std::pow (y, 0.4); });

    EXPECT_LT (worst.ulps, 0.5001) << "worst at y " << worst.at;
}

TEST (ShapingFunctions, AlgebraicSigmoidAtKnownPoints)
{
    // The sigmoid's knee: S(1) = 1 / 2^0.4.
    EXPECT_NEAR (engine::algebraicSigmoid (1.0f), std::pow (2.0f, -0.4f), 1.0e-6f);
    EXPECT_NEAR (engine::algebraicSigmoid (-4.0f), -4.0f / std::pow (33.0f, 0.4f), 1.0e-6f);
}

TEST (ShapingFunctions, CubicClipReachesExactlyOneAtTheClampPoints)
{
    struct ClipCase
    {
        float u, expected;
    };

    for (auto [u, expected] : {
             ClipCase { 0.0f, 0.0f },
             { 0.75f, 0.6875f },
             { -0.75f, -0.6875f },
             { 1.5f, 1.0f },
             { -1.5f, -1.0f },
             { 3.0f, 1.0f },
             { -1.0e6f, -1.0f },
         })
        EXPECT_NEAR (engine::cubicClip (u), expected, 1.0e-7f) << "u " << u;
}

#if HOLM_FLOAT4
TEST (ShapingFunctions, FourLaneFormsGiveTheBitsOfTheOneLaneForms)
{
    // Lanes that all take the series, all the exponential, and both mixed (the knee at 0.55 on
    // either side), with the clamps, the signed zeros, a denormal, the infinities and NaN.
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float lanes[][4] = {
        { 0.0f, -0.0f, 1.0e-40f, 0.3f },
        { 0.5499999f, -0.5499999f, 0.01f, -0.2f },
        { 0.55f, -0.55f, 3.0f, -17.0f },
        { 0.5499999f, 0.55f, -0.55f, 0.7f },
        { 50.0f, -100.0f, 44.5f, -44.5f },
        { inf, -inf, std::numeric_limits<float>::quiet_NaN(), 0.1f },
    };

    const auto bits = [] (float x) {
        uint32_t b;
        std::memcpy (&b, &x, sizeof (b));
        return b;
    };

    for (const auto& row : lanes)
    {
        float tanh4[4], exp4[4];
        engine::fastTanh (engine::Float4::load (row)).store (tanh4);
        engine::exponential (engine::Float4::load (row)).store (exp4);

        for (size_t i = 0; i < 4; ++i)
        {
            EXPECT_EQ (bits (tanh4[i]), bits (engine::fastTanh (row[i]))) << "tanh at " << row[i];
            EXPECT_EQ (bits (exp4[i]), bits (engine::exponential (row[i]))) << "exp at " << row[i];
        }
    }
}
#endif
