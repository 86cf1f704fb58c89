/*
 * Filters left and right in one pass, using Halfband's doubled ring with each frame stored as an
 * interleaved pair. The frame at delay d starts at double 2 * (head + d). copyWindow() and
 * setWindow() move the whole window to and from a caller's oldest-first buffer.
 */
#include "StereoHalfband.h"

#include <cstddef>

namespace quenfold
{
void StereoHalfband::push (Lanes x) noexcept
{
    const double o = offset;
    offset = -o;

    head = (head == 0 ? length : head) - 1;
    const Lanes v = x - Lanes (o);
    v.store (line.data() + 2 * head);
    v.store (line.data() + 2 * (head + length));
}

Lanes StereoHalfband::process (Lanes x) noexcept
{
    const double o = offset;
    push (x);

    // Points at the left value of the frame at delay 64, the filter's middle tap; at(d) loads the
    // frame d away from it.
    const double* mid = line.data() + 2 * (head + Halfband::centre);
    const auto& w = Halfband::weights;
    const auto at = [mid] (int delay)
    { return Lanes::load (mid + 2 * delay); };

    // The same four partial sums, in the same order, as Halfband::process.
    Lanes s0 (0.0), s1 (0.0), s2 (0.0), s3 (0.0);

    for (int j = 0; j < (int) w.size(); j += 4)
    {
        s0 = s0 + Lanes (w[(std::size_t) j]) * (at (-(2 * j + 1)) + at (2 * j + 1));
        s1 = s1 + Lanes (w[(std::size_t) j + 1]) * (at (-(2 * j + 3)) + at (2 * j + 3));
        s2 = s2 + Lanes (w[(std::size_t) j + 2]) * (at (-(2 * j + 5)) + at (2 * j + 5));
        s3 = s3 + Lanes (w[(std::size_t) j + 3]) * (at (-(2 * j + 7)) + at (2 * j + 7));
    }

    // Uses Halfband::process's grouping, so each lane rounds exactly as the scalar filter does.
    return (Lanes (0.5) * at (0) + ((s0 + s1) + (s2 + s3))) + Lanes (o);
}

Lanes StereoHalfband::processBetweenZeros (Lanes x) noexcept
{
    const double o = offset;
    push (x);
    const double* mid = line.data() + 2 * (head + Halfband::centre);
    // Only the middle tap is used; the offset flips exactly as it does in process().
    return Lanes (0.5) * Lanes::load (mid) + Lanes (o);
}

void StereoHalfband::copyWindow (double* oldestFirst) const noexcept
{
    // The frame at delay d sits at head + d; the doubled line keeps that inside the array.
    for (int d = 0; d < length; ++d)
        Lanes::load (line.data() + 2 * (head + d)).store (oldestFirst + 2 * (length - 1 - d));
}

void StereoHalfband::setWindow (const double* oldestFirst) noexcept
{
    // With head at 0, frame d of the window lands at delay d, and its copy at d + length keeps the
    // window contiguous.
    head = 0;
    for (int d = 0; d < length; ++d)
    {
        const Lanes v = Lanes::load (oldestFirst + 2 * (length - 1 - d));
        v.store (line.data() + 2 * d);
        v.store (line.data() + 2 * (d + length));
    }
}

void StereoHalfband::clear() noexcept
{
    line.fill (0.0);
}
} // namespace quenfold
