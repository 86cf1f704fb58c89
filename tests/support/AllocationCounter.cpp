/*
 * Counts heap allocations per thread by replacing the global operator new and delete family and,
 * with glibc or MinGW-w64, defining the C allocation functions in front of the runtime's own. Each
 * allocating entry point calls noteAllocation, which raises a per-thread tally only while at least
 * one AllocationCounter on that thread is alive. A counter records the tally when it is made or
 * restarted and reports the difference, so nested counters share one tally and each sees only what
 * came after its own start. Depth and tally live in Win32 TLS slots under MinGW and in plain
 * thread_locals elsewhere. Sanitized builds and other C libraries compile none of the replacements
 * and report why through whyUnavailable.
 */
#include "AllocationCounter.h"

#include <cerrno>
#include <cstddef>
#include <new>

#if defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define TF_SANITIZED_BUILD 1
#endif
#endif
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
// GCC reports its sanitizers through these predefined macros instead of __has_feature; defining
// the same macro twice with identical text is allowed.
#define TF_SANITIZED_BUILD 1
#endif

#if defined(TF_SANITIZED_BUILD)
// The sanitizer check comes first, so a sanitized glibc or MinGW build still turns counting off.
#define TF_ALLOCATION_COUNTING 0
#define TF_ALLOCATION_COUNTING_OFF "allocation counting is off under a sanitizer, which brings its own allocator"
#elif defined(__GLIBC__) || defined(__MINGW32__)
#define TF_ALLOCATION_COUNTING 1
#define TF_ALLOCATION_COUNTING_OFF ""
#else
#define TF_ALLOCATION_COUNTING 0
#define TF_ALLOCATION_COUNTING_OFF "allocation counting needs glibc or the MinGW-w64 runtime, whose allocators it can stand in front of"
#endif

#if TF_ALLOCATION_COUNTING && defined(__MINGW32__)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <atomic>
#include <malloc.h>
#endif

namespace
{
#if TF_ALLOCATION_COUNTING && defined(__MINGW32__)
// MinGW's thread_local storage is allocated on a thread's first use, from the very functions
// that count; the system's own thread slots never allocate.
class ThreadSlot
{
public:
    int64_t get() noexcept
    {
        const auto error = GetLastError(); // the counting must not disturb the code it watches
        // A slot never written on this thread reads as null, so a fresh thread starts at depth 0
        // with nothing seen.
        const auto value = (int64_t) (intptr_t) TlsGetValue (index());
        SetLastError (error);
        return value;
    }

    void set (int64_t value) noexcept
    {
        const auto error = GetLastError();
        TlsSetValue (index(), (void*) (intptr_t) value);
        SetLastError (error);
    }

private:
    // Allocates the TLS index on first use. If two threads race, compare_exchange lets one index
    // win and the loser frees its own, so all threads agree on one slot.
    DWORD index() noexcept
    {
        auto known = slot.load (std::memory_order_acquire);

        if (known == TLS_OUT_OF_INDEXES)
        {
            const auto fresh = TlsAlloc();

            // On failure compare_exchange loads the winning index into known, which is what gets
            // returned.
            if (slot.compare_exchange_strong (known, fresh, std::memory_order_acq_rel))
                known = fresh;
            else
                TlsFree (fresh);
        }

        return known;
    }

    // TLS_OUT_OF_INDEXES is never a valid index, so it marks a slot not yet allocated.
    std::atomic<DWORD> slot { TLS_OUT_OF_INDEXES };
};

// One slot holds the nesting depth, the other the running tally that counters take differences of.
ThreadSlot armedDepthSlot, allocationsSeenSlot;

int armedDepth() noexcept { return (int) armedDepthSlot.get(); }
void setArmedDepth (int depth) noexcept { armedDepthSlot.set (depth); }
int64_t allocationsSeen() noexcept { return allocationsSeenSlot.get(); }
void setAllocationsSeen (int64_t seen) noexcept { allocationsSeenSlot.set (seen); }
#else
// Plain thread-locals with constant initialisation: reading them never allocates, so the
// allocation functions below can use them safely.
thread_local int armedDepthValue = 0;
thread_local int64_t allocationsSeenValue = 0;

int armedDepth() noexcept { return armedDepthValue; }
void setArmedDepth (int depth) noexcept { armedDepthValue = depth; }
int64_t allocationsSeen() noexcept { return allocationsSeenValue; }
void setAllocationsSeen (int64_t seen) noexcept { allocationsSeenValue = seen; }
#endif

// The tally is never reset. For example, a counter made at tally 7 reads 10 - 7 = 3 after three
// allocations.
inline void noteAllocation() noexcept
{
    if (armedDepth() > 0)
        setAllocationsSeen (allocationsSeen() + 1);
}
} // namespace

