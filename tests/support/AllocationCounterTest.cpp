/*
 * Checks that a counter sees operator new, malloc and juce::HeapBlock allocations on its own
 * thread, and ignores another thread's. It also checks that a nested counter's allocations show up
 * in the outer one too. Both tests skip where counting is off.
 */
#include "AllocationCounter.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

using tallowfen::test::AllocationCounter;

namespace
{
// Keeps the optimiser from dropping an allocation whose result is never used.
template <typename T>
void keep (T&& value)
{
    // An empty asm that takes the value's address, with a memory clobber, makes the compiler
    // assume the object is read.
    asm volatile(""
                 :
                 : "g"(&value)
                 : "memory");
}
} // namespace

TEST (AllocationCounter, SeesNewMallocAndHeapBlocksOnItsThread)
{
    if (! AllocationCounter::isAvailable())
        GTEST_SKIP() << AllocationCounter::whyUnavailable();

    AllocationCounter counter;
    EXPECT_EQ (counter.count(), 0);

    auto owned = std::make_unique<double> (1.0);
    keep (owned);
    EXPECT_EQ (counter.count(), 1);

    // A vector of 100 ints makes one allocation, so the count rises by exactly one.
    std::vector<int> grown (100);
    keep (grown);
    EXPECT_EQ (counter.count(), 2);

    void* raw = std::malloc (64);
    keep (raw);
    // free is not counted, so the total stays at 3.
    std::free (raw);
    EXPECT_EQ (counter.count(), 3);

    juce::HeapBlock<float> block (256, true);
    keep (block);
    EXPECT_EQ (counter.count(), 4);

    counter.restart();
    EXPECT_EQ (counter.count(), 0);
}

TEST (AllocationCounter, IgnoresOtherThreadsAndNests)
{
    if (! AllocationCounter::isAvailable())
        GTEST_SKIP() << AllocationCounter::whyUnavailable();

    std::atomic<bool> go { false }, done { false };
    AllocationCounter outer;
    std::thread other ([&]
                       {
        while (! go.load())
            std::this_thread::yield();
        std::vector<int> elsewhere (1000);
        keep (elsewhere);
        done = true; });
    // Creating the thread allocates on this thread, so the baseline moves past it.
    outer.restart(); // starting the thread allocates here

    go = true;
    while (! done.load())
        std::this_thread::yield();
    EXPECT_EQ (outer.count(), 0);

    {
        AllocationCounter inner;
        auto owned = std::make_unique<int> (3);
        keep (owned);
        EXPECT_EQ (inner.count(), 1);
    }
    // The inner counter's allocation stays in the shared tally that the outer counter measures
    // from.
    EXPECT_EQ (outer.count(), 1);
    other.join();
}
