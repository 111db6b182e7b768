#include "presets/PresetFiles.h"

#include "plugin/TarvenHolmProcessor.h"

namespace tarven::presets
{
    void apply (const plugin::presets::Preset& preset, plugin::TarvenHolmProcessor& processor)
    {
        for (const auto& row : plugin::params::table)
            processor.setPlainValue (row.id, plugin::presets::valueOf (preset, row.id));
    }

    juce::MemoryBlock stateOf (const plugin::presets::Preset& preset)
    {
        plugin::TarvenHolmProcessor processor;
        apply (preset, processor);

        juce::MemoryBlock state;
        processor.getStateInformation (state);
        return state;
    }

    juce::String lv2Uri (const juce::String& pluginUri, const plugin::presets::Preset& preset)
    {
        return pluginUri + ":preset-" + plugin::presets::slugOf (preset);
    }

    namespace
    {
        /** The statements both files make about a preset, up to its last property. */
        juce::String presetHead (const juce::String& pluginUri, const plugin::presets::Preset& preset)
        {
            return "<" + lv2Uri (pluginUri, preset) + ">\n"
                                                      "\ta pset:Preset ;\n"
                                                      "\tlv2:appliesTo <"
                   + pluginUri + "> ;\n"
                                 "\trdfs:label \""
                   + preset.name + "\" ;\n";
        }
    }

    juce::String lv2PresetsTurtle (const juce::String& pluginUri)
    {
        juce::String turtle = "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                              "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
                              "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                              "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n";

        // The wrapper keeps the blob as JUCE's base64 text, whose letters need no escaping.
        for (const auto& preset : plugin::presets::table)
            turtle << "\n"
                   << presetHead (pluginUri, preset) << "\tstate:state [\n"
                   << "\t\t<" << pluginUri << ":StateString> \"" << stateOf (preset).toBase64Encoding() << "\" ;\n"
                   << "\t] .\n";

        // The property the blob is stored under, declared as the bundle declares the program's.
        turtle << "\n<" << pluginUri << ":StateString>\n"
               << "\ta <http://www.w3.org/1999/02/22-rdf-syntax-ns#Property> ;\n"
               << "\trdfs:label \"State\" ;\n"
               << "\trdfs:range <http://lv2plug.in/ns/ext/atom#String> .\n";

        return turtle;
    }

    juce::String lv2ManifestTurtle (const juce::String& pluginUri)
    {
        juce::String turtle;

        for (const auto& preset : plugin::presets::table)
            turtle << "\n"
                   << presetHead (pluginUri, preset) << "\trdfs:seeAlso <presets.ttl> .\n";

        return turtle;
    }

    juce::String vst3ClassId()
    {
        // The wrapper's component ID, built as JUCE's VST3 wrapper does when it does not stand in
        // for a VST2: two fixed words, then the maker's and the plug-in's codes; each word's
        // bytes from the most significant, as the SDK writes them outside Windows.
        juce::String id;

        for (const auto word : { 0xABCDEF01u, 0x9182FAEBu, (juce::uint32) JucePlugin_ManufacturerCode, (juce::uint32) JucePlugin_PluginCode })
            id << juce::String::toHexString ((juce::int64) word).paddedLeft ('0', 8).toUpperCase();

        return id;
    }

    namespace
    {
        /** What the VST3 wrapper's getState writes: the plug-in's blob, then the wrapper's own
            data (its bypass, off) behind a zero, its size and an identifier at the very end. */
        juce::MemoryBlock componentState (const juce::MemoryBlock& pluginState)
        {
            juce::MemoryOutputStream out;
            out.write (pluginState.getData(), pluginState.getSize());

            juce::MemoryOutputStream extra;
            extra.writeInt64 (0);
            juce::ValueTree privateData ("JUCEPrivateData");
            privateData.setProperty ("Bypass", juce::var (false), nullptr);
            privateData.writeToStream (extra);
            extra.writeInt64 ((juce::int64) (extra.getDataSize() - sizeof (juce::int64)));
            extra << "JUCEPrivateData";

            out.write (extra.getData(), extra.getDataSize());
            return out.getMemoryBlock();
        }
    }

    juce::MemoryBlock vstPresetFile (const juce::MemoryBlock& pluginState)
    {
        const auto component = componentState (pluginState);
        const auto classId = vst3ClassId();
        jassert (classId.length() == 32);

        constexpr juce::int64 headerSize = 4 + 4 + 32 + 8;
        const auto listOffset = headerSize + (juce::int64) component.getSize();

        juce::MemoryOutputStream out;
        out.write ("VST3", 4);
        out.writeInt (1);
        out.write (classId.toRawUTF8(), 32);
        out.writeInt64 (listOffset);
        out.write (component.getData(), component.getSize());

        out.write ("List", 4);
        out.writeInt (1);
        out.write ("Comp", 4);
        out.writeInt64 (headerSize);
        out.writeInt64 ((juce::int64) component.getSize());

        return out.getMemoryBlock();
    }
}
