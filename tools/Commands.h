#pragma once

#include <juce_core/juce_core.h>

namespace tool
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

        static const std::vector<Command>& all();

        /** Prints "tarven-holm: <message>" on standard error and returns 1. */
        static int fail (const juce::String& message);
    };
}
