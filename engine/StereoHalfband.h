#pragma once

#include "Halfband.h"
#include "Lanes.h"

#include <array>

namespace quenfold
{
/** Two Halfband filters, left and right, that are always called together: the same taps,
    the same offset sequence and the same order of operations as Halfband, so each lane gives
    exactly what a Halfband of its own would, with both channels in one pass. Used by one
    thread at a time; no allocation. */
class StereoHalfband
{
public:
    /** One frame in, one filtered frame out. */
    Lanes process (Lanes x) noexcept;

    /** process() on the up-sampler's line right after a zero-inserted frame, when the taps at
        odd distances hold only the inserted zeros: only the middle tap is summed. The zeros'
        share of the alternating offset (below 1e-14) is left out. */
    Lanes processBetweenZeros (Lanes x) noexcept;

    /** One frame in whose output is not wanted. */
    void push (Lanes x) noexcept;

    /** Clears both delay lines; the offset carries on. */
    void clear() noexcept;

    /** Frames in the delay line (the newest `length`), left and right interleaved. */
    static constexpr int windowFrames = Halfband::length;

    /** Copies the line's frames into 2 * windowFrames values, oldest frame first, so that a
        caller can run many frames through the filter in a linear buffer of its own. */
    void copyWindow (double* oldestFirst) const noexcept;

    /** Makes 2 * windowFrames values, oldest frame first, the line's frames: the state after
        pushing them. The offset is left as it is. */
    void setWindow (const double* oldestFirst) noexcept;

    /** The offset the next frame pushed is lowered by (and the output raised by); its sign
        flips with every frame pushed. */
    double nextOffset() const noexcept { return offset; }

private:
    static constexpr int length = Halfband::length;

    double offset = 1e-15;
    // Frames interleaved (left, right), each stored twice `length` frames apart, so the
    // newest `length` frames form one contiguous window starting at `head` (newest first).
    std::array<double, 2 * 2 * length> line {};
    int head = 0;
};
} // namespace quenfold
