// The built plug-ins' process calls, loaded through JUCE's hosting, never allocate: every
// allocation made on the audio thread inside the plug-in module (a frame of it on the stack) while
// the host runs its processBlock is counted, the format wrapper's included. The module takes malloc
// and operator new from the global scope, so it gets this executable's counting ones
// (RealtimeCounters.cpp), and the test first checks that the counters do see calls made inside it.
// JUCE's hosting side is not ours: what it allocates (its first block) is shown, not failed, but
// for the sequence pluginval's allocation test runs, which must leave it nothing to allocate.

#include <juce_audio_processors/juce_audio_processors.h>

#include "realtime/RealtimeCounters.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <random>

using namespace tarven::testing;
using namespace tarven::testing::realtime;

namespace
{
    constexpr auto lv2Uri = "https://quellbrook.audio/plugins/tarven-holm";

    /** JUCE's LV2 hosting looks in ~/.lv2 only: the test main's private HOME gets the bundle. */
    void putBundleInHome()
    {
        const auto lv2 = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".lv2");
        lv2.createDirectory();
        juce::File (TARVEN_LV2_BUNDLE).createSymbolicLink (lv2.getChildFile ("TarvenHolm.lv2"), true);
    }

    class RealtimeHosting : public testing::TestWithParam<const char*>
    {
    protected:
        bool isVst3() const { return juce::String (GetParam()) == "VST3"; }

        /** The module's file, as the dynamic loader names it. */
        const char* moduleName() const { return isVst3() ? "/TarvenHolm.so" : "/libTarvenHolm.so"; }

        std::unique_ptr<juce::AudioPluginInstance> load()
        {
            putBundleInHome();
            std::unique_ptr<juce::AudioPluginFormat> format;
            juce::String location;

            if (isVst3())
            {
                format = std::make_unique<juce::VST3PluginFormat>();
                location = juce::File (TARVEN_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory().getFullPathName();
            }
            else
            {
                format = std::make_unique<juce::LV2PluginFormat>();
                location = lv2Uri;
            }

            juce::OwnedArray<juce::PluginDescription> found;
            format->findAllTypesForFile (found, location);

            if (found.isEmpty())
            {
                ADD_FAILURE() << GetParam() << " plug-in not found at " << location;
                return {};
            }

            formats.addFormat (format.release());
            juce::String error;
            auto instance = formats.createPluginInstance (*found[0], 48000.0, 512, error);
            EXPECT_NE (instance, nullptr) << error;
            return instance;
        }

        juce::AudioPluginFormatManager formats;
    };
}

TEST_P (RealtimeHosting, ProcessNeverAllocates)
{
    // Each host setting from its first block on: every block size up to the prepared one, every
    // parameter automated, the host's bypass switched on and off, offline rendering.
    struct Setting
    {
        const char* name;
        double rate;
        int maxBlock;
        juce::AudioChannelSet in, out;
        bool offline = false;
    };

    const auto stereo = juce::AudioChannelSet::stereo(), mono = juce::AudioChannelSet::mono();

    for (const auto& setting : { Setting { "stereo", 48000.0, 512, stereo, stereo },
                                 Setting { "stereo, small blocks", 96000.0, 64, stereo, stereo },
                                 Setting { "mono", 44100.0, 256, mono, mono },
                                 Setting { "mono to stereo", 48000.0, 512, mono, stereo },
                                 Setting { "offline", 48000.0, 1024, stereo, stereo, true } })
    {
        SCOPED_TRACE (setting.name);
        const auto plugin = load();
        ASSERT_NE (plugin, nullptr);
        ASSERT_TRUE (countInsideModule (moduleName())) << moduleName() << " is not loaded";

        // Saving the state allocates in the plug-in: those calls must reach the counters, or a
        // module with allocators of its own would pass unseen.
        resetCounts();
        {
            juce::MemoryBlock state;
            Watch watch;
            plugin->getStateInformation (state);
        }
        ASSERT_GT (allocationsInModule.load(), 0) << "the counters do not see the plug-in's allocations";

        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (setting.in);
        layout.outputBuses.add (setting.out);

        if (! plugin->setBusesLayout (layout))
        {
            // An LV2 plug-in's ports are fixed: stereo.
            EXPECT_FALSE (isVst3()) << "the host cannot set the layout";
            continue;
        }

        plugin->setNonRealtime (setting.offline);
        plugin->prepareToPlay (setting.rate, setting.maxBlock);

        const auto channels = std::max (setting.in.size(), setting.out.size());
        auto buffer = makeSignal (channels, setting.maxBlock);
        juce::MidiBuffer midi;
        std::mt19937 random (7);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);
        auto* bypass = plugin->getBypassParameter();
        resetCounts();

        for (int block = 0; block < 1500; ++block)
        {
            // The host's automation, on another thread in a real host: never watched.
            if (block % 5 != 4)
                for (auto* parameter : plugin->getParameters())
                    if (parameter != bypass)
                        parameter->setValue (unit (random));

            const auto size = block < setting.maxBlock ? block + 1 : 1 + (int) (unit (random) * (float) (setting.maxBlock - 1));
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), channels, 0, size);
            const auto bypassed = (block / 37) % 3 == 1;

            {
                Watch watch;
                if (bypassed)
                    plugin->processBlockBypassed (view, midi);
                else
                    plugin->processBlock (view, midi);
            }

            if (block % 64 == 0)   // keep the signal alive after many passes through the effect
                buffer = makeSignal (channels, setting.maxBlock, 0.5f, (uint32_t) block);
        }

        EXPECT_EQ (allocationsInModule.load(), 0) << watchedAllocationSites();
        EXPECT_EQ (waits.load(), 0);
        std::cout << GetParam() << ", " << setting.name << ": " << allocations - allocationsInModule << " allocations by the host, "
                  << locksInModule << " uncontended locks in the plug-in (JUCE's callback lock and parameter listeners)\n";
        plugin->releaseResources();
    }
}

