#include "engine/characters/Shaper.h"

#include <algorithm>

namespace holm
{
    namespace
    {
        constexpr float twoPi = 6.28318531f;
    }

    //==============================================================================
    float decibelsToGain (float dB) noexcept
    {
        return dB > -100.0f ? std::pow (10.0f, dB / 20.0f) : 0.0f;
    }

    float biasedTanh (float u, float bias) noexcept
    {
        const float t = fastTanh (bias);
        return (fastTanh (u + bias) - t) / (1.0f - t * t);
    }

    float biasedSigmoid (float u, float bias) noexcept
    {
        const float a = std::abs (bias);
        return (algebraicSigmoid (u + bias) - algebraicSigmoid (bias)) / std::pow (1.0f + a * a * std::sqrt (a), -1.4f);
    }

    const LevelTestSignal& levelTestSignal() noexcept
    {
        // Built by the first level compensation, which the processor runs when it prepares, before
        // any audio; from then on only read.
        static const LevelTestSignal signal = [] {
            LevelTestSignal s {};
            s.energy = 0.0;

            for (std::size_t i = 0; i < s.quarter.size(); ++i)
            {
                s.quarter[i] = 0.35f * std::sin (((float) i + 0.5f) * twoPi / 64.0f);
                s.energy += 4.0 * (double) s.quarter[i] * (double) s.quarter[i];
            }

            return s;
        }();

        return signal;
    }

    //==============================================================================
    void Shaper::prepare (float oversampledRate) noexcept
    {
        sampleRate = oversampledRate;

        const float pole = 1.0f - twoPi * 8.0f / oversampledRate;
        dcBlockA.pole = pole;
        dcBlockB.pole = pole;

        const float split220 = std::exp (-twoPi * 220.0f / oversampledRate);
        const float split150 = std::exp (-twoPi * 150.0f / oversampledRate);
        tubeSplitA.coeff = split220;
        tubeSplitB.coeff = split220;
        ironSplit.coeff = split220;
        sizzleSplitA.coeff = split150;
        sizzleSplitB.coeff = split150;

        clearMemory();
    }

    template <typename A, typename B, typename Visit>
    void Shaper::visitMemory (A& a, B& b, Visit&& visit) noexcept
    {
        // Every filter memory, the same field of both shapers at a time.
        for (auto blocker : { &Shaper::dcBlockA, &Shaper::dcBlockB })
        {
            visit ((a.*blocker).prevIn, (b.*blocker).prevIn);
            visit ((a.*blocker).prevOut, (b.*blocker).prevOut);
        }

        for (auto pole : {
                 &Shaper::tubeSplitA,
                 &Shaper::tubeSplitB,
                 &Shaper::sizzleSplitA,
                 &Shaper::sizzleSplitB,
                 &Shaper::ironSplit,
                 &Shaper::tubeLowpass,
                 &Shaper::tapeLowpass,
                 &Shaper::sizzleLowpassA,
                 &Shaper::sizzleLowpassB,
                 &Shaper::sizzleLowpassC,
             })
            visit ((a.*pole).state, (b.*pole).state);

        for (auto biquad : {
                 &Shaper::tapeBumpA,
                 &Shaper::tapeBumpB,
                 &Shaper::pentodePresence,
                 &Shaper::sizzleEmphasis,
                 &Shaper::sizzleDeemphasis,
             })
        {
            visit ((a.*biquad).s1, (b.*biquad).s1);
            visit ((a.*biquad).s2, (b.*biquad).s2);
        }
    }

    void Shaper::clearMemory() noexcept
    {
        visitMemory (*this, *this, [] (auto& memory, auto&) { memory = 0; });
    }

    float Shaper::memorySum() const noexcept
    {
        double sum = 0.0;
        visitMemory (*this, *this, [&sum] (auto memory, auto) { sum += memory; });
        return (float) sum;
    }

    void Shaper::copySettingsFrom (const Shaper& source) noexcept
    {
        auto settings = source;
        visitMemory (settings, *this, [] (auto& memory, const auto& own) { memory = own; });
        *this = settings;
    }

    //==============================================================================
    inline float Shaper::triodePath (float x, float scale) const noexcept
    {
        return (fastTanh (gain * x + bias) - mainOffset) * scale;
    }

    inline float Shaper::pentodePath (float x, float scale) const noexcept
    {
        return (algebraicSigmoid (gain * x + bias) - mainOffset) * scale;
    }

