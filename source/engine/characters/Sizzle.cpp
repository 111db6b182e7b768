/*
 * Distorts the upper band in two tanh stages with filters before, between and after them, bends
 * the lows gently and mixes the result with the dry input. prepare() must come before setDrive(),
 * which computes filter coefficients from the stored sample rate. stages() alternates between
 * filter loops, which go sample by sample over all channels, and curve loops, which go channel by
 * channel over whole arrays. curve() chains the same two tanh stages without the filters.
 */
#include "engine/characters/Sizzle.h"

namespace tarven::engine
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

        // The exponents add up to 1, so the two gains multiply to the full gain: at 40 dB, gain
        // 100 splits into about 12.6 and 7.9, and stageTwoScale becomes 0.01.
        stageOneGain = std::pow (gain, 0.55f);
        stageTwoGain = std::pow (gain, 0.45f);
        bias = 0.25f * drive + 0.2f;

        // Subtracting the offset makes zero input give zero output despite the bias. The tanh
        // slope at the bias is 1 - offset^2, and dividing by it restores unit slope for small
        // signals: bias 0.45 gives an offset of about 0.42 and a scale of about 1.22.
        offset = fastTanh (bias);
        stageOneScale = 1.0f / (1.0f - offset * offset);
        stageTwoScale = 1.0f / (stageOneGain * stageTwoGain);
        // The measurement runs both stages, so their gains, bias, offset and scales must all be
        // set by now.
        makeup = levelCompensation ([this] (auto x) { return stageTwo (stageOne (x), stageTwoScale); });
        mainScale = makeup * stageTwoScale;

        low.set (0.35f * gain, 0.08f);

        // The lift goes from 3 dB at drive 0 to 9 dB at drive 1. The later cut undoes 60 % of it,
        // so at full drive 9 - 5.4 = 3.6 dB remain.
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
    // memory. The channels of a stereo pair are the lanes of one sample, so that their recursions
    // overlap; the curves run over whole arrays, where they vectorise.
    template <std::size_t C>
    void Sizzle::stages (const Units<Sizzle, C>& s, const Inputs<C>& input, const Outputs<C>& output, int numSamples) noexcept
    {
        jassert (numSamples <= maxRunLength);
        float stage[C][maxRunLength], lower[C][maxRunLength];
        auto f = joinedOf<FiltersOf<SampleOf<C>>> (s, &Sizzle::filters);
        const auto makeup = joinedOf<SampleOf<C>> (s, &Sizzle::makeup), wet = joinedOf<SampleOf<C>> (s, &Sizzle::wet);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto x = lanesAt<C> (input, i);
            const auto hi = f.split.highpass (x);
            putLanes<C> (f.emphasis.process (hi), stage, i);
            putLanes<C> (x - hi, lower, i);
        }

        for (std::size_t c = 0; c < C; ++c)
        {
            const auto& sizzle = *s[c];
            mapRun (stage[c], stage[c], numSamples, [&sizzle] (auto x) { return sizzle.stageOne (x); });
            mapRun (lower[c], lower[c], numSamples, [&sizzle] (auto x) { return sizzle.low (x); });
        }

        // A biased curve turns signal into DC; it is removed here, before it can push stage two
        // off centre.
        for (int i = 0; i < numSamples; ++i)
            putLanes<C> (f.lowpassA.lowpass (f.upperBlocker.process (lanesAt<C> (stage, i))), stage, i);

        for (std::size_t c = 0; c < C; ++c)
        {
            const auto& sizzle = *s[c];
            // Uses the scale without makeup, which the last loop applies after the filters;
            // curve() has no filters and takes both at once through mainScale.
            mapRun (stage[c], stage[c], numSamples, [&sizzle] (auto w) { return sizzle.stageTwo (w, sizzle.stageTwoScale); });
        }

        for (int i = 0; i < numSamples; ++i)
        {
            const auto r = f.lowpassC.lowpass (f.lowpassB.lowpass (f.deemphasis.process (lanesAt<C> (stage, i))));
            const auto l = f.lowBlocker.process (lanesAt<C> (lower, i));
            // Makeup was measured on the two upper stages alone, so it multiplies r and not the
            // lows.
            putLanes<C> (dryWet (lanesAt<C> (input, i), l + makeup * r, wet), output, i);
        }

        // Without this the next run would start from the memory this one began with.
        giveMemoryTo (s, &Sizzle::filters, f);
    }

    template void Sizzle::process<1> (const Units<Sizzle, 1>&, const Inputs<1>&, const Outputs<1>&, int) noexcept;
    template void Sizzle::process<2> (const Units<Sizzle, 2>&, const Inputs<2>&, const Outputs<2>&, int) noexcept;
}
