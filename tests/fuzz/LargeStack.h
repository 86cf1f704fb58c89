#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdlib>
#include <functional>

namespace tallowfen::fuzz
{

/** Runs work on one thread whose stack takes the parsers' recursion far deeper than any guard
    allows, so that a tree deeper than a guard's bound is measured rather than ending the run as a
    stack overflow. One thread for the whole run (a thread per input would cost more than the
    work), made on first use and deliberately never destroyed (the process ends with the fuzzer). */
class LargeStack : private juce::Thread
{
public:
    /** Far more than the parsers' recursion needs for the longest input the fuzzers make. */
    static constexpr size_t stackBytes = 256 * 1024 * 1024;

    /** Runs work there and waits for it. The fuzzer's thread. */
    static void call (const std::function<void()>& work)
    {
        static auto* worker = new LargeStack();
        worker->pending = &work;
        worker->start.signal();
        worker->done.wait();
    }

private:
    LargeStack() : juce::Thread ("large stack", stackBytes)
    {
        if (! startThread())
            std::abort();
    }

    void run() override
    {
        for (;;)
        {
            start.wait();
            (*pending)();
            done.signal();
        }
    }

    const std::function<void()>* pending = nullptr;
    juce::WaitableEvent start, done;
};

} // namespace tallowfen::fuzz
