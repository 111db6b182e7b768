#pragma once

#include "CommandLine.h"

#include "plugin/TarvenHolmProcessor.h"

namespace tool
{
    /** The seven parameter flags of render and plot, and the state blob files.

        Flags are applied after a --state file, so "--state a.state --drive 0.8" is that state with
        more drive. Every value is checked against the parameter's range before anything is set.
    */
    struct ParameterFlags
    {
        /** "drive", "character", ... : the flag names, also the parameters' identifiers. */
        static std::set<juce::String> names();

        /** One line per flag for --help. */
        static juce::String help();

        /** The flags that choose one of the six character settings: "--character tape --tapespeed 30". */
        static juce::String flagsFor (const holm::CharacterSetting&);

        /** Checks every parameter flag present and sets the processor's parameters to them. */
        static juce::Result apply (const CommandLine&, TarvenHolmProcessor&);

        /** The processor as the command line asks for it: the --state file if given (relative to
            the working folder), then the parameter flags on top of it. */
        static juce::Result configure (const CommandLine&, TarvenHolmProcessor&);

        /** Reads a state blob as a host saves it; refuses anything the plug-in would ignore. */
        static juce::Result loadState (const juce::File&, TarvenHolmProcessor&);

        /** Writes the processor's state blob, through a temporary file beside the target. */
        static juce::Result saveState (const juce::File&, TarvenHolmProcessor&);
    };
}
