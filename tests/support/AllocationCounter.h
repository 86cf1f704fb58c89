#pragma once

#include <cstdint>

namespace tallowfen::test
{

/** Counts heap allocations made on the calling thread while it lives.

    The test executable replaces the global operator new family and interposes the C
    allocation functions (malloc, calloc, realloc and, with glibc, the aligned forms), so both
    C++ containers and C-style buffers (juce::HeapBlock) are seen. Counters nest: each one
    reports only what was allocated on its own thread since it was made. Other threads are
    never counted.

    Counting needs glibc or the MinGW-w64 runtime, and no sanitizer, which brings its own
    allocator: check isAvailable() and skip the test with whyUnavailable() when it returns false.

    @code
    tallowfen::test::AllocationCounter counter;
    port.process (left, right, n);
    EXPECT_EQ (counter.count(), 0);
    @endcode
*/
class AllocationCounter
{
public:
    /** Starts counting on the calling thread. */
    AllocationCounter() noexcept;

    /** Stops counting (outer counters on this thread carry on). */
    ~AllocationCounter();

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

    /** Allocations made on this thread since construction (or the last restart()). */
    int64_t count() const noexcept;

    /** Starts the count again from zero. */
    void restart() noexcept;

    /** False when this build cannot count (sanitizer builds, other C libraries). */
    static bool isAvailable() noexcept;

    /** Why this build cannot count, as a test's skip message; empty when it can. */
    static const char* whyUnavailable() noexcept;

private:
    int64_t start = 0;
};

} // namespace tallowfen::test
