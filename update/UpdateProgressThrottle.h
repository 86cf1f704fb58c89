#pragma once

#include <juce_core/juce_core.h>

namespace tallowfen::update
{

/** Decides which download chunks are reported to the message thread: the first, the one that
    completes the file, and otherwise one at most every minGapMs, on a 32-bit millisecond clock
    that may wrap. Job thread. */
class ProgressThrottle
{
public:
    /** Least time between two reports, in milliseconds. */
    static constexpr juce::uint32 minGapMs = 80;

    /** A throttle whose first chunk is due at any time from start (ms). */
    explicit ProgressThrottle (juce::uint32 start) noexcept : last (start - 1000) {}

    /** True when the chunk that brought the total to written (of expected bytes) at time now
        (ms) is to be reported; a reported chunk becomes the last report. */
    bool due (juce::uint32 now, juce::int64 written, juce::int64 expected) noexcept
    {
        if (now - last < minGapMs && written != expected)
            return false;

        last = now;
        return true;
    }

private:
    juce::uint32 last; // time of the last report, ms
};

} // namespace tallowfen::update
