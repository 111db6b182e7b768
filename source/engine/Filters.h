#pragma once

#include "engine/math/Float4.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <type_traits>

/** The small recursive filters of the characters and the tone tilt. Each is set in Hz at a given
    rate and derives its coefficients in one place; its memory is private, cleared by reset(),
    summed by memorySum() (not finite once a NaN or infinity has got in) and moved between two
    filters of the same setting by takeMemoryFrom(). Each is written once for a sample type T:
    float, or a FloatPair for the two channels of a stereo pair in two lanes; FilterParts joins
    the filters of the channels into the lanes of one and hands their memory back.
*/
namespace tarven::engine
{
    inline double widen (float x) noexcept { return x; }
    inline float narrow (double x) noexcept { return (float) x; }

    /** What every filter does alike, written once over the list of its parts that each filter
        keeps: its static parts (p, f...) hands p the same part of every filter f, as
        p.memory (...) for what the filter remembers, p.setting (...) for what its setters derive
        and p.filter (...) for a filter inside it. A set of filters is a filter of such parts. */
    struct FilterParts
    {
        template <typename Filter>
        static void reset (Filter& filter) noexcept
        {
            Reset reset;
            Filter::parts (reset, filter);
        }

        /** Each filter inside summed on its own first, then added. */
        template <typename Filter>
        static double memorySum (const Filter& filter) noexcept
        {
            Sum sum;
            Filter::parts (sum, filter);
            return sum.total;
        }

        template <typename Filter>
        static void takeMemory (Filter& filter, const Filter& from) noexcept
        {
            Take take;
            Filter::parts (take, filter, from);
        }

        /** The filters of one or two channels as the lanes of one: every part of each in its lane. */
        template <typename Joined, typename... Filter>
        static Joined joined (const Filter&... channels) noexcept
        {
            Joined both;
            Join join;
            Joined::parts (join, both, channels...);
            return both;
        }

        /** The memory of the lanes back to the filters of the channels they were joined from. */
        template <typename Joined, typename... Filter>
        static void giveMemory (const Joined& both, Filter&... channels) noexcept
        {
            Give give;
            Joined::parts (give, both, channels...);
        }

    private:
        /** What a visitor of parts does unless it says otherwise: each filter inside visited the
            same way, the settings left alone. */
        template <typename Visitor>
        struct Visits
        {
            template <typename F, typename... Same>
            void filter (F& f, Same&... same) noexcept
            {
                std::remove_const_t<F>::parts (static_cast<Visitor&> (*this), f, same...);
            }
            template <typename... S>
            void setting (S&...) noexcept
            {
            }
        };

        struct Reset : Visits<Reset>
        {
            template <typename M>
            void memory (M& m) noexcept
            {
                m = 0.0f;
            }
        };

        struct Sum : Visits<Sum>
        {
            double total = 0.0;

            template <typename M>
            void memory (const M& m) noexcept
            {
                total += (double) m;
            }
            template <typename F>
            void filter (const F& f) noexcept
            {
                total += memorySum (f);
            }
        };

        struct Take : Visits<Take>
        {
            template <typename M>
            void memory (M& to, const M& from) noexcept
            {
                to = from;
            }
        };

        struct Join : Visits<Join>
        {
            template <typename J, typename... M>
            void memory (J& both, const M&... channels) noexcept
            {
                both = lanesOf (channels...);
            }
            template <typename J, typename... S>
            void setting (J& both, const S&... channels) noexcept
            {
                memory (both, channels...);
            }
        };

        struct Give : Visits<Give>
        {
            template <typename J, typename... M>
            void memory (const J& both, M&... channels) noexcept
            {
                int lane = 0;
                ((channels = laneOf (both, lane++)), ...);
            }
        };
    };

    /** reset(), memorySum() and takeMemoryFrom() of a filter, from its parts. */
    template <typename Filter>
    struct FilterMemory
    {
        void reset() noexcept { FilterParts::reset (self()); }
        double memorySum() const noexcept { return FilterParts::memorySum (self()); }
        void takeMemoryFrom (const Filter& other) noexcept { FilterParts::takeMemory (self(), other); }

    private:
        Filter& self() noexcept { return static_cast<Filter&> (*this); }
        const Filter& self() const noexcept { return static_cast<const Filter&> (*this); }
    };

    /** One-pole low-pass y += (1 - a) (x - y), a = exp (-2 pi f / rate): the matched form of an RC
        low-pass with its corner at f. x minus the output is the matching high-pass. */
    template <typename T>
    class OnePoleOf : public FilterMemory<OnePoleOf<T>>
    {
    public:
        void setCutoff (float hz, float sampleRate) noexcept { coeff = std::exp (-juce::MathConstants<float>::twoPi * hz / sampleRate); }

        T lowpass (T x) noexcept { return state = x + (state - x) * coeff; }

    private:
        T state = 0.0f, coeff = 0.0f;

        template <typename>
        friend class OnePoleOf;
        friend struct FilterParts;

        template <typename Parts, typename... Same>
        static void parts (Parts& p, Same&... f) noexcept
        {
            p.memory (f.state...);
            p.setting (f.coeff...);
        }
    };

    using OnePole = OnePoleOf<float>;

    /** First-order DC blocker y = x - x[n-1] + p y[n-1], p = 1 - 2 pi f / rate: a step falls to
        1/e in 1 / (2 pi f). */
    template <typename T>
    class DcBlockerOf : public FilterMemory<DcBlockerOf<T>>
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

    private:
        T prevIn = 0.0f, prevOut = 0.0f, pole = 0.999f;

        template <typename>
        friend class DcBlockerOf;
        friend struct FilterParts;

        template <typename Parts, typename... Same>
        static void parts (Parts& p, Same&... f) noexcept
        {
            p.memory (f.prevIn...);
            p.memory (f.prevOut...);
            p.setting (f.pole...);
        }
    };

    using DcBlocker = DcBlockerOf<float>;

    /** The upper band of a split at one corner, two one-pole high-passes deep (-6 dB at the
        corner); a character takes x minus it as the lower band. */
    template <typename T>
    class BandSplitOf : public FilterMemory<BandSplitOf<T>>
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

    private:
        OnePoleOf<T> first, second;

        template <typename>
        friend class BandSplitOf;
        friend struct FilterParts;

        template <typename Parts, typename... Same>
        static void parts (Parts& p, Same&... f) noexcept
        {
            p.filter (f.first...);
            p.filter (f.second...);
        }
    };

    using BandSplit = BandSplitOf<float>;

    /** Transposed direct form II biquad (a0 = 1) in double precision; until set it is a wire. */
    template <typename T>
    class BiquadOf : public FilterMemory<BiquadOf<T>>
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

    private:
        Wide b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0, s1 = 0.0, s2 = 0.0;

        template <typename>
        friend class BiquadOf;
        friend struct FilterParts;

        template <typename Parts, typename... Same>
        static void parts (Parts& p, Same&... f) noexcept
        {
            p.memory (f.s1...);
            p.memory (f.s2...);
            p.setting (f.b0...);
            p.setting (f.b1...);
            p.setting (f.b2...);
            p.setting (f.a1...);
            p.setting (f.a2...);
        }
    };

    using Biquad = BiquadOf<float>;
}
