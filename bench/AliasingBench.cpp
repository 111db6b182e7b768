// Aliasing and cost of the engine at 8x, 16x and 32x oversampling: what the offline high quality
// of the tool is chosen by. For an 11 and a 15 kHz sine at 0 and -6 dBFS, drive 1, every character
// setting, at 44.1 and 48 kHz, the largest spectral component that is not a harmonic below the
// host's Nyquist frequency, in dB relative to the fundamental (harmonics above it fold back and
// count as aliasing); then the time per host sample at each factor.
//
// A measurement, not a test: run it with nothing else busy on the machine.

#include "engine/SaturationEngine.h"
#include "plugin/Parameters.h"
#include "support/Aliasing.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace engine = tarven::engine;

namespace
{
    using namespace tarven::testing::aliasing;

    constexpr int blockSize = 512;
    constexpr int stageCounts[] = { 3, 4, 5 };

    engine::EngineParameters parametersFor (const engine::CharacterSetting& setting)
    {
        auto params = tarven::plugin::params::engineDefaults();
        params.drive = 1.0f;
        params.character = setting.characterValue();
        params.tubeType = setting.tubeTypeValue();
        params.tapeSpeed = setting.tapeSpeedValue();
        return params;
    }

    /** fftSize samples of the engine's mono output for a sine of the given amplitude starting at
        sample 0, after half a second of settling (the DC blockers and the tape bumps). */
    std::vector<float> render (double rate, double frequency, double amplitude, const engine::CharacterSetting& setting, int stages)
    {
        const auto params = parametersFor (setting);
        engine::SaturationEngine engine;
        engine.prepare (rate, blockSize, params, stages);

        const auto settle = (int) (rate / 2.0);
        const auto total = settle + fftSize;
        juce::AudioBuffer<float> buffer (1, blockSize);
        std::atomic<float> level { 0.0f };
        std::vector<float> output;
        output.reserve ((size_t) fftSize);

        for (int start = 0; start < total; start += blockSize)
        {
            const auto n = std::min (blockSize, total - start);
            auto* x = buffer.getWritePointer (0);

            for (int i = 0; i < n; ++i)
                x[i] = (float) (amplitude * std::sin (juce::MathConstants<double>::twoPi * frequency * (double) (start + i) / rate));

            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 1, 0, n);
            engine.process (view, 1, 1, params, level);

            for (int i = std::max (0, settle - start); i < n; ++i)
                output.push_back (x[i]);
        }

        return output;
    }

    /** Nanoseconds per stereo host sample at 48 kHz, over the six settings, for a mix of two
        sines at -6 dBFS: the fastest of three runs. */
    double nanosecondsPerSample (int stages)
    {
        constexpr double rate = 48000.0;
        constexpr int length = 48000;
        juce::AudioBuffer<float> input (2, length);

        for (int i = 0; i < length; ++i)
            for (int ch = 0; ch < 2; ++ch)
                input.setSample (ch, i, (float) (0.25 * std::sin (0.13 * i + ch) + 0.25 * std::sin (0.0071 * i)));

        auto best = 1.0e30;

        for (int run = 0; run < 3; ++run)
        {
            double seconds = 0.0;

            for (const auto& setting : engine::characterSettings)
            {
                const auto params = parametersFor (setting);
                engine::SaturationEngine engine;
                engine.prepare (rate, blockSize, params, stages);
                auto buffer = input;
                std::atomic<float> level { 0.0f };

                const auto started = std::chrono::steady_clock::now();

                for (int start = 0; start < length; start += blockSize)
                {
                    juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, start, std::min (blockSize, length - start));
                    engine.process (view, 2, 2, params, level);
                }

                seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
            }

            best = std::min (best, seconds * 1.0e9 / (6.0 * length));
        }

        return best;
    }
}

int main()
{
    std::printf ("Largest non-harmonic component, dBc @ its frequency in kHz; drive 1\n");
    std::printf ("%-13s %5s %5s %5s %15s %15s %15s\n", "setting", "sine", "dBFS", "kHz", "8x", "16x", "32x");

    double worst[std::size (stageCounts)] = { -300.0, -300.0, -300.0 };

    for (const auto& setting : engine::characterSettings)
        for (auto frequency : { 11000.0, 15000.0 })
            for (auto levelDb : { 0.0, -6.0 })
                for (auto rate : { 44100.0, 48000.0 })
                {
                    const auto bin = binOf (frequency, rate);
                    const auto onBin = frequencyOfBin (bin, rate);
                    std::printf ("%-13s %4.0fk %5.0f %5.1f", setting.name, frequency / 1000.0, levelDb, rate / 1000.0);

                    for (size_t s = 0; s < std::size (stageCounts); ++s)
                    {
                        const auto y = render (rate, onBin, std::pow (10.0, levelDb / 20.0), setting, stageCounts[s]);
                        const auto spur = largestNonHarmonic (y.data(), bin, rate);
                        worst[s] = std::max (worst[s], spur.dBc);

                        std::printf ("  %6.1f @%5.2fk", spur.dBc, spur.frequency / 1000.0);
                    }

                    std::printf ("\n");
                    std::fflush (stdout);
                }

    std::printf ("%-31s", "worst");

    for (auto w : worst)
        std::printf ("  %6.1f        ", w);

    std::printf ("\n");

    std::printf ("\nCost, engine, stereo, 48 kHz, block %d, mean of the six settings\n", blockSize);

    for (auto stages : stageCounts)
    {
        const auto ns = nanosecondsPerSample (stages);
        std::printf ("%2dx: %7.1f ns per stereo sample, %6.1f x real time\n", 1 << stages, ns, 1.0e9 / (ns * 48000.0));
    }

    return 0;
}
