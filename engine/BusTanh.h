#pragma once

#include <cmath>

namespace quenfold
{
namespace tanhdetail
{
    /** Below this magnitude tanh(x) rounds to x (and keeps the sign of a zero). */
    constexpr double tinyLimit = 0x1p-28;

    /** Beyond this magnitude tanh(x) rounds to +-1. */
    constexpr double saturationLimit = 20.0;

    /** Below this magnitude the series below is exact to well under half an ulp. */
    constexpr double seriesLimit = 0.0625;

    /** tanh(x) = x + x * z * (c1 + c2 z + ...), z = x^2: Taylor coefficients. */
    constexpr double c1 = -1.0 / 3.0;
    constexpr double c2 = 2.0 / 15.0;
    constexpr double c3 = -17.0 / 315.0;
    constexpr double c4 = 62.0 / 2835.0;
    constexpr double c5 = -1382.0 / 155925.0;
    constexpr double c6 = 21844.0 / 6081075.0;

    /** The cases outside the series: NaN, the middle range and the saturated ends. */
    double wide (double x) noexcept;
} // namespace tanhdetail

/** Hyperbolic tangent for the waveshapers, in 64-bit floats: x itself below 2^-28, x + x for
    a NaN, exactly +-1 beyond 20, else within a few ulp of the true value. Any thread. */
inline double bus_tanh (double x) noexcept
{
    using namespace tanhdetail;

    // Detector and cubic terms mostly see small arguments; they take the short series.
    const double ax = std::fabs (x);

    if (ax < tinyLimit)
        return x;

    if (ax < seriesLimit)
    {
        // Estrin's scheme: a short dependency chain for the shapers' serial paths.
        const double z = x * x;
        const double z2 = z * z;
        const double p = (c1 + z * c2) + z2 * ((c3 + z * c4) + z2 * (c5 + z * c6));
        return x + x * (z * p);
    }

    return wide (x);
}
} // namespace quenfold
