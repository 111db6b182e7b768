// The allocation functions and the pthread locking and waiting calls of the whole process,
// counting the calls made on a watched thread (RealtimeCounters.h). Defined in the executable,
// they are exported and interpose the C and C++ libraries' own for every module loaded later.

#include "realtime/RealtimeCounters.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>
#include <pthread.h>
#include <semaphore.h>
#include <time.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

// The C library's own allocator under its internal names. The replacements below note the call and
// then pass it on to these directly; looking the functions up with dlsym, as the locking calls do,
// could itself allocate and come back into a malloc that has no target yet.
extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void* __libc_memalign (size_t, size_t);
extern "C" void __libc_free (void*);

namespace tarven::testing::realtime
{
    // allocations counts releases as well as requests, and locks counts attempts to lock. The two
    // InModule counters are shares of those totals, not additions to them.
    std::atomic<int> allocations { 0 }, locks { 0 }, waits { 0 }, allocationsInModule { 0 }, locksInModule { 0 };
}

namespace
{
    using namespace tarven::testing::realtime;

    // Per thread, so calls from other threads of the process are not counted while one is being
    // watched.
    thread_local bool watching = false;
    thread_local bool unwinding = false;   // the unwinder's own calls are not the watched code's
    // The module's address range, end not included. A begin of 0 means that no module has been
    // set.
    std::atomic<std::uintptr_t> moduleBegin { 0 }, moduleEnd { 0 };

    struct Site
    {
        // The frame inside the module if there is one, else the return address of the direct call.
        const void* caller;
        std::size_t size;
        bool inModule;
    };
    // Calls beyond the first 16 are still counted, but their sites are not kept.
    constexpr int maxSites = 16;
    Site sites[maxSites];   // written only by the watched thread, read once it stops

    // Stands in Site::size for a release, which has no byte count; the report prints it as "free".
    constexpr std::size_t freed = static_cast<std::size_t> (-1);

    /** The innermost frame of the calling stack inside the module, or nullptr. */
    const void* frameInModule() noexcept
    {
        const auto begin = moduleBegin.load(), end = moduleEnd.load();

        // With no module set, the costly walk up the stack is left out.
        if (begin == 0)
            return nullptr;

        void* frames[128];
        // backtrace() may allocate or lock, which leads back into the functions below. The flag
        // makes them pass such calls through uncounted; without it they would walk the stack again
        // and recurse.
        unwinding = true;
        const auto count = backtrace (frames, 128);
        unwinding = false;

        // Frames come innermost first, so the first match is the module's code closest to the
        // call. With a range of 0x1000 to 0x5000, 0x4fff is inside and 0x5000 is not.
        for (int i = 0; i < count; ++i)
            if (const auto address = reinterpret_cast<std::uintptr_t> (frames[i]); address >= begin && address < end)
                return frames[i];

        return nullptr;
    }

    void noteAllocation (std::size_t size, const void* caller) noexcept
    {
        // Each allocation of the process passes here, so the unwatched case ends after reading a
        // thread-local flag.
        if (! watching || unwinding)
            return;

        const auto* inModule = frameInModule();

        if (inModule != nullptr)
            allocationsInModule.fetch_add (1);

        // fetch_add returns the count before the call: the first call fills sites[0], the
        // sixteenth sites[15], and the seventeenth gets 16 and is only counted.
        if (const auto index = allocations.fetch_add (1); index < maxSites)
            sites[index] = { inModule != nullptr ? inModule : caller, size, inModule != nullptr };
    }
    void noteLock() noexcept
    {
        if (! watching || unwinding)
            return;

        if (frameInModule() != nullptr)
            locksInModule.fetch_add (1);

        locks.fetch_add (1);
    }
    void noteWait() noexcept
    {
        if (watching && ! unwinding)
            waits.fetch_add (1);
    }

    // RTLD_NEXT searches the objects after this one, which finds the library's own function. An
    // ordinary lookup would find the replacement here, and it would call itself.
    template <typename Function>
    Function real (const char* name)
    {
        return reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
    }

    // The caller is handed in because __builtin_return_address would name operator new if taken
    // here. A size of 0 is raised to 1, since operator new must return a valid pointer even then;
    // the noted size stays 0.
    void* allocate (std::size_t size, const void* caller) noexcept
    {
        noteAllocation (size, caller);
        return __libc_malloc (size ? size : 1);
    }

    void* allocateAligned (std::size_t size, std::align_val_t align, const void* caller) noexcept
    {
        noteAllocation (size, caller);
        return __libc_memalign ((size_t) align, size ? size : 1);
    }