    inline float Shaper::biasedLowPath (float x, float scale) const noexcept
    {
        return (fastTanh (lowGain * x + lowShapeBias) - lowOffset) * scale;
    }

    inline float Shaper::tapePath (float x, float scale) const noexcept
    {
        return fastTanh (gain * x) * scale;
    }

    inline float Shaper::ironLowPath (float x, float scale) const noexcept
    {
        return cubicClip (lowGain * x) * scale;
    }

    inline float Shaper::ironHighPath (float x, float scale) const noexcept
    {
        return fastTanh (highGain * x) * scale;
    }

    inline float Shaper::sizzleStageOne (float x) const noexcept
    {
        return (fastTanh (stageOneGain * x + bias) - mainOffset) * stageOneScale;
    }

    inline float Shaper::sizzleStageTwo (float w, float scale) const noexcept
    {
        return fastTanh (stageTwoGain * w) * scale;
    }

    //==============================================================================
    void Shaper::setParams (Character newCharacter, float newDrive, int newVariant) noexcept
    {
        character = newCharacter;
        drive = newDrive;
        variant = newVariant;

        const float d = newDrive;
        const float shape = (0.6f + 0.4f * d) * d * d;
        float dB = character == Character::Sizzle ? 40.0f * shape : 30.0f * shape - 8.0f;

        if (character == Character::Tape)
            dB += variant == 1 ? -2.0f : 1.0f;
        else if (character == Character::Tube && variant == 1)
            dB += 6.0f;

        gain = decibelsToGain (dB);
        wet = std::clamp (d / 0.08f, 0.0f, 1.0f);

        switch (character)
        {
            case Character::Tube: setTubeParams(); break;
            case Character::Tape: setTapeParams(); break;
            case Character::Iron: setIronParams(); break;
            case Character::Sizzle: setSizzleParams(); break;
            default: break;
        }
    }

    float Shaper::onePoleCoeff (float frequency) const noexcept
    {
        return std::exp (-twoPi * frequency / sampleRate);
    }

    void Shaper::setTubeParams() noexcept
    {
        const float d = drive;
        const float g = gain;

        lowBias = 0.16f * d * d + 0.26f * d + 0.06f;
        lowGain = 0.55f * g;
        lowShapeBias = 0.3f * lowBias;
        lowOffset = fastTanh (lowShapeBias);

        const float lowPathScale = 1.0f / ((1.0f - lowOffset * lowOffset) * lowGain);
        lowMakeup = levelCompensation ([&] (float x) { return biasedLowPath (x, lowPathScale); });
        lowScale = lowMakeup * lowPathScale;

        if (variant == 1)
        {
            // Pentode: the sigmoid terms at the bias are fixed per setting, so they are computed here.
            bias = 0.06f * d * d + 0.05f * d + 0.02f;
            const float a = std::abs (bias);
            const float knee = 1.0f + a * a * std::sqrt (a);
            mainOffset = algebraicSigmoid (bias);

            const float mainPathScale = std::pow (knee, 1.4f) / g;
            makeup = levelCompensation ([&] (float x) { return pentodePath (x, mainPathScale); });
            mainScale = makeup * mainPathScale;

            tubeLowpass.coeff = onePoleCoeff (20000.0f - 6000.0f * d);
            pentodePresence.setPeaking (sampleRate, 2800.0, 0.8, 2.5 * d);
        }
        else
        {
            bias = 0.4f * d * d + 0.3f * d + 0.06f;
            mainOffset = fastTanh (bias);

            const float mainPathScale = 1.0f / ((1.0f - mainOffset * mainOffset) * g);
            makeup = levelCompensation ([&] (float x) { return triodePath (x, mainPathScale); });
            mainScale = makeup * mainPathScale;

            tubeLowpass.coeff = onePoleCoeff (18000.0f - 8500.0f * d);
            pentodePresence.setPeaking (sampleRate, 2800.0, 0.8, 0.0);   // a wire; Triode does not run it
        }
    }

    void Shaper::setTapeParams() noexcept
    {
        const float d = drive;
        const float mainPathScale = 1.0f / gain;

        makeup = levelCompensation ([&] (float x) { return tapePath (x, mainPathScale); });
        mainScale = makeup * mainPathScale;

        if (variant == 1)
        {
            tapeBumpA.setPeaking (sampleRate, 110.0, 1.0, 1.5 * d);
            tapeBumpB.setPeaking (sampleRate, 40.0, 1.0, -2.0 * d);
            tapeLowpass.coeff = onePoleCoeff (20000.0f - 9000.0f * d);
        }
        else
        {
            tapeBumpA.setPeaking (sampleRate, 60.0, 0.8, 3.0 * d);
            tapeBumpB.setPeaking (sampleRate, 28.0, 1.0, 0.0);
            tapeLowpass.coeff = onePoleCoeff (17000.0f - 10500.0f * d);
        }
    }

