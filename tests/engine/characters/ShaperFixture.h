#pragma once

// What the shaper tests share: a prepared shaper at 8 x 48 kHz, a loud three-tone signal, and
// sample-exact comparisons of runs.

#include "engine/characters/Shaper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace shaper_testing
{
    using tarven::engine::Character;
    using tarven::engine::Shaper;
    using Setting = tarven::engine::CharacterSetting;

    inline constexpr auto& allSettings = tarven::engine::characterSettings;

    constexpr float oversampledRate = 384000.0f;   // 8 x 48 kHz

    inline Shaper preparedShaper (const Setting& setting, float drive)
    {
        Shaper shaper;
        shaper.prepare (oversampledRate);
        shaper.setParams (setting.character, drive, setting.variant);
        return shaper;
    }

    /** A loud mix of a bass note, a mid tone and a high tone, enough to drive every band. */
    inline std::vector<float> testSignal (int length)
    {
        std::vector<float> signal ((size_t) length);
        constexpr double twoPi = juce::MathConstants<double>::twoPi;

        for (int i = 0; i < length; ++i)
        {
            const double t = i / (double) oversampledRate;
            signal[(size_t) i] = (float) (0.9 * std::sin (twoPi * 90.0 * t) + 0.4 * std::sin (twoPi * 2500.0 * t)
                                          + 0.2 * std::sin (twoPi * 9000.0 * t));
        }

        return signal;
    }

    inline std::vector<float> run (Shaper& shaper, const std::vector<float>& input)
    {
        std::vector<float> output;
        output.reserve (input.size());

        for (auto x : input)
            output.push_back (shaper.process (x));

        return output;
    }

    inline bool bitIdentical (const std::vector<float>& a, const std::vector<float>& b)
    {
        return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
    }

    inline std::string describe (const Setting& setting, float drive)
    {
        return std::string (setting.name) + " at drive " + std::to_string (drive);
    }
}
