// Checksums of the engine's output bits while its settings move: drive automation, tone and mix
// ramps, character crossfades, mono and odd block sizes. The tool's renders of the demo pin the
// static settings byte for byte; these pin the paths they never take (the drive glide's steps,
// the fading shapers, the tone tilt's retuning, one channel), so that a faster engine can be
// shown to give the same bits.
//
// How the numbers were made: with the engine as it was at commit 3b306d7, each scenario run and
// its checksum printed. The tolerance is 0; a deliberate change of the sound regenerates them.

#include "engine/SaturationEngine.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cstring>

namespace engine = tarven::engine;
using engine::EngineParameters;
using engine::SaturationEngine;

namespace
{
    struct Scenario
    {
        const char* name;
        int setting;   // index into characterSettings; -1 cycles through all of them
        double rate;
        int stages;
        int blockSize;
        int ins, outs;
        uint64_t checksum;
    };

    /** FNV-1a over the bits of every sample of every channel. */
    void addToChecksum (uint64_t& hash, const juce::AudioBuffer<float>& buffer)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const auto value = buffer.getSample (ch, i);
                uint32_t bits;
                std::memcpy (&bits, &value, sizeof (bits));
                hash = (hash ^ bits) * 1099511628211ull;
            }
    }

    EngineParameters parametersFor (int setting, int block)
    {
        EngineParameters p;
        const auto& s = engine::characterSettings[(size_t) (setting >= 0 ? setting : (block / 3) % 6)];
        p.character = s.characterValue();
        p.tubeType = s.tubeTypeValue();
        p.tapeSpeed = s.tapeSpeedValue();

        // Every block moves the drive (across the wet fade-in below 0.08 too); the tone and the
        // mix ramp now and then, and the output gain once.
        const float drives[] = { 0.7f, 0.2f, 1.0f, 0.05f, 0.5f };
        p.drive = drives[block % 5];
        p.tone = (block / 4) % 2 == 0 ? -0.8f : 0.6f;
        p.mix = (block / 7) % 2 == 0 ? 1.0f : 0.4f;
        p.outputDb = block < 10 ? 0.0f : -3.0f;
        return p;
    }

    uint64_t render (const Scenario& scenario)
    {
        constexpr int blocks = 40;
        SaturationEngine engine;
        std::atomic<float> level { 0.0f };
        engine.prepare (scenario.rate, scenario.blockSize, parametersFor (scenario.setting, 0), scenario.stages);

        const auto channels = std::max (scenario.ins, scenario.outs);
        auto input = tarven::testing::makeSignal (channels, blocks * scenario.blockSize, 0.9f, 7);
        uint64_t hash = 14695981039346656037ull;

        for (int b = 0; b < blocks; ++b)
        {
            juce::AudioBuffer<float> view (input.getArrayOfWritePointers(), channels, b * scenario.blockSize, scenario.blockSize);
            engine.process (view, scenario.ins, scenario.outs, parametersFor (scenario.setting, b), level);
            addToChecksum (hash, view);
        }

        return hash;
    }

    // clang-format off
    const Scenario scenarios[] = {
        { "TubeTriode",         0, 48000.0, 3, 480, 2, 2, 0x55dd8314b72cd280ull },
        { "TubePentode",        1, 48000.0, 3, 480, 2, 2, 0x2419213ceb01494eull },
        { "Tape15",             2, 48000.0, 3, 480, 2, 2, 0xf5f5554833e5b447ull },
        { "Tape30",             3, 48000.0, 3, 480, 2, 2, 0x29cde8e77508395eull },
        { "Iron",               4, 48000.0, 3, 480, 2, 2, 0x976c97231b567d6aull },
        { "Sizzle",             5, 48000.0, 3, 480, 2, 2, 0x216da60c91bf02ecull },
        { "Crossfades",        -1, 48000.0, 3, 480, 2, 2, 0x1b2052cf13d1142bull },
        { "CrossfadesOddBlock",-1, 44100.0, 3, 333, 2, 2, 0x4cd8b8d92654f43cull },
        { "CrossfadesMono",    -1, 48000.0, 3, 480, 1, 1, 0x23565818c1e404fcull },
        { "CrossfadesMonoIn",  -1, 48000.0, 3, 77, 1, 2, 0xdf15967a9cbad3f7ull },
        { "Crossfades16x",     -1, 96000.0, 4, 256, 2, 2, 0x80479629679f88bfull },
    };
    // clang-format on
}

TEST (EngineGolden, MovingSettingsGiveTheirPinnedChecksums)
{
    for (const auto& scenario : scenarios)
    {
        const auto checksum = render (scenario);
        EXPECT_EQ (checksum, scenario.checksum) << scenario.name << ": 0x" << std::hex << checksum << "ull";
    }
}
