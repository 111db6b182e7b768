#pragma once

// Music-like material for the loudness tests, made here and nowhere else: a drum loop, speech, a
// bass line, decaying piano-like tones, and a mix of the three that steps in level and falls
// silent. Stereo at any rate, deterministic, and not the tool's demo loop (which the engine's
// own tests were tuned on).

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace tarven::testing
{
    namespace material_detail
    {
        constexpr double twoPi = 6.283185307179586;

        /** A two-pole resonator (a formant, a drum's body) at hz with the given bandwidth, unity
            gain at its peak. */
        struct Resonator
        {
            double b0 = 0, a1 = 0, a2 = 0, y1 = 0, y2 = 0;

            void set (double hz, double bandwidth, double rate)
            {
                const auto r = std::exp (-juce::MathConstants<double>::pi * bandwidth / rate);
                a1 = -2.0 * r * std::cos (twoPi * hz / rate);
                a2 = r * r;
                b0 = (1.0 - r) * std::sqrt (1.0 - 2.0 * r * std::cos (2.0 * twoPi * hz / rate) + r * r);
            }

            double next (double x)
            {
                const auto y = b0 * x - a1 * y1 - a2 * y2;
                y2 = y1;
                y1 = y;
                return y;
            }
        };

        /** A one-pole low-pass at hz; highPass() is what it leaves out. */
        struct OnePole
        {
            double coeff = 0, state = 0;

            void set (double hz, double rate) { coeff = std::exp (-twoPi * hz / rate); }
            double lowPass (double x) { return state = x + (state - x) * coeff; }
            double highPass (double x) { return x - lowPass (x); }
        };

        inline double midiToHz (double note) { return 440.0 * std::pow (2.0, (note - 69.0) / 12.0); }

        /** Adds mono samples into both channels of out at start, panned (-1 left .. +1 right). */
        inline void addPanned (juce::AudioBuffer<float>& out, int start, const std::vector<float>& voice, float pan)
        {
            const auto left = std::sqrt (0.5f * (1.0f - pan)), right = std::sqrt (0.5f * (1.0f + pan));

            for (size_t i = 0; i < voice.size() && start + (int) i < out.getNumSamples(); ++i)
            {
                out.addSample (0, start + (int) i, left * voice[i]);
                out.addSample (1, start + (int) i, right * voice[i]);
            }
        }
    }

    /** The RMS level in dBFS of a buffer, the mean power of its channels. */
    inline double rmsDecibels (const juce::AudioBuffer<float>& buffer)
    {
        auto power = 0.0;

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                power += (double) buffer.getSample (ch, i) * buffer.getSample (ch, i);

        return 10.0 * std::log10 (power / ((double) buffer.getNumChannels() * buffer.getNumSamples()));
    }

    /** The buffer scaled to the given RMS level in dBFS (over all its samples). */
    inline juce::AudioBuffer<float> scaledTo (juce::AudioBuffer<float> buffer, double rmsDb)
    {
        buffer.applyGain ((float) std::pow (10.0, (rmsDb - rmsDecibels (buffer)) / 20.0));
        return buffer;
    }

    /** A one-bar drum loop at 104 bpm in sixteenths: a kick with a falling pitch and a click, a
        snare (a tuned body and filtered noise), closed hats on the eighths and an open one at
        the end of the bar, every hit a little louder or softer than the last. */
    inline juce::AudioBuffer<float> drumLoop (double rate, double seconds, uint32_t seed = 11)
    {
        using namespace material_detail;
        const auto length = (int) std::lround (rate * seconds);
        juce::AudioBuffer<float> out (2, length);
        out.clear();

        std::mt19937 random (seed);
        std::uniform_real_distribution<double> white (-1.0, 1.0), velocity (-1.5, 1.5);
        const auto sixteenth = 60.0 / 104.0 / 4.0;

        const auto hit = [&] (double decaySeconds, auto&& sample) {
            std::vector<float> voice ((size_t) (std::min (6.0 * decaySeconds, 1.0) * rate));
            const auto gain = std::pow (10.0, velocity (random) / 20.0);

            for (size_t i = 0; i < voice.size(); ++i)
                voice[i] = (float) (gain * sample ((double) i / rate) * std::exp (-(double) i / rate / decaySeconds));

            return voice;
        };

        for (int step = 0; step * sixteenth < seconds; ++step)
        {
            const auto start = (int) std::lround (step * sixteenth * rate);
            const auto inBar = step % 16;

            if (inBar == 0 || inBar == 6 || inBar == 8 || inBar == 11)
            {
                addPanned (out, start, hit (0.22, [&] (double t) {
                               const auto phase = twoPi * (46.0 * t + 110.0 * 0.035 * (1.0 - std::exp (-t / 0.035)));
                               return 0.95 * std::sin (phase) + (t < 0.002 ? 0.4 * white (random) : 0.0);
                           }),
                           0.0f);
            }

            if (inBar == 4 || inBar == 12)
            {
                OnePole band;
                band.set (900.0, rate);
                addPanned (out, start, hit (0.11, [&] (double t) {
                               return 0.4 * std::sin (twoPi * 196.0 * t) * std::exp (-t / 0.05) + 0.55 * band.highPass (white (random));
                           }),
                           -0.15f);
            }

            if (step % 2 == 0 || inBar == 15)
            {
                OnePole air, air2;
                air.set (6000.0, rate);
                air2.set (6000.0, rate);
                addPanned (out, start, hit (inBar == 14 ? 0.18 : 0.028, [&] (double) { return 0.3 * air2.highPass (air.highPass (white (random))); }),
                           0.35f);
            }
        }

        return out;
    }

    /** Speech as far as a loudness meter and a saturator can tell: voiced syllables (a glottal
        pulse train, gliding in pitch, through three formants that move from vowel to vowel) with
        fricatives before some of them, syllables of 120-300 ms grouped into words with short gaps
        and into phrases of 1.5-2.5 s with pauses of 0.3-0.6 s, every third syllable stressed, as
        a steady reader speaks. */
    inline juce::AudioBuffer<float> speech (double rate, double seconds, uint32_t seed = 5)
    {
        using namespace material_detail;
        const auto length = (int) std::lround (rate * seconds);
        juce::AudioBuffer<float> out (2, length);
        out.clear();

        std::mt19937 random (seed);
        std::uniform_real_distribution<double> unit (0.0, 1.0), white (-1.0, 1.0);

        struct Vowel
        {
            double f1, f2, f3;
        };
        const Vowel vowels[] = { { 730, 1090, 2440 }, { 270, 2290, 3010 }, { 530, 1840, 2480 }, { 570, 840, 2410 }, { 300, 870, 2240 }, { 660, 1720, 2410 }, { 440, 1020, 2240 }, { 490, 1350, 1690 } };

        std::vector<float> voice ((size_t) length, 0.0f);
        Resonator formants[3];
        OnePole glottis1, glottis2, hiss;
        glottis1.set (250.0, rate);
        glottis2.set (900.0, rate);
        hiss.set (3500.0, rate);
        double phase = 0.0;
        auto at = (int) (0.05 * rate);

        while (at < length)
        {
            // One phrase: its syllables, their words, then a pause.
            const auto syllables = 6 + (int) (unit (random) * 5.0);
            const auto phraseStart = at;
            const auto phraseSeconds = 0.22 * syllables;
            Vowel from = vowels[(size_t) (unit (random) * 8.0) % 8];

            for (int s = 0; s < syllables && at < length; ++s)
            {
                const auto duration = (int) ((0.12 + 0.18 * unit (random)) * rate);
                const Vowel to = vowels[(size_t) (unit (random) * 8.0) % 8];
                const auto stress = (s % 3 == 0 ? 1.4 : 1.0) * std::pow (10.0, 0.075 * white (random));
                const auto fricative = unit (random) < 0.4 ? (int) ((0.04 + 0.06 * unit (random)) * rate) : 0;

                for (int i = 0; i < fricative && at + i < length; ++i)
                {
                    const auto env = std::sin (juce::MathConstants<double>::pi * i / fricative);
                    voice[(size_t) (at + i)] += (float) (0.12 * stress * env * hiss.highPass (white (random)));
                }

                at += fricative;

                for (int i = 0; i < duration && at + i < length; ++i)
                {
                    const auto t = (double) i / duration;
                    const auto blend = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * t);

                    if (i % 64 == 0)
                        for (int f = 0; f < 3; ++f)
                        {
                            const auto a = f == 0 ? from.f1 : f == 1 ? from.f2
                                                                     : from.f3;
                            const auto b = f == 0 ? to.f1 : f == 1 ? to.f2
                                                                   : to.f3;
                            formants[f].set (a + (b - a) * blend, 70.0 + 40.0 * f, rate);
                        }

                    // A pitch falling over the phrase, with a rise on stressed syllables.
                    const auto phraseT = (double) (at + i - phraseStart) / (phraseSeconds * rate);
                    const auto f0 = 145.0 - 35.0 * std::min (1.0, phraseT) + (s % 3 == 0 ? 18.0 * std::sin (juce::MathConstants<double>::pi * t) : 0.0);
                    phase += f0 / rate;
                    const auto pulse = phase >= 1.0 ? 1.0 : 0.0;
                    phase -= std::floor (phase);

                    const auto source = glottis2.lowPass (glottis1.lowPass (pulse * 40.0)) + 0.02 * white (random);
                    const auto attack = std::min (1.0, i / (0.025 * rate)), release = std::min (1.0, (duration - i) / (0.05 * rate));
                    const auto formed = 1.0 * formants[0].next (source) + 0.5 * formants[1].next (source) + 0.25 * formants[2].next (source);
                    voice[(size_t) (at + i)] += (float) (stress * attack * release * formed);
                }

                at += duration;
                from = to;

                if (unit (random) < 0.45)   // the end of a word
                    at += (int) ((0.03 + 0.09 * unit (random)) * rate);
            }

            at += (int) ((0.3 + 0.3 * unit (random)) * rate);
        }

        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, 0, voice.data(), length);

        return out;
    }

    /** A bass line: eighth notes at 100 bpm between E1 and A2, legato, a sawtooth through two
        low-passes with a little pluck at each note; mono, on both channels. */
    inline juce::AudioBuffer<float> bassLine (double rate, double seconds, uint32_t seed = 3)
    {
        using namespace material_detail;
        const auto length = (int) std::lround (rate * seconds);
        juce::AudioBuffer<float> out (2, length);

        std::mt19937 random (seed);
        const int notes[] = { 28, 28, 40, 31, 33, 33, 45, 35, 36, 31, 28, 38, 33, 40, 31, 43 };
        const auto eighth = 60.0 / 100.0 / 2.0;
        OnePole first, second;
        second.set (300.0, rate);
        double phase = 0.0;

        for (int i = 0; i < length; ++i)
        {
            const auto t = i / rate;
            const auto step = (int) (t / eighth);
            const auto sinceNote = t - step * eighth;
            const auto hz = midiToHz (notes[(size_t) step % std::size (notes)]);
            phase += hz / rate;
            phase -= std::floor (phase);

            first.set (250.0 + 900.0 * std::exp (-sinceNote / 0.06), rate);
            const auto saw = 2.0 * phase - 1.0;
            const auto level = 0.8 + 0.2 * std::exp (-sinceNote / 0.08);
            const auto y = (float) (level * second.lowPass (first.lowPass (saw)));
            out.setSample (0, i, y);
            out.setSample (1, i, y);
        }

        return out;
    }

    /** Piano-like tones: chords of C major arpeggiated in eighths at 120 bpm, four chords to a
        loop of 4 s, each note eight slightly stretched partials that decay exponentially (the
        higher ones faster), a little louder or softer from note to note. */
    inline juce::AudioBuffer<float> decayingTones (double rate, double seconds, uint32_t seed = 9)
    {
        using namespace material_detail;
        const auto length = (int) std::lround (rate * seconds);
        juce::AudioBuffer<float> out (2, length);
        out.clear();

        std::mt19937 random (seed);
        std::uniform_real_distribution<double> unit (0.0, 1.0);
        const int chords[4][4] = { { 48, 55, 64, 67 }, { 45, 52, 60, 64 }, { 41, 48, 57, 60 }, { 43, 50, 59, 62 } };   // C, Am, F, G

        // From 4 s before the start, so that the notes ringing on are there from the first sample.
        for (int step = -16; step * 0.25 < seconds; ++step)
        {
            const auto note = chords[((step + 16) / 4) % 4][(step + 16) % 4];
            const auto hz = midiToHz (note);
            const auto velocity = 0.8 + 0.2 * unit (random);
            const auto sustain = 2.2 * std::pow (130.0 / hz, 0.5);
            std::vector<float> tone ((size_t) (std::min (5.0 * sustain, 4.0) * rate));

            for (int k = 1; k <= 8; ++k)
            {
                const auto partial = k * hz * std::sqrt (1.0 + 0.0004 * k * k);

                if (partial > 0.45 * rate)
                    break;

                // A decaying phasor, turned a sample at a time.
                const auto amplitude = velocity * 0.3 / std::pow (k, 1.3);
                const auto shrink = std::exp (-1.0 / (rate * sustain / std::pow (k, 0.7)));
                const auto turnC = shrink * std::cos (twoPi * partial / rate), turnS = shrink * std::sin (twoPi * partial / rate);
                double re = amplitude, im = 0.0;

                for (size_t i = 0; i < tone.size(); ++i)
                {
                    tone[i] += (float) (std::min (1.0, (double) i / (0.003 * rate)) * im);
                    const auto next = re * turnC - im * turnS;
                    im = re * turnS + im * turnC;
                    re = next;
                }
            }

            const auto start = (int) std::lround (step * 0.25 * rate);
            const auto skip = (size_t) std::max (0, -start);

            if (skip < tone.size())
                addPanned (out, std::max (0, start), { tone.begin() + (std::ptrdiff_t) skip, tone.end() }, (float) std::clamp ((note - 56) / 24.0, -0.5, 0.5));
        }

        return out;
    }

    /** The three instruments together, as a track: drums, bass and tones at about equal RMS. */
    inline juce::AudioBuffer<float> band (double rate, double seconds)
    {
        auto mix = scaledTo (drumLoop (rate, seconds, 21), -20.0);

        for (const auto& part : { scaledTo (bassLine (rate, seconds, 23), -22.0), scaledTo (decayingTones (rate, seconds, 29), -22.0) })
            for (int ch = 0; ch < 2; ++ch)
                mix.addFrom (ch, 0, part, ch, 0, mix.getNumSamples());

        return mix;
    }

    /** One stretch of a level-stepping track: from `start` seconds, gainDb over the band's own
        level, or silence. */
    struct LevelStretch
    {
        double start;
        double gainDb;
        bool silent = false;
    };

    /** The band at quiet (lowDb RMS) and loud (12 dB above) stretches, 6 s each, with 5 s of
        digital silence: quiet, loud, quiet, silence, loud, quiet. The stretches are returned
        in `stretches` (in seconds), the last ending at the buffer's end. */
    inline juce::AudioBuffer<float> levelSteps (double rate, double lowDb, std::vector<LevelStretch>& stretches)
    {
        stretches = { { 0.0, 0.0 }, { 6.0, 12.0 }, { 12.0, 0.0 }, { 18.0, 0.0, true }, { 23.0, 12.0 }, { 29.0, 0.0 } };
        constexpr double seconds = 35.0;
        auto track = scaledTo (band (rate, seconds), lowDb);

        for (size_t s = 0; s < stretches.size(); ++s)
        {
            const auto from = (int) std::lround (stretches[s].start * rate);
            const auto to = s + 1 < stretches.size() ? (int) std::lround (stretches[s + 1].start * rate) : track.getNumSamples();
            const auto gain = stretches[s].silent ? 0.0f : (float) std::pow (10.0, stretches[s].gainDb / 20.0);
            track.applyGain (from, to - from, gain);
        }

        return track;
    }
}
