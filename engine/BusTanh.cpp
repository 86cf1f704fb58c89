/*
 * Handles the tanh inputs bus_tanh passes on: NaN, magnitudes beyond the saturation limit, an
 * exponential form above 1, and std::tanh below.
 */
#include "BusTanh.h"

namespace quenfold::tanhdetail
{
namespace
{
    constexpr double exponentialFrom = 1.0; // from here on through the exponential
} // namespace

double wide (double x) noexcept
{
    // Only a NaN compares unequal to itself.
    if (x != x)
        return x + x;

    const double ax = std::fabs (x);

    if (ax > saturationLimit)
        return std::copysign (1.0, x);

    // Uses tanh(a) = 1 - 2/(e^(2a)+1) on the magnitude, with the sign restored by copysign.
    if (ax > exponentialFrom)
        return std::copysign (1.0 - 2.0 / (std::exp (ax + ax) + 1.0), x);

    return std::tanh (x);
}
} // namespace quenfold::tanhdetail
