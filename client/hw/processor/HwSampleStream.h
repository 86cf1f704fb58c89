#pragma once

#include "HwFlushableFifo.h"

namespace tallowfen::hw
{

/** A lock-free single-producer, single-consumer stream of mid or side samples with N slots
    (N - 1 samples held at most). The audio thread pushes; samples that do not fit are dropped
    from the end of the block, never older queued ones. The editor tick pops.
*/
template <int N>
class SampleStream
{
public:
    /** Queues (left + right) / 2, or left unchanged without right. Audio thread. */
    void pushMid (const float* left, const float* right, int n) noexcept
    {
        if (right == nullptr)
            queue.write (n, [left] (int i)
                         { return left[i]; });
        else
            queue.write (n, [left, right] (int i)
                         { return (left[i] + right[i]) * 0.5f; });
    }

    /** Queues (left - right) / 2, or zeros without right. Audio thread. */
    void pushSide (const float* left, const float* right, int n) noexcept
    {
        if (right == nullptr)
            queue.write (n, [] (int)
                         { return 0.0f; });
        else
            queue.write (n, [left, right] (int i)
                         { return (left[i] - right[i]) * 0.5f; });
    }

    /** Empties the stream as the reader will see it, without racing a read. Producer side (prepare). */
    void flush() noexcept { queue.flush(); }

    /** Samples ready to read, 0 to N - 1. Consumer thread. */
    int numReady() noexcept { return queue.numReady(); }

    /** Copies up to maxCount samples into dest, oldest first; returns how many. Consumer thread. */
    int pop (float* dest, int maxCount) noexcept { return queue.pop (dest, maxCount); }

    static constexpr int capacity = N; // slots; at most N - 1 samples wait

private:
    FlushableFifo<float, N> queue;
};

} // namespace tallowfen::hw
