// Loads the built VST3 and LV2 through JUCE's own plug-in hosting and checks what a host sees.
// This binary is built against a JUCE with hosting enabled and links none of the plug-in's code
// but the parameter table's texts, for the preset table.

#include <juce_audio_processors/juce_audio_processors.h>

#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

#include "plugin/FactoryPresets.h"
#include "support/Signals.h"
#include "support/StateBlob.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

using namespace testing_support;

namespace
{
    constexpr int latency = 65;

    /** Each parameter as the host shows it. LV2 carries no value texts, so an LV2 host shows plain
        values: a choice (atom:Int with scale points) its index, since JUCE's LV2 host takes the
        scale points' labels only with lv2:enumeration, which LV2 defines for ports alone; a switch
        (atom:Bool) Off or On, and is a boolean. The kinds themselves come through: steps counts a
        discrete parameter's values in both formats (0: continuous). */
    struct ParameterCase
    {
        const char* name;
        float defaultValue;
        const char* vst3Text;
        const char* lv2Text;
        int steps;
        bool isSwitch;
    };

    const ParameterCase expectedParameters[] = {
        { "Drive", 0.3f, "30%", "0.3", 0, false },
        { "Character", 0.0f, "Tube", "0", 4, false },
        { "Tube Type", 0.0f, "Triode", "0", 2, false },
        { "Tape Speed", 0.0f, "15 ips", "0", 2, false },
        { "Tone", 0.5f, "Flat", "0", 0, false },
        { "Mix", 1.0f, "100%", "1", 0, false },
        { "Output", 0.6f, "0.0 dB", "0", 0, false },
        { "Auto Gain", 0.0f, "Off", "Off", 2, true },
        { "Delta", 0.0f, "Off", "Off", 2, true },
    };

    juce::AudioProcessorParameter* parameterNamed (juce::AudioProcessor& plugin, const juce::String& name)
    {
        for (auto* parameter : plugin.getParameters())
            if (parameter->getName (100) == name)
                return parameter;

        ADD_FAILURE() << "no parameter named " << name;
        static juce::AudioParameterFloat dummy ("dummy", "dummy", 0.0f, 1.0f, 0.0f);
        return &dummy;
    }

