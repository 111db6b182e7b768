#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace tarven::testing
{
    /** A deterministic test signal: two sines and a little noise, different per channel. */
    inline juce::AudioBuffer<float> makeSignal (int channels, int samples, float level = 0.5f, uint32_t seed = 1)
    {
        juce::AudioBuffer<float> buffer (channels, samples);
        juce::Random random ((int64_t) seed);

        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < samples; ++i)
            {
                const auto tones = 0.6f * std::sin (0.031f * (float) i * (float) (ch + 1)) + 0.3f * std::sin (0.0021f * (float) i);
                buffer.setSample (ch, i, level * (tones + 0.1f * (random.nextFloat() * 2.0f - 1.0f)));
            }

        return buffer;
    }

    /** The largest difference between a's samples and b's read shift samples later, b scaled,
        from sample `from` of a on, over the channels and samples both have. */
    inline float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int from = 0, float scaleB = 1.0f,
                                int shift = 0)
    {
        float worst = 0.0f;

        for (int ch = 0; ch < std::min (a.getNumChannels(), b.getNumChannels()); ++ch)
            for (int i = std::max (from, -shift); i < a.getNumSamples() && i + shift < b.getNumSamples(); ++i)
                worst = std::max (worst, std::abs (a.getSample (ch, i) - scaleB * b.getSample (ch, i + shift)));

        return worst;
    }

    /** maxDifference with b read shift samples later (earlier when negative), unscaled. */
    inline float maxShiftedDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int shift)
    {
        return maxDifference (a, b, 0, 1.0f, shift);
    }
}
