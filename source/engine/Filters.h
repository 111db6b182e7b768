#pragma once

#include "engine/Float4.h"

#include <juce_core/juce_core.h>

#include <cmath>

/** The small recursive filters of the characters and the tone tilt. Each is set in Hz at a given
    rate and derives its coefficients in one place; its memory is private, cleared by reset(),
    summed by memorySum() (not finite once a NaN or infinity has got in) and moved between two
    filters of the same setting by takeMemoryFrom(). Each is written once for a value type T:
    float, or Float4 for the two channels of a stereo pair in the lanes of one register (joined()
    takes two filters in, giveMemoryTo() hands their memory back).
*/
namespace holm
{
    inline double widen (float x) noexcept { return x; }
    inline float narrow (double x) noexcept { return (float) x; }

    /** One-pole low-pass y += (1 - a) (x - y), a = exp (-2 pi f / rate): the matched form of an RC
        low-pass with its corner at f. x minus the output is the matching high-pass. */
    template <typename T>
    class OnePoleOf
    {
    public:
        void setCutoff (float hz, float sampleRate) noexcept { coeff = std::exp (-juce::MathConstants<float>::twoPi * hz / sampleRate); }

        T lowpass (T x) noexcept { return state = x + (state - x) * coeff; }

        void reset() noexcept { state = 0.0f; }
        double memorySum() const noexcept { return state; }
        void takeMemoryFrom (const OnePoleOf& other) noexcept { state = other.state; }

        /** The filters of two channels as the two lanes of one (T = Float4), and the memory back. */
        template <typename U>
        static OnePoleOf joined (const OnePoleOf<U>& left, const OnePoleOf<U>& right) noexcept
        {
            OnePoleOf both;
            both.state = pairOf (left.state, right.state);
            both.coeff = pairOf (left.coeff, right.coeff);
            return both;
        }

        template <typename U>
        void giveMemoryTo (OnePoleOf<U>& left, OnePoleOf<U>& right) const noexcept
        {
            left.state = laneOf (state, 0);
            right.state = laneOf (state, 1);
        }

        template <typename>
        friend class OnePoleOf;

    private:
        T state = 0.0f, coeff = 0.0f;
    };

    using OnePole = OnePoleOf<float>;

    /** First-order DC blocker y = x - x[n-1] + p y[n-1], p = 1 - 2 pi f / rate: a step falls to
        1/e in 1 / (2 pi f). */
    template <typename T>
    class DcBlockerOf
    {
    public:
        void setCutoff (float hz, float sampleRate) noexcept { pole = 1.0f - juce::MathConstants<float>::twoPi * hz / sampleRate; }

        T process (T x) noexcept
        {
            const T y = x - prevIn + pole * prevOut;
            prevIn = x;
            prevOut = y;
            return y;
        }

        void reset() noexcept { prevIn = prevOut = 0.0f; }
        double memorySum() const noexcept { return (double) prevIn + (double) prevOut; }

        void takeMemoryFrom (const DcBlockerOf& other) noexcept
        {
            prevIn = other.prevIn;
            prevOut = other.prevOut;
        }

        /** The filters of two channels as the two lanes of one (T = Float4), and the memory back. */
        template <typename U>
        static DcBlockerOf joined (const DcBlockerOf<U>& left, const DcBlockerOf<U>& right) noexcept
        {
            DcBlockerOf both;
            both.prevIn = pairOf (left.prevIn, right.prevIn);
            both.prevOut = pairOf (left.prevOut, right.prevOut);
            both.pole = pairOf (left.pole, right.pole);
            return both;
        }

        template <typename U>
        void giveMemoryTo (DcBlockerOf<U>& left, DcBlockerOf<U>& right) const noexcept
        {
            left.prevIn = laneOf (prevIn, 0);
            right.prevIn = laneOf (prevIn, 1);
            left.prevOut = laneOf (prevOut, 0);
            right.prevOut = laneOf (prevOut, 1);
        }

        template <typename>
        friend class DcBlockerOf;

    private:
        T prevIn = 0.0f, prevOut = 0.0f, pole = 0.999f;
    };

    using DcBlocker = DcBlockerOf<float>;

    /** The upper band of a split at one corner, two one-pole high-passes deep (-6 dB at the
        corner); a character takes x minus it as the lower band. */
    template <typename T>
    class BandSplitOf
    {
    public:
        void setCutoff (float hz, float sampleRate) noexcept
        {
            first.setCutoff (hz, sampleRate);
            second.setCutoff (hz, sampleRate);
        }

        T highpass (T x) noexcept
        {
            const T h = x - first.lowpass (x);
            return h - second.lowpass (h);
        }

        void reset() noexcept
        {
            first.reset();
            second.reset();
        }

        double memorySum() const noexcept { return first.memorySum() + second.memorySum(); }

        void takeMemoryFrom (const BandSplitOf& other) noexcept
        {
            first.takeMemoryFrom (other.first);
            second.takeMemoryFrom (other.second);
        }

        /** The filters of two channels as the two lanes of one (T = Float4), and the memory back. */
        template <typename U>
        static BandSplitOf joined (const BandSplitOf<U>& left, const BandSplitOf<U>& right) noexcept
        {
            BandSplitOf both;
            both.first = decltype (first)::joined (left.first, right.first);
            both.second = decltype (second)::joined (left.second, right.second);
            return both;
        }

        template <typename U>
        void giveMemoryTo (BandSplitOf<U>& left, BandSplitOf<U>& right) const noexcept
        {
            first.giveMemoryTo (left.first, right.first);
            second.giveMemoryTo (left.second, right.second);
        }

        template <typename>
        friend class BandSplitOf;

    private:
        OnePoleOf<T> first, second;
    };

    using BandSplit = BandSplitOf<float>;

    /** Transposed direct form II biquad (a0 = 1) in double precision; until set it is a wire. */
    template <typename T>
    class BiquadOf
    {
        using Wide = decltype (widen (T {}));   // double for float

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

        T process (T x) noexcept
        {
            const Wide in = widen (x);
            const Wide y = b0 * in + s1;
            s1 = b1 * in - a1 * y + s2;
            s2 = b2 * in - a2 * y;
            return narrow (y);
        }

        void reset() noexcept { s1 = s2 = 0.0; }
        double memorySum() const noexcept { return s1 + s2; }

        void takeMemoryFrom (const BiquadOf& other) noexcept
        {
            s1 = other.s1;
            s2 = other.s2;
        }

        /** The filters of two channels as the two lanes of one (T = Float4), and the memory back. */
        template <typename U>
        static BiquadOf joined (const BiquadOf<U>& left, const BiquadOf<U>& right) noexcept
        {
            BiquadOf both;
            both.b0 = pairOf (left.b0, right.b0);
            both.b1 = pairOf (left.b1, right.b1);
            both.b2 = pairOf (left.b2, right.b2);
            both.a1 = pairOf (left.a1, right.a1);
            both.a2 = pairOf (left.a2, right.a2);
            both.s1 = pairOf (left.s1, right.s1);
            both.s2 = pairOf (left.s2, right.s2);
            return both;
        }

        template <typename U>
        void giveMemoryTo (BiquadOf<U>& left, BiquadOf<U>& right) const noexcept
        {
            left.s1 = laneOf (s1, 0);
            right.s1 = laneOf (s1, 1);
            left.s2 = laneOf (s2, 0);
            right.s2 = laneOf (s2, 1);
        }

        template <typename>
        friend class BiquadOf;

    private:
        Wide b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0, s1 = 0.0, s2 = 0.0;
    };

    using Biquad = BiquadOf<float>;
}