    // Releasing a null pointer does nothing, so it is not counted. Blocks from both allocate
    // functions come back here, as __libc_free takes aligned ones too.
    void release (void* p, const void* caller) noexcept
    {
        if (p != nullptr)
            noteAllocation (freed, caller);
        __libc_free (p);
    }
}

namespace tarven::testing::realtime
{
    // The sites need no clearing: the report reads only as many as allocations says, and new calls
    // overwrite them from the first on.
    void resetCounts()
    {
        allocations = 0;
        locks = 0;
        waits = 0;
        allocationsInModule = 0;
        locksInModule = 0;
    }

    // Watches the thread that creates it, so it has to be destroyed on that same thread. Watches
    // do not nest: the end of an inner one ends the outer one too.
    Watch::Watch() { watching = true; }
    Watch::~Watch() { watching = false; }

    // Call it once the module is loaded and before a Watch starts. When no loaded name contains
    // the given part, it returns false and the range becomes 0, which switches the module counts
    // off.
    bool countInsideModule (const char* fileNamePart)
    {
        struct Search
        {
            const char* name;
            std::uintptr_t begin = 0, end = 0;
        } search { fileNamePart };

        // The callback is a plain C function pointer, so the lambda cannot capture and gets the
        // search through the data pointer. Returning 0 goes on to the next module, 1 stops at the
        // first match.
        dl_iterate_phdr ([] (dl_phdr_info* info, size_t, void* data) {
            auto& s = *static_cast<Search*> (data);

            if (info->dlpi_name == nullptr || std::strstr (info->dlpi_name, s.name) == nullptr)
                return 0;

            for (int i = 0; i < info->dlpi_phnum; ++i)
            {
                const auto& segment = info->dlpi_phdr[i];

                // Only PT_LOAD segments are mapped into memory as the module's code and data.
                if (segment.p_type != PT_LOAD)
                    continue;

                // Segment addresses are relative to the load address. The range grows to span them
                // all: segments at 0x0 of size 0x1000 and at 0x2000 of size 0x500 give load
                // address + 0 to load address + 0x2500, the gap between them included.
                const auto begin = info->dlpi_addr + segment.p_vaddr;
                s.begin = s.begin == 0 ? begin : std::min (s.begin, begin);
                s.end = std::max (s.end, begin + segment.p_memsz);
            }
            return 1;
        },
                         &search);

        // The unwinder's first use loads and sets itself up: not while watching.
        void* frames[4];
        backtrace (frames, 4);

        moduleBegin = search.begin;
        moduleEnd = search.end;
        return search.begin != 0;
    }

    // Call it after the Watch has ended: the strings built here allocate, and would be noted as
    // sites themselves while the thread is watched.
    std::string watchedAllocationSites()
    {
        std::string text;

        for (int i = 0; i < std::min (allocations.load(), maxSites); ++i)
        {
            Dl_info info {};
            const auto* caller = sites[i].caller;
            text += sites[i].size == freed ? "free" : std::to_string (sites[i].size) + " bytes";
            text += sites[i].inModule ? " in" : " outside the module, from";

            // If the address belongs to no loaded object, the line ends after the size and the
            // place.
            if (dladdr (caller, &info) != 0 && info.dli_fname != nullptr)
            {
                char offset[32];
                // The offset from the load address stays the same between runs while the address
                // itself may move: 0x7f12a0001234 in an object loaded at 0x7f12a0000000 gives
                // 0x1234.
                std::snprintf (offset, sizeof (offset), "0x%zx",
                               (size_t) (static_cast<const char*> (caller) - static_cast<const char*> (info.dli_fbase)));
                text += std::string (" ") + info.dli_fname + " " + offset;

                // dladdr() knows only symbols of the dynamic table, so a function local to its
                // file may appear without a name, by its offset alone.
                if (info.dli_sname != nullptr)
                    text += std::string (" (") + info.dli_sname + ")";
            }

            text += "\n";
        }

        return text;
    }
}

