#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

/** The small recursive filters of the characters and the tone tilt. Each is set in Hz at a given
    rate and derives its coefficients in one place; its memory is private, cleared by reset(),
    summed by memorySum() (not finite once a NaN or infinity has got in) and moved between two
    filters of the same setting by takeMemoryFrom().
*/
namespace holm
{
    /** One-pole low-pass y += (1 - a) (x - y), a = exp (-2 pi f / rate): the matched form of an RC
        low-pass with its corner at f. x minus the output is the matching high-pass. */
    class OnePole
    {
    public:
        void setCutoff (float hz, float sampleRate) noexcept { coeff = std::exp (-juce::MathConstants<float>::twoPi * hz / sampleRate); }

        float lowpass (float x) noexcept { return state = x + (state - x) * coeff; }

        void reset() noexcept { state = 0.0f; }
        double memorySum() const noexcept { return state; }
        void takeMemoryFrom (const OnePole& other) noexcept { state = other.state; }

    private:
        float state = 0.0f, coeff = 0.0f;
    };

    /** First-order DC blocker y = x - x[n-1] + p y[n-1], p = 1 - 2 pi f / rate: a step falls to
        1/e in 1 / (2 pi f). */
    class DcBlocker
    {
    public:
        void setCutoff (float hz, float sampleRate) noexcept { pole = 1.0f - juce::MathConstants<float>::twoPi * hz / sampleRate; }

        float process (float x) noexcept
        {
            const float y = x - prevIn + pole * prevOut;
            prevIn = x;
            prevOut = y;
            return y;
        }

        void reset() noexcept { prevIn = prevOut = 0.0f; }
        double memorySum() const noexcept { return (double) prevIn + (double) prevOut; }

        void takeMemoryFrom (const DcBlocker& other) noexcept
        {
            prevIn = other.prevIn;
            prevOut = other.prevOut;
        }

    private:
        float prevIn = 0.0f, prevOut = 0.0f, pole = 0.999f;
    };

    /** The upper band of a split at one corner, two one-pole high-passes deep (-6 dB at the
        corner); a character takes x minus it as the lower band. */
    class BandSplit
    {
    public:
        void setCutoff (float hz, float sampleRate) noexcept
        {
            first.setCutoff (hz, sampleRate);
            second.setCutoff (hz, sampleRate);
        }

        float highpass (float x) noexcept
        {
            const float h = x - first.lowpass (x);
            return h - second.lowpass (h);
        }

        void reset() noexcept
        {
            first.reset();
            second.reset();
        }

        double memorySum() const noexcept { return first.memorySum() + second.memorySum(); }

        void takeMemoryFrom (const BandSplit& other) noexcept
        {
            first.takeMemoryFrom (other.first);
            second.takeMemoryFrom (other.second);
        }

    private:
        OnePole first, second;
    };

    /** Transposed direct form II biquad (a0 = 1) in double precision; until set it is a wire. */
    class Biquad
    {
    public:
        /** Audio EQ Cookbook peaking equaliser. Leaves the memory alone, so it can change
            mid-stream; at 0 dB it is an exact wire. */
        void setPeaking (double sampleRate, double hz, double q, double gainDb) noexcept
        {
            const double a = std::pow (10.0, gainDb / 40.0);
            const double w0 = juce::MathConstants<double>::twoPi * hz / sampleRate;
            const double alpha = std::sin (w0) / (2.0 * q);
            const double a0 = 1.0 + alpha / a;

            b0 = (1.0 + alpha * a) / a0;
            b1 = -2.0 * std::cos (w0) / a0;
            b2 = (1.0 - alpha * a) / a0;
            a1 = b1;
            a2 = (1.0 - alpha / a) / a0;
        }

        float process (float x) noexcept
        {
            const double in = x;
            const double y = b0 * in + s1;
            s1 = b1 * in - a1 * y + s2;
            s2 = b2 * in - a2 * y;
            return (float) y;
        }

        void reset() noexcept { s1 = s2 = 0.0; }
        double memorySum() const noexcept { return s1 + s2; }

        void takeMemoryFrom (const Biquad& other) noexcept
        {
            s1 = other.s1;
            s2 = other.s2;
        }

    private:
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0, s1 = 0.0, s2 = 0.0;
    };
}
