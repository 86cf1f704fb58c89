#pragma once

#include <array>

namespace quenfold
{
/** 129-tap linear-phase halfband low-pass for the 2x gain stage, with a tiny alternating
    offset that keeps its delay line out of the subnormal range. Delay: 64 samples at the
    rate it runs at. Used by one thread at a time; no allocation. */
class Halfband
{
public:
    /** Taps in the delay line; the middle one sits at delay `centre`. */
    static constexpr int length = 129;
    static constexpr int centre = 64;

    /** Weights of the taps at odd distances 1, 3, ... 63 from the middle (same both sides);
        the middle tap weighs 0.5 and the taps at even distances are 0. */
    static const std::array<double, 32> weights;

    /** One sample in, one filtered sample out. */
    double process (double x) noexcept;

    /** One sample in whose output is not wanted: the line and the offset advance exactly as
        in process(). */
    void push (double x) noexcept;

    /** Clears the delay line; the offset carries on. */
    void clear() noexcept;

private:
    static constexpr double startOffset = 1e-15;

    double offset = startOffset;
    // Each value is stored twice, `length` apart, so the newest `length` values always form
    // one contiguous window starting at `head` (newest first).
    std::array<double, 2 * length> line {};
    int head = 0;
};
} // namespace quenfold
