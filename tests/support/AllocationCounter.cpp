#include "AllocationCounter.h"

#include <cerrno>
#include <cstddef>
#include <new>

#if defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define TF_ALLOCATION_COUNTING 0
#endif
#endif
#if ! defined(TF_ALLOCATION_COUNTING) && (defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__))
#define TF_ALLOCATION_COUNTING 0
#endif
#if ! defined(TF_ALLOCATION_COUNTING) && defined(__GLIBC__)
#define TF_ALLOCATION_COUNTING 1
#endif
#ifndef TF_ALLOCATION_COUNTING
#define TF_ALLOCATION_COUNTING 0
#endif

namespace
{
// Plain thread-locals with constant initialisation: reading them never allocates, so the
// allocation functions below can use them safely.
thread_local int armedDepth = 0;
thread_local int64_t allocationsSeen = 0;

inline void noteAllocation() noexcept
{
    if (armedDepth > 0)
        ++allocationsSeen;
}
} // namespace

namespace tallowfen::test
{

AllocationCounter::AllocationCounter() noexcept : start (allocationsSeen) { ++armedDepth; }

AllocationCounter::~AllocationCounter() { --armedDepth; }

int64_t AllocationCounter::count() const noexcept { return allocationsSeen - start; }

void AllocationCounter::restart() noexcept { start = allocationsSeen; }

bool AllocationCounter::isAvailable() noexcept { return TF_ALLOCATION_COUNTING != 0; }

} // namespace tallowfen::test

#if TF_ALLOCATION_COUNTING

//==============================================================================
// The C allocation functions, interposed over glibc's and forwarded to its implementation.
// This sees buffers that never pass through operator new (juce::HeapBlock, C libraries).
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);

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

    void* realloc (void* block, size_t size)
    {
        if (size > 0)
            noteAllocation();
        return __libc_realloc (block, size);
    }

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
        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
            return EINVAL;

        noteAllocation();
        void* block = __libc_memalign (alignment, size);
        if (block == nullptr)
            return ENOMEM;

        *result = block;
        return 0;
    }
}

//==============================================================================
// The global operator new family. These allocate from glibc directly, so one allocation is
// counted once whichever way it arrives.
namespace
{
void* allocateOrThrow (std::size_t size)
{
    noteAllocation();
    if (void* block = __libc_malloc (size == 0 ? 1 : size))
        return block;
    throw std::bad_alloc();
}

void* allocateAlignedOrThrow (std::size_t size, std::align_val_t alignment)
{
    noteAllocation();
    if (void* block = __libc_memalign (static_cast<std::size_t> (alignment), size == 0 ? 1 : size))
        return block;
    throw std::bad_alloc();
}

void* allocateOrNull (std::size_t size) noexcept
{
    noteAllocation();
    return __libc_malloc (size == 0 ? 1 : size);
}

void* allocateAlignedOrNull (std::size_t size, std::align_val_t alignment) noexcept
{
    noteAllocation();
    return __libc_memalign (static_cast<std::size_t> (alignment), size == 0 ? 1 : size);
}
} // namespace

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

void operator delete (void* block) noexcept { __libc_free (block); }
void operator delete[] (void* block) noexcept { __libc_free (block); }
void operator delete (void* block, std::size_t) noexcept { __libc_free (block); }
void operator delete[] (void* block, std::size_t) noexcept { __libc_free (block); }
void operator delete (void* block, const std::nothrow_t&) noexcept { __libc_free (block); }
void operator delete[] (void* block, const std::nothrow_t&) noexcept { __libc_free (block); }
void operator delete (void* block, std::align_val_t) noexcept { __libc_free (block); }
void operator delete[] (void* block, std::align_val_t) noexcept { __libc_free (block); }
void operator delete (void* block, std::size_t, std::align_val_t) noexcept { __libc_free (block); }
void operator delete[] (void* block, std::size_t, std::align_val_t) noexcept { __libc_free (block); }
void operator delete (void* block, std::align_val_t, const std::nothrow_t&) noexcept { __libc_free (block); }
void operator delete[] (void* block, std::align_val_t, const std::nothrow_t&) noexcept { __libc_free (block); }

#endif
