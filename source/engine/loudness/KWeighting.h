#pragma once

#include "engine/math/Float4.h"

#include <array>

namespace tarven::engine
{
    /** ITU-R BS.1770's K-weighting: a high shelf (+4 dB above about 1.7 kHz, the head's effect)
        followed by a high-pass at about 38 Hz (the RLB curve), both derived for the rate they run
        at from their analogue prototypes, so that they match the standard's tabulated 48 kHz
        coefficients there and keep the same response at any other rate. */
    struct KWeighting
    {
        /** The shelf's lift of the highs, in dB. */
        static constexpr double shelfDecibels = 3.999843853973347;

        /** A biquad's coefficients, normalised so that a0 is 1. */
        struct Coefficients
        {
            double b0, b1, b2, a1, a2;
        };

        static Coefficients shelf (double sampleRate) noexcept;
        static Coefficients highPass (double sampleRate) noexcept;

        /** One channel of the weighting: both stages, transposed direct form II, in double
            precision (the high-pass sits at 1/1000 of the rate and more). */
        class Filter
        {
        public:
            void prepare (double sampleRate) noexcept;
            void reset() noexcept { s = {}; }

            /** Sets the memory as if x had always been the input: a signal that starts with an
                offset starts without the step's transient. */
            void settleOn (double x) noexcept
            {
                const auto y = settle (first, x, s[0], s[1]);
                settle (second, y, s[2], s[3]);
            }

            double process (double x) noexcept
            {
                const auto y = stage (first, x, s[0], s[1]);
                return stage (second, y, s[2], s[3]);
            }

#if HOLM_FLOAT4
            /** A stereo pair (filters prepared at one rate) as the two lanes of one register: the
                same double operations on each lane as process(), so the same bits. sink gets each
                sample's index and the weighted pair. */
            template <typename Sink>
            static void processPair (Filter& left, Filter& right, const float* l, const float* r, int length, Sink&& sink) noexcept
            {
                std::array<Double2, 4> lanes;

                for (size_t i = 0; i < lanes.size(); ++i)
                    lanes[i] = pairOf (left.s[i], right.s[i]);

                for (int i = 0; i < length; ++i)
                {
                    const auto y = stage (left.first, pairOf ((double) l[i], (double) r[i]), lanes[0], lanes[1]);
                    sink (i, stage (left.second, y, lanes[2], lanes[3]));
                }

                for (size_t i = 0; i < lanes.size(); ++i)
                {
                    left.s[i] = laneOf (lanes[i], 0);
                    right.s[i] = laneOf (lanes[i], 1);
                }
            }
#endif

            bool isFinite() const noexcept;

        private:
            // One biquad, transposed direct form II: y = b0 x + s0, s0 = b1 x - a1 y + s1, s1 = b2 x - a2 y.
            template <typename T>
            static T stage (const Coefficients& c, T x, T& s0, T& s1) noexcept
            {
                const auto y = T (c.b0) * x + s0;
                s0 = T (c.b1) * x - T (c.a1) * y + s1;
                s1 = T (c.b2) * x - T (c.a2) * y;
                return y;
            }

            Coefficients first {}, second {};
            std::array<double, 4> s {};

        public:
            /** One biquad's memory set for a constant input x; returns its output then. */
            static double settle (const Coefficients& c, double x, double& s0, double& s1) noexcept
            {
                const auto y = (c.b0 + c.b1 + c.b2) / (1.0 + c.a1 + c.a2) * x;
                s1 = c.b2 * x - c.a2 * y;
                s0 = c.b1 * x - c.a1 * y + s1;
                return y;
            }
        };
    };
}
