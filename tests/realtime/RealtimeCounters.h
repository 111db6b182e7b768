#pragma once

// Counts allocations, locks and waits made on one thread while it is watched. The executable that
// links RealtimeCounters.cpp replaces the global allocation functions and interposes the pthread
// locking and waiting calls, so a plug-in module it loads (which takes malloc and operator new
// from the global scope) is counted too.

#include <atomic>
#include <cstddef>
#include <string>

namespace tarven::testing::realtime
{
    extern std::atomic<int> allocations, locks, waits;

    /** Of those, the ones made with a frame of the module set with countInsideModule on the stack:
        made by the module's code, or by what it calls. */
    extern std::atomic<int> allocationsInModule, locksInModule;

    void resetCounts();

    /** Counts what happens on this thread while it lives. */
    struct Watch
    {
        Watch();
        ~Watch();
    };

    /** The loaded module (a shared object whose file name contains fileNamePart) whose calls are
        also counted apart; false if none is loaded. Each watched call then costs a backtrace. */
    bool countInsideModule (const char* fileNamePart);

    /** Where the first watched allocations were made, one line each, with the size: the innermost
        frame in the module, or else the caller, as file and offset (addr2line -f -e FILE OFFSET
        names the function). */
    std::string watchedAllocationSites();
}
