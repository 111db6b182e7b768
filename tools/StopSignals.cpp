/*
 * Installs one handler for SIGINT and SIGTERM that only stores the signal's number, which the
 * other functions read back.
 */
#include "StopSignals.h"

#include <csignal>
#include <initializer_list>

namespace tool
{
    namespace
    {
        // The handler may interrupt any instruction: sig_atomic_t makes the store indivisible, and
        // volatile makes each poll read it anew.
        volatile std::sig_atomic_t stopSignal = 0;

        void noteStop (int signal)
        {
            stopSignal = signal;
        }
    }

    void StopSignals::catchThem()
    {
        struct sigaction action {};
        action.sa_handler = noteStop;
        sigemptyset (&action.sa_mask);
        action.sa_flags = SA_RESTART;   // the work notices at its next block, not in a failed write

        for (auto signal : { SIGINT, SIGTERM })
            ::sigaction (signal, &action, nullptr);
    }

    int StopSignals::received() noexcept
    {
        return stopSignal;
    }

    int StopSignals::exitCode() noexcept
    {
        return 128 + stopSignal;
    }
}
