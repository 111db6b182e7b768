#include "cli/process/StandardStreams.h"

#include "cli/Commands.h"
#include "cli/process/StopSignals.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <poll.h>
#include <unistd.h>

namespace tarven::cli
{
    namespace
    {
        std::atomic<int> outputErrno { 0 };

        void noteOutputError (int fd, int error) noexcept
        {
            auto none = 0;

            if (fd == STDOUT_FILENO)
                outputErrno.compare_exchange_strong (none, error != 0 ? error : EIO);
        }
    }

    bool StandardStreams::occupyClosed() noexcept
    {
        for (int fd = 0; fd <= 2; ++fd)
        {
            if (::fcntl (fd, F_GETFD) != -1 || errno != EBADF)
                continue;

            // The lowest free number is fd: those below it are open by now.
            const auto opened = ::open ("/dev/null", (fd == 0 ? O_WRONLY : O_RDONLY) | O_CLOEXEC);

            if (opened != fd)
            {
                if (opened >= 0)
                    ::close (opened);

                return false;
            }
        }

        return true;
    }

    bool StandardStreams::write (int fd, const std::string& text, bool afterStop)
    {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (1);
        const auto stopped = [&] { return StopSignals::received() != 0 && (! afterStop || std::chrono::steady_clock::now() >= giveUp); };

        for (size_t done = 0; done < text.size();)
        {
            if (stopped())
                return false;

            pollfd ready { fd, POLLOUT, 0 };
            const auto polled = ::poll (&ready, 1, 100);

            if (polled < 0 && errno != EINTR)
            {
                noteOutputError (fd, errno);
                return false;
            }

            if (polled <= 0)
                continue;

            // A pipe that polls writable has room for PIPE_BUF bytes at least: a step no longer
            // than that never blocks.
            const auto written = ::write (fd, text.data() + done, std::min ((size_t) PIPE_BUF, text.size() - done));

            if (written < 0)
            {
                if (errno == EINTR || errno == EAGAIN)
                    continue;

                noteOutputError (fd, errno);
                return false;
            }

            done += (size_t) written;
        }

        return true;
    }

    int StandardStreams::outputError()
    {
        errno = 0;
        std::cout.flush();   // through stdout's buffer: errno is the failed write's

        if (! std::cout || std::ferror (stdout) != 0)
            noteOutputError (STDOUT_FILENO, errno);
        else if (std::fflush (stdout) != 0)
            noteOutputError (STDOUT_FILENO, errno);

        // A failure std::cout met before (std::endl flushes) left no errno: a descriptor that
        // cannot be written (a closed one, taken on /dev/null for reading) says why.
        if (outputErrno.load() == EIO && (::fcntl (STDOUT_FILENO, F_GETFL) & O_ACCMODE) == O_RDONLY)
            outputErrno = EBADF;

        return outputErrno.load();
    }

    int StandardStreams::finish (int code)
    {
        if (const auto error = outputError(); error != 0)
        {
            Commands::fail ("cannot write to standard output: " + juce::String::fromUTF8 (std::strerror (error)));
            return code == 0 ? 1 : code;
        }

        return code;
    }
}
