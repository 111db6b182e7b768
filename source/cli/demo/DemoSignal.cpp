/*
 * Synthesises a stereo loop of drums, bass and lead at 112 beats per minute. make walks the time
 * in sixteenth notes and lets addVoice mix each sound that starts there into one buffer, so voices
 * may overlap freely; the level is set once at the end. All noise comes from one seeded generator
 * in step order, so an added or moved draw changes every noise after it.
 */
#include "cli/demo/DemoSignal.h"

#include <cmath>

namespace tarven::demo
{
    namespace
    {
        constexpr double twoPi = juce::MathConstants<double>::twoPi;

        // Equal temperament around note 69 at 440 Hz; note 33 is three octaves lower, 55 Hz.
        double midiToHz (int note) { return 440.0 * std::pow (2.0, (note - 69) / 12.0); }

        /** Adds one voice, starting at sample start, shaped by its own function of time. */
        template <typename Voice>
        void addVoice (juce::AudioBuffer<float>& out, int start, double rate, double seconds, float pan, Voice voice)
        {
            // Voices that run past the end are cut there, so no step needs to check whether its
            // sound still fits.
            const auto end = std::min (out.getNumSamples(), start + (int) (seconds * rate));

            for (int i = std::max (0, start); i < end; ++i)
            {
                const auto s = (float) voice ((i - start) / rate);
                // The two gains add up to 2: pan 0.3 gives 0.7 left and 1.3 right, a negative pan
                // favours the left.
                out.addSample (0, i, s * (1.0f - pan));
                out.addSample (1, i, s * (1.0f + pan));
            }
        }
    }

    juce::AudioBuffer<float> DemoSignal::make (double rate, double seconds)
    {
        const auto length = std::max (1, (int) std::lround (rate * seconds));
        juce::AudioBuffer<float> out (2, length);
        out.clear();

        juce::Random random (0x7a2e);   // fixed seed: the same noise every time
        const double beat = 60.0 / 112.0, sixteenth = beat / 4.0;
        // A sixteenth lasts about 0.134 s, so 6 s hold 44.8 of them and the loop runs 45 steps.
        const int steps = (int) std::ceil (seconds / sixteenth);

        const int bass[] = { 33, 33, 36, 31 };                   // A1 A1 C2 G1, one per bar
        const int lead[] = { 69, 72, 76, 74, 72, 69, 67, 69 };   // two notes a bar

        for (int step = 0; step < steps; ++step)
        {
            // Computed from the step number rather than added up, so rounding to whole samples
            // does not build up.
            const auto start = (int) std::lround (step * sixteenth * rate);
            const auto inBar = step % 16;

            if (inBar == 0 || inBar == 8 || inBar == 10)
                addVoice (out, start, rate, 0.45, 0.0f, [] (double t) {
                    // The integral of a pitch that falls from 150 to 48 Hz. Multiplying the
                    // falling pitch by t instead would bend the sweep.
                    const auto phase = twoPi * (48.0 * t + (150.0 - 48.0) * 0.03 * (1.0 - std::exp (-t / 0.03)));
                    return 0.9 * std::sin (phase) * std::exp (-t / 0.12);
                });

            if (inBar == 4 || inBar == 12)
            {
                // One sample to spare, and the index is clamped as well. The voice may hold noise
                // by reference because addVoice finishes with it before returning.
                std::vector<float> noise ((size_t) (0.25 * rate) + 1);
                for (auto& n : noise)
                    n = random.nextFloat() * 2.0f - 1.0f;

                addVoice (out, start, rate, 0.25, -0.1f, [&noise, rate] (double t) {
                    const auto n = noise[std::min (noise.size() - 1, (size_t) (t * rate))];
                    return 0.45 * n * std::exp (-t / 0.06) + 0.35 * std::sin (twoPi * 185.0 * t) * std::exp (-t / 0.04);
                });
            }

            if (inBar % 2 == 0)
            {
                float previous = 0.0f;
                std::vector<float> hiss ((size_t) (0.06 * rate) + 1);
                for (auto& h : hiss)
                {
                    const auto n = random.nextFloat() * 2.0f - 1.0f;
                    h = n - previous;   // a first difference: bright, like a hat
                    previous = n;
                }

                addVoice (out, start, rate, 0.06, 0.3f, [&hiss, rate, inBar] (double t) {
                    // Hats on the beat are louder than those between.
                    const auto accent = inBar % 4 == 0 ? 0.22 : 0.12;
                    return accent * hiss[std::min (hiss.size() - 1, (size_t) (t * rate))] * std::exp (-t / 0.015);
                });
            }

            if (inBar % 4 == 0)
            {
                // One note per bar, repeating after four: step 36 is in bar 2 and plays note 36.
                const auto hz = midiToHz (bass[(step / 16) % 4]);
                addVoice (out, start, rate, sixteenth * 3.8, 0.0f, [hz] (double t) {
                    // The 5 ms ramp avoids a click at the start; at 3.8 sixteenths the note ends
                    // just before the next.
                    return 0.35 * std::sin (twoPi * hz * t) * std::min (1.0, t / 0.005) * std::exp (-t / 0.5);
                });
            }

            if (inBar % 8 == 0)
            {
                // Changes every eight steps: step 24 takes entry 3, note 74.
                const auto hz = midiToHz (lead[(step / 8) % 8]);
                addVoice (out, start, rate, sixteenth * 7.5, -0.25f, [hz] (double t) {
                    const auto vibrato = 0.003 * std::sin (twoPi * 5.0 * t) * std::min (1.0, t / 0.3);
                    return 0.18 * std::sin (twoPi * hz * t * (1.0 + vibrato)) * std::min (1.0, t / 0.02) * std::exp (-t / 1.2);
                });
            }
        }

        // Overlapping voices may add up beyond full scale, which a float buffer holds; one gain
        // for both channels then keeps their balance.
        const auto peak = out.getMagnitude (0, length);

        if (peak > 0.0f)
            out.applyGain (0.7079f / peak);   // -3 dBFS

        return out;
    }
}
