#pragma once

#include "plugin/FactoryPresets.h"

#include <juce_core/juce_core.h>

namespace tarven::plugin
{
    class TarvenHolmProcessor;
}

/** The factory presets as hosts read them: the plug-in's state with a preset's values, the
    LV2 bundle's Turtle for them and Steinberg's preset files for the VST3. */
namespace tarven::presets
{
    /** Sets every parameter to the preset's value or else to its default, notifying the host. */
    void apply (const plugin::presets::Preset&, plugin::TarvenHolmProcessor&);

    /** The state blob the plug-in saves with the preset's values (getStateInformation). */
    juce::MemoryBlock stateOf (const plugin::presets::Preset&);

    /** The preset's URI: the plug-in's, then ":preset-" and its slug, beside the ":preset1"
        JUCE gives the "Default" program. */
    juce::String lv2Uri (const juce::String& pluginUri, const plugin::presets::Preset&);

    /** presets.ttl: every preset with its label and its state, the plug-in's blob as the LV2
        wrapper stores it (base64 text under <plugin>:StateString). */
    juce::String lv2PresetsTurtle (const juce::String& pluginUri);

    /** The manifest's statements for the presets, so that hosts find them without loading
        presets.ttl first. */
    juce::String lv2ManifestTurtle (const juce::String& pluginUri);

    /** The VST3 processor component's class ID as preset files write it: 32 hex digits. */
    juce::String vst3ClassId();

    /** A .vstpreset file holding the state the VST3 wrapper's getState writes for the blob:
        the "VST3" header (version 1, the class ID, the chunk list's offset), the "Comp" chunk,
        then the chunk list, little endian. */
    juce::MemoryBlock vstPresetFile (const juce::MemoryBlock& pluginState);
}
