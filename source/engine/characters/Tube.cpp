#include "engine/characters/Tube.h"

namespace tarven::engine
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
        // Shows the upper band's curve for the whole input; the low path and the presence lift are
        // left out.
        return dryWet (x, variant == 1 ? pentodePath (x, mainScale) : triodePath (x, mainScale), wet);
    }

    template <std::size_t C>
    void Tube::process (const Units<Tube, C>& tubes, const Inputs<C>& input, const Outputs<C>& output, int numSamples) noexcept
    {
        inRuns<C> (input, output, numSamples, [&] (const Inputs<C>& in, const Outputs<C>& out, int length) { stages<C> (tubes, in, out, length); });
    }

    // The filters run on local copies, written back at the end: through output the compiler would
    // otherwise have to assume the memories might be overwritten and send every recursion through
    // memory. The channels of a stereo pair are the lanes of one sample, so that their recursions
    // overlap; the curves run over whole arrays, where they vectorise.
    template <std::size_t C>
    void Tube::stages (const Units<Tube, C>& s, const Inputs<C>& input, const Outputs<C>& output, int numSamples) noexcept
    {
        jassert (numSamples <= maxRunLength);
        float upper[C][maxRunLength], lower[C][maxRunLength];
        auto f = joinedOf<FiltersOf<SampleOf<C>>> (s, &Tube::filters);
        const auto wet = joinedOf<SampleOf<C>> (s, &Tube::wet);
        const bool pentode = s[0]->variant == 1;

        for (int i = 0; i < numSamples; ++i)
        {
            const auto x = lanesAt<C> (input, i);
            const auto hi = f.split.highpass (x);
            putLanes<C> (pentode ? f.presence.process (hi) : hi, upper, i);
            putLanes<C> (x - hi, lower, i);
        }

        for (std::size_t c = 0; c < C; ++c)
            s[c]->curves (upper[c], lower[c], numSamples);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto shaped = lanesAt<C> (upper, i) + lanesAt<C> (lower, i);
            putLanes<C> (dryWet (lanesAt<C> (input, i), f.lowpass.lowpass (f.blocker.process (shaped)), wet), output, i);
        }

        giveMemoryTo (s, &Tube::filters, f);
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

    // Mono and stereo are the counts available to callers; another count needs its own line here
    // to link.
    template void Tube::process<1> (const Units<Tube, 1>&, const Inputs<1>&, const Outputs<1>&, int) noexcept;
    template void Tube::process<2> (const Units<Tube, 2>&, const Inputs<2>&, const Outputs<2>&, int) noexcept;
}
