#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <set>

namespace tarven::cli
{
    /** The arguments of one subcommand: positional words and "--name value" or "--name" flags.

    parse() accepts only the flags it is told about: an unknown flag, a flag given twice or a
    flag without its value is an error, worded for a single line on standard error.
*/
    class CommandLine
    {
    public:
        /** Flags that take a value ("--drive 0.5") and flags that stand alone ("--float"). */
        juce::Result parse (const juce::StringArray& args,
                            const std::set<juce::String>& valueFlags,
                            const std::set<juce::String>& switchFlags);

        bool has (const juce::String& flag) const { return values.count (flag) > 0; }
        juce::String get (const juce::String& flag) const { return has (flag) ? values.at (flag) : juce::String(); }

        /** Reads a flag's value as a finite number within [low, high]; keeps value if the flag is absent. */
        juce::Result getNumber (const juce::String& flag, double low, double high, double& value) const;

        /** The one positional word of a command that draws a picture, as a .png file relative to the
        working folder; command names the command for the hint to its --help. */
        juce::Result getPngOutput (const juce::String& command, juce::File& out) const;

        /** The words that are not flags nor flag values, in order. */
        juce::StringArray positional;

        /** Parses a whole decimal number (no trailing characters, finite). */
        static bool parseNumber (const juce::String& text, double& value);

    private:
        std::map<juce::String, juce::String> values;
    };
}
