#include "engine/Oversampler.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
# include <emmintrin.h>
# define HOLM_OVERSAMPLER_SSE 1
#else
# define HOLM_OVERSAMPLER_SSE 0
#endif

// Every sum below is formed term by term in the order of JUCE's scalar loop, from +0: the vector
// code computes four neighbouring outputs at a time, each lane exactly as the scalar code would.
// This file is compiled without FMA contraction, so no product is fused into its sum.

namespace tarven::engine
{
    namespace
    {
        Oversampler::HalfBand designHalfBand (float transitionWidth, float attenuationDb)
        {
            const auto designed = juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod (transitionWidth,
                                                                                                            attenuationDb);
            const auto* c = designed->getRawCoefficients();
            const auto order = (int) designed->getFilterOrder();
            jassert (order % 4 == 2);

            Oversampler::HalfBand filter;
            const auto halfLength = order / 2;   // 2 n + 1, the centre tap

            for (int k = 0; k < halfLength; k += 2)
                filter.taps.push_back (c[k]);

            filter.centre = c[halfLength];
            return filter;
        }

        /** sum over j = 0 .. taps - 1 of (x[j] + x[L - j]) taps[j]: one output of a half-band
            filter whose input's oldest sample in reach is x[0] and newest x[L]. */
        inline float halfBandSum (const float* x, const Oversampler::HalfBand& f) noexcept
        {
            const auto* taps = f.taps.data();
            const auto numTaps = (int) f.taps.size();
            const auto* newest = x + f.halfLength();
            float sum = 0.0f;

            for (int j = 0; j < numTaps; ++j)
                sum += (x[j] + newest[-j]) * taps[j];

            return sum;
        }

#if HOLM_OVERSAMPLER_SSE
        /** halfBandSum for the V * 4 outputs at x, x + 1, ..: V independent sums per tap, so
            that the additions overlap. */
        template <std::size_t V>
        inline void halfBandSums (const float* x, const Oversampler::HalfBand& f, __m128 (&sums)[V]) noexcept
        {
            const auto* taps = f.taps.data();
            const auto numTaps = (int) f.taps.size();
            const auto* newest = x + f.halfLength();

            for (std::size_t v = 0; v < V; ++v)
                sums[v] = _mm_setzero_ps();

            for (int j = 0; j < numTaps; ++j)
            {
                const auto tap = _mm_set1_ps (taps[j]);

                for (std::size_t v = 0; v < V; ++v)
                {
                    const auto pair = _mm_add_ps (_mm_loadu_ps (x + j + 4 * v), _mm_loadu_ps (newest - j + 4 * v));
                    sums[v] = _mm_add_ps (sums[v], _mm_mul_ps (pair, tap));
                }
            }
        }

        /** Up-stage outputs for inputs i .. i + 4V - 1, interleaved even/odd and scaled into out. */
        template <std::size_t V>
        inline void upSamples (const float* x, const Oversampler::HalfBand& f, float scale, float* out) noexcept
        {
            __m128 even[V];
            halfBandSums<V> (x, f, even);

            const auto centre = _mm_set1_ps (f.centre);
            const auto scaling = _mm_set1_ps (scale);
            const auto* middle = x + (int) f.taps.size();

            for (std::size_t v = 0; v < V; ++v)
            {
                const auto odd = _mm_mul_ps (_mm_loadu_ps (middle + 4 * v), centre);
                _mm_storeu_ps (out + 8 * v, _mm_mul_ps (_mm_unpacklo_ps (even[v], odd), scaling));
                _mm_storeu_ps (out + 8 * v + 4, _mm_mul_ps (_mm_unpackhi_ps (even[v], odd), scaling));
            }
        }

