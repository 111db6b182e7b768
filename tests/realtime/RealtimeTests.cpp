// Proves the audio path never allocates, locks or waits: this binary replaces the global
// allocation functions and interposes the pthread locking and waiting calls (RealtimeCounters.cpp),
// and counts every call made on the audio thread while it is inside processBlock or
// processBlockBypassed.

#include "engine/SaturationEngine.h"
#include "plugin/Parameters.h"
#include "realtime/RealtimeCounters.h"
#include "support/EngineProbe.h"
#include "support/ProcessorFixture.h"

#include <random>

using tarven::plugin::TarvenHolmProcessor;

//==============================================================================
using namespace tarven::testing;
using namespace tarven::testing::realtime;
namespace params = tarven::plugin::params;

TEST (RealtimeSafety, TheCountersSeeAllocationsAndLocks)
{
    juce::CriticalSection lock;
    resetCounts();
    {
        // Declared first and so destroyed last: the vector's release still falls inside the watch.
        Watch watch;
        std::vector<float> v (100);
        const juce::ScopedLock scope (lock);
        (void) v;
    }
    // At least 2: one for the vector's storage and one for its release.
    EXPECT_GE (allocations.load(), 2);
    EXPECT_GE (locks.load(), 1);
}

TEST (RealtimeSafety, AudioPathNeverAllocatesLocksOrWaits)
{
    constexpr int maxBlock = 512;

    struct LayoutCase
    {
        juce::AudioChannelSet in, out;
        int bufferChannels;
        const char* name;
        // The last case sets 5, and 2 to the power of 5 is the 32x in its name.
        int oversamplingStages = 3;
    };

    for (const auto& [in, out, bufferChannels, name, stages] : {
             LayoutCase { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), 2, "stereo" },
             LayoutCase { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo(), 2, "mono to stereo" },
             LayoutCase { juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono(), 1, "mono" },
             LayoutCase { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), 6, "extra host channels" },
             LayoutCase { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), 2, "stereo, 32x offline", 5 },
         })
    {
        TarvenHolmProcessor processor;
        setLayout (processor, in, out);
        processor.setOfflineOversampling (stages);
        // Comes after the layout and the oversampling are set and before the counters are zeroed,
        // so whatever it allocates for them is not counted.
        processor.prepareToPlay (48000.0, maxBlock);

        auto buffer = makeSignal (bufferChannels, 3 * maxBlock);
        juce::MidiBuffer midi;
        // The fixed seed gives the same automation and block sizes on each run.
        std::mt19937 random (42);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);
        int blocks = 0;
        resetCounts();

        for (int block = 0; block < 3000; ++block)
        {
            // Host side, outside the audio thread's watch: automation of every parameter.
            for (const auto& row : params::table)
                processor.parameters.getParameter (row.id)->setValueNotifyingHost (unit (random));

            // Every size from 1 to the prepared maximum, and larger blocks the frame must cut.
            const auto size = block < 3 * maxBlock ? block % (3 * maxBlock) + 1 : 1 + (int) (unit (random) * (3 * maxBlock - 1));
            // The view refers to the buffer's own samples, so processing happens in place. Blocks
            // 0 to 1535 take the sizes 1 to 1536 in order; later ones draw a random size from the
            // same range.
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), bufferChannels, 0, size);
            // Switches in runs of 37 blocks: 0 to 36 are processed, 37 to 73 bypassed, 74 to 147
            // processed, 148 to 184 bypassed, and so on.
            const auto bypassed = (block / 37) % 3 == 1;

            {
                Watch watch;
                if (bypassed)
                    processor.processBlockBypassed (view, midi);
                else
                    processor.processBlock (view, midi);
            }

            ++blocks;

            // The new buffer may have other storage, which is fine because the view is made afresh
            // in the next pass.
            if (block % 64 == 0)   // keep the signal alive after many passes through the effect
                buffer = makeSignal (bufferChannels, 3 * maxBlock, 0.5f, (uint32_t) block);
        }

        EXPECT_EQ (blocks, 3000) << name;
        EXPECT_EQ (allocations.load(), 0) << name;
        EXPECT_EQ (locks.load(), 0) << name;
        EXPECT_EQ (waits.load(), 0) << name;
    }
}

