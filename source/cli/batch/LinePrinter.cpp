/*
 * Turns messages into single lines and writes them to standard output or error, one at a time
 * under a shared mutex. The public methods escape the text with oneLine before print adds the one
 * real newline; errorAbout leaves shownName alone, since it would otherwise be escaped twice.
 */
#include "cli/batch/LinePrinter.h"

#include "cli/Commands.h"
#include "cli/process/StandardStreams.h"

#include <unistd.h>

namespace tarven::cli
{
    bool LinePrinter::out (const juce::String& line)
    {
        return print (STDOUT_FILENO, Commands::oneLine (line));
    }

    bool LinePrinter::error (const juce::String& line, bool afterStop)
    {
        return print (STDERR_FILENO, "tarven-holm: render: " + Commands::oneLine (line), afterStop);
    }

    bool LinePrinter::errorAbout (const juce::String& shownName, const juce::String& line)
    {
        return print (STDERR_FILENO, "tarven-holm: render: " + shownName + ": " + Commands::oneLine (line));
    }

    juce::String LinePrinter::shown (const juce::File& file)
    {
        const auto here = juce::File::getCurrentWorkingDirectory();
        return file.isAChildOf (here) ? file.getRelativePathFrom (here) : file.getFullPathName();
    }

    bool LinePrinter::print (int fd, const juce::String& printable, bool afterStop)
    {
        const auto text = (printable + "\n").toStdString();
        // One lock serves both streams, which may well be the same terminal.
        const std::lock_guard<std::mutex> hold (lock);
        return StandardStreams::write (fd, text, afterStop);
    }
}
