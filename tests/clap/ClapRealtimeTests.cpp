// The built CLAP's audio path, through our own CLAP host, never allocates or waits: every
// allocation made on the audio thread while the host runs process (start_processing, the
// parameters' events and the bypass's included) is counted inside the module, as
// tests/juce-hosting/HostedRealtimeTests.cpp counts the VST3's and the LV2's. The module takes malloc
// and operator new from the global scope, so it gets this executable's counting ones
// (RealtimeCounters.cpp), and the test first checks that the counters do see calls made inside it.

#include "clap/ClapHost.h"
#include "realtime/RealtimeCounters.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <iostream>
#include <random>

using namespace tarven::testing;
using namespace tarven::testing::realtime;
using tarven::testing::clap::Instance;
using tarven::testing::clap::Module;

namespace
{
    struct Build
    {
        const char* name;
        const char* module;
    };

    void PrintTo (const Build& build, std::ostream* os) { *os << build.name; }

    const Build builds[] = { { "Plugin", TARVEN_CLAP_MODULE }, { "Checked", TARVEN_CLAP_CHECKED_MODULE } };

    class ClapRealtime : public testing::TestWithParam<Build>
    {};
}

TEST_P (ClapRealtime, ProcessNeverAllocatesNorWaits)
{
    // Each host setting from its first block on: every block size up to the prepared one, every
    // parameter automated, the host's bypass switched on and off, offline rendering.
    struct Setting
    {
        const char* name;
        double rate;
        uint32_t maxBlock;
        bool offline = false;
    };

    std::string error;
    const auto* module = Module::load (GetParam().module, error);
    ASSERT_NE (module, nullptr) << error;

    for (const auto& setting : { Setting { "48 kHz", 48000.0, 512 }, Setting { "96 kHz, small blocks", 96000.0, 64 },
                                 Setting { "44.1 kHz", 44100.0, 256 }, Setting { "offline", 48000.0, 1024, true } })
    {
        SCOPED_TRACE (setting.name);
        Instance instance (*module);
        ASSERT_TRUE (instance.created());
        ASSERT_TRUE (countInsideModule (GetParam().module)) << GetParam().module << " is not loaded";

        // Saving the state allocates in the plug-in: those calls must reach the counters, or a
        // module with allocators of its own would pass unseen.
        resetCounts();
        {
            Watch watch;
            instance.saveState();
        }
        ASSERT_GT (allocationsInModule.load(), 0) << "the counters do not see the plug-in's allocations";

        if (setting.offline)
        {
            ASSERT_TRUE (instance.plugin().canUseRender() && instance.plugin().renderSet (CLAP_RENDER_OFFLINE));
        }

        ASSERT_TRUE (instance.activate (setting.rate, setting.maxBlock));
        const auto parameters = instance.parameters();
        auto buffer = makeSignal (2, (int) setting.maxBlock);
        std::mt19937 random (7);
        std::uniform_real_distribution<double> unit (0.0, 1.0);
        resetCounts();

        for (uint32_t block = 0; block < 1500; ++block)
        {
            // The host's automation reaches the plug-in as events of the block it is for.
            for (const auto& info : parameters)
            {
                if (info.flags & CLAP_PARAM_IS_BYPASS)
                    instance.queue ({ info.id, (block / 37) % 3 == 1 ? 1.0 : 0.0 });
                else if (block % 5 != 4)
                    instance.queue ({ info.id, info.min_value + unit (random) * (info.max_value - info.min_value) });
            }

            const auto size = block < setting.maxBlock ? block + 1 : 1 + (uint32_t) (unit (random) * (setting.maxBlock - 1));
            float* channels[] = { buffer.getWritePointer (0), buffer.getWritePointer (1) };

            {
                Watch watch;
                ASSERT_EQ (instance.process (channels, channels, size), CLAP_PROCESS_CONTINUE);
            }

            if (block % 64 == 0)   // keep the signal alive after many passes through the effect
                buffer = makeSignal (2, (int) setting.maxBlock, 0.5f, block);
        }

        EXPECT_EQ (allocations.load(), 0) << watchedAllocationSites();
        EXPECT_EQ (waits.load(), 0);
        std::cout << GetParam().name << ", " << setting.name << ": " << locksInModule << " uncontended locks in the plug-in (the parameters' listeners)\n";
        instance.deactivate();
    }
}

INSTANTIATE_TEST_SUITE_P (Builds, ClapRealtime, testing::ValuesIn (builds), [] (const auto& info) { return std::string (info.param.name); });
