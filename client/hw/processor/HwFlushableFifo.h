#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>

namespace tallowfen::hw
{

/** A lock-free single-producer, single-consumer queue of N slots (N - 1 items held at most)
    that the producer can empty without touching the consumer's position.

    juce::AbstractFifo::reset moves both positions and so races a read in progress. Instead the
    producer counts what it has written and, on flush(), publishes that count; the consumer
    counts what it has read and, on its next call, skips every item written before the flush.
    Items written after the flush are kept.
*/
template <typename T, int N>
class FlushableFifo
{
public:
    static_assert (N > 1, "a queue must hold at least one item");

    FlushableFifo() : buffer (new T[N]()) {}

    FlushableFifo (const FlushableFifo&) = delete;
    FlushableFifo& operator= (const FlushableFifo&) = delete;

    /** Writes value (0) .. value (n - 1) as far as there is room; the rest is dropped. Producer. */
    template <typename Value>
    int write (int n, Value&& value) noexcept
    {
        if (n <= 0)
            return 0;

        int start1, size1, start2, size2;
        fifo.prepareToWrite (n, start1, size1, start2, size2);

        for (int i = 0; i < size1; ++i)
            buffer[(size_t) (start1 + i)] = value (i);
        for (int i = 0; i < size2; ++i)
            buffer[(size_t) (start2 + i)] = value (size1 + i);

        fifo.finishedWrite (size1 + size2);
        writtenTotal += (uint64_t) (size1 + size2);
        return size1 + size2;
    }

    /** Queues one item; false when the queue is full. Producer. */
    bool push (const T& item) noexcept
    {
        return write (1, [&item] (int)
                      { return item; })
               == 1;
    }

    /** Empties the queue as the consumer will see it. Producer. */
    void flush() noexcept { flushMark.store (writtenTotal, std::memory_order_release); }

    /** Items ready to read, 0 to N - 1. Consumer. */
    int numReady() noexcept
    {
        skipFlushed();
        return fifo.getNumReady();
    }

    /** Copies up to maxCount items into dest, oldest first; returns how many. Consumer. */
    int pop (T* dest, int maxCount) noexcept
    {
        skipFlushed();

        int start1, size1, start2, size2;
        fifo.prepareToRead (std::max (maxCount, 0), start1, size1, start2, size2);

        std::copy (buffer.get() + start1, buffer.get() + start1 + size1, dest);
        std::copy (buffer.get() + start2, buffer.get() + start2 + size2, dest + size1);

        fifo.finishedRead (size1 + size2);
        readTotal += (uint64_t) (size1 + size2);
        return size1 + size2;
    }

    static constexpr int capacity = N; // slots; at most N - 1 items wait

private:
    void skipFlushed() noexcept
    {
        const uint64_t mark = flushMark.load (std::memory_order_acquire);

        if (mark > readTotal)
        {
            const auto stale = (int) std::min<uint64_t> (mark - readTotal, (uint64_t) fifo.getNumReady());
            fifo.finishedRead (stale);
            readTotal += (uint64_t) stale;
        }
    }

    juce::AbstractFifo fifo { N };
    std::unique_ptr<T[]> buffer;
    uint64_t writtenTotal = 0; // producer's count
    std::atomic<uint64_t> flushMark { 0 };
    uint64_t readTotal = 0; // consumer's count
};

} // namespace tallowfen::hw
