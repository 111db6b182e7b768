#include "engine/characters/Sizzle.h"

namespace holm
{
    using namespace characters;

    void Sizzle::prepare (float oversampledRate) noexcept
    {
        sampleRate = oversampledRate;
        filters.split.setCutoff (150.0f, oversampledRate);
        filters.upperBlocker.setCutoff (8.0f, oversampledRate);
        filters.lowBlocker.setCutoff (8.0f, oversampledRate);
        reset();
    }

    void Sizzle::setDrive (float drive) noexcept
    {
        const double d = drive;
        const float gain = decibelsToGain (40.0f * driveShape (drive));
        wet = wetShare (drive);

        stageOneGain = std::pow (gain, 0.55f);
        stageTwoGain = std::pow (gain, 0.45f);
        bias = 0.25f * drive + 0.2f;

        offset = fastTanh (bias);
        stageOneScale = 1.0f / (1.0f - offset * offset);
        stageTwoScale = 1.0f / (stageOneGain * stageTwoGain);
        makeup = levelCompensation ([this] (auto x) { return stageTwo (stageOne (x), stageTwoScale); });
        mainScale = makeup * stageTwoScale;

        low.set (0.35f * gain, 0.08f);

        const double emphasisDb = 6.0 * d + 3.0;
        filters.emphasis.setPeaking (sampleRate, 1800.0, 0.7, emphasisDb);
        filters.deemphasis.setPeaking (sampleRate, 1800.0, 0.7, -0.6 * emphasisDb);

        filters.lowpassA.setCutoff (16000.0f - 9500.0f * drive, sampleRate);
        filters.lowpassB.setCutoff (18000.0f - 9000.0f * drive, sampleRate);
        filters.lowpassC.setCutoff (18000.0f - 9000.0f * drive, sampleRate);
    }

    void Sizzle::reset() noexcept { filters.reset(); }

    double Sizzle::memorySum() const noexcept { return filters.memorySum(); }

    void Sizzle::copySettingsFrom (const Sizzle& source) noexcept { copySettings (*this, source, &Sizzle::filters); }

    float Sizzle::curve (float x) const noexcept
    {
        return dryWet (x, stageTwo (stageOne (x), mainScale), wet);
    }

    template <std::size_t C>
    void Sizzle::process (const Units<Sizzle, C>& sizzles, const Inputs<C>& input, const Outputs<C>& output, int numSamples) noexcept
    {
        inRuns<C> (input, output, numSamples, [&] (const Inputs<C>& in, const Outputs<C>& out, int length) { stages<C> (sizzles, in, out, length); });
    }

