#include "cli/process/StopSignals.h"

#include <atomic>
#include <csignal>
#include <initializer_list>

namespace tarven::cli
{
    namespace
    {
        // Set by the handler on whichever thread takes the signal and read by every worker:
        // a lock-free atomic is safe for both, where a volatile flag is safe only for the first.
        std::atomic<int> stopSignal { 0 };
        static_assert (std::atomic<int>::is_always_lock_free);

        void noteStop (int signal)
        {
            stopSignal = signal;
        }
    }

    void StopSignals::catchThem()
    {
        struct sigaction action
        {};
        action.sa_handler = noteStop;
        sigemptyset (&action.sa_mask);
        action.sa_flags = SA_RESTART;   // the work notices at its next block, not in a failed write

        for (auto signal : { SIGINT, SIGTERM, SIGHUP })
        {
            // "nohup tarven-holm ..." asks for the render to outlive the terminal: keep it so.
            struct sigaction previous
            {};

            if (::sigaction (signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
                continue;

            ::sigaction (signal, &action, nullptr);
        }
    }

    int StopSignals::received() noexcept
    {
        return stopSignal.load();
    }

    const char* StopSignals::name() noexcept
    {
        switch (stopSignal.load())
        {
            case SIGINT: return "SIGINT";
            case SIGTERM: return "SIGTERM";
            case SIGHUP: return "SIGHUP";
            default: return "a signal";
        }
    }

    int StopSignals::exitCode() noexcept
    {
        return 128 + stopSignal.load();
    }
}