namespace tallowfen::test
{

// The starting tally is read before the depth rises, and nothing here allocates, so a fresh
// counter reads 0.
AllocationCounter::AllocationCounter() noexcept : start (allocationsSeen()) { setArmedDepth (armedDepth() + 1); }

// Only the depth falls and the tally keeps its value, so an outer counter still sees what an inner
// one saw.
AllocationCounter::~AllocationCounter() { setArmedDepth (armedDepth() - 1); }

int64_t AllocationCounter::count() const noexcept { return allocationsSeen() - start; }

// Moves the baseline without touching depth, so other counters on the thread are unaffected.
void AllocationCounter::restart() noexcept { start = allocationsSeen(); }

bool AllocationCounter::isAvailable() noexcept { return TF_ALLOCATION_COUNTING != 0; }

const char* AllocationCounter::whyUnavailable() noexcept { return TF_ALLOCATION_COUNTING_OFF; }

} // namespace tallowfen::test

#if TF_ALLOCATION_COUNTING && defined(__GLIBC__)

//==============================================================================
// The C allocation functions, interposed over glibc's and forwarded to its implementation.
// This sees buffers that never pass through operator new (juce::HeapBlock, C libraries).
extern "C"
{
    // glibc's own implementations, exported under these names, let the definitions below forward
    // without calling themselves.
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);

    // A malloc defined in the executable takes precedence over libc's for every caller in the
    // process, so C libraries and juce::HeapBlock reach it too.
    void* malloc (size_t size)
    {
        noteAllocation();
        return __libc_malloc (size);
    }

    void* calloc (size_t count, size_t size)
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }

    // A zero size is not counted. A null block with a nonzero size is counted like malloc, and so
    // is any resize, even one that stays in place.
    void* realloc (void* block, size_t size)
    {
        if (size > 0)
            noteAllocation();
        return __libc_realloc (block, size);
    }

    // Releases are never counted.
    void free (void* block) { __libc_free (block); }

    void* memalign (size_t alignment, size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (size_t alignment, size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        // Invalid alignments are rejected before counting, so they add nothing. For example, 24
        // fails because 24 & 23 is 16, and 4 fails on a 64-bit build because it is below sizeof
        // (void*).
        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
            return EINVAL;

        noteAllocation();
        void* block = __libc_memalign (alignment, size);
        // A failed allocation has already been counted, and it leaves *result untouched.
        if (block == nullptr)
            return ENOMEM;

        *result = block;
        return 0;
    }
}

//==============================================================================
// Where the global operator new family below takes its memory: glibc's own implementation,
// so one allocation is counted once whichever way it arrives.
namespace
{
void* rawAllocate (std::size_t size) noexcept { return __libc_malloc (size); }
void* rawAllocateAligned (std::size_t size, std::size_t alignment) noexcept { return __libc_memalign (alignment, size); }
void rawFree (void* block) noexcept { __libc_free (block); }
// glibc frees memalign blocks with its ordinary free, so both release paths are the same here.
void rawFreeAligned (void* block) noexcept { __libc_free (block); }
} // namespace

#endif

#if TF_ALLOCATION_COUNTING && defined(__MINGW32__)

//==============================================================================
// The C allocation functions, defined here in front of the C runtime DLL's: every part of the
// test program links to these, and they forward to the DLL's own, found by name, so a block
// the DLL allocates inside (a duplicated string) is freed where it came from. The DLL's aligned
// allocations are not interposed; operator new's aligned forms count them below.
namespace
{
#ifdef _UCRT
// The module named must be the runtime the rest of the program links to, so a block is freed by
// the same heap that made it.
constexpr const wchar_t* crtModule = L"ucrtbase.dll";
#else
constexpr const wchar_t* crtModule = L"msvcrt.dll";
#endif

// Resolves the named export on first call and caches it. Two threads resolving at once both store
// the same address.
template <typename Function>
Function crtFunction (std::atomic<FARPROC>& cache, const char* name) noexcept
{
    auto found = cache.load (std::memory_order_acquire);

    if (found == nullptr)
    {
        found = GetProcAddress (GetModuleHandleW (crtModule), name);
        cache.store (found, std::memory_order_release);
    }

    // The cast goes through void* because FARPROC and the target function pointer type are
    // unrelated.
    return reinterpret_cast<Function> (reinterpret_cast<void*> (found));
}

// Static atomics start out null, which means not resolved yet.
std::atomic<FARPROC> crtMalloc, crtCalloc, crtRealloc, crtFree;

void* plainMalloc (size_t size) noexcept { return crtFunction<void*(__cdecl*) (size_t)> (crtMalloc, "malloc") (size); }
void plainFree (void* block) noexcept { crtFunction<void (__cdecl*) (void*)> (crtFree, "free") (block); }
} // namespace

