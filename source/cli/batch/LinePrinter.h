#pragma once

#include <juce_core/juce_core.h>

#include <mutex>

namespace tarven::cli
{
    /** What a batch prints: whole lines on standard output and error from several threads, never
        mixed mid-line, one per file also when a name holds a newline: such names are printed
        escaped. A reader that does not read holds a line only until a stop signal comes. */
    class LinePrinter
    {
    public:
        /** A line on standard output; false if it could not be written. */
        bool out (const juce::String& line);

        /** "tarven-holm: render: " and the line on standard error; afterStop writes it even
            after a stop signal, for the line that says why the batch stopped. */
        bool error (const juce::String& line, bool afterStop = false);

        /** An error about a file whose name, shown, is escaped already. */
        bool errorAbout (const juce::String& shownName, const juce::String& line);

        /** A file as the user would write it: relative to the working folder when inside it. */
        static juce::String shown (const juce::File& file);

    private:
        bool print (int fd, const juce::String& printable, bool afterStop = false);

        std::mutex lock;
    };
}
