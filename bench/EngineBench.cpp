// Real-time factors of the engine, stereo 48 kHz in 512-sample blocks, and each one's cost as a
// ratio to the framework's bare 8x oversampling round trip measured in the same run: Auto Gain
// off (it still measures, so that switching it on is matched at once), and with it on. Then the
// spread of single block times in 64-sample blocks: median, 99.9th percentile and largest.

#include "engine/Oversampler.h"
#include "plugin/Parameters.h"
#include "plugin/TarvenHolmProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <string_view>
#include <vector>

using tarven::plugin::TarvenHolmProcessor;
namespace params = tarven::plugin::params;

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;

    juce::AudioBuffer<float> makeInput()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, 0.5f * std::sin (0.05f * (float) i + (float) ch));
        return buffer;
    }

    void reportAudioRate (benchmark::State& state)
    {
        state.counters["realtime"] = benchmark::Counter ((double) state.iterations() * blockSize / rate,
                                                         benchmark::Counter::kIsRate);
    }

    void oversamplingFloor (benchmark::State& state)
    {
        juce::dsp::Oversampling<float> oversampler (2, 3, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true);
        oversampler.initProcessing (blockSize);
        auto buffer = makeInput();
        juce::dsp::AudioBlock<float> block (buffer);

        for (auto _ : state)
        {
            oversampler.processSamplesUp (block);
            oversampler.processSamplesDown (block);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        reportAudioRate (state);
    }

    /** The engine's own oversampler, the same round trip. */
    void oversampler (benchmark::State& state)
    {
        tarven::engine::Oversampler oversampler;
        oversampler.prepare (blockSize);
        auto buffer = makeInput();

        for (auto _ : state)
        {
            oversampler.up (buffer.getArrayOfReadPointers(), 2, blockSize);
            oversampler.down (buffer.getArrayOfWritePointers(), 2, blockSize);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        reportAudioRate (state);
    }

    enum class Motion
    {
        none,
        driveAutomation,
        characterCrossfade
    };

    void engine (benchmark::State& state, tarven::engine::CharacterSetting setting, Motion motion, bool autoGain)
    {
        TarvenHolmProcessor processor;
        processor.setPlainValue (params::drive, 0.7f);
        processor.setPlainValue (params::autoGain, autoGain ? 1.0f : 0.0f);
        processor.setCharacterSetting (setting);
        processor.prepareToPlay (rate, blockSize);

        const auto input = makeInput();
        auto buffer = input;
        juce::MidiBuffer midi;
        int block = 0;

        for (auto _ : state)
        {
            // Changes every block keep the drive glide, or the 20 ms crossfade, always running.
            if (motion == Motion::driveAutomation)
                processor.setPlainValue (params::drive, block % 2 == 0 ? 0.6f : 0.8f);
            else if (motion == Motion::characterCrossfade)
                processor.setPlainValue (params::character, (float) (block % 4));

            ++block;
            buffer.makeCopyOf (input, true);
            processor.processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        reportAudioRate (state);
    }

    /** Prints the console table, then the ratios to the floor once every benchmark has run. */
    class RatioReporter : public benchmark::ConsoleReporter
    {
    public:
        void ReportRuns (const std::vector<Run>& runs) override
        {
            ConsoleReporter::ReportRuns (runs);

            for (const auto& run : runs)
                if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                    cpuPerIteration[run.benchmark_name()] = run.GetAdjustedCPUTime();
        }

        void Finalize() override
        {
            ConsoleReporter::Finalize();
            const auto floor = cpuPerIteration.find ("OversamplingFloor");

            if (floor == cpuPerIteration.end())
                return;

            const auto seconds = blockSize / rate;
            std::printf ("\n%-40s %12s %10s\n", "benchmark", "realtime x", "vs floor");

            for (const auto& [name, cpu] : cpuPerIteration)
                std::printf ("%-40s %12.1f %10.2f\n", name.c_str(), seconds / (cpu * 1e-9), cpu / floor->second);
        }

    private:
        std::map<std::string, double> cpuPerIteration;
    };
}

namespace blocktimes
{
    // 100 000 blocks of 64 samples: about 133 s of audio. The material repeats every second
    // (750 blocks): 0.5 s of pink-ish noise, 50 ms of full-scale noise, then 0.45 s of silence in
    // which the filters' tails decay towards denormals.
    constexpr int blockSize = 64;
    constexpr int blocks = 100000;
    constexpr int periodBlocks = 750;
    constexpr int noiseBlocks = 375, burstBlocks = 38;
    constexpr int changeInterval = 75;   // 100 ms

    struct Material
    {
        bool burst = true;
        bool changes = true;                                       // the character cycles through the six settings every 100 ms
        const tarven::engine::CharacterSetting* fixed = nullptr;   // the setting when nothing changes
    };

    /** One period of the stereo material, block after block, channels side by side. */
    std::vector<float> makePeriod (bool burst)
    {
        std::vector<float> samples ((size_t) periodBlocks * blockSize * 2, 0.0f);
        uint32_t seed = 22222;
        float b[2][3] = {};

        const auto white = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return (float) (seed >> 8) / (float) (1u << 23) - 1.0f;
        };

        for (int i = 0; i < periodBlocks * blockSize; ++i)
        {
            const auto block = i / blockSize;

            for (int ch = 0; ch < 2; ++ch)
            {
                // Three one-pole stages: roughly -3 dB per octave over the audible band.
                const auto w = white();
                auto& s = b[ch];
                s[0] = 0.99765f * s[0] + w * 0.0990460f;
                s[1] = 0.96300f * s[1] + w * 0.2965164f;
                s[2] = 0.57000f * s[2] + w * 1.0526913f;
                const auto pink = (s[0] + s[1] + s[2] + w * 0.1848f) * 0.1f;

                float x = 0.0f;

                if (block < noiseBlocks)
                    x = pink;
                else if (burst && block < noiseBlocks + burstBlocks)
                    x = w < 0.0f ? -1.0f : 1.0f;   // full scale

                samples[((size_t) block * 2 + (size_t) ch) * blockSize + (size_t) (i % blockSize)] = x;
            }
        }

        return samples;
    }

    struct Result
    {
        std::string name;
        double median, p999, largest, mean;
        int slow = 0, slowInBurst = 0, slowInSilence = 0, slowAfterChange = 0;   // blocks over 4x the median
        double phaseMedian[5] {};                                                // noise, burst, silence, crossfade (the 15 blocks after a change), its first block
    };

    double medianOf (std::vector<double> values)
    {
        if (values.empty())
            return 0.0;

        std::nth_element (values.begin(), values.begin() + (std::ptrdiff_t) values.size() / 2, values.end());
        return values[values.size() / 2];
    }

    Result summarise (const std::string& name, const std::vector<double>& micros)
    {
        Result result { name, 0, 0, 0, 0 };
        result.largest = *std::max_element (micros.begin(), micros.end());

        for (auto m : micros)
            result.mean += m / blocks;

        auto sorted = micros;
        std::sort (sorted.begin(), sorted.end());
        result.median = sorted[(size_t) blocks / 2];
        result.p999 = sorted[(size_t) blocks - (size_t) blocks / 1000];

        // Where the slow blocks fall: in the burst, in the silence after it, or in the two
        // blocks after a character change.
        std::vector<double> phases[5];

        for (int b = 0; b < blocks; ++b)
        {
            const auto phase = b % periodBlocks;
            const auto m = micros[(size_t) b];
            auto kind = 2;   // silence

            if (b % changeInterval < 15)
                kind = 3;
            else if (phase < noiseBlocks)
                kind = 0;
            else if (phase < noiseBlocks + burstBlocks)
                kind = 1;

            phases[kind].push_back (m);

            if (b % changeInterval == 0 && b > 0)
                phases[4].push_back (m);

            if (m <= 4.0 * result.median)
                continue;

            ++result.slow;
            result.slowInBurst += phase >= noiseBlocks && phase < noiseBlocks + burstBlocks ? 1 : 0;
            result.slowInSilence += phase >= noiseBlocks + burstBlocks ? 1 : 0;
            result.slowAfterChange += b % changeInterval < 2 ? 1 : 0;
        }

        for (size_t i = 0; i < 5; ++i)
            result.phaseMedian[i] = medianOf (phases[i]);

        return result;
    }

    /** The same timing around fixed arithmetic of about an engine block's length: what the
        machine alone (interrupts, preemption) adds to the tail. */
    Result control()
    {
        std::vector<double> micros ((size_t) blocks);
        float acc = 1.0f;

        for (int b = -periodBlocks; b < blocks; ++b)
        {
            const auto start = std::chrono::steady_clock::now();

            for (int i = 0; i < 8500; ++i)
                acc = acc * 0.9999f + 1.0e-4f;

            benchmark::DoNotOptimize (acc);
            const auto end = std::chrono::steady_clock::now();

            if (b >= 0)
                micros[(size_t) b] = std::chrono::duration<double, std::micro> (end - start).count();
        }

        return summarise ("BlockTimes/Control", micros);
    }

    Result run (const std::string& name, const Material& material)
    {
        TarvenHolmProcessor processor;
        processor.setPlainValue (params::drive, 0.7f);
        processor.setCharacterSetting (material.fixed != nullptr ? *material.fixed : tarven::engine::characterSettings[0]);
        processor.prepareToPlay (rate, blockSize);

        const auto period = makePeriod (material.burst);
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        std::vector<double> micros ((size_t) blocks);
        size_t setting = 0;

        const auto runBlocks = [&] (int count, bool timed) {
            for (int b = 0; b < count; ++b)
            {
                // The host sets the parameter between blocks; only processBlock is timed.
                if (material.changes && b % changeInterval == 0 && b > 0)
                {
                    setting = (setting + 1) % std::size (tarven::engine::characterSettings);
                    processor.setCharacterSetting (tarven::engine::characterSettings[setting]);
                }

                const auto* source = period.data() + (size_t) (b % periodBlocks) * blockSize * 2;

                for (int ch = 0; ch < 2; ++ch)
                    std::memcpy (buffer.getWritePointer (ch), source + ch * blockSize, sizeof (float) * blockSize);

                const auto start = std::chrono::steady_clock::now();
                processor.processBlock (buffer, midi);
                const auto end = std::chrono::steady_clock::now();
                benchmark::DoNotOptimize (buffer.getReadPointer (0));

                if (timed)
                    micros[(size_t) b] = std::chrono::duration<double, std::micro> (end - start).count();
            }
        };

        runBlocks (periodBlocks, false);   // warm caches and branch predictors
        runBlocks (blocks, true);

        return summarise (name, micros);
    }

    void report (const std::vector<Result>& results)
    {
        std::printf ("\nblock times, stereo 48 kHz, %d blocks of %d samples (us)\n", blocks, blockSize);
        std::printf ("%-34s %6s %6s %6s %8s %6s | %5s %5s %5s %6s | %6s %6s %6s %6s %6s\n", "benchmark", "mean", "median", "99.9%",
                     "largest", "x med", ">4x", "burst", "quiet", "change", "noise", "burst", "quiet", "fade", "1st");

        for (const auto& r : results)
            std::printf ("%-34s %6.2f %6.2f %6.2f %8.2f %6.1f | %5d %5d %5d %6d | %6.2f %6.2f %6.2f %6.2f %6.2f\n", r.name.c_str(), r.mean,
                         r.median, r.p999, r.largest, r.largest / r.median, r.slow, r.slowInBurst, r.slowInSilence,
                         r.slowAfterChange, r.phaseMedian[0], r.phaseMedian[1], r.phaseMedian[2], r.phaseMedian[3], r.phaseMedian[4]);

        std::printf ("(>4x: blocks over 4x the median; of those, in the full-scale burst (%.0f%% of the time), in the\n"
                     "silence after it (%.0f%%), and in the first two blocks after a character change (%.0f%%))\n",
                     100.0 * burstBlocks / periodBlocks, 100.0 * (periodBlocks - noiseBlocks - burstBlocks) / periodBlocks,
                     200.0 / changeInterval);
        std::printf ("(then the median block in the noise, the burst, the silence, and the 15 blocks after a character\n"
                     "change, where the old setting fades out, and the first of those;\n"
                     "for the rows without changes, the same blocks by count)\n");
    }

    void runAll()
    {
        std::vector<Result> results;
        results.push_back (control());
        results.push_back (run ("BlockTimes/CharacterCycle", {}));
        results.push_back (run ("BlockTimes/CharacterCycle/NoBurst", { false, true, nullptr }));

        for (const auto& setting : tarven::engine::characterSettings)
        {
            const auto name = juce::String (setting.name).removeCharacters (" ").toStdString();
            results.push_back (run ("BlockTimes/" + name, { true, false, &setting }));
        }

        report (results);
    }
}

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;   // the parameter tree needs the message manager

    // --block-times-only skips the mean rows; --no-block-times skips the block-time table.
    bool meanRows = true, blockTimes = true;

    for (int i = 1; i < argc; ++i)
    {
        const std::string_view arg (argv[i]);
        meanRows = meanRows && arg != "--block-times-only";
        blockTimes = blockTimes && arg != "--no-block-times";
    }

    benchmark::RegisterBenchmark ("OversamplingFloor", oversamplingFloor);
    benchmark::RegisterBenchmark ("Oversampler", oversampler);

    for (const auto& setting : tarven::engine::characterSettings)
    {
        const auto name = juce::String (setting.name).removeCharacters (" ").toStdString();   // "Tape15ips"
        benchmark::RegisterBenchmark (("Static/" + name).c_str(), engine, setting, Motion::none, false);
        benchmark::RegisterBenchmark (("DriveAutomation/" + name).c_str(), engine, setting, Motion::driveAutomation, false);
    }

    benchmark::RegisterBenchmark ("CharacterCrossfade", engine, tarven::engine::characterSettings[0], Motion::characterCrossfade, false);

    // Auto Gain on: the gain applied, and with the drive moving, its prediction rebuilt ten times a second.
    benchmark::RegisterBenchmark ("AutoGain/Static/TubeTriode", engine, tarven::engine::characterSettings[0], Motion::none, true);
    benchmark::RegisterBenchmark ("AutoGain/DriveAutomation/TubeTriode", engine, tarven::engine::characterSettings[0], Motion::driveAutomation, true);
    benchmark::RegisterBenchmark ("AutoGain/CharacterCrossfade", engine, tarven::engine::characterSettings[0], Motion::characterCrossfade, true);

    benchmark::Initialize (&argc, argv);

    if (meanRows)
    {
        RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks (&reporter);
    }

    benchmark::Shutdown();

    if (blockTimes)
        blocktimes::runAll();

    return 0;
}
