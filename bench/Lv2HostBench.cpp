// The plug-in as an LV2 host runs it (lilv, stereo 48 kHz, blocks of 512, pink noise, drive 0.7),
// at every setting, beside a well-known 8x oversampled LV2 plug-in run the same way in the same
// rounds: LSP's stereo limiter at "Full x8 (3L)". Prints each row's time per block and its ratio to
// the reference, round by round, so that the machine's noise falls on both alike. Our CLAP runs in
// the same rounds through the tests' CLAP host (tests/clap/ClapHost.h), each setting taken from
// the LV2 instance's saved state, and is printed beside the LV2 with its ratio to it.
//
// usage: lv2_host_bench [--seconds S] [--rounds R] [--lv2-path PATH]
//   S seconds of audio per row in all (default 60), in R interleaved rounds (default 10); PATH is
//   where plug-ins are looked for (default: this build's LV2 folder, then /usr/lib/lv2).

#include "clap/ClapHost.h"
#include "support/PinkNoise.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
    // The noise length must stay a whole multiple of this. Instance::run and ClapRun::run copy
    // this many samples from their position without a wrap inside the copy, so another length
    // would read past the end of the noise.
    constexpr uint32_t blockSize = 512;
    constexpr double sampleRate = 48000.0;
    // Each atom port's buffer and pendingEvents both have this size. Instance::run copies the
    // whole of pendingEvents into a port, so the two must not differ.
    constexpr size_t atomCapacity = 1 << 16;   // both plug-ins ask for far less (ours 8696 bytes)
    constexpr const char* referenceUri = "http://lsp-plug.in/plugins/lv2/limiter_stereo";

    /** A setting is a control port's symbol, or else the URI of a parameter set with patch:Set. */
    struct Setting
    {
        // For a parameter the key is the plug-in's URI, a colon and the id. The part after the
        // last colon is what readBack looks up in the saved state and what checkInstance prints.
        std::string key;
        float value;
    };

    struct Row
    {
        std::string name, uri;
        std::vector<Setting> settings;
    };

    // The order matters. main takes the last row as the reference for every ratio and prints the
    // binaries of the first and last rows, so a new setting of ours goes before the reference.
    // Rows with our URI also get a CLAP run; the reference has none.
    std::vector<Row> makeRows()
    {
        const std::string ours = TARVEN_LV2_URI;
        // param ("drive", 0.7f) gives the key TARVEN_LV2_URI + ":drive", which is no port symbol,
        // so applySettings sends it as a patch:Set event.
        const auto param = [&ours] (const char* id, float value) { return Setting { ours + ":" + id, value }; };
        const auto drive = param ("drive", 0.7f);

        return {
            { "Tube Triode", ours, { drive, param ("character", 0), param ("tubetype", 0) } },
            { "Tube Pentode", ours, { drive, param ("character", 0), param ("tubetype", 1) } },
            { "Tape 15", ours, { drive, param ("character", 1), param ("tapespeed", 0) } },
            { "Tape 30", ours, { drive, param ("character", 1), param ("tapespeed", 1) } },
            { "Iron", ours, { drive, param ("character", 2) } },
            { "Sizzle", ours, { drive, param ("character", 3) } },
            { "LSP Limiter Stereo x8 (reference)", referenceUri, { { "g_in", 4 }, { "th", 0.1f }, { "ovs", 20 } } },
        };
    }

    //==============================================================================================
    class UridMap
    {
    public:
        // Gives a URI the same number on every call. Numbers start at 1 because LV2 keeps 0 for
        // "no URID".
        LV2_URID map (const char* uri)
        {
            // try_emplace leaves an existing entry alone and hands it back, so the candidate
            // number counts only for a new URI. The first URI gets 1 and sits at uris[0], the
            // second gets 2 and sits at uris[1].
            const auto [it, added] = ids.try_emplace (uri, (LV2_URID) (uris.size() + 1));
            if (added)
                uris.push_back (&it->first);   // a map's keys stay where they are
            return it->second;
        }

        // The inverse of map: the id is one more than the index. An id of 0, or one not given out
        // yet, yields null.
        const char* unmap (LV2_URID id) const { return id >= 1 && id <= uris.size() ? uris[id - 1]->c_str() : nullptr; }

        // The feature carries this object's address as its handle, so the map must stay where it
        // is while a plug-in holds the feature. The lambdas capture nothing, which lets them
        // convert to the C function pointers LV2 expects.
        LV2_URID_Map mapFeature { this, [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*> (h)->map (uri); } };
        LV2_URID_Unmap unmapFeature { this, [] (LV2_URID_Unmap_Handle h, LV2_URID id) { return static_cast<UridMap*> (h)->unmap (id); } };

    private:
        std::unordered_map<std::string, LV2_URID> ids;
        // Points at the keys inside ids. Growing an unordered_map rehashes it but does not move
        // its elements, so the pointers, and the C strings unmap returns, stay valid.
        std::vector<const std::string*> uris;
    };

    /** lilv's world and the nodes the host asks about. */
    struct World
    {
        // The world and its nodes already exist here, made by the member initialisers. The path
        // has to be set before lilv_world_load_all, which searches it.
        explicit World (const std::string& lv2Path)
        {
            auto* path = lilv_new_string (world, lv2Path.c_str());
            lilv_world_set_option (world, LILV_OPTION_LV2_PATH, path);
            lilv_node_free (path);
            lilv_world_load_all (world);
        }

        // The nodes were created in this world, so they are released before it.
        ~World()
        {
            for (auto* node : { audioPort, controlPort, atomPort, inputPort, connectionOptional, writable })
                lilv_node_free (node);
            lilv_world_free (world);
        }

        World (const World&) = delete;
        World& operator= (const World&) = delete;

        // Declared before the nodes because members are initialised in declaration order and each
        // node below needs the world.
        LilvWorld* const world = lilv_world_new();
        LilvNode* const audioPort = lilv_new_uri (world, LV2_CORE__AudioPort);
        LilvNode* const controlPort = lilv_new_uri (world, LV2_CORE__ControlPort);
        LilvNode* const atomPort = lilv_new_uri (world, LV2_ATOM__AtomPort);
        LilvNode* const inputPort = lilv_new_uri (world, LV2_CORE__InputPort);
        LilvNode* const connectionOptional = lilv_new_uri (world, LV2_CORE__connectionOptional);
        LilvNode* const writable = lilv_new_uri (world, LV2_PATCH__writable);
        UridMap urids;
    };

    //==============================================================================================
    /** One channel of pink noise (Paul Kellet's filter over a fixed-seed generator) at -12 dB RMS,
        which every row loops from the same start. */
    std::vector<float> makePinkNoise (size_t length, uint64_t seed)
    {
        // The level is set in two passes: the first filters the noise and sums its squares, the
        // second scales it. The same seed and length give the same samples in every run of the
        // program.
        std::vector<float> out (length);
        tarven::testing::PinkFilter filter;
        double sumSquares = 0.0;

        for (auto& sample : out)
        {
            // A linear congruential generator that relies on 64-bit unsigned wrap-around. The
            // shift by 40 keeps the upper 24 bits, 0 to 2^24 - 1; divided by 2^23 and less 1 they
            // span -1 up to just under 1.
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            const auto pink = filter.next ((double) (seed >> 40) / (double) (1ull << 23) - 1.0);
            sample = (float) pink;
            sumSquares += pink * pink;
        }

        // Scales the measured RMS to 0.25, and 20 log10 (0.25) is about -12 dB. The length must
        // not be zero.
        const auto gain = 0.25 / std::sqrt (sumSquares / (double) length);
        for (auto& sample : out)
            sample = (float) (sample * gain);
        return out;
    }

    /** The plug-in's blob in a JUCE plug-in's LV2 state: MemoryBlock::toBase64Encoding ("size." then
        six bits a character, least significant first) of AudioProcessor::copyXmlToBinary (a magic
        number, the length, the XML); empty when the text is none. */
    std::string blobInJuceState (const std::string& text)
    {
        // A character's index here is its six-bit value: '.' is 0, 'A' is 1 and '+' is 63.
        static const std::string alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
        // The first dot ends the decimal size. Later dots are data, since the dot is also the
        // digit 0.
        const auto dot = text.find ('.');
        if (dot == std::string::npos)
            return {};

        const auto size = (size_t) std::strtoul (text.substr (0, dot).c_str(), nullptr, 10);
        std::string bytes;
        uint32_t bits = 0, numBits = 0;

        // Stops at the stated number of bytes, so bits left over from the last character are
        // dropped.
        for (auto i = dot + 1; i < text.size() && bytes.size() < size; ++i)
        {
            const auto digit = alphabet.find (text[i]);
            if (digit == std::string::npos)
                return {};

            // New digits go in above the bits still waiting. Four characters make three bytes: the
            // count runs 6, then 12 (a byte out, 4 left), 10 (a byte out, 2 left), 8 (a byte out,
            // none left).
            bits |= (uint32_t) digit << numBits;
            numBits += 6;

            if (numBits >= 8)
            {
                bytes.push_back ((char) (bits & 0xff));
                bits >>= 8;
                numBits -= 8;
            }
        }

        // The eight bytes are the four of the magic number and the four of the length.
        // parametersInJuceBlob skips them without a check of its own, so a shorter result must
        // come back empty.
        return bytes.size() >= 8 && bytes.compare (0, 4, "VC2!") == 0 ? bytes : std::string();
    }

    /** The <PARAM id="" value=""/> elements of a JUCE plug-in's blob. */
    std::map<std::string, float> parametersInJuceBlob (const std::string& blob)
    {
        std::map<std::string, float> params;

        if (blob.empty())
            return params;

        // Past the eight header bytes. substr would throw on a shorter blob, but blobInJuceState
        // returns either at least eight bytes or none, and none has returned above.
        const auto xml = blob.substr (8);
        const auto attribute = [] (const std::string& tag, const std::string& name) -> std::optional<std::string> {
            // The space in front keeps a name from matching the end of a longer one. For id the
            // match is the five characters of a space, id, = and the quote, which is the name's
            // length plus 3, and the value starts after them.
            const auto at = tag.find (" " + name + "=\"");
            if (at == std::string::npos)
                return {};
            const auto start = at + name.size() + 3;
            return tag.substr (start, tag.find ('"', start) - start);
        };

        // Plain text search rather than an XML parser: each tag is cut from its start to the next
        // '>', and the search resumes one character further on.
        for (auto at = xml.find ("<PARAM "); at != std::string::npos; at = xml.find ("<PARAM ", at + 1))
        {
            const auto tag = xml.substr (at, xml.find ('>', at) - at);
            // A tag lacking either attribute is passed over. Should an id appear twice, the later
            // value replaces the earlier one.
            if (const auto id = attribute (tag, "id"), value = attribute (tag, "value"); id && value)
                params[*id] = std::strtof (value->c_str(), nullptr);
        }

        return params;
    }

    //==============================================================================================
    /** One running instance of one plug-in, with its port buffers. */
    class Instance
    {
    public:
        /** Empty, with the reason in error, where the plug-in is missing or cannot be run here. */
        static std::unique_ptr<Instance> create (World& w, const Row& row, std::string& error)
        {
            // The node serves just the lookup and is freed before the result is tested, so neither
            // way out leaks it.
            auto* uri = lilv_new_uri (w.world, row.uri.c_str());
            const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (w.world), uri);
            lilv_node_free (uri);

            if (plugin == nullptr)
            {
                error = "the plug-in " + row.uri + " is not in the LV2 path";
                return {};
            }

            // The constructor is private, which rules out std::make_unique. If setUp fails, the
            // unique_ptr destroys the half-built instance, and the destructor copes with any stage
            // it reached.
            std::unique_ptr<Instance> instance (new Instance (w, plugin));
            if (! instance->setUp (row, error))
                return {};
            return instance;
        }

        // Works for an instance at any stage of setUp: active is set after activation alone, and
        // the instance pointer is null until instantiation succeeds. LV2 wants deactivation before
        // the instance is freed.
        ~Instance()
        {
            if (active)
                lilv_instance_deactivate (instance);
            if (instance != nullptr)
                lilv_instance_free (instance);
        }

        // The plug-in holds raw pointers into this object's buffers, controls and options, so a
        // copy would share the handle and free it twice.
        Instance (const Instance&) = delete;
        Instance& operator= (const Instance&) = delete;

        /** One block from the noise at this instance's position, which then moves on. */
        void run (const std::vector<float>& left, const std::vector<float>& right)
        {
            // The copy runs to position + blockSize without a wrap. That holds because position
            // moves in whole blocks and main makes the noise 960 blocks long.
            std::memcpy (audioIn[0].data(), left.data() + position, blockSize * sizeof (float));
            std::memcpy (audioIn[1].data(), right.data() + position, blockSize * sizeof (float));
            // Kept before position moves on, so that checkInstance can find the input that belongs
            // to the output.
            blockStart = position;
            position = (position + blockSize) % left.size();

            // The atom buffers are prepared afresh for every block, because the plug-in overwrites
            // an output's header with the size of what it wrote, and an input must not deliver the
            // last block's events again.
            for (auto& port : atomPorts)
            {
                auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (port.buffer.data());

                // The settings from applySettings go out once, in the first block, to the first
                // atom input. Later blocks, and further atom inputs, get a sequence whose size
                // covers its body header alone, meaning no events. main's untimed warm-up takes
                // that first block, so the large copy stays out of the timings.
                if (port.isInput && ! pendingEvents.empty())
                {
                    std::memcpy (port.buffer.data(), pendingEvents.data(), pendingEvents.size());
                    pendingEvents.clear();
                }
                else if (port.isInput)
                {
                    *sequence = { { sizeof (LV2_Atom_Sequence_Body), sequenceType }, { 0, 0 } };
                }
                else
                {
                    // An output's size is the room the plug-in may write into.
                    sequence->atom = { (uint32_t) (atomCapacity - sizeof (LV2_Atom)), chunkType };
                }
            }

            // The ports were connected once in connectPorts, and the buffers have not moved since,
            // so nothing is reconnected per block.
            lilv_instance_run (instance, blockSize);
        }

        const std::vector<float>& output (int channel) const { return audioOut[(size_t) channel]; }
        /** Where in the noise the last block began. */
        size_t lastBlockStart() const { return blockStart; }
        std::string binary() const
        {
            // lilv allocates the parsed path, so it is copied into the string and then given back
            // with lilv_free.
            auto* path = lilv_file_uri_parse (lilv_node_as_uri (lilv_plugin_get_library_uri (plugin)), nullptr);
            std::string text = path;
            lilv_free (path);
            return text;
        }

        // The plug-in writes this value to its latency port while it runs, so it means something
        // after the first block; before that it is the port's initial value.
        std::optional<float> latency() const
        {
            if (! lilv_plugin_has_latency (plugin))
                return {};
            return controls[lilv_plugin_get_latency_port_index (plugin)];
        }

        /** Each setting as the plug-in has it now: a control port's value with its scale point's
            label, or a parameter as the plug-in's saved state has it; empty where it is not found. */
        std::vector<std::pair<std::optional<float>, std::string>> readBack (const Row& row) const
        {
            std::vector<std::pair<std::optional<float>, std::string>> values;
            // Asks the plug-in to save once for the whole row instead of once per parameter.
            const auto state = savedParameters();

            for (const auto& setting : row.settings)
            {
                // A port symbol cannot contain a colon, so a parameter's URI finds no port and
                // takes the other branch.
                if (const auto* port = lilv_plugin_get_port_by_symbol (plugin, symbol (setting.key)); port != nullptr)
                {
                    const auto value = controls[lilv_port_get_index (plugin, port)];
                    values.emplace_back (value, scalePointLabel (port, value));
                }
                else
                {
                    // Searches from the right because the URI may hold colons of its own: a key
                    // ending in ":drive" gives "drive", the id used in the saved XML.
                    const auto id = setting.key.substr (setting.key.rfind (':') + 1);
                    const auto it = state.find (id);
                    // A missing id becomes an empty value, not 0, so checkInstance can tell "not
                    // found" from a setting that really is 0.
                    values.emplace_back (it == state.end() ? std::nullopt : std::optional<float> (it->second), "");
                }
            }

            return values;
        }

    private:
        // One atom port with the buffer the plug-in is connected to; run fills or resets it
        // according to its direction.
        struct AtomPort
        {
            bool isInput;
            std::vector<uint8_t> buffer;
        };

        // Does nothing that can fail. setUp does the rest, where an error can be reported with a
        // reason.
        Instance (World& world, const LilvPlugin* p) : w (world), plugin (p) {}

        // Copies a node's text, or gives an empty string for null. Pass true for free when the
        // caller owns the node, as with the name from lilv_port_get_name.
        static std::string nodeText (LilvNode* node, bool free)
        {
            std::string text = node != nullptr ? lilv_node_as_string (node) : "";
            if (free)
                lilv_node_free (node);
            return text;
        }

        const LilvNode* symbol (const std::string& key) const
        {
            // The node is stored so the returned pointer stays valid as long as this instance.
            // Growth of the vector moves the owning pointers, not the nodes. Every call adds one,
            // even for a key seen before, so this belongs in set-up and checks, not in run.
            symbols.emplace_back (lilv_new_string (w.world, key.c_str()), &lilv_node_free);
            return symbols.back().get();
        }

        // Looks for a scale point whose value equals the port's exactly, and gives an empty label
        // when none does. The label is copied out because the points are freed before the return.
        std::string scalePointLabel (const LilvPort* port, float value) const
        {
            std::string label;
            auto* points = lilv_port_get_scale_points (plugin, port);
            LILV_FOREACH (scale_points, i, points)
            {
                const auto* point = lilv_scale_points_get (points, i);
                if (lilv_node_as_float (lilv_scale_point_get_value (point)) == value)
                    label = lilv_node_as_string (lilv_scale_point_get_label (point));
            }
            lilv_scale_points_free (points);
            return label;
        }

        // The order is fixed: refuse unsupported features, build the options, build the features
        // that point at them, instantiate, connect the ports, activate. Each failure leaves its
        // reason in error and the clean-up to the destructor.
        bool setUp (const Row& row, std::string& error)
        {
            // What this host provides: every block is 512 samples, which is also the bound it gives.
            const std::vector<std::string> provided { LV2_URID__map, LV2_URID__unmap, LV2_OPTIONS__options, LV2_BUF_SIZE__boundedBlockLength };
            auto* required = lilv_plugin_get_required_features (plugin);
            // The loop does not return at the first missing feature, so the node list is freed on
            // one path; with several missing, error names the last.
            LILV_FOREACH (nodes, i, required)
            {
                const std::string feature = lilv_node_as_uri (lilv_nodes_get (required, i));
                if (std::find (provided.begin(), provided.end(), feature) == provided.end())
                    error = "the plug-in " + row.uri + " requires " + feature + ", which this host does not provide";
            }
            lilv_nodes_free (required);
            if (! error.empty())
                return false;

            auto& urids = w.urids;
            // The options below hold the addresses of these members, not their values. They are
            // members rather than locals because savedBlob passes the same features to the plug-in
            // again, long after setUp has returned.
            std::fill (std::begin (blockLengths), std::end (blockLengths), (int32_t) blockSize);
            optionRate = (float) sampleRate;
            // Minimum, maximum and nominal length are all 512, as run never passes another. The
            // entry of zeros ends the array, which LV2 gives no count for.
            options = {
                { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), urids.map (LV2_ATOM__Int), &blockLengths[0] },
                { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), urids.map (LV2_ATOM__Int), &blockLengths[1] },
                { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t), urids.map (LV2_ATOM__Int), &blockLengths[2] },
                { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_PARAMETERS__sampleRate), sizeof (float), urids.map (LV2_ATOM__Float), &optionRate },
                { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
            };

            // Must be complete before the loop below takes the addresses of its elements, since a
            // later insertion could move them. The bounded block length is a bare promise, so it
            // carries no data.
            featureList = { { LV2_URID__map, &urids.mapFeature },
                            { LV2_URID__unmap, &urids.unmapFeature },
                            { LV2_OPTIONS__options, options.data() },
                            { LV2_BUF_SIZE__boundedBlockLength, nullptr } };
            for (auto& feature : featureList)
                features.push_back (&feature);
            // LV2 expects a null pointer at the end of the feature array.
            features.push_back (nullptr);

            instance = lilv_plugin_instantiate (plugin, sampleRate, features.data());
            if (instance == nullptr)
            {
                error = "the plug-in " + row.uri + " could not be instantiated";
                return false;
            }

            if (! connectPorts (row, error))
                return false;

            lilv_instance_activate (instance);
            // From here on the destructor has to deactivate as well as free.
            active = true;
            return true;
        }

        // Gives every port it knows a buffer, in port order, so the first audio port of a
        // direction is taken as left and the second as right.
        bool connectPorts (const Row& row, std::string& error)
        {
            const auto numPorts = lilv_plugin_get_num_ports (plugin);
            // Sized in full before the loop, because the plug-in keeps the addresses of single
            // elements. Resizing it later would leave those dangling.
            controls.assign (numPorts, 0.0f);
            std::vector<float> defaults (numPorts);
            lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, defaults.data());
            // With room for every port, push_back in the loop never relocates entries already
            // connected.
            atomPorts.reserve (numPorts);
            size_t numIn = 0, numOut = 0;

            for (uint32_t index = 0; index < numPorts; ++index)
            {
                const auto* port = lilv_plugin_get_port_by_index (plugin, index);
                const auto isInput = lilv_port_is_a (plugin, port, w.inputPort);

                if (lilv_port_is_a (plugin, port, w.audioPort))
                {
                    auto& channel = isInput ? numIn : numOut;
                    // Checked before the index is used: the buffer arrays have two channels, so a
                    // third port would run off their end.
                    if (channel == 2)
                        return fail (error, row, "has more than two audio " + std::string (isInput ? "inputs" : "outputs"));
                    auto& buffer = (isInput ? audioIn : audioOut)[channel++];
                    lilv_instance_connect_port (instance, index, buffer.data());
                }
                else if (lilv_port_is_a (plugin, port, w.controlPort))
                {
                    // lilv gives NaN for a port without a default, and such a port starts at 0.
                    // Output ports get an element too, which the plug-in writes into.
                    controls[index] = std::isnan (defaults[index]) ? 0.0f : defaults[index];
                    lilv_instance_connect_port (instance, index, &controls[index]);
                }
                else if (lilv_port_is_a (plugin, port, w.atomPort))
                {
                    atomPorts.push_back ({ isInput, std::vector<uint8_t> (atomCapacity) });
                    lilv_instance_connect_port (instance, index, atomPorts.back().buffer.data());
                }
                else if (! lilv_port_has_property (plugin, port, w.connectionOptional))
                {
                    // Reached by a port that is neither audio, control nor atom and is not marked
                    // as optional to connect. An optional one is left unconnected.
                    return fail (error, row, "has a port of a kind this host does not know: " + nodeText (lilv_port_get_name (plugin, port), true));
                }
            }

            // More than two ports in a direction were refused above, so this catches mono plug-ins
            // and those without audio on one side.
            if (numIn != 2 || numOut != 2)
                return fail (error, row, "is not stereo in and out");

            // Comes last because it needs the list of atom ports, and because the defaults written
            // in the loop would otherwise replace the settings.
            return applySettings (row, error);
        }

        // Control ports take their value at once. Parameters are written as events into one
        // sequence, which the first call of run delivers.
        bool applySettings (const Row& row, std::string& error)
        {
            const auto hasEventInput = std::any_of (atomPorts.begin(), atomPorts.end(), [] (auto& p) { return p.isInput; });
            auto* pluginUri = lilv_plugin_get_uri (plugin);
            auto& urids = w.urids;

            // Starts as zeros at full capacity and stays that size: run copies all of it, and the
            // sequence's own header tells the plug-in how much is in use. Without any parameter in
            // the row it is still a valid, empty sequence.
            pendingEvents.assign (atomCapacity, 0);
            LV2_Atom_Forge forge;
            lv2_atom_forge_init (&forge, &urids.mapFeature);
            lv2_atom_forge_set_buffer (&forge, pendingEvents.data(), pendingEvents.size());
            LV2_Atom_Forge_Frame sequenceFrame;
            lv2_atom_forge_sequence_head (&forge, &sequenceFrame, 0);

            for (const auto& setting : row.settings)
            {
                // Both tests are needed. An output control port is written by the plug-in, so a
                // value placed there would not be a setting.
                if (const auto* port = lilv_plugin_get_port_by_symbol (plugin, symbol (setting.key));
                    port != nullptr && lilv_port_is_a (plugin, port, w.controlPort) && lilv_port_is_a (plugin, port, w.inputPort))
                {
                    // The port already points at this element, so the plug-in sees the value in
                    // its next block without an event.
                    controls[lilv_port_get_index (plugin, port)] = setting.value;
                    continue;
                }

                auto* param = lilv_new_uri (w.world, setting.key.c_str());
                const auto isWritable = lilv_world_ask (w.world, pluginUri, w.writable, param);
                lilv_node_free (param);

                // A parameter must be declared writable and there must be an atom input to carry
                // the event. Failing here stops a mistyped key from being timed at the default
                // setting.
                if (! isWritable || ! hasEventInput)
                    return fail (error, row, "has no control input or writable parameter " + setting.key);

                LV2_Atom_Forge_Frame objectFrame;
                // Frame 0 puts every change at the very start of the first block, in the row's
                // order.
                lv2_atom_forge_frame_time (&forge, 0);
                lv2_atom_forge_object (&forge, &objectFrame, 0, urids.map (LV2_PATCH__Set));
                lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__property));
                lv2_atom_forge_urid (&forge, urids.map (setting.key.c_str()));
                lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__value));
                lv2_atom_forge_float (&forge, setting.value);
                // Closes the object. While its frame is open the forge counts whatever is written
                // towards its size, so the next event would become part of this one.
                lv2_atom_forge_pop (&forge, &objectFrame);
            }

            lv2_atom_forge_pop (&forge, &sequenceFrame);
            return true;
        }

        // Returns false so that callers can set the reason and leave in one statement.
        static bool fail (std::string& error, const Row& row, const std::string& why)
        {
            error = "the plug-in " + row.uri + " " + why;
            return false;
        }

        std::map<std::string, float> savedParameters() const { return parametersInJuceBlob (savedBlob()); }

    public:
        /** The plug-in's blob in the state it saves, for a JUCE plug-in; empty otherwise. */
        std::string savedBlob() const
        {
            // A plug-in without the state extension gives null here, and the blob is then empty.
            const auto* state = static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));
            if (state == nullptr)
                return {};

            struct Strings
            {
                LV2_URID stringType;
                std::vector<std::string> values;
            } strings { w.urids.map (LV2_ATOM__String), {} };

            // Called by the plug-in for each property it saves. It captures nothing, to fit the C
            // signature, and gets at the strings through the handle. The text is copied because
            // the plug-in's memory need not outlive the call, and strnlen leaves out the
            // terminator that an LV2 string's size includes.
            const auto store = [] (LV2_State_Handle handle, uint32_t, const void* value, size_t size, uint32_t type, uint32_t) -> LV2_State_Status {
                auto& s = *static_cast<Strings*> (handle);
                if (type == s.stringType)
                    s.values.emplace_back (static_cast<const char*> (value), strnlen (static_cast<const char*> (value), size));
                // Other types are passed over but still reported as stored, so the plug-in does
                // not take them for an error.
                return LV2_STATE_SUCCESS;
            };

            state->save (lilv_instance_get_handle (instance), store, &strings, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features.data());

            // The first string that decodes to a JUCE blob is the one; other strings in the state
            // come back empty and are skipped.
            for (const auto& text : strings.values)
                if (auto blob = blobInJuceState (text); ! blob.empty())
                    return blob;
            return {};
        }

    private:
        World& w;
        const LilvPlugin* plugin;
        LilvInstance* instance = nullptr;
        bool active = false;
        std::vector<LV2_Options_Option> options;
        int32_t blockLengths[3] {};
        float optionRate = 0;
        std::vector<LV2_Feature> featureList;
        std::vector<const LV2_Feature*> features;
        // Input and output are separate, so processing is not in place. The sizes must not change
        // once connectPorts has handed out the addresses.
        std::vector<float> audioIn[2] { std::vector<float> (blockSize), std::vector<float> (blockSize) };
        std::vector<float> audioOut[2] { std::vector<float> (blockSize), std::vector<float> (blockSize) };
        std::vector<float> controls;
        std::vector<AtomPort> atomPorts;
        std::vector<uint8_t> pendingEvents;
        size_t position = 0, blockStart = 0;
        // These initialisers use w, which must therefore stay declared above them. Looking the two
        // types up once keeps the map out of the timed run.
        const LV2_URID sequenceType = w.urids.map (LV2_ATOM__Sequence), chunkType = w.urids.map (LV2_ATOM__Chunk);
        // Mutable because readBack is const yet needs nodes through symbol.
        mutable std::vector<std::unique_ptr<LilvNode, decltype (&lilv_node_free)>> symbols;
    };

    //==============================================================================================
    /** What shows that an instance really processes: finite output that is not its input delayed
        by the latency it reports (as a bypass would give), and every setting read back from the
        plug-in as it was set. Prints them; false on a fault. */
    bool checkInstance (const Instance& instance, const Row& row, const std::vector<float> (&noise)[2])
    {
        const auto length = noise[0].size();
        // A negative or absent latency counts as 0, and the remainder keeps the subtraction below
        // from going under zero.
        const auto delay = (size_t) std::max (0.0f, instance.latency().value_or (0.0f)) % length;
        double difference = 0.0, sumSquares = 0.0;
        bool finite = true;

        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < blockSize; ++i)
            {
                const auto out = instance.output ((int) ch)[i];
                // The length is added before the delay is taken off because the arithmetic is
                // unsigned. After the 188 warm-up blocks the last one began at 95744; with a
                // latency of 65 its first output sample is compared with noise sample 95679.
                const auto in = noise[ch][(instance.lastBlockStart() + i + length - delay) % length];
                finite = finite && std::isfinite (out);
                // The largest difference over both channels. std::max keeps the old value when the
                // new one is NaN, which is why finite is tracked separately.
                difference = std::max (difference, (double) std::abs (out - in));
                sumSquares += (double) out * out;
            }

        // The small term keeps the logarithm finite: pure silence prints as -300 dB.
        std::printf ("  %-34s out %6.1f dB RMS", row.name.c_str(), 10.0 * std::log10 (sumSquares / (2.0 * blockSize) + 1e-30));
        if (const auto latency = instance.latency())
            std::printf (", latency %g", (double) *latency);

        bool ok = finite && difference > 1e-3;
        const auto values = instance.readBack (row);

        for (size_t i = 0; i < row.settings.size(); ++i)
        {
            const auto& key = row.settings[i].key;
            const auto& [value, label] = values[i];
            std::printf (", %s ", key.substr (key.rfind (':') + 1).c_str());

            // With an empty label the shorter format is used, and printf ignores the argument left
            // over.
            if (value)
                std::printf (label.empty() ? "%g" : "%g (%s)", (double) *value, label.c_str());
            else
                std::printf ("not found");

            // The value is tested before it is dereferenced. The tolerance allows for a
            // parameter's trip through text in the saved XML.
            ok = ok && value && std::abs (*value - row.settings[i].value) < 1e-4f;
        }

        std::printf ("\n");

        // The causes are told from the most basic up, and one is printed: a NaN would make the
        // other findings pointless.
        if (! finite)
            std::fprintf (stderr, "lv2_host_bench: %s: the output is not finite\n", row.name.c_str());
        else if (difference <= 1e-3)
            std::fprintf (stderr, "lv2_host_bench: %s: the output is the input; the plug-in does not process\n", row.name.c_str());
        else if (! ok)
            std::fprintf (stderr, "lv2_host_bench: %s: a setting did not reach the plug-in (read back above)\n", row.name.c_str());

        return ok;
    }

    //==============================================================================================
    /** Our CLAP through the tests' CLAP host, with a setting's LV2 instance's state, run as the LV2
        runs: the same noise into input buffers of its own, blocks of 512 into output buffers. */
    class ClapRun
    {
    public:
        ClapRun (const tarven::testing::clap::Module& module, const std::string& blob) : instance (module)
        {
            // Stops at the first step that fails. The state goes in before activation, and the
            // caller must look at ready before it calls run.
            ready = instance.created() && instance.loadState (blob) && instance.activate (sampleRate, blockSize);
        }

        bool ready = false;

        void run (const std::vector<float>& left, const std::vector<float>& right)
        {
            // The position starts at 0 as in Instance, so both formats hear the same noise from
            // the same place; the same whole-block rule applies to its length.
            std::memcpy (in[0].data(), left.data() + position, blockSize * sizeof (float));
            std::memcpy (in[1].data(), right.data() + position, blockSize * sizeof (float));
            position = (position + blockSize) % left.size();
            const float* inputs[] = { in[0].data(), in[1].data() };
            float* outputs[] = { out[0].data(), out[1].data() };
            instance.process (inputs, outputs, blockSize);
        }

        const std::vector<float>& output (int channel) const { return out[(size_t) channel]; }
        tarven::testing::clap::Instance instance;

    private:
        std::vector<float> in[2] { std::vector<float> (blockSize), std::vector<float> (blockSize) };
        std::vector<float> out[2] { std::vector<float> (blockSize), std::vector<float> (blockSize) };
        size_t position = 0;
    };

    /** The CLAP holds the LV2's setting (its saved state begins with the LV2's blob), reports the
        latency and gives finite output that is not its input. Prints them; false on a fault. */
    bool checkClap (ClapRun& clap, const std::string& name, const std::string& blob)
    {
        // A failed save becomes an empty string, which then does not match the LV2's blob.
        const auto saved = clap.instance.saveState().value_or (std::string());
        const auto latency = clap.instance.latency();
        double sumSquares = 0.0;
        bool finite = true;

        for (int ch = 0; ch < 2; ++ch)
            for (const auto x : clap.output (ch))
            {
                finite = finite && std::isfinite (x);
                sumSquares += (double) x * x;
            }

        // Compares just the first blob.size() bytes, so whatever the CLAP appends after the blob
        // does not count as a difference.
        const auto sameSetting = saved.compare (0, blob.size(), blob) == 0;
        std::printf ("  %-34s out %6.1f dB RMS, latency %u, %s\n", ("CLAP " + name).c_str(),
                     10.0 * std::log10 (sumSquares / (2.0 * blockSize) + 1e-30), latency, sameSetting ? "the LV2's setting" : "another setting");

        // The latency is a fixed expectation: a change of the engine's latency has to be made here
        // and in the message below too.
        if (! finite || sumSquares <= 0.0 || ! sameSetting || latency != 65)
        {
            std::fprintf (stderr, "lv2_host_bench: CLAP %s: %s\n", name.c_str(),
                          ! finite ? "the output is not finite" : sumSquares <= 0.0 ? "the output is silent"
                                                              : ! sameSetting       ? "the setting did not reach the plug-in"
                                                                                    : "the latency is not 65");
            return false;
        }

        return true;
    }

    // Takes a copy to sort, because the callers' lists must keep their round order for the ratios.
    // An even count gives the mean of the middle two: with 10 rounds, values 4 and 5 counted from
    // 0. The list must not be empty.
    double median (std::vector<double> values)
    {
        std::sort (values.begin(), values.end());
        const auto n = values.size();
        return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
    }

    /** lilv takes only absolute folders in its path. */
    std::string absolutePaths (const std::string& path)
    {
        std::string result;
        for (size_t start = 0; start <= path.size();)
        {
            // Without a further colon find gives npos, and min turns that into the end of the
            // text. Empty entries are dropped, so "a::b" gives two folders, each resolved against
            // the current directory.
            const auto end = std::min (path.find (':', start), path.size());
            if (end > start)
                result += (result.empty() ? "" : ":") + std::filesystem::absolute (path.substr (start, end - start)).string();
            start = end + 1;
        }
        return result;
    }

    bool parsePositive (const char* text, double maximum, double& value)
    {
        char* end = nullptr;
        value = std::strtod (text, &end);
        // Refuses text without a number, anything trailing it ("10s"), zero, negatives and NaN,
        // for which no comparison holds; infinity fails against the maximum.
        return end != text && *end == '\0' && value > 0.0 && value <= maximum;
    }
}   // namespace