TEST_P (RealtimeHosting, PreparedAgainNeverAllocates)
{
    // What pluginval's allocation test does in one run at one sample rate, with every parameter
    // away from its default: prepare again for each block size and run ten blocks of it. JUCE's
    // LV2 host makes a new instance each time and restores the last one's state into it, and the
    // plug-in then tells it each restored value, once, in the first block. That host keeps what a
    // plug-in sends for its editor, 8 KB (93 values), until its message thread empties it (a
    // 60 Hz timer); beyond that it grows the queue on the audio thread, 16368 bytes, as in
    // pluginval's run over all rates at once. Here no message thread runs, so the whole run must
    // fit: nothing on the audio thread allocates, the host's code included, which is what lets
    // tests/validators/pluginval.sh run that test once per rate.
    struct HostHears : juce::AudioProcessorParameter::Listener, juce::AudioProcessorListener
    {
        void parameterValueChanged (int, float) override { ++messages; }
        void parameterGestureChanged (int, bool) override {}
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override { messages += details.nonParameterStateChanged ? 1 : 0; }

        std::atomic<int> messages { 0 };   // what the plug-in told the host on the audio thread
    };

    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (juce::String (rate, 0) + " Hz");
        const auto plugin = load();
        ASSERT_NE (plugin, nullptr);
        ASSERT_TRUE (countInsideModule (moduleName())) << moduleName() << " is not loaded";

        juce::MidiBuffer midi;
        plugin->prepareToPlay (rate, 64);
        auto first = makeSignal (2, 64);
        plugin->processBlock (first, midi);   // the host's first block, which JUCE's VST3 host allocates in

        auto* bypass = plugin->getBypassParameter();

        for (auto* parameter : plugin->getParameters())
            if (parameter != bypass)
                parameter->setValue (parameter->getDefaultValue() < 0.5f ? 0.9f : 0.1f);

        HostHears hears;

        for (auto* parameter : plugin->getParameters())
            parameter->addListener (&hears);

        plugin->addListener (&hears);
        plugin->prepareToPlay (rate, 64);
        resetCounts();

        for (const auto size : { 64, 128, 256, 512, 1024 })
        {
            SCOPED_TRACE ("blocks of " + juce::String (size));
            plugin->releaseResources();
            plugin->prepareToPlay (rate, size);

            for (int block = 0; block < 10; ++block)
            {
                auto buffer = makeSignal (2, size, 0.5f, (uint32_t) block);
                hears.messages = 0;

                {
                    Watch watch;
                    plugin->processBlock (buffer, midi);
                }

                if (block == 0)
                    EXPECT_LE (hears.messages.load(), plugin->getParameters().size()) << "more than each restored value once";
                else
                    EXPECT_EQ (hears.messages.load(), 0) << "block " << block;
            }
        }

        for (auto* parameter : plugin->getParameters())
            parameter->removeListener (&hears);

        plugin->removeListener (&hears);
        EXPECT_EQ (allocations.load(), 0) << watchedAllocationSites();
        EXPECT_EQ (waits.load(), 0);
        plugin->releaseResources();
    }
}

// (Not named Formats/Hosted…: the ThreadSanitizer build, whose allocator this would replace, runs those.)
INSTANTIATE_TEST_SUITE_P (Formats, RealtimeHosting, testing::Values ("VST3", "LV2"),
                          [] (const auto& info) { return std::string (info.param); });
