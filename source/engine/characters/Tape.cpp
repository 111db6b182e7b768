/*
 * Colours audio with two peaking filters, a tanh and a low-pass, then blends it with the dry
 * input. setDrive() derives all gains and coefficients from drive, variant and the sample rate
 * stored by prepare(), so prepare() must come first. stages() filters into a scratch array, shapes
 * that array in place, and low-passes and mixes it in a last loop. curve() applies only the tanh
 * and the blend.
 */
#include "engine/characters/Tape.h"

namespace tarven::engine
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
        // Variant 1 is driven 3 dB less than any other value. Where driveShape() gives 1, the
        // total is 20 dB, a gain of 10, against 23 dB.
        dB += variant == 1 ? -2.0f : 1.0f;
        gain = decibelsToGain (dB);
        wet = wetShare (d);

        // path() reads gain, so gain must be final before the measurement. With gain 10 and makeup
        // 2, mainScale is 0.2.
        const float mainPathScale = 1.0f / gain;
        makeup = levelCompensation ([&] (auto x) { return path (x, mainPathScale); });
        mainScale = makeup * mainPathScale;

        if (variant == 1)
        {
            filters.bumpA.setPeaking (sampleRate, 110.0, 1.0, 1.5 * d);
            filters.bumpB.setPeaking (sampleRate, 40.0, 1.0, -2.0 * d);
            // Falls from 20 kHz at drive 0 to 11 kHz at drive 1; the other branch goes from 17 kHz
            // down to 6.5 kHz.
            filters.lowpass.setCutoff (20000.0f - 9000.0f * d, sampleRate);
        }
        else
        {
            filters.bumpA.setPeaking (sampleRate, 60.0, 0.8, 3.0 * d);
            // Set even at 0 dB, because otherwise a change from variant 1 would leave its dip in
            // place.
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
    // memory. The channels of a stereo pair are the lanes of one sample, so that their recursions
    // overlap; the curve runs over whole arrays, where it vectorises.
    template <std::size_t C>
    void Tape::stages (const Units<Tape, C>& s, const Inputs<C>& input, const Outputs<C>& output, int numSamples) noexcept
    {
        jassert (numSamples <= maxRunLength);
        float shaped[C][maxRunLength];
        auto f = joinedOf<FiltersOf<SampleOf<C>>> (s, &Tape::filters);
        const auto wet = joinedOf<SampleOf<C>> (s, &Tape::wet);

        for (int i = 0; i < numSamples; ++i)
            putLanes<C> (f.bumpB.process (f.bumpA.process (lanesAt<C> (input, i))), shaped, i);

        for (std::size_t c = 0; c < C; ++c)
        {
            const auto& tape = *s[c];
            // mainScale already contains the makeup, so nothing is left to scale after the
            // low-pass.
            mapRun (shaped[c], shaped[c], numSamples, [&tape] (auto x) { return tape.path (x, tape.mainScale); });
        }

        // The low-pass acts on the shaped signal only; the dry part keeps its highs. The dry
        // sample is read before output is written at the same index.
        for (int i = 0; i < numSamples; ++i)
            putLanes<C> (dryWet (lanesAt<C> (input, i), f.lowpass.lowpass (lanesAt<C> (shaped, i)), wet), output, i);

        // Hands the filter memories back to each tape, so that the next run continues where this
        // one stopped.
        giveMemoryTo (s, &Tape::filters, f);
    }

    // Other channel counts would need their own instantiation here, as the template is defined in
    // this file.
    template void Tape::process<1> (const Units<Tape, 1>&, const Inputs<1>&, const Outputs<1>&, int) noexcept;
    template void Tape::process<2> (const Units<Tape, 2>&, const Inputs<2>&, const Outputs<2>&, int) noexcept;
}
