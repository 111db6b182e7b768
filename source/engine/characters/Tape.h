#pragma once

#include "engine/characters/CharacterCommon.h"

namespace tarven::engine
{
    /** Tape: a head bump and a low dip before a symmetric tanh, then a low-pass that closes with
        the drive. 15 ips (variant 0) or 30 ips (variant 1).

        prepare() clears the memory; setDrive() derives every coefficient and gain and never touches
        the memory, so it may be called between any two samples.
    */
    class Tape
    {
    public:
        void prepare (float oversampledRate) noexcept;
        void setDrive (float drive, int variant) noexcept;
        void reset() noexcept;

        /** C tapes (a stereo pair) side by side on a run of any length. */
        template <std::size_t C>
        static void process (const characters::Units<Tape, C>&, const characters::Inputs<C>&,
                             const characters::Outputs<C>&, int numSamples) noexcept;

        /** Static transfer curve of the current setting, without filters or memory. */
        float curve (float x) const noexcept;

        double memorySum() const noexcept;

        /** Takes every setting of source and keeps this tape's own memory. */
        void copySettingsFrom (const Tape& source) noexcept;

    private:
        float sampleRate = 48000.0f;
        float gain = 1.0f;        // drive gain g
        float wet = 0.0f;         // until the first setDrive, the input only
        float makeup = 1.0f;      // level compensation
        float mainScale = 1.0f;   // makeup / g

        template <typename T>   // float, or FloatPair for a stereo pair in lanes
        struct FiltersOf : FilterMemory<FiltersOf<T>>
        {
            BiquadOf<T> bumpA;   // head bump
            BiquadOf<T> bumpB;   // low dip (a wire at 15 ips)
            OnePoleOf<T> lowpass;

            template <typename Parts, typename... Same>
            static void parts (Parts& p, Same&... f) noexcept
            {
                p.filter (f.bumpA...);
                p.filter (f.bumpB...);
                p.filter (f.lowpass...);
            }
        };

        FiltersOf<float> filters;

        template <typename T>   // float or Float4
        T path (T x, float scale) const noexcept
        {
            return fastTanh (gain * x) * scale;
        }

        template <std::size_t C>
        static void stages (const characters::Units<Tape, C>&, const characters::Inputs<C>&,
                            const characters::Outputs<C>&, int numSamples) noexcept;
    };
}