        /** Down-stage outputs i .. i + 4V - 1 into out. */
        template <std::size_t V>
        inline void downSamples (const float* even, const float* odd, const Oversampler::HalfBand& f, float* out) noexcept
        {
            __m128 sums[V];
            halfBandSums<V> (even, f, sums);

            const auto centre = _mm_set1_ps (f.centre);

            for (std::size_t v = 0; v < V; ++v)
                _mm_storeu_ps (out + 4 * v, _mm_add_ps (sums[v], _mm_mul_ps (_mm_loadu_ps (odd + 4 * v), centre)));
        }
#endif

        /** One 2x up stage over n inputs: x holds the history and then the n new inputs, all
            doubled; out receives 2 n samples times scale (2 when they feed the next stage). */
        void upStage (const float* x, int n, const Oversampler::HalfBand& f, float scale, float* out) noexcept
        {
            int i = 0;

#if HOLM_OVERSAMPLER_SSE
            for (; i + 16 <= n; i += 16)
                upSamples<4> (x + i, f, scale, out + 2 * i);

            for (; i + 4 <= n; i += 4)
                upSamples<1> (x + i, f, scale, out + 2 * i);
#endif

            const auto middle = (int) f.taps.size();

            for (; i < n; ++i)
            {
                out[2 * i] = halfBandSum (x + i, f) * scale;
                out[2 * i + 1] = (x[i + middle] * f.centre) * scale;
            }
        }

        /** One 2x down stage giving n outputs from the even and odd input samples, each buffer
            with its history in front. */
        void downStage (const float* even, const float* odd, int n, const Oversampler::HalfBand& f, float* out) noexcept
        {
            int i = 0;

#if HOLM_OVERSAMPLER_SSE
            for (; i + 16 <= n; i += 16)
                downSamples<4> (even + i, odd + i, f, out + i);

            for (; i + 4 <= n; i += 4)
                downSamples<1> (even + i, odd + i, f, out + i);
#endif

            for (; i < n; ++i)
                out[i] = halfBandSum (even + i, f) + odd[i] * f.centre;
        }

        /** Splits 2 n samples into the n even and n odd ones. */
        void deinterleave (const float* in, int n, float* even, float* odd) noexcept
        {
            int i = 0;

#if HOLM_OVERSAMPLER_SSE
            for (; i + 4 <= n; i += 4)
            {
                const auto a = _mm_loadu_ps (in + 2 * i);
                const auto b = _mm_loadu_ps (in + 2 * i + 4);
                _mm_storeu_ps (even + i, _mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0)));
                _mm_storeu_ps (odd + i, _mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1)));
            }