    void Shaper::setIronParams() noexcept
    {
        lowGain = 1.8f * gain;
        const float lowPathScale = 1.0f / lowGain;
        lowMakeup = levelCompensation ([&] (float x) { return ironLowPath (x, lowPathScale); });
        lowScale = lowMakeup * lowPathScale;

        highGain = 0.6f * gain;
        const float mainPathScale = 1.0f / highGain;
        makeup = levelCompensation ([&] (float x) { return ironHighPath (x, mainPathScale); });
        mainScale = makeup * mainPathScale;
    }

    void Shaper::setSizzleParams() noexcept
    {
        const double d = drive;

        stageOneGain = std::pow (gain, 0.55f);
        stageTwoGain = std::pow (gain, 0.45f);
        bias = 0.25f * drive + 0.2f;
        lowGain = 0.35f * gain;

        mainOffset = fastTanh (bias);
        stageOneScale = 1.0f / (1.0f - mainOffset * mainOffset);
        stageTwoScale = 1.0f / (stageOneGain * stageTwoGain);
        makeup = levelCompensation ([this] (float x) { return sizzleStageTwo (sizzleStageOne (x), stageTwoScale); });
        mainScale = makeup * stageTwoScale;

        lowShapeBias = 0.08f;
        lowOffset = fastTanh (lowShapeBias);
        const float lowPathScale = 1.0f / ((1.0f - lowOffset * lowOffset) * lowGain);
        lowMakeup = levelCompensation ([&] (float x) { return biasedLowPath (x, lowPathScale); });
        lowScale = lowMakeup * lowPathScale;

        const double emphasisDb = 6.0 * d + 3.0;
        sizzleEmphasis.setPeaking (sampleRate, 1800.0, 0.7, emphasisDb);
        sizzleDeemphasis.setPeaking (sampleRate, 1800.0, 0.7, -0.6 * emphasisDb);

        sizzleLowpassA.coeff = onePoleCoeff (16000.0f - 9500.0f * drive);
        sizzleLowpassB.coeff = onePoleCoeff (18000.0f - 9000.0f * drive);
        sizzleLowpassC.coeff = sizzleLowpassB.coeff;
    }

    //==============================================================================
    void Shaper::process (const float* input, float* output, int numSamples) noexcept
    {
        processChannels<1> ({ this }, { input }, { output }, numSamples);
    }

    void Shaper::processPair (Shaper& left, Shaper& right, const float* leftInput, const float* rightInput,
                              float* leftOutput, float* rightOutput, int numSamples) noexcept
    {
        if (left.character != right.character || left.variant != right.variant)
        {
            left.process (leftInput, leftOutput, numSamples);
            right.process (rightInput, rightOutput, numSamples);
            return;
        }

        processChannels<2> ({ &left, &right }, { leftInput, rightInput }, { leftOutput, rightOutput }, numSamples);
    }

    template <std::size_t C>
    void Shaper::processChannels (const Shapers<C>& s, const Inputs<C>& input, const Outputs<C>& output, int numSamples) noexcept
    {
        // The filters sample by sample, the path functions over whole arrays of up to 64 samples,
        // where they vectorise.
        const auto inStages = [&] (auto stages) {
            for (int start = 0; start < numSamples; start += maxStageLength)
            {
                Inputs<C> in;
                Outputs<C> out;

                for (std::size_t c = 0; c < C; ++c)
                {
                    in[c] = input[c] + start;
                    out[c] = output[c] + start;
                }

                stages (s, in, out, std::min (maxStageLength, numSamples - start));
            }
        };

        switch (s[0]->character)
        {
            case Character::Tube: inStages (tubeStages<C>); break;
            case Character::Tape: inStages (tapeStages<C>); break;
            case Character::Iron: inStages (ironStages<C>); break;
            case Character::Sizzle: inStages (sizzleStages<C>); break;
            default:
                for (std::size_t c = 0; c < C; ++c)
                    std::copy (input[c], input[c] + numSamples, output[c]);
                break;
        }
    }

    // The filters run on local copies, written back at the end: through output the compiler would
    // otherwise have to assume the memories might be overwritten and send every recursion through
    // memory. Each sample takes the channels in turn, so that their recursions overlap.

