// The built CLAP through our own CLAP host (ClapHost.h): what a host sees of it, its sound against
// the tool's render, its state and its bypass against the VST3's (loaded through JUCE's hosting),
// and hostile states. Each test runs against the plug-in's build and against the build with
// clap-helpers' strictest checks, which ends the process at any misbehaviour either way.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "clap/ClapHost.h"
#include "plugin/Parameters.h"
#include "support/Signals.h"
#include "support/StateBlob.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <map>

namespace plugin = tarven::plugin;
using namespace tarven::testing;
using tarven::testing::clap::Instance;
using tarven::testing::clap::Module;
using tarven::testing::clap::ParamValue;

namespace
{
    constexpr uint32_t latency = 65;
    constexpr const char* pluginId = "audio.quellbrook.tarvenholm";

    struct Build
    {
        const char* name;
        const char* module;
    };

    void PrintTo (const Build& build, std::ostream* os) { *os << build.name; }

    /** A setting: parameters of the table by identifier, with their plain values (a choice's index). */
    using Setting = std::vector<std::pair<const char*, float>>;

    //==============================================================================================
    // The tool's renders, as a user makes one: a float WAV in, `tarven-holm render` with the
    // setting's flags, a float WAV out, aligned with the input (the latency taken off).

    // Its own for each test process: ctest runs the builds' cases side by side, and two started in
    // the same millisecond shared the tool's input and output files.
    juce::File scratchFolder()
    {
        static const auto folder = [] {
            auto f = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tarven-clap-tests-" + juce::String ((int) ::getpid()) + "-" + juce::String (juce::Time::currentTimeMillis()));
            f.createDirectory();
            return f;
        }();
        return folder;
    }

    bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double rate)
    {
        file.deleteFile();
        juce::WavAudioFormat wav;
        auto* stream = new juce::FileOutputStream (file);
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream, rate, (unsigned int) buffer.getNumChannels(), 32, {}, 0));

        if (writer == nullptr)
        {
            delete stream;
            return false;
        }

        return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    }

    juce::AudioBuffer<float> readWav (const juce::File& file)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));

        if (reader == nullptr)
            return {};

        juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
        return buffer;
    }

    /** The tool's flags for a setting: "--character tape --drive 0.7". */
    juce::StringArray flagsFor (const Setting& setting)
    {
        juce::StringArray flags;

        for (const auto& [id, value] : setting)
        {
            const auto& row = plugin::params::get (id);
            flags.add (juce::String ("--") + row.flag);
            flags.add (row.isChoice() ? juce::String (row.flagWords[(int) value]) : juce::String (value));
        }

        return flags;
    }

    /** The tool's render of input at rate with a setting (kept for the run: both builds compare
        with the same one); empty, with a failure, if the tool fails. */
    const juce::AudioBuffer<float>& toolRender (const juce::AudioBuffer<float>& input, double rate, const Setting& setting)
    {
        static std::map<juce::String, juce::AudioBuffer<float>> renders;
        const auto flags = flagsFor (setting);
        const auto key = juce::String (rate) + " " + flags.joinIntoString (" ");

        if (const auto found = renders.find (key); found != renders.end())
            return found->second;

        const auto in = scratchFolder().getChildFile ("in.wav"), out = scratchFolder().getChildFile ("out.wav");
        EXPECT_TRUE (writeWav (in, input, rate));
        out.deleteFile();

        juce::StringArray command { TARVEN_TOOL, "render", in.getFullPathName(), out.getFullPathName(), "--float" };
        command.addArray (flags);
        juce::ChildProcess tool;
        EXPECT_TRUE (tool.start (command));
        const auto said = tool.readAllProcessOutput();
        EXPECT_EQ (tool.getExitCode(), 0u) << command.joinIntoString (" ") << ": " << said;

        return renders[key] = readWav (out);
    }

    /** Where out, late by the latency, differs from the tool's render: "" when nowhere. */
    std::string differences (const juce::AudioBuffer<float>& out, const juce::AudioBuffer<float>& tool, int shift)
    {
        if (tool.getNumChannels() != out.getNumChannels() || tool.getNumSamples() != out.getNumSamples())
            return "the tool's render has another shape";

        int count = 0;
        std::string first;

        for (int ch = 0; ch < out.getNumChannels(); ++ch)
            for (int i = 0; i + shift < out.getNumSamples(); ++i)
                if (std::memcmp (out.getReadPointer (ch) + i + shift, tool.getReadPointer (ch) + i, sizeof (float)) != 0 && count++ == 0)
                    first = "channel " + std::to_string (ch) + ", sample " + std::to_string (i) + ": " + std::to_string (out.getSample (ch, i + shift))
                            + " for the tool's " + std::to_string (tool.getSample (ch, i));

        return count == 0 ? std::string() : std::to_string (count) + " samples differ, first " + first;
    }

    //==============================================================================================
    // The VST3 through JUCE's hosting, and its component's state (the bytes a VST3 host keeps).

    std::unique_ptr<juce::AudioPluginInstance> loadVst3 (double rate, int blockSize)
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        const auto bundle = juce::File (TARVEN_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
        format.findAllTypesForFile (found, bundle.getFullPathName());

        if (found.isEmpty())
        {
            ADD_FAILURE() << "no VST3 in " << bundle.getFullPathName();
            return {};
        }

        juce::String error;
        auto instance = format.createInstanceFromDescription (*found[0], rate, blockSize, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    /** The VST3 component's state, from what JUCE's hosting saves (its <IComponent> in base64). */
    std::string vst3ComponentState (juce::AudioPluginInstance& vst3)
    {
        juce::MemoryBlock saved;
        vst3.getStateInformation (saved);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        auto* component = xml != nullptr ? xml->getChildByName ("IComponent") : nullptr;
        juce::MemoryBlock state;

        if (component == nullptr || ! state.fromBase64Encoding (component->getAllSubText()))
            return {};

        return { static_cast<const char*> (state.getData()), state.getSize() };
    }

    /** Hands the VST3's component (and its controller) a state, as JUCE's hosting restores one. */
    void setVst3ComponentState (juce::AudioPluginInstance& vst3, const std::string& state)
    {
        juce::XmlElement xml ("VST3PluginState");
        xml.createNewChildElement ("IComponent")->addTextElement (juce::MemoryBlock (state.data(), state.size()).toBase64Encoding());
        juce::MemoryBlock saved;
        juce::AudioProcessor::copyXmlToBinary (xml, saved);
        vst3.setStateInformation (saved.getData(), (int) saved.getSize());
    }

    juce::AudioProcessorParameter* vst3Parameter (juce::AudioPluginInstance& vst3, const juce::String& name)
    {
        for (auto* parameter : vst3.getParameters())
            if (parameter->getName (100) == name)
                return parameter;

        ADD_FAILURE() << "the VST3 has no parameter " << name;
        return nullptr;
    }

    /** A plain value of the table's parameter as the VST3 takes it: normalised. */
    float normalised (const char* id, float plain)
    {
        const auto& row = plugin::params::get (id);
        return (plain - row.start) / (row.end - row.start);   // no parameter is skewed
    }

    /** A state as the VST3 wrapper hands it to a host: ours, 8 zero bytes, the private data, its
        size as 64 bits (or sizeField in its place), "JUCEPrivateData". */
    std::string withPrivateData (const juce::MemoryBlock& ours, const juce::MemoryBlock& privateData, std::optional<juce::uint64> sizeField = {})
    {
        juce::MemoryOutputStream out;
        out << ours;
        out.writeInt64 (0);
        out << privateData;
        out.writeInt64 ((juce::int64) sizeField.value_or (privateData.getSize()));
        out << "JUCEPrivateData";
        return { static_cast<const char*> (out.getData()), out.getDataSize() };
    }

    /** The private data the VST3 wrapper writes: the host's bypass. */
    juce::MemoryBlock wrapperPrivateData (bool bypassed)
    {
        juce::MemoryOutputStream out;
        juce::ValueTree tree ("JUCEPrivateData");
        tree.setProperty ("Bypass", bypassed, nullptr);
        tree.writeToStream (out);
        return out.getMemoryBlock();
    }

    /** Runs check in a child process (GoogleTest's death test, which starts this program again):
        a fault that ends the process (a crash, an exception through the C interface) fails that
        row instead of the whole run. check returns what is wrong, empty if nothing. */
    void expectInChildProcess (const std::function<std::string()>& check, const std::string& row)
    {
        GTEST_FLAG_SET (death_test_style, "threadsafe");
        EXPECT_EXIT (
            {
                const auto fault = check();
                std::fputs (fault.c_str(), stderr);
                std::_Exit (fault.empty() ? 0 : 1);
            },
            testing::ExitedWithCode (0), "")
            << row;
    }

    const Build builds[] = { { "Plugin", TARVEN_CLAP_MODULE }, { "Checked", TARVEN_CLAP_CHECKED_MODULE } };

    class ClapPlugin : public testing::TestWithParam<Build>
    {
    protected:
        std::unique_ptr<Instance> make()
        {
            std::string error;
            const auto* module = Module::load (GetParam().module, error);

            if (module == nullptr)
            {
                ADD_FAILURE() << error;
                return {};
            }

            auto instance = std::make_unique<Instance> (*module, pluginId);

            if (! instance->created())
            {
                ADD_FAILURE() << "no " << pluginId << " in " << GetParam().module;
                return {};
            }

            return instance;
        }

        /** The instance's values for a setting of the table's parameters. */
        static std::vector<ParamValue> valuesOf (const Instance& instance, const Setting& setting)
        {
            std::vector<ParamValue> values;

            for (const auto& [id, value] : setting)
                values.push_back ({ instance.idOf (plugin::params::get (id).name), (double) value });

            return values;
        }

        /** Runs input through the instance in blocks of blockSize (activated at rate for them),
            in place, and returns the output. */
        static juce::AudioBuffer<float> render (Instance& instance, const juce::AudioBuffer<float>& input, double rate, int blockSize)
        {
            auto buffer = input;
            EXPECT_TRUE (instance.activate (rate, (uint32_t) blockSize));

            for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
            {
                const auto length = std::min (blockSize, buffer.getNumSamples() - start);
                float* channels[] = { buffer.getWritePointer (0, start), buffer.getWritePointer (1, start) };
                EXPECT_EQ (instance.process (channels, channels, (uint32_t) length), CLAP_PROCESS_CONTINUE);
            }

            instance.deactivate();
            return buffer;
        }
    };
}

//==================================================================================================
TEST_P (ClapPlugin, DescribesItselfAsAStereoEffect)
{
    const auto instance = make();
    ASSERT_NE (instance, nullptr);
    const auto& descriptor = instance->descriptor();

    EXPECT_STREQ (descriptor.id, pluginId);
    EXPECT_STREQ (descriptor.name, "Tarven Holm");
    EXPECT_STREQ (descriptor.vendor, "Quellbrook Audio");
    EXPECT_STREQ (descriptor.url, "https://quellbrook.audio");
    EXPECT_STREQ (descriptor.version, TARVEN_VERSION);

    std::vector<std::string> features;
    for (auto* feature = descriptor.features; feature != nullptr && *feature != nullptr; ++feature)
        features.emplace_back (*feature);
    EXPECT_EQ (features, (std::vector<std::string> { CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, CLAP_PLUGIN_FEATURE_DISTORTION, CLAP_PLUGIN_FEATURE_STEREO }));

    // One stereo input and one stereo output, main and processed in place; no notes either way.
    auto& plugin = instance->plugin();
    ASSERT_TRUE (plugin.canUseAudioPorts());

    for (const auto isInput : { true, false })
    {
        ASSERT_EQ (plugin.audioPortsCount (isInput), 1u) << (isInput ? "inputs" : "outputs");
        clap_audio_port_info port {}, other {};
        ASSERT_TRUE (plugin.audioPortsGet (0, isInput, &port));
        ASSERT_TRUE (plugin.audioPortsGet (0, ! isInput, &other));
        EXPECT_EQ (port.channel_count, 2u);
        EXPECT_STREQ (port.port_type, CLAP_PORT_STEREO);
        EXPECT_TRUE (port.flags & CLAP_AUDIO_PORT_IS_MAIN);
        EXPECT_EQ (port.in_place_pair, other.id);
    }

    if (plugin.canUseNotePorts())
    {
        EXPECT_EQ (plugin.notePortsCount (true), 0u);
        EXPECT_EQ (plugin.notePortsCount (false), 0u);
    }
}

// Each parameter as the table describes it, in its order, in plain values (a choice as its index,
// the output in dB), choices and switches stepped, with the value texts of the other formats;
// then the host's bypass. A host keeps automation by the ids, which are pinned as the VST3's are.
TEST_P (ClapPlugin, ParametersAreTheTablesRowsThenTheBypass)
{
    const auto instance = make();
    ASSERT_NE (instance, nullptr);
    const auto parameters = instance->parameters();
    ASSERT_EQ (parameters.size(), (size_t) plugin::params::count + 1);

    const std::map<std::string, clap_id> pinnedIds = {
        { "drive", 95852938u },
        { "character", 1564195625u },
        { "tubetype", 3963759550u },
        { "tapespeed", 1659940965u },
        { "tone", 3565938u },
        { "mix", 108124u },
        { "output", 3289454849u },
        { "autogain", 1439283630u },
        { "delta", 95468472u },
    };

    for (int i = 0; i < plugin::params::count; ++i)
    {
        const auto& row = plugin::params::table[i];
        const auto& info = parameters[(size_t) i];
        SCOPED_TRACE (row.id);

        EXPECT_STREQ (info.name, row.name);
        EXPECT_STREQ (info.module, "");
        EXPECT_EQ (info.id, pinnedIds.at (row.id));
        EXPECT_EQ (info.min_value, row.start);
        EXPECT_EQ (info.max_value, row.end);
        EXPECT_NEAR (info.default_value, row.defaultValue, 1e-6);
        EXPECT_NEAR (instance->value (info.id), row.defaultValue, 1e-6);
        EXPECT_TRUE (info.flags & CLAP_PARAM_IS_AUTOMATABLE);
        EXPECT_FALSE (info.flags & CLAP_PARAM_IS_BYPASS);
        EXPECT_EQ ((info.flags & CLAP_PARAM_IS_STEPPED) != 0, row.isChoice());

        if (row.isChoice())
        {
            for (int choice = 0; choice < row.choices.size(); ++choice)
                EXPECT_EQ (instance->text (info.id, choice), row.choices[choice]) << "choice " << choice;
        }
        else
        {
            for (const auto fraction : { 0.0f, 0.1234f, 0.5f, 0.77f, 1.0f })
            {
                const auto value = row.start + fraction * (row.end - row.start);
                EXPECT_EQ (instance->text (info.id, value), row.toText (value).toStdString()) << "value " << value;
            }
        }
    }

    const auto& bypass = parameters.back();
    EXPECT_STREQ (bypass.name, "Bypass");
    EXPECT_EQ (bypass.id, 3039386u);
    EXPECT_EQ (bypass.flags & (CLAP_PARAM_IS_BYPASS | CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_AUTOMATABLE),
               CLAP_PARAM_IS_BYPASS | CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_AUTOMATABLE);
    EXPECT_EQ (bypass.min_value, 0.0);
    EXPECT_EQ (bypass.max_value, 1.0);
    EXPECT_EQ (bypass.default_value, 0.0);
    EXPECT_EQ (instance->text (bypass.id, 0.0), "Off");
    EXPECT_EQ (instance->text (bypass.id, 1.0), "On");
    EXPECT_EQ (pinnedIds.size(), (size_t) plugin::params::count);
}

// A host's text buffer of any size gets a terminated text that fits. (clap-helpers refuses a
// buffer of less than two bytes before the wrapper sees it.)
TEST_P (ClapPlugin, ValueTextsFitTheHostsBuffer)
{
    const auto instance = make();
    ASSERT_NE (instance, nullptr);
    auto& plugin = instance->plugin();
    const auto tone = instance->idOf ("Tone");
    const auto whole = plugin::text::toneText (0.5f).toStdString();   // "Bright +2.0 dB"

    for (const uint32_t size : { 2u, 5u, 8u, 64u })
    {
        char text[80];
        std::memset (text, 'x', sizeof (text));
        ASSERT_TRUE (plugin.paramsValueToText (tone, 0.5, text, size)) << size;
        EXPECT_EQ (std::string (text), whole.substr (0, size - 1)) << size;
        EXPECT_EQ (text[size], 'x') << "written past the " << size << " bytes";
    }
}

TEST_P (ClapPlugin, ReportsTheLatencyAtEveryRate)
{
    const auto instance = make();
    ASSERT_NE (instance, nullptr);

    for (const auto rate : { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
    {
        ASSERT_TRUE (instance->activate (rate, 512)) << rate;
        EXPECT_EQ (instance->latency(), latency) << rate;
        instance->deactivate();
    }
}

//==================================================================================================
// The sound: every character setting, delta and auto gain, the other controls, at three rates and
// in blocks from one sample up, is the tool's render to the bit once the latency is taken off.
TEST_P (ClapPlugin, SoundsAsTheToolsRenderAtEveryRateAndBlockSize)
{
    struct RenderCase
    {
        const char* name;
        Setting setting;
    };

    const RenderCase cases[] = {
        { "tube triode", { { "drive", 0.6f } } },
        { "tube pentode", { { "drive", 0.6f }, { "tubetype", 1.0f } } },
        { "tape 15 ips", { { "drive", 0.6f }, { "character", 1.0f } } },
        { "tape 30 ips", { { "drive", 0.6f }, { "character", 1.0f }, { "tapespeed", 1.0f } } },
        { "iron, tone, mix and output", { { "drive", 0.8f }, { "character", 2.0f }, { "tone", -0.4f }, { "mix", 0.7f }, { "output", -3.0f } } },
        { "sizzle", { { "drive", 0.6f }, { "character", 3.0f } } },
        { "delta", { { "drive", 0.6f }, { "delta", 1.0f } } },
        { "auto gain", { { "drive", 0.9f }, { "character", 1.0f }, { "autogain", 1.0f } } },
    };

    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        const auto input = makeSignal (2, (int) (rate * 0.3));

        for (const auto& c : cases)
        {
            const auto& tool = toolRender (input, rate, c.setting);
            ASSERT_GT (tool.getNumSamples(), 0) << c.name;

            for (const auto blockSize : { 1, 37, 512, 4096 })
            {
                const auto instance = make();
                ASSERT_NE (instance, nullptr);
                instance->setBeforeActivation (valuesOf (*instance, c.setting));
                const auto out = render (*instance, input, rate, blockSize);
                EXPECT_EQ (differences (out, tool, (int) latency), "") << c.name << " at " << rate << " Hz in blocks of " << blockSize;
            }
        }
    }
}

//==================================================================================================
// A state saved by one instance loads into another: the same values, the same bytes saved again,
// the same sound.
TEST_P (ClapPlugin, StateSavedByOneInstanceRestoresAnother)
{
    const Setting setting = { { "drive", 0.8f }, { "character", 1.0f }, { "tapespeed", 1.0f }, { "tone", 0.25f }, { "mix", 0.5f }, { "output", -6.0f }, { "delta", 1.0f } };
    const auto first = make(), second = make();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    first->setBeforeActivation (valuesOf (*first, setting));

    const auto saved = first->saveState (100);   // the host takes it 100 bytes at a time
    ASSERT_TRUE (saved.has_value());
    ASSERT_TRUE (second->loadState (*saved, 13));

    for (const auto& info : first->parameters())
        EXPECT_EQ (second->value (info.id), first->value (info.id)) << info.name;

    EXPECT_EQ (second->saveState(), saved);

    const auto input = makeSignal (2, 24000);
    const auto a = render (*first, input, 48000.0, 512), b = render (*second, input, 48000.0, 512);
    EXPECT_EQ (differences (a, b, 0), "");
}

// The CLAP saves the very bytes the VST3 hands its host, the host's bypass included, and each
// format loads what the other saved.
TEST_P (ClapPlugin, StateIsTheVst3sStateAndEachLoadsTheOthers)
{
    const Setting setting = { { "drive", 0.7f }, { "character", 2.0f }, { "tone", -0.5f }, { "output", 3.0f }, { "autogain", 1.0f } };

    for (const auto bypassed : { false, true })
    {
        SCOPED_TRACE (bypassed ? "the host's bypass on" : "the host's bypass off");
        const auto vst3 = loadVst3 (48000.0, 512);
        const auto clap = make();
        ASSERT_NE (vst3, nullptr);
        ASSERT_NE (clap, nullptr);

        for (const auto& [id, value] : setting)
            vst3Parameter (*vst3, plugin::params::get (id).name)->setValueNotifyingHost (normalised (id, value));
        vst3->getBypassParameter()->setValueNotifyingHost (bypassed ? 1.0f : 0.0f);

        // The VST3's processor takes the values with its next block.
        vst3->prepareToPlay (48000.0, 512);
        juce::AudioBuffer<float> buffer (2, 512);
        buffer.clear();
        juce::MidiBuffer midi;
        vst3->processBlock (buffer, midi);
        vst3->releaseResources();

        auto values = valuesOf (*clap, setting);
        values.push_back ({ clap->idOf ("Bypass"), bypassed ? 1.0 : 0.0 });
        clap->setBeforeActivation (values);

        const auto fromVst3 = vst3ComponentState (*vst3);
        const auto fromClap = clap->saveState();
        ASSERT_FALSE (fromVst3.empty());
        ASSERT_TRUE (fromClap.has_value());
        EXPECT_EQ (*fromClap, fromVst3);

        // The VST3's state into a new CLAP, and the CLAP's into a new VST3.
        const auto otherClap = make();
        ASSERT_TRUE (otherClap->loadState (fromVst3));
        for (const auto& info : clap->parameters())
            EXPECT_EQ (otherClap->value (info.id), clap->value (info.id)) << info.name;

        const auto otherVst3 = loadVst3 (48000.0, 512);
        setVst3ComponentState (*otherVst3, *fromClap);
        for (const auto& [id, value] : setting)
        {
            const auto* name = plugin::params::get (id).name;
            EXPECT_NEAR (vst3Parameter (*otherVst3, name)->getValue(), normalised (id, value), 1e-6f) << name;
        }
        EXPECT_EQ (otherVst3->getBypassParameter()->getValue(), bypassed ? 1.0f : 0.0f);
        EXPECT_EQ (vst3ComponentState (*otherVst3), *fromClap);
    }
}

// What a host hands the CLAP as a state comes from outside. As with the VST3's: a private size
// that does not fit refuses the whole state (the plug-in keeps its values), private data of another
// form than the wrapper's is left unread, a stream is read as a whole however it is handed over
// but not past 100 MB, and a blob the plug-in's own checks refuse changes nothing. Each row runs in
// a child process: a crash or an exception through the C interface fails the row.
TEST_P (ClapPlugin, HostileStatesAreRefusedAndTheValuesKept)
{
    const auto ours = makeStateBlob (R"(<TarvenHolm><PARAM id="drive" value="0.8"/></TarvenHolm>)");
    const auto wellFormed = withPrivateData (ours, wrapperPrivateData (false));
    const auto pastTheEnd = wellFormed.size() - 31 + 1;   // one byte more than the state has room for

    juce::MemoryOutputStream manyChildren;   // a tree with no properties and 2^31 - 1 children
    manyChildren.writeString ("JUCEPrivateData");
    manyChildren.writeCompressedInt (0);
    manyChildren.writeCompressedInt (std::numeric_limits<int>::max());

    struct Case
    {
        const char* name;
        std::string state;
        bool loads, applied;
        size_t piece = SIZE_MAX;
        uint64_t length = 0;
        int64_t claimedExtra = 0;
        bool bypassed = false;
    };

    const Case cases[] = {
        { "the wrapper's own form", wellFormed, true, true },
        { "the wrapper's own form, the host's bypass on", withPrivateData (ours, wrapperPrivateData (true)), true, true, SIZE_MAX, 0, 0, true },
        { "handed over 7 bytes a read", wellFormed, true, true, 7 },
        { "ours alone, without the private data", std::string (static_cast<const char*> (ours.getData()), ours.getSize()), true, true },
        { "private data of another form: 2^31 - 1 children", withPrivateData (ours, manyChildren.getMemoryBlock()), true, true },
        { "a blob of ours with 20 000 attributes", withPrivateData (makeStateBlob ("<TarvenHolm" + manyAttributes (20000) + "/>"), wrapperPrivateData (false)), true, false },
        { "private size 0x80000000", withPrivateData (ours, wrapperPrivateData (false), 0x80000000ull), false, false },
        { "private size 2^64 - 5 000 000", withPrivateData (ours, wrapperPrivateData (false), ~0ull - 5000000 + 1), false, false },
        { "private size 2^63 - 1", withPrivateData (ours, wrapperPrivateData (false), 0x7fffffffffffffffull), false, false },
        { "private size 2^64 - 100", withPrivateData (ours, wrapperPrivateData (false), ~0ull - 100 + 1), false, false },
        { "private size one byte more than the state holds", withPrivateData (ours, wrapperPrivateData (false), pastTheEnd), false, false },
        { "a stream that goes on past 100 MB", wellFormed, false, false, 1 << 20, 101ull << 20 },
        { "a read that claims 100 000 bytes more than it gave", wellFormed, false, false, SIZE_MAX, 0, 100000 },
        { "nothing", "", false, false },
    };

    for (const auto& c : cases)
    {
        expectInChildProcess (
            [&]() -> std::string {
                const auto instance = make();

                if (instance == nullptr)
                    return "not made";

                const auto drive = instance->idOf ("Drive"), bypass = instance->idOf ("Bypass");
                instance->setBeforeActivation ({ { drive, 0.4 } });
                const auto before = instance->saveState();
                const auto loaded = instance->loadState (c.state, c.piece, c.length, c.claimedExtra);
                const auto after = instance->saveState();

                if (loaded != c.loads)
                    return loaded ? "loaded" : "not loaded";

                if (c.applied && (instance->value (drive) != (double) 0.8f || instance->value (bypass) != (c.bypassed ? 1.0 : 0.0)))
                    return "not applied: drive " + std::to_string (instance->value (drive)) + ", bypass " + std::to_string (instance->value (bypass));

                if (! c.applied && after != before)
                    return "the values changed";

                return {};
            },
            c.name);
    }
}

//==================================================================================================
// The host's bypass through the parameter flagged as the bypass: the 20 ms fade to the input
// delayed by the latency and back, to the bit as the VST3 does it when its host bypasses it. The
// two start alike, their values arriving with the first block.
TEST_P (ClapPlugin, BypassParameterFadesAsTheVst3sBypass)
{
    constexpr int blockSize = 256, blocks = 120;
    const Setting setting = { { "drive", 0.6f }, { "character", 1.0f } };
    const auto input = makeSignal (2, blockSize * blocks);

    const auto vst3 = loadVst3 (48000.0, blockSize);
    const auto clap = make();
    ASSERT_NE (vst3, nullptr);
    ASSERT_NE (clap, nullptr);
    vst3->prepareToPlay (48000.0, blockSize);
    ASSERT_TRUE (clap->activate (48000.0, blockSize));

    auto vst3Out = input, clapOut = input;
    auto* vst3Bypass = vst3->getBypassParameter();
    const auto clapBypass = clap->idOf ("Bypass");
    juce::MidiBuffer midi;

    for (int b = 0; b < blocks; ++b)
    {
        if (b == 0)
            for (const auto& [id, value] : setting)
            {
                vst3Parameter (*vst3, plugin::params::get (id).name)->setValueNotifyingHost (normalised (id, value));
                clap->queue ({ clap->idOf (plugin::params::get (id).name), (double) value });
            }

        // On for a while, off, and on again before the fade back is over.
        if (b == 20 || b == 60 || b == 63 || b == 100)
        {
            const auto on = b != 60;
            vst3Bypass->setValueNotifyingHost (on ? 1.0f : 0.0f);
            clap->queue ({ clapBypass, on ? 1.0 : 0.0 });
        }

        juce::AudioBuffer<float> vst3Block (vst3Out.getArrayOfWritePointers(), 2, b * blockSize, blockSize);
        vst3->processBlock (vst3Block, midi);

        float* channels[] = { clapOut.getWritePointer (0, b * blockSize), clapOut.getWritePointer (1, b * blockSize) };
        ASSERT_EQ (clap->process (channels, channels, blockSize), CLAP_PROCESS_CONTINUE);
    }

    EXPECT_EQ (differences (clapOut, vst3Out, 0), "");

    // Bypassed, once the fade is over: the input, late by the latency.
    juce::AudioBuffer<float> bypassedStretch (clapOut.getArrayOfWritePointers(), 2, 30 * blockSize, 30 * blockSize);
    juce::AudioBuffer<float> inputThen (const_cast<float* const*> (input.getArrayOfReadPointers()), 2, 30 * blockSize - (int) latency, 30 * blockSize);
    EXPECT_LT (maxDifference (bypassedStretch, inputThen), 1e-6f);

    vst3->releaseResources();
    clap->deactivate();
}

INSTANTIATE_TEST_SUITE_P (Builds, ClapPlugin, testing::ValuesIn (builds), [] (const auto& info) { return std::string (info.param.name); });
