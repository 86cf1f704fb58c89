#pragma once

#include <cmath>
#include <cstdint>

namespace quenfold::luttab
{
/** Entries of the detector saturation curve. */
constexpr int size = 200;

/** The saturation curve, sampled at magnitudes i / scale (0 to about 1.4). */
extern const float T[size];

/** Table positions per unit of detector magnitude. */
constexpr double scale = 142.14300537109375;

/** The curve's value from the last entry on (the 32-bit float nearest 5/6). */
constexpr double clampValue = 0.8333333134651184;

/** Saturates one detector value through the table, keeping its sign: linear interpolation
    between entries, clampValue from entry 199 on, 0 for a NaN. Any thread. */
inline double saturate (double u) noexcept
{
    const double p = std::fabs (u) * scale;

    if (! (p == p))
        return 0.0;

    double v = clampValue;

    // Positions past the 32-bit integer range saturate as well.
    if (p < 2147483648.0)
    {
        const auto i = static_cast<int32_t> (p);

        if (i <= size - 2)
        {
            const double frac = p - i;
            v = static_cast<double> (T[i]) * (1.0 - frac) + static_cast<double> (T[i + 1]) * frac;
        }
    }

    return std::copysign (v, u);
}
} // namespace quenfold::luttab