extern "C"
{
    void* __cdecl malloc (size_t size)
    {
        noteAllocation();
        return plainMalloc (size);
    }

    void* __cdecl calloc (size_t count, size_t size)
    {
        noteAllocation();
        return crtFunction<void*(__cdecl*) (size_t, size_t)> (crtCalloc, "calloc") (count, size);
    }

    // The same counting rule as glibc's realloc: nothing for size 0, one for any other size.
    void* __cdecl realloc (void* block, size_t size)
    {
        if (size > 0)
            noteAllocation();
        return crtFunction<void*(__cdecl*) (void*, size_t)> (crtRealloc, "realloc") (block, size);
    }

    void __cdecl free (void* block) { plainFree (block); }
}

//==============================================================================
// Where the global operator new family below takes its memory: the C runtime DLL directly, so
// one allocation is counted once.
namespace
{
void* rawAllocate (std::size_t size) noexcept { return plainMalloc (size); }
// _aligned_malloc takes size before alignment, and its blocks must go back through _aligned_free,
// so the aligned release path differs from rawFree here.
void* rawAllocateAligned (std::size_t size, std::size_t alignment) noexcept { return _aligned_malloc (size, alignment); }
void rawFree (void* block) noexcept { plainFree (block); }
void rawFreeAligned (void* block) noexcept { _aligned_free (block); }
} // namespace

#endif

#if TF_ALLOCATION_COUNTING

//==============================================================================
// The global operator new family, counted on the way in.
namespace
{
// A zero size is raised to one byte so that new of size 0 still yields a distinct, non-null
// pointer, as C++ requires.
void* allocateOrNull (std::size_t size) noexcept
{
    noteAllocation();
    return rawAllocate (size == 0 ? 1 : size);
}

void* allocateAlignedOrNull (std::size_t size, std::align_val_t alignment) noexcept
{
    noteAllocation();
    return rawAllocateAligned (size == 0 ? 1 : size, static_cast<std::size_t> (alignment));
}

// The throwing forms reuse the nothrow helpers and turn a null result into std::bad_alloc.
void* allocateOrThrow (std::size_t size)
{
    if (void* block = allocateOrNull (size))
        return block;
    throw std::bad_alloc();
}

void* allocateAlignedOrThrow (std::size_t size, std::align_val_t alignment)
{
    if (void* block = allocateAlignedOrNull (size, alignment))
        return block;
    throw std::bad_alloc();
}
} // namespace

// All eight operator new forms go through the two counting helpers, so each allocation adds
// exactly one.
void* operator new (std::size_t size) { return allocateOrThrow (size); }
void* operator new[] (std::size_t size) { return allocateOrThrow (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return allocateOrNull (size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return allocateOrNull (size); }
void* operator new (std::size_t size, std::align_val_t a) { return allocateAlignedOrThrow (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAlignedOrThrow (size, a); }
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return allocateAlignedOrNull (size, a);
}
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return allocateAlignedOrNull (size, a);
}

// Deletes count nothing and ignore any size argument. Unaligned forms pair with rawAllocate and
// aligned forms with rawAllocateAligned, matching how the block was made.
void operator delete (void* block) noexcept { rawFree (block); }
void operator delete[] (void* block) noexcept { rawFree (block); }
void operator delete (void* block, std::size_t) noexcept { rawFree (block); }
void operator delete[] (void* block, std::size_t) noexcept { rawFree (block); }
void operator delete (void* block, const std::nothrow_t&) noexcept { rawFree (block); }
void operator delete[] (void* block, const std::nothrow_t&) noexcept { rawFree (block); }
void operator delete (void* block, std::align_val_t) noexcept { rawFreeAligned (block); }
void operator delete[] (void* block, std::align_val_t) noexcept { rawFreeAligned (block); }
void operator delete (void* block, std::size_t, std::align_val_t) noexcept { rawFreeAligned (block); }
void operator delete[] (void* block, std::size_t, std::align_val_t) noexcept { rawFreeAligned (block); }
void operator delete (void* block, std::align_val_t, const std::nothrow_t&) noexcept { rawFreeAligned (block); }
void operator delete[] (void* block, std::align_val_t, const std::nothrow_t&) noexcept { rawFreeAligned (block); }

#endif