#endif

            for (; i < n; ++i)
            {
                even[i] = in[2 * i];
                odd[i] = in[2 * i + 1];
            }
        }

        /** Keeps the last `history` of the history + n samples at the front for the next block. */
        void keepHistory (std::vector<float>& buffer, int history, int n) noexcept
        {
            std::memmove (buffer.data(), buffer.data() + n, (size_t) history * sizeof (float));
        }
    }

    //==============================================================================
    void Oversampler::prepare (int maxBlockSize, int stagesToUse)
    {
        jassert (stagesToUse >= 1 && stagesToUse <= maxStages);
        maxBlock = std::max (1, maxBlockSize);
        numStages = std::clamp (stagesToUse, 1, maxStages);

        // The stage table of juce::dsp::Oversampling in maximum quality, in its float arithmetic.
        filterLatency = 0.0f;

        for (int s = 0; s < numStages; ++s)
        {
            auto& stage = stages[(size_t) s];
            const auto first = s == 0 ? 0.5f : 1.0f;
            stage.upFilter = designHalfBand (0.10f * first, -90.0f + 10.0f * (float) s);
            stage.downFilter = designHalfBand (0.12f * first, -75.0f + 10.0f * (float) s);

            const auto stageLatency = (float) (2 * stage.upFilter.halfLength() + 2 * stage.downFilter.halfLength()) * 0.5f;
            filterLatency += stageLatency / (float) (2 << s);

            const auto length = maxBlock << s;

            for (int ch = 0; ch < maxChannels; ++ch)
            {
                stage.upInput[(size_t) ch].assign ((size_t) (stage.upHistory() + length), 0.0f);
                stage.downEven[(size_t) ch].assign ((size_t) (stage.evenHistory() + length), 0.0f);
                stage.downOdd[(size_t) ch].assign ((size_t) (stage.oddHistory() + length), 0.0f);
            }
        }

        for (auto s = (size_t) numStages; s < stages.size(); ++s)
            stages[s] = {};

        for (auto& channel : oversampled)
            channel.assign ((size_t) (getFactor() * maxBlock), 0.0f);

        // The whole-sample rounding: a first-order Thiran allpass of 0.618 to 1.618 samples, as
        // juce::dsp::DelayLine computes its coefficient (its integer part is then always 0).
        compensationDelay = 1.0f - (filterLatency - std::floor (filterLatency));

        if (compensationDelay == 1.0f)
            compensationDelay = 0.0f;
        else if (compensationDelay < 0.618f)
            compensationDelay += 1.0f;

        auto fraction = compensationDelay - std::floor (compensationDelay);

        if (fraction < 0.618f && compensationDelay >= 1.0f)
            fraction += 1.0f;

        delayCoeff = (1.0f - fraction) / (1.0f + fraction);

        reset();
    }

    void Oversampler::reset() noexcept
    {
        for (auto& stage : stages)
            for (auto* buffers : { &stage.upInput, &stage.downEven, &stage.downOdd })
                for (auto& buffer : *buffers)
                    std::fill (buffer.begin(), buffer.end(), 0.0f);

        delayIn.fill (0.0f);
        delayOut.fill (0.0f);
    }

    void Oversampler::up (const float* const* input, int numChannels, int numSamples) noexcept
    {
        jassert (numSamples <= maxBlock && numChannels <= maxChannels);

        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto c = (size_t) ch;
            auto* x = stages[0].upInput[c].data() + stages[0].upHistory();

            for (int i = 0; i < numSamples; ++i)
                x[i] = 2.0f * input[ch][i];

            for (int s = 0, n = numSamples; s < numStages; ++s, n *= 2)
            {
                auto& stage = stages[(size_t) s];
                const auto last = s == numStages - 1;

                // Each stage's input is doubled; the last one's output is the oversampled signal.
                auto* out = last ? oversampled[c].data()
                                 : stages[(size_t) s + 1].upInput[c].data() + stages[(size_t) s + 1].upHistory();
                upStage (stage.upInput[c].data(), n, stage.upFilter, last ? 1.0f : 2.0f, out);
                keepHistory (stage.upInput[c], stage.upHistory(), n);
            }
        }
    }

    void Oversampler::down (float* const* output, int numChannels, int numSamples) noexcept
    {
        jassert (numSamples <= maxBlock && numChannels <= maxChannels);

        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto c = (size_t) ch;
            auto* scratch = oversampled[c].data();   // free once split into even and odd samples

            for (int s = numStages - 1; s >= 0; --s)
            {
                auto& stage = stages[(size_t) s];
                const auto n = numSamples << s;

                deinterleave (s == numStages - 1 ? oversampled[c].data() : scratch, n,
                              stage.downEven[c].data() + stage.evenHistory(),
                              stage.downOdd[c].data() + stage.oddHistory());

                downStage (stage.downEven[c].data(), stage.downOdd[c].data(), n, stage.downFilter,
                           s == 0 ? output[ch] : scratch);

                keepHistory (stage.downEven[c], stage.evenHistory(), n);
                keepHistory (stage.downOdd[c], stage.oddHistory(), n);
            }

            if (compensationDelay > 0.0f)
            {
                auto* y = output[ch];
                auto previousIn = delayIn[c], previousOut = delayOut[c];

                for (int i = 0; i < numSamples; ++i)
                {
                    const auto in = y[i];
                    previousOut = previousIn + delayCoeff * (in - previousOut);
                    previousIn = in;
                    y[i] = previousOut;
                }

                delayIn[c] = previousIn;
                delayOut[c] = previousOut;
            }
        }
    }
}
