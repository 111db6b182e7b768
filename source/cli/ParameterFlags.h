#pragma once

#include "cli/CommandLine.h"

#include "plugin/FactoryPresets.h"
#include "plugin/TarvenHolmProcessor.h"
#include "presets/UserPresets.h"

#include <optional>

namespace tarven::cli
{
    /** The parameter flags of render and plot, one per row of the parameter table, and the state
        blob files.

        Flags are applied after a --state file or a --preset (a factory preset or else one of the user's, by name; not both),
        so "--state a.state --drive 0.8" is that state with more drive. Every value is checked
        against the parameter's range before anything is set.
    */
    struct ParameterFlags
    {
        /** The flag names, as the table spells them: mostly the parameters' identifiers. */
        static std::set<juce::String> names();

        /** One line per flag for --help. */
        static juce::String help();

        /** A parameter's flag, with its dashes ("--auto-gain"), its values ("0..1",
            "tube|tape|iron|sizzle") and its default ("0.3", "tube"), as help and the manual page
            show them. */
        static juce::String flagOf (const plugin::params::Parameter&);
        static juce::String valuesOf (const plugin::params::Parameter&);
        static juce::String defaultOf (const plugin::params::Parameter&);

        /** The flags that choose one of the six character settings: "--character tape --tapespeed 30". */
        static juce::String flagsFor (const engine::CharacterSetting&);

        /** Checks every parameter flag present and sets the processor's parameters to them. */
        static juce::Result apply (const CommandLine&, plugin::TarvenHolmProcessor&);

        /** The processor as the command line asks for it: the --state file (relative to the
            working folder) or the --preset if given, then the parameter flags on top of it. */
        static juce::Result configure (const CommandLine&, plugin::TarvenHolmProcessor&);

        /** What configure does, with the --state file read once, for configuring many processors
            alike: a batch render builds one per file, on its worker threads. */
        struct Configuration
        {
            /** Keeps the flags, finds the --preset and reads the --state file, if given; refuses
                the two together. Sets nothing yet. */
            juce::Result read (const CommandLine&);

            /** Restores the state as a host's blob, refusing anything the plug-in would ignore,
                then applies the flags. Only reads this object, so threads may share it. */
            juce::Result configure (plugin::TarvenHolmProcessor&) const;

        private:
            CommandLine line;
            juce::File stateFile;
            juce::MemoryBlock state;
            const plugin::presets::Preset* preset = nullptr;
            std::optional<presets::Values> userPreset;   // a user's preset, when --preset names no factory one
        };

        /** Writes the processor's state blob, through a temporary file beside the target. */
        static juce::Result saveState (const juce::File&, plugin::TarvenHolmProcessor&);
    };
}
