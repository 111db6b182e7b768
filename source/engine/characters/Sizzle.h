#pragma once

#include "engine/characters/CharacterCommon.h"

namespace tarven::engine
{
    /** Sizzle: a two-pole split at 150 Hz; the upper band through a mid emphasis, a biased tanh,
        a DC blocker and a low-pass, a second tanh and a partial de-emphasis; the lows through a
        gently biased tanh and their own DC blocker.

        prepare() sets the split and the DC blockers and clears the memory; setDrive() derives
        every other coefficient and gain and never touches the memory, so it may be called between
        any two samples.
    */
    class Sizzle
    {
    public:
        void prepare (float oversampledRate) noexcept;
        void setDrive (float drive) noexcept;
        void reset() noexcept;

        /** C sizzles (a stereo pair) side by side on a run of any length. */
        template <std::size_t C>
        static void process (const characters::Units<Sizzle, C>&, const characters::Inputs<C>&,
                             const characters::Outputs<C>&, int numSamples) noexcept;

        /** Static transfer curve of the two stages in a row, without filters or memory. */
        float curve (float x) const noexcept;

        double memorySum() const noexcept;

        /** Takes every setting of source and keeps this sizzle's own memory. */
        void copySettingsFrom (const Sizzle& source) noexcept;

    private:
        float sampleRate = 48000.0f;
        float wet = 0.0f;             // until the first setDrive, the input only
        float stageOneGain = 1.0f;    // g^0.55
        float stageTwoGain = 1.0f;    // g^0.45
        float bias = 0.2f;            // stage one
        float offset = 0.0f;          // tanh (bias)
        float stageOneScale = 1.0f;   // 1 / (1 - tanh^2 bias)
        float stageTwoScale = 1.0f;   // 1 / (stageOneGain * stageTwoGain)
        float makeup = 1.0f;          // level compensation of the two stages
        float mainScale = 1.0f;       // makeup * stageTwoScale
        characters::BiasedLowPath low;

        template <typename T>   // float, or FloatPair for a stereo pair in lanes
        struct FiltersOf : FilterMemory<FiltersOf<T>>
        {
            BandSplitOf<T> split;
            BiquadOf<T> emphasis;   // mid lift before stage one, partly undone after stage two
            BiquadOf<T> deemphasis;
            DcBlockerOf<T> upperBlocker;   // after stage one
            DcBlockerOf<T> lowBlocker;
            OnePoleOf<T> lowpassA;   // between the two stages
            OnePoleOf<T> lowpassB, lowpassC;

            template <typename Parts, typename... Same>
            static void parts (Parts& p, Same&... f) noexcept
            {
                p.filter (f.split...);
                p.filter (f.emphasis...);
                p.filter (f.deemphasis...);
                p.filter (f.upperBlocker...);
                p.filter (f.lowBlocker...);
                p.filter (f.lowpassA...);
                p.filter (f.lowpassB...);
                p.filter (f.lowpassC...);
            }
        };

        FiltersOf<float> filters;

        // T is float or Float4.
        template <typename T>
        T stageOne (T x) const noexcept
        {
            return (fastTanh (stageOneGain * x + bias) - offset) * stageOneScale;
        }   // not yet divided by any gain
        template <typename T>
        T stageTwo (T w, float scale) const noexcept
        {
            return fastTanh (stageTwoGain * w) * scale;
        }

        template <std::size_t C>
        static void stages (const characters::Units<Sizzle, C>&, const characters::Inputs<C>&,
                            const characters::Outputs<C>&, int numSamples) noexcept;
    };
}
