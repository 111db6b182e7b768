#pragma once

#include "engine/characters/CharacterCommon.h"

namespace tarven::engine
{
    /** Iron: a one-pole split at 220 Hz; a cubic clip on the lows, a gentler tanh on the highs.

        prepare() sets the split and clears the memory; setDrive() derives the gains and never
        touches the memory, so it may be called between any two samples.
    */
    class Iron
    {
    public:
        void prepare (float oversampledRate) noexcept;
        void setDrive (float drive) noexcept;
        void reset() noexcept;

        /** C irons (a stereo pair) side by side on a run of any length. */
        template <std::size_t C>
        static void process (const characters::Units<Iron, C>&, const characters::Inputs<C>&,
                             const characters::Outputs<C>&, int numSamples) noexcept;

        /** Static transfer curve of the current setting: the low path, which a slow input takes. */
        float curve (float x) const noexcept;

        double memorySum() const noexcept;

        /** Takes every setting of source and keeps this iron's own memory. */
        void copySettingsFrom (const Iron& source) noexcept;

    private:
        float lowGain = 1.0f;     // low path: 1.8 g
        float highGain = 1.0f;    // upper path: 0.6 g
        float wet = 0.0f;         // until the first setDrive, the input only
        float lowScale = 1.0f;    // level compensation over the low path's gain
        float highScale = 1.0f;   // level compensation over the upper path's gain
        OnePole split;

        float lowPath (float x, float scale) const noexcept { return cubicClip (lowGain * x) * scale; }
        template <typename T>   // float or Float4
        T highPath (T x, float scale) const noexcept
        {
            return fastTanh (highGain * x) * scale;
        }

        template <std::size_t C>
        static void stages (const characters::Units<Iron, C>&, const characters::Inputs<C>&,
                            const characters::Outputs<C>&, int numSamples) noexcept;
    };
}