    /** The names of every program in every program list of a VST3 plug-in's unit information. */
    juce::StringArray vst3ProgramNames (juce::AudioPluginInstance& plugin)
    {
        struct Reader : juce::ExtensionsVisitor
        {
            void visitVST3Client (const VST3Client& client) override
            {
                Steinberg::FUnknownPtr<Steinberg::Vst::IUnitInfo> units (client.getIComponentPtr());

                if (units == nullptr)
                    return;

                for (Steinberg::int32 list = 0; list < units->getProgramListCount(); ++list)
                {
                    Steinberg::Vst::ProgramListInfo info {};

                    if (units->getProgramListInfo (list, info) != Steinberg::kResultOk)
                        continue;

                    for (Steinberg::int32 program = 0; program < info.programCount; ++program)
                    {
                        Steinberg::Vst::String128 name {};

                        if (units->getProgramName (info.id, program, name) == Steinberg::kResultOk)
                            names.add (juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name))));
                    }
                }
            }

            juce::StringArray names;
        } reader;

        plugin.getExtensions (reader);
        return reader.names;
    }

    /** Loads a .vstpreset file's data into a VST3 plug-in, as VST3PluginFormat::setStateFromVSTPresetFile
        did; then saves the plug-in's state as a preset file again, into saved. */
    bool loadVstPreset (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& data, juce::MemoryBlock& saved)
    {
        struct Loader : juce::ExtensionsVisitor
        {
            Loader (const juce::MemoryBlock& d, juce::MemoryBlock& s) : data (d), saved (s) {}

            void visitVST3Client (const VST3Client& client) override
            {
                loaded = client.setPreset (data);
                saved = client.getPreset();
            }

            const juce::MemoryBlock& data;
            juce::MemoryBlock& saved;
            bool loaded = false;
        } loader (data, saved);

        plugin.getExtensions (loader);
        return loader.loaded;
    }

    /** The data of one chunk ("Comp", "Cont", ...) of a .vstpreset file, as its chunk list gives
        it; empty if there is none or the file is not one. */
    juce::MemoryBlock vstPresetChunk (const juce::MemoryBlock& file, const char* id)
    {
        juce::MemoryInputStream in (file, false);

        if (file.getSize() < 48 || std::memcmp (file.getData(), "VST3", 4) != 0)
            return {};

        in.setPosition (40);
        const auto listOffset = in.readInt64();

        if (listOffset <= 0 || ! in.setPosition (listOffset + 4))
            return {};

        for (auto count = in.readInt(); count > 0 && ! in.isExhausted(); --count)
        {
            char entry[4];
            in.read (entry, 4);
            const auto offset = in.readInt64(), size = in.readInt64();

            if (std::memcmp (entry, id, 4) == 0 && offset >= 0 && size >= 0 && offset + size <= (juce::int64) file.getSize())
                return { static_cast<const char*> (file.getData()) + offset, (size_t) size };
        }

        return {};
    }

    juce::StringArray programNames (juce::AudioProcessor& plugin)
    {
        juce::StringArray names;
        for (int i = 0; i < plugin.getNumPrograms(); ++i)
            names.add (plugin.getProgramName (i));
        return names;
    }

    /** Where the hosted parameters differ from a preset's values, one line each; empty if nowhere. */
    std::string presetMismatches (juce::AudioProcessor& plugin, const holm::presets::Preset& preset)
    {
        std::string mismatches;

        for (const auto& row : holm::params::table)
        {
            const auto plain = holm::presets::valueOf (preset, row.id, std::numeric_limits<float>::quiet_NaN());
            const auto expected = (plain - row.start) / (row.end - row.start);   // no parameter is skewed
            const auto actual = parameterNamed (plugin, row.name)->getValue();

            if (! (std::abs (actual - expected) <= 1e-6f))
                mismatches += std::string (row.name) + ": " + std::to_string (actual) + ", not " + std::to_string (expected) + "\n";
        }

        return mismatches;
    }

    /** The LV2 host looks in ~/.lv2 only: give the process a HOME of its own with the bundle in it. */
    void useTemporaryHomeWithBundle()
    {
        static const auto home = juce::File::createTempFile ("-tarven-host-home");

        if (! home.isDirectory())
        {
            home.createDirectory();
            home.getChildFile (".lv2").createDirectory();
            juce::File (TARVEN_LV2_BUNDLE).createSymbolicLink (home.getChildFile (".lv2/TarvenHolm.lv2"), true);
            setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        }
    }

    class HostedPlugin : public testing::TestWithParam<const char*>
    {
    protected:
        void SetUp() override
        {
            useTemporaryHomeWithBundle();
            formats.addFormat (new juce::VST3PluginFormat());
            formats.addFormat (new juce::LV2PluginFormat());
        }

        std::unique_ptr<juce::AudioPluginInstance> load (double rate = 48000.0, int block = 512)
        {
            const juce::String format = GetParam();
            auto* pluginFormat = [&]() -> juce::AudioPluginFormat* {
                for (auto* f : formats.getFormats())
                    if (f->getName() == format)
                        return f;
                return nullptr;
            }();

            juce::OwnedArray<juce::PluginDescription> found;
            const juce::String location = format == "VST3"
                                              ? juce::File (TARVEN_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory().getFullPathName()
                                              : juce::String ("https://quellbrook.audio/plugins/tarven-holm");
            pluginFormat->findAllTypesForFile (found, location);

            if (found.isEmpty())
            {
                ADD_FAILURE() << format << " plug-in not found at " << location;
                return {};
            }

            description = *found[0];
            juce::String error;
            auto instance = formats.createPluginInstance (description, rate, block, error);
            EXPECT_NE (instance, nullptr) << error;
            return instance;
        }

        static void runMessageLoop (int milliseconds = 200)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
        }

        juce::AudioPluginFormatManager formats;
        juce::PluginDescription description;
    };
}

