#pragma once

#include <algorithm>
#include <array>
#include <cmath>

namespace holm
{
    /** A sine through a static curve: the RMS, less the DC, of the curve's output alone (wet) and
        of the output mixed in phase with the input (mixed, the dry share 1 - mix), both relative to
        the input's RMS. What the shapers' curve does to a signal's level at one amplitude, the
        formula the loudness model and the auto gain's boost limit share. Never allocates. */
    struct SineThroughCurve
    {
        double wet = 1.0, mixed = 1.0;

        template <typename Curve>
        static SineThroughCurve at (Curve&& curve, double amplitude, float mix, int points) noexcept
        {
            const auto m = std::clamp ((double) mix, 0.0, 1.0);
            double wetSum = 0.0, wetSquares = 0.0, mixedSum = 0.0, mixedSquares = 0.0, inputSquares = 0.0;

            for (int i = 0; i < points; ++i)
            {
                const auto x = amplitude * std::sin (6.283185307179586 * (i + 0.5) / points);
                const auto y = (double) curve ((float) x);
                const auto z = (1.0 - m) * x + m * y;
                wetSum += y;
                wetSquares += y * y;
                mixedSum += z;
                mixedSquares += z * z;
                inputSquares += x * x;
            }

            const auto rms = [points] (double sum, double squares) {
                const auto mean = sum / points;
                return std::sqrt (std::max (0.0, squares / points - mean * mean));
            };
            const auto input = std::sqrt (inputSquares / points);
            return { rms (wetSum, wetSquares) / input, rms (mixedSum, mixedSquares) / input };
        }
    };

    /** What a setting does to the loudness of material at each level: the power gain of a sine
        of that RMS level through the shapers' static curve, mixed with the dry signal, on a grid
        of input levels from lowestDecibels to highestDecibels. Built from the curve the audio
        runs, so it follows the drive, the character and the mix the moment they change; what it
        misses (the characters' filters and bands, the material's spectrum and crest factor) the
        measured loudness trims.

        set() evaluates the curve levels x points times and never allocates; gainAt() is a lookup.
    */
    class LoudnessModel
    {
    public:
        static constexpr double lowestDecibels = -80.0;   // dBFS RMS; below it every curve is a straight line
        static constexpr double highestDecibels = 12.0;
        static constexpr double stepDecibels = 2.0;
        static constexpr int levels = 47;   // (highest - lowest) / step + 1
        static constexpr int points = 32;   // of the sine at each level

        /** Builds the table from the curve (the drive's wet share included) and the mix. */
        template <typename Curve>
        void set (Curve&& curve, float mix) noexcept
        {
            for (size_t i = 0; i < gainsDecibels.size(); ++i)
            {
                const auto rmsDb = lowestDecibels + stepDecibels * (double) i;
                const auto kept = SineThroughCurve::at (curve, 1.4142135623730951 * std::pow (10.0, rmsDb / 20.0), mix, points).mixed;
                gainsDecibels[i] = kept > 0.0 && std::isfinite (kept) ? 20.0 * std::log10 (kept) : 0.0;   // a broken curve: no prediction
            }
        }

        /** The predicted power gain, in dB, of material at an RMS level in dBFS, linear between
            the grid's levels and held beyond its ends. */
        double gainAt (double levelDb) const noexcept
        {
            if (! (levelDb > lowestDecibels))   // NaN too
                return gainsDecibels.front();

            const auto position = std::min ((levelDb - lowestDecibels) / stepDecibels, (double) (levels - 1));
            const auto i = std::min ((int) position, levels - 2);
            const auto t = position - i;
            return gainsDecibels[(size_t) i] + t * (gainsDecibels[(size_t) i + 1] - gainsDecibels[(size_t) i]);
        }

    private:
        static_assert (lowestDecibels + stepDecibels * (levels - 1) == highestDecibels);
        std::array<double, levels> gainsDecibels {};   // unity until set
    };
}
