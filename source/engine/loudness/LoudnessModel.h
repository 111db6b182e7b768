#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace tarven::engine
{
    /** One period of a unit sine at `points` evenly spaced phases, (i + 0.5) / points of a turn:
        the samples a static curve is measured with, computed once as the program loads. */
    template <std::size_t points>
    struct UnitSine
    {
        static std::array<double, points> make()
        {
            std::array<double, points> values {};

            for (std::size_t i = 0; i < points; ++i)
                values[i] = std::sin (6.283185307179586 * ((double) i + 0.5) / (double) points);

            return values;
        }

        static inline const std::array<double, points> samples = make();
    };

    /** A sine through a static curve: the RMS, less the DC, of the curve's output alone (wet) and
        of the output mixed in phase with the input (mixed, the dry share 1 - mix), both relative to
        the input's RMS. What the shapers' curve does to a signal's level at one amplitude, the
        formula the loudness model and the auto gain's boost limit share. Never allocates. */
    struct SineThroughCurve
    {
        double wet = 1.0, mixed = 1.0;

        template <std::size_t points, typename Curve>
        static SineThroughCurve at (Curve&& curve, double amplitude, float mix) noexcept
        {
            static_assert (points % 4 == 0);
            const auto m = std::clamp ((double) mix, 0.0, 1.0);
            double wetSum = 0.0, wetSquares = 0.0, mixedSum = 0.0, mixedSquares = 0.0;

            // The sine's second quarter mirrors its first and its second half is the first's
            // negative: each phase of the first quarter stands for two, on either side of zero.
            // (The curve is not odd, so both signs are measured.)
            for (size_t i = 0; i < points / 4; ++i)
            {
                for (const auto sign : { 1.0, -1.0 })
                {
                    const auto x = sign * amplitude * UnitSine<points>::samples[i];
                    const auto y = (double) curve ((float) x);
                    const auto z = (1.0 - m) * x + m * y;
                    wetSum += 2.0 * y;
                    wetSquares += 2.0 * y * y;
                    mixedSum += 2.0 * z;
                    mixedSquares += 2.0 * z * z;
                }
            }

            const auto rms = [] (double sum, double squares) {
                const auto mean = sum / (double) points;
                return std::sqrt (std::max (0.0, squares / (double) points - mean * mean));
            };
            const auto input = amplitude * 0.7071067811865476;   // the samples' RMS, to within rounding
            return { rms (wetSum, wetSquares) / input, rms (mixedSum, mixedSquares) / input };
        }
    };

    /** What a setting does to the loudness of material at each level: the power gain of a sine
        of that RMS level through the shapers' static curve, mixed with the dry signal, on a grid
        of input levels from lowestDecibels to highestDecibels. Built from the curve the audio
        runs, so it follows the drive, the character and the mix the moment they change; what it
        misses (the characters' filters and bands, the material's spectrum and crest factor) the
        measured loudness trims.

        set() evaluates the curve levels x points / 2 times and never allocates; the rest are lookups.
    */
    class LoudnessModel
    {
    public:
        static constexpr double lowestDecibels = -80.0;   // dBFS RMS; below it every curve is a straight line
        static constexpr double highestDecibels = 12.0;
        static constexpr double stepDecibels = 2.0;
        static constexpr int levels = 47;           // (highest - lowest) / step + 1
        static constexpr std::size_t points = 32;   // of the sine at each level

        /** Builds the table from the curve (the drive's wet share included) and the mix. */
        template <typename Curve>
        void set (Curve&& curve, float mix) noexcept
        {
            for (size_t i = 0; i < gains.size(); ++i)
            {
                const auto rmsDb = levelOf ((int) i);
                const auto kept = SineThroughCurve::at<points> (curve, 1.4142135623730951 * std::pow (10.0, rmsDb / 20.0), mix).mixed;
                gains[i] = kept > 0.0 && std::isfinite (kept) ? kept * kept : 1.0;   // a broken curve: no prediction
            }
        }

        /** The RMS level in dBFS of grid point i. */
        static constexpr double levelOf (int i) noexcept { return lowestDecibels + stepDecibels * i; }

        /** Where a level falls on the grid: the point below it and how far towards the next (0
            to 1), held at the grid's ends (NaN at the lowest). */
        struct Position
        {
            int below;
            double towards;
        };

        static Position positionOf (double levelDb) noexcept
        {
            if (! (levelDb > lowestDecibels))
                return { 0, 0.0 };

            const auto position = std::min ((levelDb - lowestDecibels) / stepDecibels, (double) (levels - 1));
            const auto below = std::min ((int) position, levels - 2);
            return { below, position - below };
        }

        /** The predicted power gain (linear) at grid point i. */
        double powerGain (int i) const noexcept { return gains[(size_t) i]; }

        /** The predicted power gain (linear) of material at an RMS level in dBFS, linear between
            the grid's points. */
        double powerGainAt (double levelDb) const noexcept
        {
            const auto [below, towards] = positionOf (levelDb);
            return gains[(size_t) below] + towards * (gains[(size_t) below + 1] - gains[(size_t) below]);
        }

    private:
        static_assert (lowestDecibels + stepDecibels * (levels - 1) == highestDecibels);
        std::array<double, levels> gains = unity();

        static constexpr std::array<double, levels> unity() noexcept
        {
            std::array<double, levels> ones {};
            for (auto& g : ones)
                g = 1.0;
            return ones;
        }
    };
}