    // The filters run on local copies, written back at the end: through output the compiler would
    // otherwise have to assume the memories might be overwritten and send every recursion through
    // memory. Each sample takes the channels in turn, so that their recursions overlap; the curves
    // run over whole arrays, where they vectorise.
    template <std::size_t C>
    void Sizzle::stages (const Units<Sizzle, C>& s, const Inputs<C>& input, const Outputs<C>& output, int numSamples) noexcept
    {
#if HOLM_FLOAT4
        if constexpr (C == 2)
            return stagesInLanes (s, input, output, numSamples);
#endif

        jassert (numSamples <= maxRunLength);
        float stage[C][maxRunLength], lower[C][maxRunLength];
        FiltersOf<float> f[C];

        for (std::size_t c = 0; c < C; ++c)
            f[c] = s[c]->filters;

        for (int i = 0; i < numSamples; ++i)
            for (std::size_t c = 0; c < C; ++c)
            {
                const float x = input[c][i];
                const float hi = f[c].split.highpass (x);
                stage[c][i] = f[c].emphasis.process (hi);
                lower[c][i] = x - hi;
            }

        for (std::size_t c = 0; c < C; ++c)
        {
            const auto& sizzle = *s[c];

            mapRun (stage[c], stage[c], numSamples, [&sizzle] (auto x) { return sizzle.stageOne (x); });
            mapRun (lower[c], lower[c], numSamples, [&sizzle] (auto x) { return sizzle.low (x); });
        }

        for (int i = 0; i < numSamples; ++i)
            for (std::size_t c = 0; c < C; ++c)
                stage[c][i] = f[c].lowpassA.lowpass (f[c].upperBlocker.process (stage[c][i]));

        for (std::size_t c = 0; c < C; ++c)
        {
            const auto& sizzle = *s[c];

            mapRun (stage[c], stage[c], numSamples, [&sizzle] (auto w) { return sizzle.stageTwo (w, sizzle.stageTwoScale); });
        }

        for (int i = 0; i < numSamples; ++i)
            for (std::size_t c = 0; c < C; ++c)
            {
                const float r = f[c].lowpassC.lowpass (f[c].lowpassB.lowpass (f[c].deemphasis.process (stage[c][i])));
                const float l = f[c].lowBlocker.process (lower[c][i]);
                output[c][i] = dryWet (input[c][i], l + s[c]->makeup * r, s[c]->wet);
            }

        for (std::size_t c = 0; c < C; ++c)
            s[c]->filters = f[c];
    }

#if HOLM_FLOAT4
    // A stereo pair with each filter's two channels in the two lanes of one register: on each lane
    // the operations stages() does on each channel, in half the instructions.
    void Sizzle::stagesInLanes (const Units<Sizzle, 2>& s, const Inputs<2>& input, const Outputs<2>& output, int numSamples) noexcept
    {
        jassert (numSamples <= maxRunLength);
        float stage[2][maxRunLength], lower[2][maxRunLength];
        auto& left = *s[0];
        auto& right = *s[1];
        auto f = FilterParts::joined<FiltersOf<Float4>> (left.filters, right.filters);
        const auto makeup = pairOf (left.makeup, right.makeup), wet = pairOf (left.wet, right.wet);

        const auto at = [] (float (&channels)[2][maxRunLength], int i) { return pairOf (channels[0][i], channels[1][i]); };
        const auto put = [] (Float4 x, float (&channels)[2][maxRunLength], int i) {
            channels[0][i] = laneOf (x, 0);
            channels[1][i] = laneOf (x, 1);
        };

        for (int i = 0; i < numSamples; ++i)
        {
            const auto x = pairOf (input[0][i], input[1][i]);
            const auto hi = f.split.highpass (x);
            put (f.emphasis.process (hi), stage, i);
            put (x - hi, lower, i);
        }

        for (std::size_t c = 0; c < 2; ++c)
        {
            const auto& sizzle = *s[c];
            mapRun (stage[c], stage[c], numSamples, [&sizzle] (auto x) { return sizzle.stageOne (x); });
            mapRun (lower[c], lower[c], numSamples, [&sizzle] (auto x) { return sizzle.low (x); });
        }

        for (int i = 0; i < numSamples; ++i)
            put (f.lowpassA.lowpass (f.upperBlocker.process (at (stage, i))), stage, i);

        for (std::size_t c = 0; c < 2; ++c)
        {
            const auto& sizzle = *s[c];
            mapRun (stage[c], stage[c], numSamples, [&sizzle] (auto w) { return sizzle.stageTwo (w, sizzle.stageTwoScale); });
        }

        for (int i = 0; i < numSamples; ++i)
        {
            const auto r = f.lowpassC.lowpass (f.lowpassB.lowpass (f.deemphasis.process (at (stage, i))));
            const auto l = f.lowBlocker.process (at (lower, i));
            const auto y = dryWet (pairOf (input[0][i], input[1][i]), l + makeup * r, wet);
            output[0][i] = laneOf (y, 0);
            output[1][i] = laneOf (y, 1);
        }

        FilterParts::giveMemory (f, left.filters, right.filters);
    }
#endif

    template void Sizzle::process<1> (const Units<Sizzle, 1>&, const Inputs<1>&, const Outputs<1>&, int) noexcept;
    template void Sizzle::process<2> (const Units<Sizzle, 2>&, const Inputs<2>&, const Outputs<2>&, int) noexcept;
}
