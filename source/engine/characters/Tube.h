#pragma once

#include "engine/characters/CharacterCommon.h"

namespace tarven::engine
{
    /** Tube: a two-pole split at 220 Hz; a biased curve on the upper band (tanh for Triode,
        variant 0, or a harder sigmoid after a presence peak for Pentode, variant 1), a gently
        biased tanh on the lows, then a DC blocker and a low-pass that closes with the drive.

        prepare() sets the split and the DC blocker and clears the memory; setDrive() derives every
        other coefficient and gain and never touches the memory, so it may be called between any
        two samples.
    */
    class Tube
    {
    public:
        void prepare (float oversampledRate) noexcept;
        void setDrive (float drive, int variant) noexcept;
        void reset() noexcept;

        /** C tubes (a stereo pair) of one variant side by side on a run of any length. */
        template <std::size_t C>
        static void process (const characters::Units<Tube, C>&, const characters::Inputs<C>&,
                             const characters::Outputs<C>&, int numSamples) noexcept;

        /** Static transfer curve of the upper band's shaping, without filters or memory. */
        float curve (float x) const noexcept;

        double memorySum() const noexcept;

        /** Takes every setting of source and keeps this tube's own memory. */
        void copySettingsFrom (const Tube& source) noexcept;

    private:
        float sampleRate = 48000.0f;
        int32_t variant = 0;      // 1 = Pentode
        float gain = 1.0f;        // drive gain g
        float wet = 0.0f;         // until the first setDrive, the input only
        float bias = 0.2f;        // upper band
        float offset = 0.0f;      // curve value at the bias: tanh (bias), or S(bias) for Pentode
        float mainScale = 1.0f;   // level compensation over the slope at the bias and g
        characters::BiasedLowPath low;

        template <typename T>   // float, or FloatPair for a stereo pair in lanes
        struct FiltersOf : FilterMemory<FiltersOf<T>>
        {
            BandSplitOf<T> split;
            BiquadOf<T> presence;   // Pentode only
            DcBlockerOf<T> blocker;
            OnePoleOf<T> lowpass;

            template <typename Parts, typename... Same>
            static void parts (Parts& p, Same&... f) noexcept
            {
                p.filter (f.split...);
                p.filter (f.presence...);
                p.filter (f.blocker...);
                p.filter (f.lowpass...);
            }
        };

        FiltersOf<float> filters;

        template <typename T>   // float or Float4
        T triodePath (T x, float scale) const noexcept
        {
            return (fastTanh (gain * x + bias) - offset) * scale;
        }
        float pentodePath (float x, float scale) const noexcept { return (algebraicSigmoid (gain * x + bias) - offset) * scale; }

        /** The upper band's curve and the low band's, in place over a run. */
        void curves (float* upper, float* lower, int numSamples) const noexcept;

        template <std::size_t C>
        static void stages (const characters::Units<Tube, C>&, const characters::Inputs<C>&,
                            const characters::Outputs<C>&, int numSamples) noexcept;
    };
}
