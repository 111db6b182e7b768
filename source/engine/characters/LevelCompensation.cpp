#include "engine/characters/LevelCompensation.h"

#include <juce_core/juce_core.h>

namespace tarven::engine
{
    const LevelTestSignal& levelTestSignal() noexcept
    {
        // Built by the first level compensation, which the processor runs when it prepares, before
        // any audio; from then on only read.
        static const LevelTestSignal signal = [] {
            LevelTestSignal s {};
            s.energy = 0.0;

            for (std::size_t i = 0; i < s.quarter.size(); ++i)
            {
                s.quarter[i] = 0.35f * std::sin (((float) i + 0.5f) * juce::MathConstants<float>::twoPi / 64.0f);
                s.energy += 4.0 * (double) s.quarter[i] * (double) s.quarter[i];
            }

            return s;
        }();

        return signal;
    }
}