//==============================================================================
extern "C"
{
    void* malloc (size_t size)
    {
        noteAllocation (size, __builtin_return_address (0));
        return __libc_malloc (size);
    }
    void* calloc (size_t count, size_t size)
    {
        // The product is only for the report; __libc_calloc gets both factors and does its own
        // overflow check.
        noteAllocation (count * size, __builtin_return_address (0));
        return __libc_calloc (count, size);
    }
    void* realloc (void* p, size_t size)
    {
        // Counted as one call, whether the block grows, shrinks or moves.
        noteAllocation (size, __builtin_return_address (0));
        return __libc_realloc (p, size);
    }
    void* memalign (size_t align, size_t size)
    {
        noteAllocation (size, __builtin_return_address (0));
        return __libc_memalign (align, size);
    }
    void* aligned_alloc (size_t align, size_t size)
    {
        noteAllocation (size, __builtin_return_address (0));
        return __libc_memalign (align, size);
    }
    void free (void* p)
    {
        release (p, __builtin_return_address (0));
    }

    int posix_memalign (void** out, size_t align, size_t size)
    {
        noteAllocation (size, __builtin_return_address (0));
        *out = __libc_memalign (align, size);
        // Reports failure through its return value, as posix_memalign does, and not through errno.
        return *out != nullptr ? 0 : ENOMEM;
    }

    int pthread_mutex_lock (pthread_mutex_t* m)
    {
        // Looked up at the first call and then kept. A local static works even when a lock is
        // taken before this file's globals are set up.
        static const auto next = real<int (*) (pthread_mutex_t*)> ("pthread_mutex_lock");
        noteLock();
        return next (m);
    }

    int pthread_mutex_trylock (pthread_mutex_t* m)
    {
        static const auto next = real<int (*) (pthread_mutex_t*)> ("pthread_mutex_trylock");
        // Counted before the attempt, so a try that finds the mutex taken counts as well.
        noteLock();
        return next (m);
    }

    int pthread_rwlock_rdlock (pthread_rwlock_t* l)
    {
        static const auto next = real<int (*) (pthread_rwlock_t*)> ("pthread_rwlock_rdlock");
        noteLock();
        return next (l);
    }

    int pthread_rwlock_wrlock (pthread_rwlock_t* l)
    {
        static const auto next = real<int (*) (pthread_rwlock_t*)> ("pthread_rwlock_wrlock");
        noteLock();
        return next (l);
    }

    int pthread_cond_wait (pthread_cond_t* c, pthread_mutex_t* m)
    {
        static const auto next = real<int (*) (pthread_cond_t*, pthread_mutex_t*)> ("pthread_cond_wait");
        noteWait();
        return next (c, m);
    }

    int pthread_cond_timedwait (pthread_cond_t* c, pthread_mutex_t* m, const struct timespec* t)
    {
        static const auto next = real<int (*) (pthread_cond_t*, pthread_mutex_t*, const struct timespec*)> ("pthread_cond_timedwait");
        noteWait();
        return next (c, m, t);
    }

    int sem_wait (sem_t* s)
    {
        static const auto next = real<int (*) (sem_t*)> ("sem_wait");
        // Counts the call, not the time spent: a semaphore that is free at once counts the same.
        noteWait();
        return next (s);
    }

    int nanosleep (const struct timespec* request, struct timespec* remaining)
    {
        static const auto next = real<int (*) (const struct timespec*, struct timespec*)> ("nanosleep");
        noteWait();
        return next (request, remaining);
    }
}

// Goes to allocate() and not through malloc, so one new counts once and the site is the code that
// asked for the object.
void* operator new (size_t size)
{
    if (auto* p = allocate (size, __builtin_return_address (0)))
        return p;
    throw std::bad_alloc();
}
void* operator new[] (size_t size)
{
    if (auto* p = allocate (size, __builtin_return_address (0)))
        return p;
    throw std::bad_alloc();
}
// A failed request returns null here instead of throwing.
void* operator new (size_t size, const std::nothrow_t&) noexcept { return allocate (size, __builtin_return_address (0)); }
void* operator new[] (size_t size, const std::nothrow_t&) noexcept { return allocate (size, __builtin_return_address (0)); }
void* operator new (size_t size, std::align_val_t align)
{
    if (auto* p = allocateAligned (size, align, __builtin_return_address (0)))
        return p;
    throw std::bad_alloc();
}
void* operator new[] (size_t size, std::align_val_t align)
{
    if (auto* p = allocateAligned (size, align, __builtin_return_address (0)))
        return p;
    throw std::bad_alloc();
}
void operator delete (void* p) noexcept { release (p, __builtin_return_address (0)); }
void operator delete[] (void* p) noexcept { release (p, __builtin_return_address (0)); }
// The size and alignment that some forms of delete receive are not needed, as the allocator finds
// the block's extent from the pointer.
void operator delete (void* p, size_t) noexcept { release (p, __builtin_return_address (0)); }
void operator delete[] (void* p, size_t) noexcept { release (p, __builtin_return_address (0)); }
void operator delete (void* p, std::align_val_t) noexcept { release (p, __builtin_return_address (0)); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p, __builtin_return_address (0)); }
void operator delete (void* p, size_t, std::align_val_t) noexcept { release (p, __builtin_return_address (0)); }
void operator delete[] (void* p, size_t, std::align_val_t) noexcept { release (p, __builtin_return_address (0)); }