// Runs in stages that each build on the one before: load every row, warm and check the LV2
// instances, make the CLAP runs from their saved states, then time all of them in rounds and print
// two tables. A wrong option ends with 2, any other failure with 1.
int main (int argc, char** argv)
{
    double seconds = 60.0, rounds = 10.0;
    // The folder that holds the built bundle comes first in the path, then the system's.
    const std::string bundle = TARVEN_LV2_BUNDLE, defaultPath = bundle.substr (0, bundle.rfind ('/')) + ":/usr/lib/lv2";
    auto lv2Path = defaultPath;

    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;

        // A known option with a missing or unusable value falls through to the usage text, as an
        // unknown one does.
        if (arg == "--seconds" && hasValue && parsePositive (argv[i + 1], 3600.0, seconds))
            ++i;
        else if (arg == "--rounds" && hasValue && parsePositive (argv[i + 1], 1000.0, rounds) && rounds == std::floor (rounds))
            ++i;
        else if (arg == "--lv2-path" && hasValue)
            lv2Path = absolutePaths (argv[++i]);
        else
        {
            std::fprintf (stderr,
                          "usage: lv2_host_bench [--seconds S] [--rounds R] [--lv2-path PATH]\n"
                          "  S seconds of audio per row in all (default 60, at most 3600), in R interleaved rounds\n"
                          "  (a whole number, default 10); PATH: where plug-ins are looked for (default %s)\n",
                          defaultPath.c_str());
            return 2;
        }
    }

    // Declared before the instances so that it is destroyed after them; they refer to it and own
    // nodes made in it.
    World world (lv2Path);
    const auto rows = makeRows();
    std::vector<std::unique_ptr<Instance>> instances;

    for (const auto& row : rows)
    {
        std::string error;
        instances.push_back (Instance::create (world, row, error));

        if (instances.back() == nullptr)
        {
            std::fprintf (stderr, "lv2_host_bench: %s (LV2 path %s)%s\n", error.c_str(), lv2Path.c_str(),
                          row.uri == referenceUri ? "; the reference is Debian's lsp-plugins-lv2 (scripts/setup.sh installs it)"
                                                  : "; build the target TarvenHolm_LV2");
            return 1;
        }
    }

    // 512 * 960 = 491520 samples, a whole number of blocks, so each position returns exactly to 0.
    const auto noiseLength = (size_t) blockSize * 960;   // 10.24 s, looped
    const std::vector<float> noise[2] { makePinkNoise (noiseLength, 1), makePinkNoise (noiseLength, 2) };
    const auto& left = noise[0];
    const auto& right = noise[1];
    const auto blockSeconds = blockSize / sampleRate;

    // Two seconds each before timing: settings applied, smoothing and crossfades over, caches warm.
    std::printf ("Plug-ins (stereo, %g Hz, blocks of %u, pink noise at -12 dB RMS), after 2 s:\n", sampleRate, blockSize);
    bool allWell = true;

    for (size_t r = 0; r < rows.size(); ++r)
    {
        // 2 s is 187.5 blocks, rounded up to 188.
        for (int b = 0; b < (int) std::ceil (2.0 / blockSeconds); ++b)
            instances[r]->run (left, right);
        // The check stands left of the && so that it runs, and prints its line, for every row even
        // after one has failed.
        allWell = checkInstance (*instances[r], rows[r], noise) && allWell;
    }

    std::printf ("  from %s\n  and  %s\n", instances.front()->binary().c_str(), instances.back()->binary().c_str());

    if (! allWell)
        return 1;

    // Our CLAP beside each of our LV2 rows, with that row's setting.
    std::string error;
    const auto* clapModule = tarven::testing::clap::Module::load (TARVEN_CLAP_MODULE, error);

    if (clapModule == nullptr)
    {
        std::fprintf (stderr, "lv2_host_bench: %s; build the target TarvenHolm_CLAP\n", error.c_str());
        return 1;
    }

    std::vector<size_t> clapOf;   // the LV2 row each CLAP run has its setting from
    std::vector<std::unique_ptr<ClapRun>> claps;

    for (size_t r = 0; r < rows.size(); ++r)
    {
        // The reference has no CLAP counterpart here.
        if (rows[r].uri != TARVEN_LV2_URI)
            continue;

        // Taken after the warm-up and the check above, when the settings have reached the plug-in
        // and been read back; before the first block they would still be waiting in pendingEvents.
        const auto blob = instances[r]->savedBlob();
        claps.push_back (std::make_unique<ClapRun> (*clapModule, blob));
        clapOf.push_back (r);

        if (! claps.back()->ready)
        {
            std::fprintf (stderr, "lv2_host_bench: the CLAP %s did not take the LV2's state or activate\n", TARVEN_CLAP_MODULE);
            return 1;
        }

        for (int b = 0; b < (int) std::ceil (2.0 / blockSeconds); ++b)
            claps.back()->run (left, right);
        allWell = checkClap (*claps.back(), rows[r].name, blob) && allWell;
    }

    std::printf ("  from %s\n", TARVEN_CLAP_MODULE);

    if (! allWell)
        return 1;

    // Every row timed in turn: the LV2 rows, then the CLAP runs.
    std::vector<std::function<void()>> runs;
    // The lambdas refer to elements of the vectors, so neither instances nor claps may grow from
    // here on.
    for (auto& instance : instances)
        runs.push_back ([&instance, &left, &right] { instance->run (left, right); });
    for (auto& clap : claps)
        runs.push_back ([&clap, &left, &right] { clap->run (left, right); });

    // Round by round, each row in turn (starting one further on each round), so that what else the
    // machine does falls on every row alike; each round's ratio is to the reference in that round.
    const auto numRounds = (size_t) rounds;
    // The audio per row is split evenly over the rounds and rounded to whole blocks. One second
    // over 1000 rounds is about 0.09 blocks each, which would round to none, so at least one is
    // run.
    const auto blocksPerRound = std::max (1, (int) std::lround (seconds / rounds / blockSeconds));
    std::vector<std::vector<double>> micros (runs.size());
    const auto reference = rows.size() - 1;

    for (size_t round = 0; round < numRounds; ++round)
    {
        for (size_t n = 0; n < runs.size(); ++n)
        {
            // There are 13 runs, seven LV2 and six CLAP: round 0 goes from 0 to 12, round 1 from 1
            // to 12 and then 0.
            const auto r = (round + n) % runs.size();
            const auto start = std::chrono::steady_clock::now();

            for (int b = 0; b < blocksPerRound; ++b)
                runs[r]();

            const std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - start;
            // One entry per run and round, so micros[r][round] of different rows belong to the
            // same round and can be divided. The time includes the copy of the noise and the call
            // through std::function, which both formats share.
            micros[r].push_back (elapsed.count() / blocksPerRound);

            // Looked at after the clock has stopped, so it costs the measurement nothing. It
            // covers the left channel of the round's last block.
            const auto& output = r < rows.size() ? instances[r]->output (0) : claps[r - rows.size()]->output (0);
            if (! std::all_of (output.begin(), output.end(), [] (float x) { return std::isfinite (x); }))
            {
                std::fprintf (stderr, "lv2_host_bench: %s%s: the output is not finite\n", r < rows.size() ? "" : "CLAP ",
                              rows[r < rows.size() ? r : clapOf[r - rows.size()]].name.c_str());
                return 1;
            }
        }
    }

    std::printf ("\nRounds: %zu of %.2f s of audio per row; medians over the rounds, each round's ratio to the reference in it\n\n",
                 numRounds, blocksPerRound * blockSeconds);
    std::printf ("| row | µs per block | %% of real time | ratio to the reference | ratio's range |\n|---|---|---|---|---|\n");

    for (size_t r = 0; r < rows.size(); ++r)
    {
        std::vector<double> ratios;
        // Dividing within each round and then taking the median lets a slow spell that hit both
        // rows cancel out, which a ratio of two medians would not do. The reference's own row
        // gives 1.
        for (size_t round = 0; round < numRounds; ++round)
            ratios.push_back (micros[r][round] / micros[reference][round]);

        const auto us = median (micros[r]);
        // A block lasts about 10.67 ms, so 100 µs per block would be 0.94 % of real time.
        std::printf ("| %s | %.1f | %.2f | %.2f | %.2f–%.2f |\n", rows[r].name.c_str(), us, 100.0 * us * 1e-6 / blockSeconds,
                     median (ratios), *std::min_element (ratios.begin(), ratios.end()), *std::max_element (ratios.begin(), ratios.end()));
    }

    // The CLAP beside the LV2, each round's ratio to the LV2 of the same setting in it.
    std::printf ("\nThe CLAP through our CLAP host beside the LV2 through lilv:\n\n");
    std::printf ("| setting | LV2 µs per block | CLAP µs per block | CLAP / LV2 | ratio's range |\n|---|---|---|---|---|\n");
    std::vector<double> allRatios;

    for (size_t c = 0; c < claps.size(); ++c)
    {
        // clapOf leads back to the LV2 row whose state this CLAP run was given, so the two
        // compared hold the same setting.
        const auto lv2 = clapOf[c], clap = rows.size() + c;
        std::vector<double> ratios;
        for (size_t round = 0; round < numRounds; ++round)
            ratios.push_back (micros[clap][round] / micros[lv2][round]);
        // Pooled unweighted: six settings over the default 10 rounds give 60 ratios for the
        // closing median.
        allRatios.insert (allRatios.end(), ratios.begin(), ratios.end());

        std::printf ("| %s | %.1f | %.1f | %.3f | %.3f–%.3f |\n", rows[lv2].name.c_str(), median (micros[lv2]), median (micros[clap]),
                     median (ratios), *std::min_element (ratios.begin(), ratios.end()), *std::max_element (ratios.begin(), ratios.end()));
    }

    std::printf ("\nCLAP / LV2 over every setting and round: median %.3f\n", median (allRatios));

    return 0;
}
