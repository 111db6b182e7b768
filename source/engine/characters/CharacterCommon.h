#pragma once

#include "engine/math/Decibels.h"
#include "engine/DryWet.h"
#include "engine/math/FastMath.h"
#include "engine/Filters.h"
#include "engine/characters/LevelCompensation.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <tuple>
#include <type_traits>

/** What the four characters share: the drive law, the biased low band of Tube and Sizzle, and
    how their block loops take channels and runs. */
namespace tarven::engine::characters
{
    /** The drive gain before a character's own offset: (0.6 + 0.4 d) d^2, times 30 dB (40 dB for
        Sizzle). */
    inline float driveShape (float drive) noexcept { return (0.6f + 0.4f * drive) * drive * drive; }

    /** The share of the shaped signal: it fades in linearly below a drive of 0.08, so that drive 0
        is the input exactly. */
    inline float wetShare (float drive) noexcept { return std::clamp (drive / 0.08f, 0.0f, 1.0f); }

    /** The low band of Tube and Sizzle: a tanh biased off centre, less its value at the bias, so
        that it passes through zero; slope and level compensated. */
    struct BiasedLowPath
    {
        float gain = 1.0f, bias = 0.0f;
        float offset = 0.0f;   // tanh (bias)
        float scale = 1.0f;    // level compensation over the slope at the bias and the gain

        void set (float newGain, float newBias) noexcept
        {
            gain = newGain;
            bias = newBias;
            offset = fastTanh (bias);

            const float slopeScale = 1.0f / ((1.0f - offset * offset) * gain);
            scale = levelCompensation ([&] (auto x) { return shape (x, slopeScale); }) * slopeScale;
        }

        // T is float or Float4.
        template <typename T>
        T shape (T x, float withScale) const noexcept
        {
            return (fastTanh (gain * x + bias) - offset) * withScale;
        }
        template <typename T>
        T operator() (T x) const noexcept
        {
            return shape (x, scale);
        }
    };

    /** A character's block loop takes C units of one character (the channels of a stereo pair)
        side by side, so that their filter recursions overlap in time. */
    template <typename Unit, std::size_t C>
    using Units = std::array<Unit*, C>;
    template <std::size_t C>
    using Inputs = std::array<const float*, C>;
    template <std::size_t C>
    using Outputs = std::array<float*, C>;

    /** The longest run a character's stages take at once: their arrays live on the stack. */
    constexpr int maxRunLength = 64;

    /** Calls stages (input, output, length) on consecutive runs of at most maxRunLength samples. */
    template <std::size_t C, typename Stages>
    void inRuns (const Inputs<C>& input, const Outputs<C>& output, int numSamples, Stages&& stages) noexcept
    {
        for (int start = 0; start < numSamples; start += maxRunLength)
        {
            Inputs<C> in;
            Outputs<C> out;

            for (std::size_t c = 0; c < C; ++c)
            {
                in[c] = input[c] + start;
                out[c] = output[c] + start;
            }

            stages (in, out, std::min (maxRunLength, numSamples - start));
        }
    }

    /** Takes every setting of source and keeps the unit's own memory, that of its filters. */
    template <typename Unit, typename Filters>
    void copySettings (Unit& unit, const Unit& source, Filters Unit::*filters) noexcept
    {
        const auto own = unit.*filters;
        unit = source;
        (unit.*filters).takeMemoryFrom (own);
    }

    /** Sample i of C channels (arrays or pointers to them) as the lanes of one SampleOf<C>. */
    template <std::size_t C, typename Channels>
    SampleOf<C> lanesAt (const Channels& channels, int i) noexcept
    {
        if constexpr (C == 1)
            return channels[0][i];
        else
            return pairOf (channels[0][i], channels[1][i]);
    }

    /** The lanes of x to sample i of C channels. */
    template <std::size_t C, typename Channels>
    void putLanes (SampleOf<C> x, Channels&& channels, int i) noexcept
    {
        for (std::size_t c = 0; c < C; ++c)
            channels[c][i] = laneOf (x, (int) c);
    }

    /** One member of C units as the lanes of one: a set of filters joined, a number paired. */
    template <typename Joined, typename Unit, std::size_t C, typename Member>
    Joined joinedOf (const Units<Unit, C>& units, Member Unit::*member) noexcept
    {
        return std::apply (
            [member] (const auto*... unit) {
                if constexpr (std::is_arithmetic_v<Member>)
                    return Joined (lanesOf ((unit->*member)...));
                else
                    return FilterParts::joined<Joined> ((unit->*member)...);
            },
            units);
    }

    /** The memory of filters joined by joinedOf back to the units. */
    template <typename Joined, typename Unit, std::size_t C, typename Filters>
    void giveMemoryTo (const Units<Unit, C>& units, Filters Unit::*member, const Joined& joined) noexcept
    {
        std::apply ([member, &joined] (auto*... unit) { FilterParts::giveMemory (joined, (unit->*member)...); }, units);
    }
}
