#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace tarven::testing
{
    /** Runs a program as a child process and measures it: its peak memory, read from /proc while it
    runs (the peak that wait4 reports would include the parent's memory, which the child shares
    until exec), and its CPU time. */
    struct ChildProcess
    {
        struct Ended
        {
            int exitCode = -1;   // -1 when killed by a signal
            long peakKilobytes = 0;
            double cpuSeconds = 0.0;
        };

        /** Starts words[0] with the other words as arguments and only these environment variables;
        standard input and output are /dev/null, standard error goes to errors. -1 on failure.
        The stop signals and SIGPIPE act as they do for a program started from a shell, also
        when the tests themselves run with them ignored (a background job of a script). */
        static pid_t start (std::vector<std::string> words, std::vector<std::string> environment, const std::string& errors)
        {
            posix_spawn_file_actions_t streams;
            posix_spawn_file_actions_init (&streams);
            posix_spawn_file_actions_addopen (&streams, 0, "/dev/null", O_RDONLY, 0);
            posix_spawn_file_actions_addopen (&streams, 1, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen (&streams, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const auto pid = spawn (std::move (words), std::move (environment), streams);
            posix_spawn_file_actions_destroy (&streams);
            return pid;
        }

        /** Starts words[0] as start() does, with its standard streams as the given actions set them. */
        static pid_t spawn (std::vector<std::string> words, std::vector<std::string> environment, const posix_spawn_file_actions_t& streams)
        {
            std::vector<char*> argv, envp;
            for (auto& word : words)
                argv.push_back (word.data());
            for (auto& variable : environment)
                envp.push_back (variable.data());
            argv.push_back (nullptr);
            envp.push_back (nullptr);

            posix_spawnattr_t attributes;
            posix_spawnattr_init (&attributes);
            sigset_t defaults;
            sigemptyset (&defaults);
            for (auto signal : { SIGINT, SIGTERM, SIGHUP, SIGPIPE })
                sigaddset (&defaults, signal);
            posix_spawnattr_setsigdefault (&attributes, &defaults);
            posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGDEF);

            pid_t pid = -1;
            const auto failed = posix_spawn (&pid, argv[0], &streams, &attributes, argv.data(), envp.data());
            posix_spawnattr_destroy (&attributes);
            return failed == 0 ? pid : -1;
        }

        /** Waits for the child to end, sampling its peak memory every few milliseconds. */
        static Ended finish (pid_t pid)
        {
            const auto statusFile = juce::File ("/proc/" + juce::String (pid) + "/status");
            Ended ended;

            for (;;)
            {
                const auto peak = statusFile.loadFileAsString().fromFirstOccurrenceOf ("VmHWM:", false, false).trim().getLargeIntValue();

                int code = 0;
                rusage usage {};

                if (::wait4 (pid, &code, WNOHANG, &usage) == pid)
                {
                    ended.exitCode = WIFEXITED (code) ? WEXITSTATUS (code) : -1;
                    ended.cpuSeconds = (double) usage.ru_utime.tv_sec + (double) usage.ru_stime.tv_sec
                                       + 1.0e-6 * (double) (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
                    return ended;
                }

                ended.peakKilobytes = std::max (ended.peakKilobytes, (long) peak);
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }
        }
    };
}