TEST (RealtimeSafety, CharacterChangesDuringCrossfadesStayAllocationFree)
{
    TarvenHolmProcessor processor;
    // A block lasts 64 / 44100 s, about 1.45 ms, so a 20 ms crossfade (882 samples) spans nearly
    // 14 blocks.
    processor.prepareToPlay (44100.0, 64);
    auto buffer = makeSignal (2, 64);
    juce::MidiBuffer midi;
    resetCounts();

    // 64-sample blocks are far shorter than the 20 ms crossfade, so every change lands inside one.
    for (int block = 0; block < 2000; ++block)
    {
        // The three settings step like the digits of a counter: character at each block, tubeType
        // every 4 and tapeSpeed every 8. All 4 x 2 x 2 = 16 combinations pass in 16 blocks.
        processor.setPlainValue (params::character, (float) (block % 4));
        processor.setPlainValue (params::tubeType, (float) ((block / 4) % 2));
        processor.setPlainValue (params::tapeSpeed, (float) ((block / 8) % 2));
        // Opened after the setters, whose own allocations or locks are not under test.
        Watch watch;
        processor.processBlock (buffer, midi);
    }

    EXPECT_EQ (allocations.load(), 0);
    EXPECT_EQ (locks.load(), 0);
    EXPECT_EQ (waits.load(), 0);
}

TEST (RealtimeSafety, EngineWithAutoGainNeverAllocatesLocksOrWaits)
{
    // The loudness matching on and off (its crossfade both ways), through its first readings into
    // the slow ones, with a chunk of NaN now and then, in chunks of every size up to the prepared one.
    auto parameters = params::engineDefaults();
    parameters.drive = 0.9f;
    parameters.character = 3.0f;
    tarven::engine::SaturationEngine engine;
    engine.prepare (48000.0, 512, parameters);
    std::atomic<float> level { 0.0f };
    auto buffer = makeSignal (2, 512);
    resetCounts();

    for (int block = 0; block < 3000; ++block)
    {
        parameters.autoGain = (block / 37) % 4 != 1;
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, 0, block % 512 + 1);

        if (block % 500 == 499)
            view.setSample (0, 0, std::numeric_limits<float>::quiet_NaN());

        {
            Watch watch;
            engine.process (view, 2, 2, parameters, level);
        }

        if (block % 64 == 0 || block % 500 == 499)
            buffer = makeSignal (2, 512, 0.5f, (uint32_t) block);
    }

    EXPECT_TRUE (std::isfinite (inspect (engine).autoGainDecibels));
    EXPECT_EQ (allocations.load(), 0);
    EXPECT_EQ (locks.load(), 0);
    EXPECT_EQ (waits.load(), 0);
}

TEST (RealtimeSafety, BypassUnitNeverAllocatesLocksOrWaits)
{
    // The processor's layouts above always give the dry path an input; here every kind of
    // channel count, and every block size up to three times the prepared one.
    enum class Delta
    {
        off,
        on,
        switching
    };

    struct Case
    {
        int inputs, outputs, bufferChannels;
        Delta delta = Delta::off;
    };

    for (auto [inputs, outputs, bufferChannels, delta] : { Case { 2, 2, 2 }, { 1, 2, 2 }, { 0, 2, 2 }, { 2, 0, 2 }, { 2, 2, 6 }, { 2, 2, 2, Delta::on }, { 1, 2, 6, Delta::switching } })
    {
        tarven::engine::LatencyBypass bypass;
        bypass.setDelta (delta == Delta::on);
        bypass.prepare (48000.0, 64, 2, 65);
        auto buffer = makeSignal (bufferChannels, 192);
        const auto halve = [] (juce::AudioBuffer<float>& chunk) { chunk.applyGain (0.5f); };
        resetCounts();

        for (int block = 0; block < 1000; ++block)
        {
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), bufferChannels, 0, block % 192 + 1);
            if (delta == Delta::switching)
                bypass.setDelta ((block / 5) % 2 == 0);

            Watch watch;
            bypass.process (view, inputs, outputs, (block / 7) % 2 == 0, halve);
        }

        EXPECT_EQ (allocations.load(), 0) << inputs << " in, " << outputs << " out, " << bufferChannels << " channels, delta " << (int) delta;
        EXPECT_EQ (locks.load(), 0);
        EXPECT_EQ (waits.load(), 0);
    }
}
