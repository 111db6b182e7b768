// Writes the factory presets into the build: the LV2 bundle's presets.ttl and its manifest's
// entries for them, and the VST3 preset files. Run by the build after the plug-ins are linked.
// Also wraps one saved state in a VST3 preset file, for the host tests' states of the window's
// own features (its A/B slots, a preset's name), which no factory preset has.

#include "presets/PresetFiles.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
    int fail (const juce::String& message)
    {
        std::cerr << "tarven-write-presets: " << message << std::endl;
        return 1;
    }

    bool write (const juce::File& file, const void* data, size_t size)
    {
        return file.replaceWithData (data, size);
    }

    // Everything below this line in the manifest is ours: run again, it replaces it.
    constexpr const char* manifestMarker = "\n# The factory presets, from the preset table.\n";

    int writeLv2 (const juce::File& bundle, const juce::String& pluginUri)
    {
        const auto manifest = bundle.getChildFile ("manifest.ttl");

        if (! manifest.existsAsFile())
            return fail ("no manifest.ttl in " + bundle.getFullPathName());

        const auto presets = tarven::presets::lv2PresetsTurtle (pluginUri);

        if (! write (bundle.getChildFile ("presets.ttl"), presets.toRawUTF8(), presets.getNumBytesAsUTF8()))
            return fail ("cannot write " + bundle.getChildFile ("presets.ttl").getFullPathName());

        auto text = manifest.loadFileAsString().upToFirstOccurrenceOf (manifestMarker, false, false);
        text << manifestMarker << tarven::presets::lv2ManifestTurtle (pluginUri);

        if (! write (manifest, text.toRawUTF8(), text.getNumBytesAsUTF8()))
            return fail ("cannot write " + manifest.getFullPathName());

        return 0;
    }

    int writeVst3 (const juce::File& folder)
    {
        if (! folder.createDirectory())
            return fail ("cannot make " + folder.getFullPathName());

        for (const auto& preset : tarven::plugin::presets::table)
        {
            const auto file = folder.getChildFile (juce::String (preset.name) + ".vstpreset");
            const auto data = tarven::presets::vstPresetFile (tarven::presets::stateOf (preset));

            if (! write (file, data.getData(), data.getSize()))
                return fail ("cannot write " + file.getFullPathName());
        }

        return 0;
    }

    int writeVst3Preset (const juce::File& stateFile, const juce::File& out)
    {
        juce::MemoryBlock state;

        if (! stateFile.loadFileAsData (state) || state.isEmpty())
            return fail ("cannot read " + stateFile.getFullPathName());

        const auto data = tarven::presets::vstPresetFile (state);

        if (! write (out, data.getData(), data.getSize()))
            return fail ("cannot write " + out.getFullPathName());

        return 0;
    }
}

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    // The parameter tree needs JUCE's message manager.
    const juce::ScopedJuceInitialiser_GUI juce;

    if (args.size() == 3 && args[0] == "--lv2")
        return writeLv2 (juce::File (args[1]), args[2]);

    if (args.size() == 2 && args[0] == "--vst3")
        return writeVst3 (juce::File (args[1]));

    if (args.size() == 3 && args[0] == "--vst3-preset")
        return writeVst3Preset (juce::File (args[1]), juce::File (args[2]));

    return fail ("usage: tarven-write-presets --lv2 BUNDLE PLUGIN_URI | --vst3 FOLDER | --vst3-preset STATE_FILE OUT.vstpreset");
}