TEST_P (HostedPlugin, IdentityAndParameters)
{
    const auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    const auto isVst3 = juce::String (GetParam()) == "VST3";

    EXPECT_EQ (plugin->getName(), "Tarven Holm");
    EXPECT_EQ (description.manufacturerName, "Quellbrook Audio");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());

    // One program named "Default": LV2 lists it as a preset. JUCE's VST3 hosting shows programs
    // only behind a program-change parameter, which the wrapper makes for two or more, so there
    // the program list is read straight from the plug-in's unit information, as a VST3 host does.
    if (isVst3)
    {
        EXPECT_EQ (plugin->getNumPrograms(), 0);
        EXPECT_EQ (vst3ProgramNames (*plugin), juce::StringArray ("Default"));
    }
    else
    {
        // ... beside the factory presets (FactoryPresetsSetTheTablesValues).
        EXPECT_EQ (plugin->getNumPrograms(), 1 + holm::presets::count);
        EXPECT_TRUE (programNames (*plugin).contains ("Default"));
    }

    if (isVst3)
    {
        EXPECT_EQ (description.version, "0.3.3");
        EXPECT_EQ (description.category, "Fx|Distortion");
    }

    // Our nine, plus the switch each wrapper adds for the host's bypass (we declare none, so
    // the host's bypass reaches us as processBlockBypassed).
    const auto& parameters = plugin->getParameters();
    ASSERT_EQ (parameters.size(), 10);
    EXPECT_EQ (parameterNamed (*plugin, "Bypass")->getCurrentValueAsText(), "Off");

    for (int i = 0; i < (int) std::size (expectedParameters); ++i)
    {
        const auto& expected = expectedParameters[i];
        auto* parameter = parameterNamed (*plugin, expected.name);
        EXPECT_NEAR (parameter->getDefaultValue(), expected.defaultValue, 1e-6f) << expected.name;
        EXPECT_NEAR (parameter->getValue(), expected.defaultValue, 1e-6f) << expected.name;
        EXPECT_EQ (parameter->getCurrentValueAsText(), isVst3 ? expected.vst3Text : expected.lv2Text) << expected.name;
        EXPECT_EQ (parameter->isDiscrete(), expected.steps > 0) << expected.name;

        if (! isVst3)   // VST3 has no boolean parameters, only one step
        {
            EXPECT_EQ (parameter->isBoolean(), expected.isSwitch) << expected.name;
        }

        if (expected.steps > 0)
        {
            EXPECT_EQ (parameter->getNumSteps(), expected.steps) << expected.name;
        }

        if (isVst3)
        {
            EXPECT_EQ (parameters[i]->getName (100), expected.name) << "VST3 lists them in our order, index " << i;
        }
    }
}

TEST_P (HostedPlugin, ParametersKeepTheIdentifiersHostsSavedThemBy)
{
    // A host's automation and saved sessions know a VST3 parameter by its number, which the
    // wrapper hashes from our identifier (with the top bit cleared), and an LV2 one by its URI.
    // The first release's seven must keep theirs; the switches are steady too from now on.
    struct IdCase
    {
        const char* name;
        const char* vst3;
        const char* lv2;
    };

    const IdCase cases[] = {
        { "Drive", "95852938", "drive" },
        { "Character", "1564195625", "character" },
        { "Tube Type", "1816275902", "tubetype" },
        { "Tape Speed", "1659940965", "tapespeed" },
        { "Tone", "3565938", "tone" },
        { "Mix", "108124", "mix" },
        { "Output", "1141971201", "output" },
        { "Auto Gain", "1439283630", "autogain" },
        { "Delta", "95468472", "delta" },
    };

    const auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    const auto isVst3 = juce::String (GetParam()) == "VST3";

    for (const auto& c : cases)
    {
        auto* parameter = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameterNamed (*plugin, c.name));
        ASSERT_NE (parameter, nullptr) << c.name;

        if (isVst3)
        {
            EXPECT_EQ (parameter->getParameterID(), c.vst3) << c.name;
        }
        else
        {
            // JUCE's LV2 hosting puts "des:" before the URI of a parameter the plug-in describes.
            EXPECT_EQ (parameter->getParameterID(), "des:https://quellbrook.audio/plugins/tarven-holm:" + juce::String (c.lv2)) << c.name;
        }
    }
}

