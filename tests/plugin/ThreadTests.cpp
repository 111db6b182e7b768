// Where the threads of one plug-in instance meet: the host's audio thread processing blocks, the
// message thread with the editor's timer reading the level and the parameters, and another host
// thread writing parameters and saving the state. The tsan preset runs these under
// ThreadSanitizer; in the other builds they check that nothing breaks when the threads overlap.

#include "editor/TarvenHolmEditor.h"
#include "plugin/Parameters.h"
#include "support/ProcessorFixture.h"
#include "support/UpdateCheckEnvironment.h"

#include <atomic>
#include <thread>

using tarven::plugin::TarvenHolmProcessor;
using tarven::editor::TarvenHolmEditor;
using namespace tarven::testing;
namespace params = tarven::plugin::params;

namespace
{
    /** Processes blocks on a thread of its own until stopped, as a host's audio thread does,
        bypassed now and then. */
    class AudioThread
    {
    public:
        explicit AudioThread (TarvenHolmProcessor& processor)
            : thread ([this, &processor] { run (processor); })
        {
        }

        ~AudioThread() { stop(); }

        void stop()
        {
            running = false;

            if (thread.joinable())
                thread.join();
        }

        std::atomic<int> blocks { 0 };
        std::atomic<bool> allFinite { true };

    private:
        void run (TarvenHolmProcessor& processor)
        {
            const auto input = makeSignal (2, 256);
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;

            while (running)
            {
                buffer.makeCopyOf (input, true);

                if (blocks % 16 >= 12)
                    processor.processBlockBypassed (buffer, midi);
                else
                    processor.processBlock (buffer, midi);

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < buffer.getNumSamples(); ++i)
                        if (! std::isfinite (buffer.getSample (ch, i)))
                            allFinite = false;

                ++blocks;
            }
        }

        std::atomic<bool> running { true };
        std::thread thread;   // last: starts once the fields above exist
    };

    /** Runs the message loop (the editor's timers, the parameter tree's updates) for a while. */
    void runMessageLoopFor (int milliseconds, std::function<void()> eachTurn = {})
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

        while (juce::Time::getMillisecondCounter() < end)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

            if (eachTurn)
                eachTurn();
        }
    }
}

/** The editor's update check reads a document that does not exist: no network, no user files. */
class ProcessorThreads : public UpdateCheckEnvironment
{
protected:
    void SetUp() override
    {
        UpdateCheckEnvironment::SetUp();
        setVariable ("TESSEL_UPDATE_URL", juce::URL (root.getChildFile ("no-such-update.json")).toString (false));
    }
};

TEST_F (ProcessorThreads, EditorTimerReadsWhileAudioRuns)
{
    TarvenHolmProcessor processor;
    processor.setPlainValue (params::drive, 0.7f);
    processor.setPlainValue (params::character, 3.0f);
    processor.prepareToPlay (48000.0, 256);

    TarvenHolmEditor editor (processor);
    AudioThread audio (processor);

    // The editor's own 30 Hz timer, and more ticks in between, while the level moves.
    runMessageLoopFor (1000, [&] { editor.timerCallback(); });
    audio.stop();

    EXPECT_GT (audio.blocks.load(), 10);
    EXPECT_TRUE (audio.allFinite.load());
    EXPECT_GT (editor.displayState().meterLevel, 0.0f) << "the editor saw the level the audio thread published";
    EXPECT_EQ (editor.displayState().character, 3);
}

TEST_F (ProcessorThreads, ParameterChangesAndStateSavesFromAnotherThreadDuringProcessing)
{
    TarvenHolmProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    TarvenHolmEditor editor (processor);   // its controls follow the parameters on the message thread
    AudioThread audio (processor);

    std::atomic<bool> hostDone { false };
    std::thread host ([&] {
        for (int i = 0; i < 400; ++i)
        {
            processor.setPlainValue (params::character, (float) (i % 4));
            processor.setPlainValue (params::tubeType, (float) (i % 2));
            processor.setPlainValue (params::tapeSpeed, (float) ((i / 2) % 2));
            processor.setPlainValue (params::drive, (float) (i % 10) / 10.0f);
            processor.setPlainValue (params::tone, (float) (i % 5) / 2.0f - 1.0f);
            processor.setPlainValue (params::mix, (float) (i % 3) / 2.0f);
            processor.setPlainValue (params::output, -6.0f);

            if (i % 50 == 0)
            {
                juce::MemoryBlock state;
                processor.getStateInformation (state);
            }

            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }

        processor.setPlainValue (params::character, 2.0f);
        processor.setPlainValue (params::drive, 0.25f);
        hostDone = true;
    });

    while (! hostDone)
        runMessageLoopFor (10);

    host.join();
    const auto blocksBefore = audio.blocks.load();
    runMessageLoopFor (100);
    audio.stop();

    EXPECT_GT (audio.blocks.load(), blocksBefore) << "the audio thread kept running after the last change";
    EXPECT_TRUE (audio.allFinite.load());
    EXPECT_EQ (processor.readParameters().character, 2.0f);
    EXPECT_EQ (processor.readParameters().drive, 0.25f);
}

TEST (ProcessorsOnWorkerThreads, BuiltConfiguredAndRunAtOnceTheyMatchOneBuiltHere)
{
    // The tool's batch render: a processor per file, built on worker threads several at a time,
    // each given the same state blob and run, while the message manager exists but never runs.
    TarvenHolmProcessor configured;
    configured.setPlainValue (params::drive, 0.8f);
    configured.setPlainValue (params::character, 1.0f);
    configured.setPlainValue (params::tone, -0.3f);
    juce::MemoryBlock state;
    configured.getStateInformation (state);

    const auto render = [&state] {
        TarvenHolmProcessor processor;
        auto buffer = makeSignal (2, 24000);

        if (processor.restoreState (state.getData(), (int) state.getSize()).failed())
            return juce::AudioBuffer<float>();

        processor.setNonRealtime (true);
        processor.prepareToPlay (48000.0, 256);
        runBlocks (processor, buffer, 256);
        return buffer;
    };

    const auto expected = render();
    ASSERT_EQ (expected.getNumSamples(), 24000);

    std::vector<juce::AudioBuffer<float>> results (4);
    std::vector<std::thread> workers;

    for (size_t i = 0; i < results.size(); ++i)
        workers.emplace_back ([&results, &render, i] { results[i] = render(); });

    for (auto& worker : workers)
        worker.join();

    for (const auto& result : results)
    {
        ASSERT_EQ (result.getNumSamples(), expected.getNumSamples());
        EXPECT_EQ (maxDifference (expected, result), 0.0f);
    }
}
