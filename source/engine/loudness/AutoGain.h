#pragma once

#include "engine/Float4.h"
#include "engine/LinearFade.h"

#include <array>
#include <cstdint>
#include <vector>

namespace holm
{
    /** ITU-R BS.1770's K-weighting: a high shelf (+4 dB above about 1.7 kHz, the head's effect)
        followed by a high-pass at about 38 Hz (the RLB curve), both derived for the rate they run
        at from their analogue prototypes, so that they match the standard's tabulated 48 kHz
        coefficients there and keep the same response at any other rate. */
    struct KWeighting
    {
        /** A biquad's coefficients, normalised so that a0 is 1. */
        struct Coefficients
        {
            double b0, b1, b2, a1, a2;
        };

        static Coefficients shelf (double sampleRate) noexcept;
        static Coefficients highPass (double sampleRate) noexcept;

        /** One channel of the weighting: both stages, transposed direct form II, in double
            precision (the high-pass sits at 1/1000 of the rate and more). */
        class Filter
        {
        public:
            void prepare (double sampleRate) noexcept;
            void reset() noexcept { s = {}; }

            double process (double x) noexcept
            {
                const auto y = stage (first, x, s[0], s[1]);
                return stage (second, y, s[2], s[3]);
            }

#if HOLM_FLOAT4
            /** A stereo pair (filters prepared at one rate) as the two lanes of one register: the
                same double operations on each lane as process(), so the same bits. sink gets each
                sample's index and the weighted pair. */
            template <typename Sink>
            static void processPair (Filter& left, Filter& right, const float* l, const float* r, int length, Sink&& sink) noexcept
            {
                std::array<Double2, 4> lanes;

                for (size_t i = 0; i < lanes.size(); ++i)
                    lanes[i] = pairOf (left.s[i], right.s[i]);

                for (int i = 0; i < length; ++i)
                {
                    const auto y = stage (left.first, pairOf ((double) l[i], (double) r[i]), lanes[0], lanes[1]);
                    sink (i, stage (left.second, y, lanes[2], lanes[3]));
                }

                for (size_t i = 0; i < lanes.size(); ++i)
                {
                    left.s[i] = laneOf (lanes[i], 0);
                    right.s[i] = laneOf (lanes[i], 1);
                }
            }
#endif

            bool isFinite() const noexcept;

        private:
            // One biquad, transposed direct form II: y = b0 x + s0, s0 = b1 x - a1 y + s1, s1 = b2 x - a2 y.
            template <typename T>
            static T stage (const Coefficients& c, T x, T& s0, T& s1) noexcept
            {
                const auto y = T (c.b0) * x + s0;
                s0 = T (c.b1) * x - T (c.a1) * y + s1;
                s1 = T (c.b2) * x - T (c.a2) * y;
                return y;
            }

            Coefficients first {}, second {};
            std::array<double, 4> s {};
        };
    };

    /** Loudness matching: follows the K-weighted short-term loudness (3 s) of the input and of
        the processed output and moves a gain on the output so that the output is as loud as the
        input.

        The gain is tracked whether or not it is applied, so that switching it on is matched at
        once; switching crossfades between unity and the tracked gain over 20 ms. It moves by at
        most 3 dB a second, except while the first 3 s of sound after a reset are measured, when
        it follows at 30 dB a second so that it has found its level well before a 10 s phrase is
        over. When the input or the output is quieter than -70 LUFS the gain holds where it is.

        prepare() allocates; measureInput() and process() never allocate or lock. Each chunk is
        handed first to measureInput() (the input, before any processing) and then, processed,
        to process(), with the same number of samples, at most the prepared block size.
    */
    class AutoGain
    {
    public:
        static constexpr double windowSeconds = 3.0;            // short-term loudness
        static constexpr double partSeconds = 0.1;              // the window slides in steps this long
        static constexpr int windowParts = 30;                  // windowSeconds / partSeconds
        static constexpr int firstReadingParts = 4;             // 400 ms before the first reading
        static constexpr double slowDecibelsPerSecond = 3.0;    // on steady material: no pumping
        static constexpr double fastDecibelsPerSecond = 30.0;   // while the first window fills
        static constexpr double silenceLufs = -70.0;            // below it, in or out, the gain holds
        static constexpr double limitDecibels = 40.0;           // the gain stays within +-40 dB
        static constexpr double switchSeconds = 0.02;           // the on/off crossfade

        /** Sizes the scratch for maxBlockSize samples and starts from unity gain, applied or not. */
        void prepare (double sampleRate, int maxBlockSize, bool enabled);

        /** Forgets the loudness measured so far: unity gain, a first window to fill again. */
        void reset() noexcept;

        /** K-weights the input of a chunk (numChannels of 1 or 2). */
        void measureInput (const float* const* channels, int numChannels, int numSamples) noexcept;

        /** K-weights the processed chunk, moves the gain and, while enabled (or fading), applies it. */
        void process (float* const* channels, int numChannels, int numSamples, bool enabled) noexcept;

        /** The gain as tracked, in dB, applied or not. */
        float getTrackedDecibels() const noexcept { return (float) gainDb; }

        /** What the last sample was multiplied by: the tracked gain, unity, or between the two
            during a switch. */
        float getAppliedGain() const noexcept { return 1.0f + (gain - 1.0f) * onOff.weight(); }

    private:
        std::array<KWeighting::Filter, 2> inputWeighting, outputWeighting;
        std::vector<double> inputPower;   // K-weighted power of each input sample of the chunk, summed over channels
        int measured = 0;                 // samples of inputPower set by the last measureInput()

        std::array<double, windowParts> inputParts {}, outputParts {};
        double inputPart = 0.0, outputPart = 0.0;
        int32_t partLength = 1, partPosition = 0, partsFilled = 0, nextPart = 0, fastReadingsLeft = windowParts;

        double gainDb = 0.0, targetDb = 0.0;     // a double: a float would round each step by up to 1 %
        double slowStep = 0.0, fastStep = 0.0;   // dB per sample
        float gain = 1.0f;                       // linear
        LinearFade onOff;

        void closePart() noexcept;
        void moveGain() noexcept;       // one sample's step, and the linear gain it gives
        void stepDecibels() noexcept;   // one sample's step of the decibels alone
        float linearGain() const noexcept;
    };
}
