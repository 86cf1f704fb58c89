/*
 * Filters one channel with the halfband. push() lowers each sample by the current offset, flips
 * the offset's sign and writes the sample twice into the doubled ring. process() remembers the
 * offset, pushes, then sums the symmetric taps around the middle and raises the result by that
 * remembered offset.
 */
#include "Halfband.h"

#include <cstddef>

namespace quenfold
{
// clang-format off
const std::array<double, 32> Halfband::weights { {
     0.317956, -0.105047,  0.061915, -0.043056,  0.032309, -0.025272,  0.020254, -0.01647,
     0.013505, -0.011119,  0.009163, -0.007542,  0.006187, -0.005051,  0.004099, -0.003301,
     0.002635, -0.002082,  0.001627, -0.001255,  0.000954, -0.000713,  0.000524, -0.000377,
     0.000264, -0.00018,   0.000118, -0.000075,  0.000045, -0.000025,  0.000012, -0.000005 } };
// clang-format on

void Halfband::push (double x) noexcept
{
    const double o = offset;
    offset = -o;

    // Head moves backwards, wrapping from 0 to length - 1, so the newest sample always sits at
    // head.
    head = (head == 0 ? length : head) - 1;
    line[(std::size_t) head] = x - o;
    line[(std::size_t) (head + length)] = x - o;
}

double Halfband::process (double x) noexcept
{
    // This must be read before push() flips the sign, because the output is raised by the offset
    // the newest sample was lowered by.
    const double o = offset;
    push (x);

    const double* w = line.data() + head;
    const double* mid = w + centre;

    // Four partial sums shorten the dependency chain; the order only moves the last bit.
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;

    for (int j = 0; j < (int) weights.size(); j += 4)
    {
        // When j is 0 this adds mid[-1] and mid[1]; the last pass, at j = 28, reaches distance 63
        // through s3.
        s0 += weights[(std::size_t) j] * (mid[-(2 * j + 1)] + mid[2 * j + 1]);
        s1 += weights[(std::size_t) j + 1] * (mid[-(2 * j + 3)] + mid[2 * j + 3]);
        s2 += weights[(std::size_t) j + 2] * (mid[-(2 * j + 5)] + mid[2 * j + 5]);
        s3 += weights[(std::size_t) j + 3] * (mid[-(2 * j + 7)] + mid[2 * j + 7]);
    }

    return (0.5 * mid[0] + ((s0 + s1) + (s2 + s3))) + o;
}

void Halfband::clear() noexcept
{
    line.fill (0.0);
}
} // namespace quenfold