    template <std::size_t C>
    void Shaper::tapeStages (const Shapers<C>& s, const Inputs<C>& input, const Outputs<C>& output, int numSamples) noexcept
    {
        float shaped[C][maxStageLength];
        Biquad bumpA[C], bumpB[C];
        OnePole lowpass[C];

        for (std::size_t c = 0; c < C; ++c)
        {
            bumpA[c] = s[c]->tapeBumpA;
            bumpB[c] = s[c]->tapeBumpB;
            lowpass[c] = s[c]->tapeLowpass;
        }

        for (int i = 0; i < numSamples; ++i)
            for (std::size_t c = 0; c < C; ++c)
                shaped[c][i] = bumpB[c].process (bumpA[c].process (input[c][i]));

        for (std::size_t c = 0; c < C; ++c)
            for (int i = 0; i < numSamples; ++i)
                shaped[c][i] = s[c]->tapePath (shaped[c][i], s[c]->mainScale);

        for (int i = 0; i < numSamples; ++i)
            for (std::size_t c = 0; c < C; ++c)
            {
                const float x = input[c][i];
                output[c][i] = x + (lowpass[c].lowpass (shaped[c][i]) - x) * s[c]->wet;
            }

        for (std::size_t c = 0; c < C; ++c)
        {
            s[c]->tapeBumpA = bumpA[c];
            s[c]->tapeBumpB = bumpB[c];
            s[c]->tapeLowpass = lowpass[c];
        }
    }

    template <std::size_t C>
    void Shaper::ironStages (const Shapers<C>& s, const Inputs<C>& input, const Outputs<C>& output, int numSamples) noexcept
    {
        float lower[C][maxStageLength], upper[C][maxStageLength];
        OnePole split[C];

        for (std::size_t c = 0; c < C; ++c)
            split[c] = s[c]->ironSplit;

        for (int i = 0; i < numSamples; ++i)
            for (std::size_t c = 0; c < C; ++c)
            {
                const float x = input[c][i];
                const float lo = split[c].lowpass (x);
                lower[c][i] = lo;
                upper[c][i] = x - lo;
            }

        for (std::size_t c = 0; c < C; ++c)
        {
            const auto& shaper = *s[c];
            const float* x = input[c];
            float* out = output[c];

            for (int i = 0; i < numSamples; ++i)
                out[i] = x[i] + ((shaper.ironLowPath (lower[c][i], shaper.lowScale) + shaper.ironHighPath (upper[c][i], shaper.mainScale)) - x[i]) * shaper.wet;

            s[c]->ironSplit = split[c];
        }
    }

    template <std::size_t C>
    void Shaper::tubeStages (const Shapers<C>& s, const Inputs<C>& input, const Outputs<C>& output, int numSamples) noexcept
    {
        float upper[C][maxStageLength], lower[C][maxStageLength];
        OnePole splitA[C], splitB[C], lowpass[C];
        Biquad presence[C];
        DcBlocker blocker[C];
        const bool pentode = s[0]->variant == 1;

        for (std::size_t c = 0; c < C; ++c)
        {
            splitA[c] = s[c]->tubeSplitA;
            splitB[c] = s[c]->tubeSplitB;
            presence[c] = s[c]->pentodePresence;
            blocker[c] = s[c]->dcBlockA;
            lowpass[c] = s[c]->tubeLowpass;
        }

        // Two poles at the split for the upper band; the lower band is its exact complement.
        for (int i = 0; i < numSamples; ++i)
            for (std::size_t c = 0; c < C; ++c)
            {
                const float x = input[c][i];
                const float h = x - splitA[c].lowpass (x);
                const float hi = h - splitB[c].lowpass (h);
                upper[c][i] = pentode ? presence[c].process (hi) : hi;
                lower[c][i] = x - hi;
            }

        for (std::size_t c = 0; c < C; ++c)
        {
            const auto& shaper = *s[c];

            if (pentode)
                for (int i = 0; i < numSamples; ++i)
                    upper[c][i] = shaper.pentodePath (upper[c][i], shaper.mainScale);
            else
                for (int i = 0; i < numSamples; ++i)
                    upper[c][i] = shaper.triodePath (upper[c][i], shaper.mainScale);

            for (int i = 0; i < numSamples; ++i)
                lower[c][i] = shaper.biasedLowPath (lower[c][i], shaper.lowScale);
        }

        for (int i = 0; i < numSamples; ++i)
            for (std::size_t c = 0; c < C; ++c)
            {
                const float x = input[c][i];
                output[c][i] = x + (lowpass[c].lowpass (blocker[c].process (upper[c][i] + lower[c][i])) - x) * s[c]->wet;
            }

        for (std::size_t c = 0; c < C; ++c)
        {
            s[c]->tubeSplitA = splitA[c];
            s[c]->tubeSplitB = splitB[c];
            s[c]->pentodePresence = presence[c];
            s[c]->dcBlockA = blocker[c];
            s[c]->tubeLowpass = lowpass[c];
        }
    }

