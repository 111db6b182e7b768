// Real-time factors of the engine, stereo 48 kHz in 512-sample blocks, and each one's cost as a
// ratio to the framework's bare 8x oversampling round trip measured in the same run.

#include "engine/Oversampler.h"
#include "plugin/Parameters.h"
#include "plugin/TarvenHolmProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>

namespace params = holm::params;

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
        holm::Oversampler oversampler;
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

    void engine (benchmark::State& state, holm::CharacterSetting setting, Motion motion)
    {
        TarvenHolmProcessor processor;
        processor.setPlainValue (params::drive, 0.7f);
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

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;   // the parameter tree needs the message manager

    benchmark::RegisterBenchmark ("OversamplingFloor", oversamplingFloor);
    benchmark::RegisterBenchmark ("Oversampler", oversampler);

    for (const auto& setting : holm::characterSettings)
    {
        const auto name = juce::String (setting.name).removeCharacters (" ").toStdString();   // "Tape15ips"
        benchmark::RegisterBenchmark (("Static/" + name).c_str(), engine, setting, Motion::none);
        benchmark::RegisterBenchmark (("DriveAutomation/" + name).c_str(), engine, setting, Motion::driveAutomation);
    }

    benchmark::RegisterBenchmark ("CharacterCrossfade", engine, holm::characterSettings[0], Motion::characterCrossfade);

    benchmark::Initialize (&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}