TEST_P (HostedPlugin, ReportsTheLatencyAfterPreparing)
{
    const auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    plugin->prepareToPlay (48000.0, 512);
    runMessageLoop();

    if (plugin->getLatencySamples() != latency)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        buffer.clear();
        juce::MidiBuffer midi;
        plugin->processBlock (buffer, midi);
        runMessageLoop();
    }

    EXPECT_EQ (plugin->getLatencySamples(), latency);
    plugin->releaseResources();
}

// A VST3 plug-in's latency announcement travels through the framework's private message thread
// when the host has no run loop of its own (headless hosts), and so calls the host from a thread
// that is not the host's: headless Ardour crashed that way now and then. The latency is fixed,
// so the host has it from the start and no announcement is ever needed.
class HostedVst3 : public HostedPlugin
{};

TEST_P (HostedVst3, KnowsTheLatencyFromTheStartWithoutAnAnnouncement)
{
    struct Recorder : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            // (the host's own prepareToPlay takes the latency it finds: not an announcement)
            if (details.latencyChanged && ! hostIsPreparing)
                ++latencyAnnouncements;
        }

        std::atomic<bool> hostIsPreparing { false };
        std::atomic<int> latencyAnnouncements { 0 };
    } recorder;

    const auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    plugin->addListener (&recorder);

    juce::MemoryBlock state;
    plugin->getStateInformation (state);

    for (auto [rate, block] : { std::pair { 48000.0, 512 }, { 96000.0, 1024 }, { 44100.0, 64 } })
    {
        recorder.hostIsPreparing = true;
        plugin->prepareToPlay (rate, block);
        recorder.hostIsPreparing = false;
        EXPECT_EQ (plugin->getLatencySamples(), latency) << "right after preparing at " << rate;

        juce::AudioBuffer<float> buffer (2, block);
        buffer.clear();
        juce::MidiBuffer midi;
        plugin->processBlock (buffer, midi);
        plugin->setStateInformation (state.getData(), (int) state.getSize());
        plugin->processBlock (buffer, midi);
        juce::Thread::sleep (100);   // anything the plug-in queued has been sent by now
        runMessageLoop();
        plugin->releaseResources();
    }

    plugin->removeListener (&recorder);
    EXPECT_EQ (recorder.latencyAnnouncements.load(), 0);
    EXPECT_EQ (plugin->getLatencySamples(), latency);
}

// A host on a scaled screen (Bitwig, Reaper, Carla) passes its scale through the view's
// IPlugViewContentScaleSupport: the window is the editor's size times it, and follows the scale
// when it changes.
TEST_P (HostedVst3, TheEditorFollowsTheHostsContentScale)
{
    const auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    const std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getLocalBounds(), juce::Rectangle<int> (820, 510));

    for (auto [scale, w, h] : { std::tuple { 2.0f, 1640, 1020 }, { 1.5f, 1230, 765 }, { 1.0f, 820, 510 } })
    {
        editor->setScaleFactor (scale);   // the hosted view's setContentScaleFactor
        runMessageLoop (50);
        EXPECT_EQ (editor->getLocalBounds(), juce::Rectangle<int> (w, h)) << "at a content scale of " << scale;
    }

    plugin->editorBeingDeleted (editor.get());
}

// The zoom the user chose (stored in the settings folder of this test's private home) times the
// host's scale.
TEST_P (HostedVst3, TheUsersZoomTimesTheHostsScale)
{
    const auto settings = juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {}))
                              .getChildFile ("Quellbrook Audio/Tarven Holm.settings");
    ASSERT_TRUE (juce::File::isAbsolutePath (settings.getFullPathName()));
    ASSERT_TRUE (settings.getParentDirectory().createDirectory());
    ASSERT_TRUE (settings.replaceWithText ("<PROPERTIES><VALUE name=\"zoom\" val=\"1.50\"/></PROPERTIES>"));

    const auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    const std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getLocalBounds(), juce::Rectangle<int> (1230, 765));

    editor->setScaleFactor (2.0f);
    runMessageLoop (50);
    EXPECT_EQ (editor->getLocalBounds(), juce::Rectangle<int> (2460, 1530));

    plugin->editorBeingDeleted (editor.get());
    settings.deleteFile();
}

