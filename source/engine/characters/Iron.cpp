/*
 * Splits audio into two bands, saturates each with its own curve and blends their sum with the dry
 * input. setDrive() turns one drive value into the gains, scales and wet share that curve() and
 * process() read. process() hands its input on in runs to stages(), which advances the split
 * sample by sample and then shapes whole arrays. Only the split carries state from one run to the
 * next.
 */
#include "engine/characters/Iron.h"

namespace tarven::engine
{
    using namespace characters;

    void Iron::prepare (float oversampledRate) noexcept
    {
        // The cutoff does not depend on the drive, so setDrive() needs no sample rate.
        split.setCutoff (220.0f, oversampledRate);
        reset();
    }

    void Iron::setDrive (float drive) noexcept
    {
        const float gain = decibelsToGain (30.0f * driveShape (drive) - 8.0f);
        wet = wetShare (drive);

        // lowPath() reads lowGain, so it must be stored before the measurement below. The
        // provisional scale divides the gain out again, then the compensation is folded in: gain 2
        // and compensation 1.5 give lowScale 0.75.
        lowGain = 1.8f * gain;
        const float lowPathScale = 1.0f / lowGain;
        lowScale = levelCompensation ([&] (float x) { return lowPath (x, lowPathScale); }) * lowPathScale;

        highGain = 0.6f * gain;
        const float highPathScale = 1.0f / highGain;
        highScale = levelCompensation ([&] (auto x) { return highPath (x, highPathScale); }) * highPathScale;
    }

    void Iron::reset() noexcept { split.reset(); }

    double Iron::memorySum() const noexcept { return split.memorySum(); }

    void Iron::copySettingsFrom (const Iron& source) noexcept { copySettings (*this, source, &Iron::split); }

    float Iron::curve (float x) const noexcept
    {
        return dryWet (x, lowPath (x, lowScale), wet);
    }

    template <std::size_t C>
    void Iron::process (const Units<Iron, C>& irons, const Inputs<C>& input, const Outputs<C>& output, int numSamples) noexcept
    {
        inRuns<C> (input, output, numSamples, [&] (const Inputs<C>& in, const Outputs<C>& out, int length) { stages<C> (irons, in, out, length); });
    }

    // The split runs on a local copy, written back at the end (through output the compiler would
    // otherwise send its recursion through memory); the paths run over whole arrays, where they
    // vectorise.
    template <std::size_t C>
    void Iron::stages (const Units<Iron, C>& s, const Inputs<C>& input, const Outputs<C>& output, int numSamples) noexcept
    {
        jassert (numSamples <= maxRunLength);
        float lower[C][maxRunLength], upper[C][maxRunLength];
        OnePole split[C];

        for (std::size_t c = 0; c < C; ++c)
            split[c] = s[c]->split;

        for (int i = 0; i < numSamples; ++i)
            for (std::size_t c = 0; c < C; ++c)
            {
                const float x = input[c][i];
                const float lo = split[c].lowpass (x);
                lower[c][i] = lo;
                // The upper band is what the low-pass leaves over, so before shaping the two bands
                // add up to x.
                upper[c][i] = x - lo;
            }

        for (std::size_t c = 0; c < C; ++c)
        {
            const auto& iron = *s[c];
            const float* x = input[c];
            float* out = output[c];

            mapRun (upper[c], upper[c], numSamples, [&iron] (auto u) { return iron.highPath (u, iron.highScale); });

            // Output c is written while later inputs are still to be read for their dry part, so
            // it must not overlap them.
            for (int i = 0; i < numSamples; ++i)
                out[i] = dryWet (x[i], iron.lowPath (lower[c][i], iron.lowScale) + upper[c][i], iron.wet);

            s[c]->split = split[c];
        }
    }

    // The template body is visible only in this file, so each channel count in use needs its
    // instantiation here.
    template void Iron::process<1> (const Units<Iron, 1>&, const Inputs<1>&, const Outputs<1>&, int) noexcept;
    template void Iron::process<2> (const Units<Iron, 2>&, const Inputs<2>&, const Outputs<2>&, int) noexcept;
}
