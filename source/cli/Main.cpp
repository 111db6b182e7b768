// tarven-holm: the command-line companion of the plug-in. Renders files offline through the very
// same processor, plots the characters and writes the demo material.

#include "cli/Commands.h"
#include "cli/ParameterFlags.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
    juce::String usageOf (const tool::Command& command)
    {
        // The parameter list is filled in only when help is printed, so it follows the parameter
        // table.
        return juce::String (command.usage).replace ("@PARAMETERS@", tool::ParameterFlags::help());
    }

    void printOverview (std::ostream& out)
    {
        out << "usage: tarven-holm COMMAND [arguments]   (tarven-holm COMMAND --help for more)\n\n"
               "Tarven Holm, warm saturation by Quellbrook Audio, " JucePlugin_VersionString ".\n\nCommands:\n";

        for (const auto& command : tool::Commands::all())
            out << "  " << juce::String (command.name).paddedRight (' ', 10) << command.summary << "\n";
    }
}

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    // No command at all is an error: the overview goes to standard error with exit code 1, while
    // asking for it below prints to standard output and returns 0.
    if (args.isEmpty())
    {
        printOverview (std::cerr);
        return 1;
    }

    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help")
    {
        printOverview (std::cout);
        return 0;
    }

    if (args[0] == "--version")
    {
        std::cout << "tarven-holm " JucePlugin_VersionString << std::endl;
        return 0;
    }

    for (const auto& command : tool::Commands::all())
    {
        if (args[0] != command.name)
            continue;

        // Commands expect only what follows their name.
        args.remove (0);

        // Help wins wherever it stands, even after other arguments, and is answered before JUCE's
        // GUI side is started.
        if (args.contains ("--help") || args.contains ("-h"))
        {
            std::cout << usageOf (command);
            return 0;
        }

        // The parameter tree and the graphics classes need JUCE's message manager.
        const juce::ScopedJuceInitialiser_GUI juce;
        // The initialiser above lives until run has returned, so JUCE is shut down after the
        // command's own objects are gone.
        return command.run (args);
    }

    return tool::Commands::fail ("unknown command \"" + args[0] + "\" (tarven-holm --help lists them)");
}
