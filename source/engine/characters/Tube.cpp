#include "engine/characters/Tube.h"

namespace holm
{
    using namespace characters;

    void Tube::prepare (float oversampledRate) noexcept
    {
        sampleRate = oversampledRate;
        filters.split.setCutoff (220.0f, oversampledRate);
        filters.blocker.setCutoff (8.0f, oversampledRate);
        reset();
    }

    void Tube::setDrive (float drive, int newVariant) noexcept
    {
        const float d = drive;
        variant = newVariant;

        float dB = 30.0f * driveShape (d) - 8.0f;

        if (variant == 1)
            dB += 6.0f;

        gain = decibelsToGain (dB);
        wet = wetShare (d);
        const float g = gain;

        const float lowBias = 0.16f * d * d + 0.26f * d + 0.06f;
        low.set (0.55f * g, 0.3f * lowBias);

        if (variant == 1)
        {
            // Pentode: the sigmoid terms at the bias are fixed per setting, so they are computed here.
            bias = 0.06f * d * d + 0.05f * d + 0.02f;
            const float a = std::abs (bias);
            const float knee = 1.0f + a * a * std::sqrt (a);
            offset = algebraicSigmoid (bias);

            const float mainPathScale = std::pow (knee, 1.4f) / g;
            const float makeup = levelCompensation ([&] (float x) { return pentodePath (x, mainPathScale); });
            mainScale = makeup * mainPathScale;

            filters.lowpass.setCutoff (20000.0f - 6000.0f * d, sampleRate);
            filters.presence.setPeaking (sampleRate, 2800.0, 0.8, 2.5 * d);
        }
        else
        {
            bias = 0.4f * d * d + 0.3f * d + 0.06f;
            offset = fastTanh (bias);

            const float mainPathScale = 1.0f / ((1.0f - offset * offset) * g);
            const float makeup = levelCompensation ([&] (auto x) { return triodePath (x, mainPathScale); });
            mainScale = makeup * mainPathScale;

            filters.lowpass.setCutoff (18000.0f - 8500.0f * d, sampleRate);
            filters.presence.setPeaking (sampleRate, 2800.0, 0.8, 0.0);   // a wire; Triode does not run it
        }
    }

    void Tube::reset() noexcept { filters.reset(); }

    double Tube::memorySum() const noexcept { return filters.memorySum(); }

    void Tube::copySettingsFrom (const Tube& source) noexcept { copySettings (*this, source, &Tube::filters); }

    float Tube::curve (float x) const noexcept
    {
        return dryWet (x, variant == 1 ? pentodePath (x, mainScale) : triodePath (x, mainScale), wet);
    }

    template <std::size_t C>
    void Tube::process (const Units<Tube, C>& tubes, const Inputs<C>& input, const Outputs<C>& output, int numSamples) noexcept
    {
        inRuns<C> (input, output, numSamples, [&] (const Inputs<C>& in, const Outputs<C>& out, int length) { stages<C> (tubes, in, out, length); });
    }

    // The filters run on local copies, written back at the end: through output the compiler would
    // otherwise have to assume the memories might be overwritten and send every recursion through
    // memory. Each sample takes the channels in turn, so that their recursions overlap; the curves
    // run over whole arrays, where they vectorise.
    template <std::size_t C>
    void Tube::stages (const Units<Tube, C>& s, const Inputs<C>& input, const Outputs<C>& output, int numSamples) noexcept
    {
#if HOLM_FLOAT4
        if constexpr (C == 2)
            return stagesInLanes (s, input, output, numSamples);
#endif

        jassert (numSamples <= maxRunLength);
        float upper[C][maxRunLength], lower[C][maxRunLength];
        FiltersOf<float> f[C];
        const bool pentode = s[0]->variant == 1;

        for (std::size_t c = 0; c < C; ++c)
            f[c] = s[c]->filters;

        for (int i = 0; i < numSamples; ++i)
            for (std::size_t c = 0; c < C; ++c)
            {
                const float x = input[c][i];
                const float hi = f[c].split.highpass (x);
                upper[c][i] = pentode ? f[c].presence.process (hi) : hi;
                lower[c][i] = x - hi;
            }

        for (std::size_t c = 0; c < C; ++c)
            s[c]->curves (upper[c], lower[c], numSamples);

        for (int i = 0; i < numSamples; ++i)
            for (std::size_t c = 0; c < C; ++c)
                output[c][i] = dryWet (input[c][i], f[c].lowpass.lowpass (f[c].blocker.process (upper[c][i] + lower[c][i])), s[c]->wet);

        for (std::size_t c = 0; c < C; ++c)
            s[c]->filters = f[c];
    }

    void Tube::curves (float* upper, float* lower, int numSamples) const noexcept
    {
        // A local copy: the runs might overlap this tube's settings, for all the compiler knows,
        // which would keep the loops from vectorising.
        const Tube tube = *this;

        if (tube.variant == 1)
            for (int i = 0; i < numSamples; ++i)
                upper[i] = tube.pentodePath (upper[i], tube.mainScale);
        else
            mapRun (upper, upper, numSamples, [&tube] (auto x) { return tube.triodePath (x, tube.mainScale); });

        mapRun (lower, lower, numSamples, [&tube] (auto x) { return tube.low (x); });
    }

#if HOLM_FLOAT4
    // A stereo pair with each filter's two channels in the two lanes of one register: on each lane
    // the operations stages() does on each channel, in half the instructions.
    void Tube::stagesInLanes (const Units<Tube, 2>& s, const Inputs<2>& input, const Outputs<2>& output, int numSamples) noexcept
    {
        jassert (numSamples <= maxRunLength);
        float upper[2][maxRunLength], lower[2][maxRunLength];
        auto& left = *s[0];
        auto& right = *s[1];
        auto f = FilterParts::joined<FiltersOf<Float4>> (left.filters, right.filters);
        const auto wet = pairOf (left.wet, right.wet);
        const bool pentode = left.variant == 1;

        for (int i = 0; i < numSamples; ++i)
        {
            const auto x = pairOf (input[0][i], input[1][i]);
            const auto hi = f.split.highpass (x);
            const auto up = pentode ? f.presence.process (hi) : hi;
            const auto lo = x - hi;
            upper[0][i] = laneOf (up, 0);
            upper[1][i] = laneOf (up, 1);
            lower[0][i] = laneOf (lo, 0);
            lower[1][i] = laneOf (lo, 1);
        }

        left.curves (upper[0], lower[0], numSamples);
        right.curves (upper[1], lower[1], numSamples);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto shaped = pairOf (upper[0][i], upper[1][i]) + pairOf (lower[0][i], lower[1][i]);
            const auto y = dryWet (pairOf (input[0][i], input[1][i]), f.lowpass.lowpass (f.blocker.process (shaped)), wet);
            output[0][i] = laneOf (y, 0);
            output[1][i] = laneOf (y, 1);
        }

        FilterParts::giveMemory (f, left.filters, right.filters);
    }
#endif

    template void Tube::process<1> (const Units<Tube, 1>&, const Inputs<1>&, const Outputs<1>&, int) noexcept;
    template void Tube::process<2> (const Units<Tube, 2>&, const Inputs<2>&, const Outputs<2>&, int) noexcept;
}