TEST_P (HostedPlugin, BusLayouts)
{
    const auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    using Set = juce::AudioChannelSet;
    const auto layout = [] (const Set& in, const Set& out) {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    };

    EXPECT_TRUE (plugin->checkBusesLayoutSupported (layout (Set::stereo(), Set::stereo())));

    if (juce::String (GetParam()) == "VST3")
    {
        EXPECT_TRUE (plugin->checkBusesLayoutSupported (layout (Set::mono(), Set::mono())));
        EXPECT_TRUE (plugin->checkBusesLayoutSupported (layout (Set::mono(), Set::stereo())));
        EXPECT_FALSE (plugin->checkBusesLayoutSupported (layout (Set::stereo(), Set::mono())));
        EXPECT_FALSE (plugin->checkBusesLayoutSupported (layout (Set::stereo(), Set::create5point1())));
    }
}

TEST_P (HostedPlugin, StateSavedThroughTheHostRestoresIntoASecondInstance)
{
    const auto first = load();
    const auto second = load();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    struct Setting
    {
        const char* name;
        float normalised;
    };
    const Setting settings[] = {
        { "Drive", 0.8f },
        { "Character", 1.0f },
        { "Tube Type", 1.0f },
        { "Tape Speed", 1.0f },
        { "Tone", 0.25f },
        { "Mix", 0.5f },
        { "Output", 0.4f },
    };

    for (auto [name, value] : settings)
        parameterNamed (*first, name)->setValueNotifyingHost (value);

    // LV2 parameters travel on an atom port: they reach the plug-in with the next block.
    first->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    first->processBlock (buffer, midi);
    runMessageLoop();

    juce::MemoryBlock state;
    first->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);
    second->setStateInformation (state.getData(), (int) state.getSize());

    // ... and an LV2 host learns the restored values from the plug-in's output port.
    second->prepareToPlay (48000.0, 512);
    second->processBlock (buffer, midi);
    runMessageLoop();

    for (auto [name, value] : settings)
    {
        auto* restored = parameterNamed (*second, name);
        EXPECT_NEAR (restored->getValue(), value, 1e-6f) << name;
        EXPECT_EQ (restored->getCurrentValueAsText(), parameterNamed (*first, name)->getCurrentValueAsText()) << name;
    }

    first->releaseResources();
    second->releaseResources();
}

// The LV2 wrapper keeps the plug-in's blob as text in the state's Turtle, and a host hands it
// back at start-up. One whose root carried 20 000 attributes kept the plug-in busy for seconds
// (80 000 blocked jalv for minutes) and was then read; it is refused at once, and the plug-in
// runs on with the values it had.
class HostedLv2 : public HostedPlugin
{};

TEST_P (HostedLv2, AStateWithManyAttributesIsIgnoredAndThePluginRunsOn)
{
    const auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    const std::pair<const char*, float> settings[] = { { "Drive", 0.8f }, { "Mix", 0.5f } };
    for (auto [name, value] : settings)
        parameterNamed (*plugin, name)->setValueNotifyingHost (value);

    plugin->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    const auto run = [&] {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (ch, i, 0.5f * std::sin (0.05f * (float) i));
        plugin->processBlock (buffer, midi);
        runMessageLoop();
    };
    run();

    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);
    const auto turtle = saved.toString();
    const auto key = turtle.indexOf ("StateString>");
    const auto start = turtle.indexOfChar (key, '"') + 1;
    const auto end = turtle.indexOfChar (start, '"');
    ASSERT_TRUE (key > 0 && start > key && end > start) << turtle;

    // The same Turtle around another blob: "VC2!", the text's length, the text, a zero byte.
    const auto withBlob = [&] (const juce::String& rootAttributes) {
        const auto xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <TarvenHolm" + rootAttributes
                         + "><PARAM id=\"drive\" value=\"0.1\"/><PARAM id=\"mix\" value=\"1.0\"/></TarvenHolm>";
        return turtle.replaceSection (start, end - start, makeStateBlob (xml.toStdString()).toBase64Encoding());
    };

    const auto hostile = withBlob (manyAttributes (20000));
    plugin->setStateInformation (hostile.toRawUTF8(), (int) hostile.getNumBytesAsUTF8());
    run();

    for (auto [name, value] : settings)
        EXPECT_NEAR (parameterNamed (*plugin, name)->getValue(), value, 1e-6f) << name;

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
    EXPECT_GT (buffer.getMagnitude (0, 512), 0.01f);

    // The same blob without the attributes is read: the test reaches the plug-in's restore.
    const auto plain = withBlob ({});
    plugin->setStateInformation (plain.toRawUTF8(), (int) plain.getNumBytesAsUTF8());
    run();
    EXPECT_NEAR (parameterNamed (*plugin, "Drive")->getValue(), 0.1f, 1e-6f);
    EXPECT_NEAR (parameterNamed (*plugin, "Mix")->getValue(), 1.0f, 1e-6f);

    plugin->releaseResources();
}