    template <std::size_t C>
    void Shaper::sizzleStages (const Shapers<C>& s, const Inputs<C>& input, const Outputs<C>& output, int numSamples) noexcept
    {
        float stage[C][maxStageLength], lower[C][maxStageLength];
        OnePole splitA[C], splitB[C], lowpassA[C], lowpassB[C], lowpassC[C];
        Biquad emphasis[C], deemphasis[C];
        DcBlocker blockerA[C], blockerB[C];

        for (std::size_t c = 0; c < C; ++c)
        {
            const auto& shaper = *s[c];
            splitA[c] = shaper.sizzleSplitA;
            splitB[c] = shaper.sizzleSplitB;
            lowpassA[c] = shaper.sizzleLowpassA;
            lowpassB[c] = shaper.sizzleLowpassB;
            lowpassC[c] = shaper.sizzleLowpassC;
            emphasis[c] = shaper.sizzleEmphasis;
            deemphasis[c] = shaper.sizzleDeemphasis;
            blockerA[c] = shaper.dcBlockA;
            blockerB[c] = shaper.dcBlockB;
        }

        for (int i = 0; i < numSamples; ++i)
            for (std::size_t c = 0; c < C; ++c)
            {
                const float x = input[c][i];
                const float h = x - splitA[c].lowpass (x);
                const float hi = h - splitB[c].lowpass (h);
                stage[c][i] = emphasis[c].process (hi);
                lower[c][i] = x - hi;
            }

        for (std::size_t c = 0; c < C; ++c)
        {
            const auto& shaper = *s[c];

            for (int i = 0; i < numSamples; ++i)
            {
                stage[c][i] = shaper.sizzleStageOne (stage[c][i]);
                lower[c][i] = shaper.biasedLowPath (lower[c][i], shaper.lowScale);
            }
        }

        for (int i = 0; i < numSamples; ++i)
            for (std::size_t c = 0; c < C; ++c)
                stage[c][i] = lowpassA[c].lowpass (blockerA[c].process (stage[c][i]));

        for (std::size_t c = 0; c < C; ++c)
        {
            const auto& shaper = *s[c];

            for (int i = 0; i < numSamples; ++i)
                stage[c][i] = shaper.sizzleStageTwo (stage[c][i], shaper.stageTwoScale);
        }

        for (int i = 0; i < numSamples; ++i)
            for (std::size_t c = 0; c < C; ++c)
            {
                const float r = lowpassC[c].lowpass (lowpassB[c].lowpass (deemphasis[c].process (stage[c][i])));
                const float l = blockerB[c].process (lower[c][i]);
                const float x = input[c][i];
                output[c][i] = x + ((l + s[c]->makeup * r) - x) * s[c]->wet;
            }

        for (std::size_t c = 0; c < C; ++c)
        {
            auto& shaper = *s[c];
            shaper.sizzleSplitA = splitA[c];
            shaper.sizzleSplitB = splitB[c];
            shaper.sizzleLowpassA = lowpassA[c];
            shaper.sizzleLowpassB = lowpassB[c];
            shaper.sizzleLowpassC = lowpassC[c];
            shaper.sizzleEmphasis = emphasis[c];
            shaper.sizzleDeemphasis = deemphasis[c];
            shaper.dcBlockA = blockerA[c];
            shaper.dcBlockB = blockerB[c];
        }
    }

    //==============================================================================
    float Shaper::curve (float x) const noexcept
    {
        float c;

        switch (character)
        {
            case Character::Tube: c = variant == 1 ? pentodePath (x, mainScale) : triodePath (x, mainScale); break;
            case Character::Tape: c = tapePath (x, mainScale); break;
            case Character::Iron:
                c = ironLowPath (x, lowScale); /* the low path only */
                break;
            case Character::Sizzle: c = sizzleStageTwo (sizzleStageOne (x), mainScale); break;
            default: return x;
        }

        return x + (c - x) * wet;
    }
}
