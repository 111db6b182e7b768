#include "engine/characters/Tape.h"

namespace holm
{
    using namespace characters;

    void Tape::prepare (float oversampledRate) noexcept
    {
        sampleRate = oversampledRate;
        reset();
    }

    void Tape::setDrive (float drive, int variant) noexcept
    {
        const float d = drive;
        float dB = 30.0f * driveShape (d) - 8.0f;
        dB += variant == 1 ? -2.0f : 1.0f;
        gain = decibelsToGain (dB);
        wet = wetShare (d);

        const float mainPathScale = 1.0f / gain;
        makeup = levelCompensation ([&] (auto x) { return path (x, mainPathScale); });
        mainScale = makeup * mainPathScale;

        if (variant == 1)
        {
            filters.bumpA.setPeaking (sampleRate, 110.0, 1.0, 1.5 * d);
            filters.bumpB.setPeaking (sampleRate, 40.0, 1.0, -2.0 * d);
            filters.lowpass.setCutoff (20000.0f - 9000.0f * d, sampleRate);
        }
        else
        {
            filters.bumpA.setPeaking (sampleRate, 60.0, 0.8, 3.0 * d);
            filters.bumpB.setPeaking (sampleRate, 28.0, 1.0, 0.0);
            filters.lowpass.setCutoff (17000.0f - 10500.0f * d, sampleRate);
        }
    }

    void Tape::reset() noexcept { filters.reset(); }

    double Tape::memorySum() const noexcept { return filters.memorySum(); }

    void Tape::copySettingsFrom (const Tape& source) noexcept { copySettings (*this, source, &Tape::filters); }

    float Tape::curve (float x) const noexcept
    {
        return dryWet (x, path (x, mainScale), wet);
    }

    template <std::size_t C>
    void Tape::process (const Units<Tape, C>& tapes, const Inputs<C>& input, const Outputs<C>& output, int numSamples) noexcept
    {
        inRuns<C> (input, output, numSamples, [&] (const Inputs<C>& in, const Outputs<C>& out, int length) { stages<C> (tapes, in, out, length); });
    }

    // The filters run on local copies, written back at the end: through output the compiler would
    // otherwise have to assume the memories might be overwritten and send every recursion through
    // memory. Each sample takes the channels in turn, so that their recursions overlap; the curve
    // runs over whole arrays, where it vectorises.
    template <std::size_t C>
    void Tape::stages (const Units<Tape, C>& s, const Inputs<C>& input, const Outputs<C>& output, int numSamples) noexcept
    {
#if HOLM_FLOAT4
        if constexpr (C == 2)
            return stagesInLanes (s, input, output, numSamples);
#endif

        jassert (numSamples <= maxRunLength);
        float shaped[C][maxRunLength];
        FiltersOf<float> f[C];

        for (std::size_t c = 0; c < C; ++c)
            f[c] = s[c]->filters;

        for (int i = 0; i < numSamples; ++i)
            for (std::size_t c = 0; c < C; ++c)
                shaped[c][i] = f[c].bumpB.process (f[c].bumpA.process (input[c][i]));

        for (std::size_t c = 0; c < C; ++c)
        {
            const auto& tape = *s[c];
            mapRun (shaped[c], shaped[c], numSamples, [&tape] (auto x) { return tape.path (x, tape.mainScale); });
        }

        for (int i = 0; i < numSamples; ++i)
            for (std::size_t c = 0; c < C; ++c)
                output[c][i] = dryWet (input[c][i], f[c].lowpass.lowpass (shaped[c][i]), s[c]->wet);

        for (std::size_t c = 0; c < C; ++c)
            s[c]->filters = f[c];
    }

#if HOLM_FLOAT4
    // A stereo pair with each filter's two channels in the two lanes of one register: on each lane
    // the operations stages() does on each channel, in half the instructions.
    void Tape::stagesInLanes (const Units<Tape, 2>& s, const Inputs<2>& input, const Outputs<2>& output, int numSamples) noexcept
    {
        jassert (numSamples <= maxRunLength);
        float shaped[2][maxRunLength];
        auto& left = *s[0];
        auto& right = *s[1];
        auto f = FilterParts::joined<FiltersOf<Float4>> (left.filters, right.filters);
        const auto wet = pairOf (left.wet, right.wet);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto y = f.bumpB.process (f.bumpA.process (pairOf (input[0][i], input[1][i])));
            shaped[0][i] = laneOf (y, 0);
            shaped[1][i] = laneOf (y, 1);
        }

        for (std::size_t c = 0; c < 2; ++c)
        {
            const auto& tape = *s[c];
            mapRun (shaped[c], shaped[c], numSamples, [&tape] (auto x) { return tape.path (x, tape.mainScale); });
        }

        for (int i = 0; i < numSamples; ++i)
        {
            const auto y = dryWet (pairOf (input[0][i], input[1][i]), f.lowpass.lowpass (pairOf (shaped[0][i], shaped[1][i])), wet);
            output[0][i] = laneOf (y, 0);
            output[1][i] = laneOf (y, 1);
        }

        FilterParts::giveMemory (f, left.filters, right.filters);
    }
#endif

    template void Tape::process<1> (const Units<Tape, 1>&, const Inputs<1>&, const Outputs<1>&, int) noexcept;
    template void Tape::process<2> (const Units<Tape, 2>&, const Inputs<2>&, const Outputs<2>&, int) noexcept;
}
