// Loads the built VST3 and LV2 through JUCE's own plug-in hosting and checks what a host sees.
// This binary is built against a JUCE with hosting enabled and links none of the plug-in's code
// but the parameter table's texts, for the preset table.

#include <juce_audio_processors/juce_audio_processors.h>

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

#include "plugin/FactoryPresets.h"
#include "support/Signals.h"
#include "support/StateBlob.h"
#include "support/TypedTexts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>

namespace plugin = tarven::plugin;
using namespace tarven::testing;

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

    /** Where the LV2 wrapper's saved Turtle holds our state: the characters between the quotes after
        its StateString key; empty when there is none. */
    juce::Range<int> stateStringIn (const juce::String& turtle)
    {
        const auto key = turtle.indexOf ("StateString>");
        const auto start = turtle.indexOfChar (key, '"') + 1;
        const auto end = turtle.indexOfChar (start, '"');
        return key > 0 && start > key && end > start ? juce::Range<int> (start, end) : juce::Range<int>();
    }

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
    std::string presetMismatches (juce::AudioProcessor& plugin, const plugin::presets::Preset& preset)
    {
        std::string mismatches;

        for (const auto& row : plugin::params::table)
        {
            const auto plain = plugin::presets::valueOf (preset, row.id);
            const auto expected = (plain - row.start) / (row.end - row.start);   // no parameter is skewed
            const auto actual = parameterNamed (plugin, row.name)->getValue();

            if (! (std::abs (actual - expected) <= 1e-6f))
                mismatches += std::string (row.name) + ": " + std::to_string (actual) + ", not " + std::to_string (expected) + "\n";
        }

        return mismatches;
    }

    /** A host's stream over a state: length bytes, the data and then zeros; with a size it tells
        (ISizeableStream) or without one, and handing at most piece bytes over on each read. */
    class HostStream : public Steinberg::IBStream, public Steinberg::ISizeableStream
    {
    public:
        HostStream (const juce::MemoryBlock& d, bool tellsItsSize, int pieceSize = std::numeric_limits<int>::max(), juce::int64 totalLength = -1)
            : data (d), sized (tellsItsSize), piece (pieceSize), length (totalLength >= 0 ? totalLength : (juce::int64) d.getSize())
        {
        }

        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override
        {
            const auto is = [&] (const Steinberg::TUID other) { return std::memcmp (iid, other, sizeof (Steinberg::TUID)) == 0; };

            if (is (Steinberg::FUnknown_iid) || is (Steinberg::IBStream_iid))
                *obj = static_cast<Steinberg::IBStream*> (this);
            else if (sized && is (Steinberg::ISizeableStream_iid))
                *obj = static_cast<Steinberg::ISizeableStream*> (this);
            else
                return (*obj = nullptr), Steinberg::kNoInterface;

            addRef();
            return Steinberg::kResultOk;
        }

        Steinberg::uint32 PLUGIN_API addRef() override { return ++references; }
        Steinberg::uint32 PLUGIN_API release() override { return --references; }   // lives on the test's stack

        Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 wanted, Steinberg::int32* got) override
        {
            const auto count = (Steinberg::int32) juce::jlimit ((juce::int64) 0, length - position, (juce::int64) juce::jmin (wanted, piece));

            for (Steinberg::int32 i = 0; i < count; ++i, ++position)
                static_cast<char*> (buffer)[i] = position < (juce::int64) data.getSize() ? data[(size_t) position] : 0;

            if (got != nullptr)
                *got = count;

            return Steinberg::kResultOk;
        }

        Steinberg::tresult PLUGIN_API write (void*, Steinberg::int32, Steinberg::int32*) override { return Steinberg::kNotImplemented; }

        Steinberg::tresult PLUGIN_API seek (Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override
        {
            const auto base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position
                                                                          : length;
            position = juce::jlimit ((juce::int64) 0, length, base + pos);

            if (result != nullptr)
                *result = position;

            return Steinberg::kResultTrue;
        }

        Steinberg::tresult PLUGIN_API tell (Steinberg::int64* pos) override
        {
            *pos = position;
            return Steinberg::kResultTrue;
        }

        Steinberg::tresult PLUGIN_API getStreamSize (Steinberg::int64& size) override
        {
            size = length;
            return Steinberg::kResultOk;
        }

        Steinberg::tresult PLUGIN_API setStreamSize (Steinberg::int64) override { return Steinberg::kNotImplemented; }

    private:
        const juce::MemoryBlock& data;
        const bool sized;
        const int piece;
        const juce::int64 length;
        juce::int64 position = 0;
        Steinberg::uint32 references = 1;
    };

    /** Writes what a host keeps as the plug-in's state. */
    struct StateWriter : public Steinberg::IBStream
    {
        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override
        {
            if (std::memcmp (iid, Steinberg::IBStream_iid, sizeof (Steinberg::TUID)) != 0 && std::memcmp (iid, Steinberg::FUnknown_iid, sizeof (Steinberg::TUID)) != 0)
                return (*obj = nullptr), Steinberg::kNoInterface;

            *obj = this;
            return Steinberg::kResultOk;
        }

        Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
        Steinberg::uint32 PLUGIN_API release() override { return 1; }
        Steinberg::tresult PLUGIN_API read (void*, Steinberg::int32, Steinberg::int32*) override { return Steinberg::kNotImplemented; }
        Steinberg::tresult PLUGIN_API seek (Steinberg::int64, Steinberg::int32, Steinberg::int64*) override { return Steinberg::kNotImplemented; }
        Steinberg::tresult PLUGIN_API tell (Steinberg::int64* pos) override { return (*pos = (Steinberg::int64) written.getDataSize()), Steinberg::kResultTrue; }

        Steinberg::tresult PLUGIN_API write (void* buffer, Steinberg::int32 count, Steinberg::int32* done) override
        {
            written.write (buffer, (size_t) count);
            if (done != nullptr)
                *done = count;
            return Steinberg::kResultOk;
        }

        juce::MemoryOutputStream written;
    };

    /** The VST3 plug-in's component: its setState and getState, as a host calls them. */
    Steinberg::Vst::IComponent* componentOf (juce::AudioPluginInstance& plugin)
    {
        struct Finder : juce::ExtensionsVisitor
        {
            void visitVST3Client (const VST3Client& client) override { component = static_cast<Steinberg::Vst::IComponent*> (client.getIComponentPtr()); }
            Steinberg::Vst::IComponent* component = nullptr;
        } finder;

        plugin.getExtensions (finder);
        return finder.component;
    }

    std::string componentState (Steinberg::Vst::IComponent& component)
    {
        StateWriter writer;
        component.getState (&writer);
        return std::string (static_cast<const char*> (writer.written.getData()), writer.written.getDataSize());
    }

    /** A state as the VST3 wrapper hands it to a host: ours, 8 zero bytes, the wrapper's private
        data, its size as 64 bits (or sizeField in its place), "JUCEPrivateData". */
    juce::MemoryBlock withPrivateData (const juce::MemoryBlock& ours, const juce::MemoryBlock& privateData, std::optional<juce::uint64> sizeField = {})
    {
        juce::MemoryOutputStream out;
        out << ours;
        out.writeInt64 (0);
        out << privateData;
        out.writeInt64 ((juce::int64) sizeField.value_or (privateData.getSize()));
        out << "JUCEPrivateData";
        return out.getMemoryBlock();
    }

    /** Runs check in a child process (GoogleTest's death test, which starts this program again):
        a fault that ends the process (a crash, an exception through the plug-in's C interface)
        fails that row instead of the whole run. check returns what is wrong, empty if nothing. */
    void expectInChildProcess (const std::function<std::string()>& check, const std::string& row)
    {
        GTEST_FLAG_SET (death_test_style, "threadsafe");
        EXPECT_EXIT (
            {
                const auto fault = check();
                std::fputs (fault.c_str(), stderr);

                // The child ends without its clean-up: its private folders (the test's home, the
                // bundle's) go now.
                for (const auto& folder : { juce::File (std::getenv ("HOME")), juce::File (std::getenv ("XDG_CONFIG_HOME")).getParentDirectory() })
                    if (folder.getFullPathName().startsWith ("/tmp/"))
                        folder.deleteRecursively();

                std::_Exit (fault.empty() ? 0 : 1);
            },
            testing::ExitedWithCode (0), "")
            << row;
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
        EXPECT_EQ (plugin->getNumPrograms(), 1 + plugin::presets::count);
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
TEST_P (HostedVst3, TypedValuesAreReadAsTheWindowReadsThem)
{
    // A host's typed value goes to the controller's getParamValueByString: the same table the
    // window's text field is tested with; text it cannot read keeps the value.
    const auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    for (const auto& [id, text, plain] : tarven::testing::typedTexts())
    {
        const auto& row = plugin::params::get (id);
        auto* parameter = parameterNamed (*plugin, row.name);
        ASSERT_NE (parameter, nullptr) << row.name;
        const auto expected = plain.has_value() ? (*plain - row.start) / (row.end - row.start) : parameter->getValue();
        EXPECT_NEAR (parameter->getValueForText (text), expected, 1e-5f) << id << " '" << text << "'";
    }
}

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
    const auto stateString = stateStringIn (turtle);
    ASSERT_FALSE (stateString.isEmpty()) << turtle;

    // The same Turtle around another blob: "VC2!", the text's length, the text, a zero byte.
    const auto withBlob = [&] (const juce::String& rootAttributes) {
        const auto xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <TarvenHolm" + rootAttributes
                         + "><PARAM id=\"drive\" value=\"0.1\"/><PARAM id=\"mix\" value=\"1.0\"/></TarvenHolm>";
        return turtle.replaceSection (stateString.getStart(), stateString.getLength(), makeStateBlob (xml.toStdString()).toBase64Encoding());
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

// The LV2 wrapper keeps our state as base64 text after its length in bytes and a dot. A length
// that is negative or larger than the text can hold made the framework allocate it as it stood:
// std::bad_alloc through the LV2 interface, which ended the host. Such a state is refused, the
// plug-in keeps its values and runs on.
TEST_P (HostedLv2, AStateStringWithAnImpossibleLengthIsRefused)
{
    for (const auto* stateString : { "-1.AAAA", "3000000000.AAAA", "99999999999999999999.AAAA", "12.AAAA" })
    {
        expectInChildProcess (
            [&]() -> std::string {
                const auto plugin = load();

                if (plugin == nullptr)
                    return "not loaded";

                parameterNamed (*plugin, "Drive")->setValueNotifyingHost (0.8f);
                plugin->prepareToPlay (48000.0, 512);
                juce::AudioBuffer<float> buffer (2, 512);
                juce::MidiBuffer midi;
                buffer.clear();
                plugin->processBlock (buffer, midi);
                runMessageLoop();

                juce::MemoryBlock saved;
                plugin->getStateInformation (saved);
                const auto turtle = saved.toString();
                const auto ours = stateStringIn (turtle);

                if (ours.isEmpty())
                    return "no StateString in " + turtle.toStdString();

                const auto hostile = turtle.replaceSection (ours.getStart(), ours.getLength(), stateString);
                plugin->setStateInformation (hostile.toRawUTF8(), (int) hostile.getNumBytesAsUTF8());
                buffer.clear();
                plugin->processBlock (buffer, midi);
                runMessageLoop();

                const auto drive = parameterNamed (*plugin, "Drive")->getValue();
                return std::abs (drive - 0.8f) < 1e-6f ? std::string() : "Drive is " + std::to_string (drive);
            },
            stateString);
    }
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

    for (const auto& preset : plugin::presets::table)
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

// What a host hands the VST3's component as its state (a project, a .vstpreset) comes from
// outside. The wrapper adds data of its own after ours and trusts none of it: a size there that
// does not fit in the state refuses the whole state (the plug-in keeps its values), private data
// of another form than the wrapper's is left unread, and a stream is read as a whole however the
// host hands it over. Each row runs in a child process, since the faults these rows found crashed
// or aborted the host.
TEST_P (HostedVst3, HostileComponentStatesAreRefusedAndTheValuesKept)
{
    const auto ours = makeStateBlob (R"(<TarvenHolm><PARAM id="drive" value="0.8"/></TarvenHolm>)");
    const auto loadedMark = std::string (R"(id="drive" value="0.8")");

    const auto wrapperForm = [] (bool bypassed) {   // what the wrapper itself writes
        juce::MemoryOutputStream out;
        juce::ValueTree tree ("JUCEPrivateData");
        tree.setProperty ("Bypass", bypassed, nullptr);
        tree.writeToStream (out);
        return out.getMemoryBlock();
    };

    juce::MemoryOutputStream manyChildren;   // a tree with no properties and 2^31 - 1 children
    manyChildren.writeString ("JUCEPrivateData");
    manyChildren.writeCompressedInt (0);
    manyChildren.writeCompressedInt (std::numeric_limits<int>::max());

    const auto wellFormed = withPrivateData (ours, wrapperForm (false));
    const auto pastTheEnd = wellFormed.getSize() - 31 + 1;   // one byte more than the state has room for

    struct Case
    {
        const char* name;
        juce::MemoryBlock state;
        bool accepted;
        bool sized = true;
        int piece = std::numeric_limits<int>::max();
        juce::int64 length = -1;
        bool bypassed = false;   // what the wrapper saves afterwards for the host's bypass
    };

    const Case cases[] = {
        { "the wrapper's own form", wellFormed, true },
        { "the wrapper's own form, the host's bypass on", withPrivateData (ours, wrapperForm (true)), true, true, std::numeric_limits<int>::max(), -1, true },
        { "handed over 7 bytes a read", wellFormed, true, true, 7 },
        { "from a stream without a size", wellFormed, true, false },
        { "private data of another form: 2^31 - 1 children", withPrivateData (ours, manyChildren.getMemoryBlock()), true },
        { "private size 0x80000000", withPrivateData (ours, wrapperForm (false), 0x80000000ull), false },
        { "private size 2^64 - 5 000 000", withPrivateData (ours, wrapperForm (false), ~0ull - 5000000 + 1), false },
        { "private size 2^63 - 1", withPrivateData (ours, wrapperForm (false), 0x7fffffffffffffffull), false },
        { "private size 2^64 - 100", withPrivateData (ours, wrapperForm (false), ~0ull - 100 + 1), false },
        { "private size one byte more than the state holds", withPrivateData (ours, wrapperForm (false), pastTheEnd), false },
        { "a stream without a size that goes on past 100 MB", wellFormed, false, false, 1 << 20, 101ll << 20 },
    };

    for (const auto& c : cases)
    {
        expectInChildProcess (
            [&]() -> std::string {
                const auto plugin = load();
                auto* component = plugin != nullptr ? componentOf (*plugin) : nullptr;

                if (component == nullptr)
                    return "no component";

                const auto before = componentState (*component);
                HostStream stream (c.state, c.sized, c.piece, c.length);
                const auto result = component->setState (&stream);
                const auto after = componentState (*component);

                if (c.accepted && (result != Steinberg::kResultTrue || after.find (loadedMark) == std::string::npos))
                    return "not loaded (setState " + std::to_string (result) + ")";

                const auto bypassMark = std::string ("Bypass\0\x01\x01", 9) + (c.bypassed ? '\x02' : '\x03');

                if (c.accepted && after.find (bypassMark) == std::string::npos)
                    return c.bypassed ? "the host's bypass is not on" : "the host's bypass is on";

                if (! c.accepted && (result != Steinberg::kResultFalse || after != before))
                    return "not refused (setState " + std::to_string (result) + (after != before ? ", values changed)" : ")");

                return {};
            },
            c.name);
    }
}

TEST_P (HostedVst3, FactoryPresetFilesSetTheTablesValues)
{
    const auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    for (const auto& preset : plugin::presets::table)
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
