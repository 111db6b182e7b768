#pragma once

#include <string>

namespace tarven::cli
{
    /** Standard input, output and error as the tool uses them: never mistaken for another file,
        written in a way a stop signal can always interrupt, and every failure to write output
        reported. */
    struct StandardStreams
    {
        /** Opens each of descriptors 0, 1 and 2 that the caller left closed on /dev/null, the
            wrong way round (0 for writing, 1 and 2 for reading): the first file or socket the
            process opens (JUCE's message queue opens a socket pair) would otherwise take its
            number and receive what is meant for the stream, and reading or writing it still
            fails as on a closed descriptor (EBADF). Runs before main, and again at its start;
            false if /dev/null could not be opened. */
        static bool occupyClosed() noexcept;

        /** Writes text to descriptor 1 or 2 whole, in steps of at most PIPE_BUF bytes, each once
            the descriptor can take it, so that a reader that does not read holds the writer only
            until a stop signal comes: then it gives up, at once, or after up to a second when
            afterStop (for the line that reports the stop). False if not all was written; a
            failure on standard output is remembered for outputError(). */
        static bool write (int fd, const std::string& text, bool afterStop = false);

        /** The first error of any write to standard output, by write() or through std::cout
            (flushed here), as an errno; 0 if there was none. */
        static int outputError();

        /** What main returns: code, or 1 in place of 0 once a write to standard output failed,
            which is reported on standard error. */
        static int finish (int code);
    };
}