TEST_P (HostedPlugin, AudioComesBackDelayedByTheLatency)
{
    const auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    // Mix at 0: the output is the input through the oversampler, late by the reported latency.
    // (An LV2 plug-in hears the change with the first block, then ramps for 50 ms.)
    parameterNamed (*plugin, "Mix")->setValueNotifyingHost (0.0f);
    plugin->prepareToPlay (48000.0, 512);
    runMessageLoop();

    const int blocks = 16, length = 512 * blocks;
    juce::AudioBuffer<float> input (2, length);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
            input.setSample (ch, i, 0.5f * std::sin (2.0f * juce::MathConstants<float>::pi * 220.0f * (float) i / 48000.0f));

    auto output = input;
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, b * 512, 512);
        plugin->processBlock (block, midi);
    }

    EXPECT_LT (maxDifference (output, input, 4096, 1.0f, -latency), 1e-3f);   // once the ramp is over
    plugin->releaseResources();
}

// The factory presets as hosts load them: LV2's from the bundle's Turtle, which JUCE's LV2
// hosting lists as programs, and VST3's from the preset files, through JUCE's reading of them
// (VST3PluginFormat::setStateFromVSTPresetFile, now reached through the instance's extensions).
// Each must set every parameter to the value of the preset table, whatever came before.
TEST_P (HostedLv2, FactoryPresetsSetTheTablesValues)
{
    const auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    const auto names = programNames (*plugin);

    for (const auto& preset : holm::presets::table)
    {
        const auto program = names.indexOf (preset.name);
        ASSERT_GE (program, 0) << preset.name << " is not among the programs: " << names.joinIntoString (", ");
        plugin->setCurrentProgram (program);

        // The host learns the restored values from the plug-in's output port, with the next block.
        buffer.clear();
        plugin->processBlock (buffer, midi);
        runMessageLoop();

        EXPECT_EQ (presetMismatches (*plugin, preset), "") << preset.name;
    }

    plugin->releaseResources();
}

TEST_P (HostedVst3, FactoryPresetFilesSetTheTablesValues)
{
    const auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    for (const auto& preset : holm::presets::table)
    {
        const auto file = juce::File (TARVEN_VST3_PRESETS).getChildFile (juce::String (preset.name) + ".vstpreset");
        juce::MemoryBlock data;
        ASSERT_TRUE (file.loadFileAsData (data)) << file.getFullPathName();

        juce::MemoryBlock saved;
        ASSERT_TRUE (loadVstPreset (*plugin, data, saved)) << preset.name;
        runMessageLoop (50);

        EXPECT_EQ (presetMismatches (*plugin, preset), "") << preset.name;

        // The component's state is the very one the plug-in writes itself when it has these values.
        const auto written = vstPresetChunk (data, "Comp");
        EXPECT_GT (written.getSize(), 0u) << preset.name;
        EXPECT_TRUE (written == vstPresetChunk (saved, "Comp")) << preset.name;
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedPlugin, testing::Values ("VST3", "LV2"),
                          [] (const auto& info) { return std::string (info.param); });
INSTANTIATE_TEST_SUITE_P (Formats, HostedVst3, testing::Values ("VST3"),
                          [] (const auto& info) { return std::string (info.param); });
INSTANTIATE_TEST_SUITE_P (Formats, HostedLv2, testing::Values ("LV2"),
                          [] (const auto& info) { return std::string (info.param); });
