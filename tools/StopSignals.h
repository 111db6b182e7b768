#pragma once

namespace tool
{
    /** Ctrl-C and kill, turned into a request that long work polls between blocks, so that it
        can remove what it half wrote and leave the way it came. */
    struct StopSignals
    {
        /** From now on SIGINT and SIGTERM only note that they came. */
        static void catchThem();

        /** The signal that came (SIGINT or SIGTERM), or 0. */
        static int received() noexcept;

        /** The exit code of a process stopped by that signal, as a shell reports it (130, 143). */
        static int exitCode() noexcept;
    };
}
