// tarven-holm: the command-line companion of the plug-in. Renders files offline through the very
// same processor, plots the characters and writes the demo material.

#include "cli/Commands.h"
#include "cli/ParameterFlags.h"
#include "cli/process/StandardStreams.h"

#include <juce_events/juce_events.h>

#include <csignal>
#include <iostream>
#include <unistd.h>

namespace cli = tarven::cli;

namespace
{
    juce::String usageOf (const cli::Command& command)
    {
        return juce::String (command.usage).replace ("@PARAMETERS@", cli::ParameterFlags::help());
    }

    void printOverview (std::ostream& out)
    {
        out << "usage: tarven-holm COMMAND [arguments]   (tarven-holm COMMAND --help for more)\n\n"
               "Tarven Holm, warm saturation by Quellbrook Audio, " JucePlugin_VersionString ".\n\nCommands:\n";

        for (const auto& command : cli::Commands::all())
            out << "  " << juce::String (command.name).paddedRight (' ', 10) << command.summary << "\n";
    }

    // Before any other static initialiser of the program (101 is the first priority programs
    // may use): nothing may open a file or socket before a closed 0, 1 or 2 is taken.
    [[gnu::constructor (101)]] void occupyClosedDescriptors() noexcept
    {
        if (! cli::StandardStreams::occupyClosed())
            ::_exit (1);
    }

    int run (int argc, char** argv)
    {
        // JUCE's message queue turns Ctrl-C into a note for a message loop that the tool never
        // runs: after it starts, Ctrl-C gets back what it had (a command with long work catches
        // it itself, to clean up).
        struct sigaction interrupt
        {};
        ::sigaction (SIGINT, nullptr, &interrupt);

        juce::StringArray args;
        for (int i = 1; i < argc; ++i)
            args.add (juce::String::fromUTF8 (argv[i]));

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

        for (const auto& command : cli::Commands::all())
        {
            if (args[0] != command.name)
                continue;

            args.remove (0);

            if (args.contains ("--help") || args.contains ("-h"))
            {
                std::cout << usageOf (command);
                return 0;
            }

            // The parameter tree and the graphics classes need JUCE's message manager.
            const juce::ScopedJuceInitialiser_GUI juce;
            ::sigaction (SIGINT, &interrupt, nullptr);
            return command.run (args);
        }

        return cli::Commands::fail ("unknown command \"" + args[0] + "\" (tarven-holm --help lists them)");
    }
}

int main (int argc, char** argv)
{
    // Already done before any static initialiser; a second look costs three system calls.
    if (! cli::StandardStreams::occupyClosed())
        return 1;

    // Output that could not be written is an error, also when the command did all else.
    return cli::StandardStreams::finish (run (argc, argv));
}
