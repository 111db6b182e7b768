#pragma once

#include <juce_core/juce_core.h>

namespace tarven::cli
{
    /** One subcommand of the tarven-holm tool: its name, a line for the overview, its full help
        and the function that runs it with the arguments after its name. */
    struct Command
    {
        const char* name;
        const char* summary;
        const char* usage;
        int (*run) (const juce::StringArray& args);
    };

    /** The subcommands, in the order the overview lists them. Each returns the process's exit
        code and reports a failure as one line on standard error. */
    struct Commands
    {
        static int render (const juce::StringArray&);
        static int plot (const juce::StringArray&);
        static int generate (const juce::StringArray&);
        static int snapshot (const juce::StringArray&);
        static int settings (const juce::StringArray&);
        static int presets (const juce::StringArray&);

        static const std::vector<Command>& all();

        /** Prints "tarven-holm: <message>" on standard error, as one line, and returns 1. */
        static int fail (const juce::String& message);

        /** The text with what could break it into lines or steer a terminal escaped C-style, so
            that a file name stays on its line: newline, carriage return and tab as \n, \r, \t,
            a backslash as \\, other control characters (C0, DEL) as \xNN and C1 ones as \u00NN. */
        static juce::String oneLine (const juce::String& text);
    };
}
