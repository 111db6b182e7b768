#pragma once

namespace tarven::cli
{
    /** Ctrl-C, kill and a closed terminal, turned into a request that long work polls between
        blocks, so that it can remove what it half wrote and leave the way it came. */
    struct StopSignals
    {
        /** From now on SIGINT, SIGTERM and SIGHUP only note that they came; one that the process
            was started ignoring (nohup, a background job) stays ignored. */
        static void catchThem();

        /** The signal that came (SIGINT, SIGTERM or SIGHUP), or 0. */
        static int received() noexcept;

        /** True once one came: what the tool gives the audio-file library as its ShouldStop. */
        static bool stopRequested() { return received() != 0; }

        /** Its name, "SIGINT", "SIGTERM" or "SIGHUP". */
        static const char* name() noexcept;

        /** The exit code of a process stopped by that signal, as a shell reports it (130, 143, 129). */
        static int exitCode() noexcept;
    };
}
