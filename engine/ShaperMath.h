#pragma once

#include "BusTanh.h"
#include "Lanes.h"

#include <cmath>

namespace quenfold::shaper
{
/** Below this magnitude the short odd series for tanh, sin and atan are exact to well under
    half an ulp; the shapers mostly see such arguments, and the library calls cost far more. */
constexpr double seriesLimit = tanhdetail::seriesLimit;

/** x + x z p(z), z = x^2, with p's coefficients c1.. in Estrin's scheme (short chains). */
template <typename T>
QUENFOLD_FORCE_INLINE T oddSeries (T x, double c1, double c2, double c3, double c4, double c5, double c6) noexcept
{
    const T z = x * x;
    const T z2 = z * z;
    const T p = (T (c1) + z * T (c2)) + z2 * ((T (c3) + z * T (c4)) + z2 * (T (c5) + z * T (c6)));
    return x + x * (z * p);
}

template <typename T>
QUENFOLD_FORCE_INLINE T tanhSeries (T x) noexcept
{
    using namespace tanhdetail;
    return oddSeries (x, c1, c2, c3, c4, c5, c6);
}

template <typename T>
QUENFOLD_FORCE_INLINE T sinSeries (T x) noexcept
{
    return oddSeries (x, -1.0 / 6.0, 1.0 / 120.0, -1.0 / 5040.0, 1.0 / 362880.0, -1.0 / 39916800.0, 1.0 / 6227020800.0);
}

template <typename T>
QUENFOLD_FORCE_INLINE T atanSeries (T x) noexcept
{
    return oddSeries (x, -1.0 / 3.0, 1.0 / 5.0, -1.0 / 7.0, 1.0 / 9.0, -1.0 / 11.0, 1.0 / 13.0);
}

// The three functions the shapers use, on one value.
inline double tanhOf (double x) noexcept { return bus_tanh (x); }

inline double sinOf (double x) noexcept
{
    return std::fabs (x) < seriesLimit ? std::copysign (sinSeries (x), x) : std::sin (x);
}

inline double atanOf (double x) noexcept
{
    return std::fabs (x) < seriesLimit ? std::copysign (atanSeries (x), x) : std::atan (x);
}

// ... and on both lanes: the series when both lanes allow it, else lane by lane.
QUENFOLD_FORCE_INLINE Lanes tanhOf (Lanes x) noexcept
{
    if (x.bothBelow (seriesLimit))
        return tanhSeries (x).withSignsOf (x);
    return { bus_tanh (x.left()), bus_tanh (x.right()) };
}

QUENFOLD_FORCE_INLINE Lanes sinOf (Lanes x) noexcept
{
    if (x.bothBelow (seriesLimit))
        return sinSeries (x).withSignsOf (x);
    return { sinOf (x.left()), sinOf (x.right()) };
}

QUENFOLD_FORCE_INLINE Lanes atanOf (Lanes x) noexcept
{
    if (x.bothBelow (seriesLimit))
        return atanSeries (x).withSignsOf (x);
    return { atanOf (x.left()), atanOf (x.right()) };
}

// Whether every value is below the series limit, and the series' result given the sign of
// the argument: what the functions above give there, with one test for several of them.
inline bool allInSeries (double x) noexcept { return std::fabs (x) < seriesLimit; }

QUENFOLD_FORCE_INLINE bool allInSeries (Lanes x) noexcept { return x.bothBelow (seriesLimit); }

inline double withSignOf (double v, double s) noexcept { return std::copysign (v, s); }

QUENFOLD_FORCE_INLINE Lanes withSignOf (Lanes v, Lanes s) noexcept { return v.withSignsOf (s); }

//==============================================================================
/** Tiny constant the shapers add and remove around their nonlinearity. */
constexpr double bias = 1e-15;

/** Shaper core: the input at drive g, not scaled back. */
template <typename T>
QUENFOLD_FORCE_INLINE T core (T x, T g) noexcept
{
    const T a = x * g - T (bias);
    const T a2 = a * a;
    const T a3 = a * a2;
    const T a7 = a3 * a * a * a * a;

    // Below the series limit a2 bounds a3 and a7 as well, so one test serves all three.
    if (allInSeries (a2))
        return (a + (T (0.04) * withSignOf (tanhSeries (a3), a3) + T (0.001) * withSignOf (tanhSeries (a2), a2)))
               - T (0.01) * withSignOf (atanSeries (a7), a7) + T (bias);

    return (a + (T (0.04) * tanhOf (a3) + T (0.001) * tanhOf (a2))) - T (0.01) * atanOf (a7) + T (bias);
}

/** Plain input shaper: the core scaled back by the drive. */
template <typename T>
QUENFOLD_FORCE_INLINE T plain (T x, T g) noexcept
{
    return core (x, g) / g;
}

/** The transformer's curve on a value already at the drive's scale, scaled back. */
template <typename T>
QUENFOLD_FORCE_INLINE T transformerCurve (T u, T g) noexcept
{
    const T u3 = (u * u) * u;
    const T u4 = u * u3;

    // Below the series limit u bounds u3, u4 and the sine's argument as well.
    if (allInSeries (u))
    {
        const T s = withSignOf (tanhSeries (u3), u3) + withSignOf (tanhSeries (u4), u4);
        return (withSignOf (tanhSeries (u), u) + withSignOf (sinSeries (s), s) + T (bias)) / g;
    }

    return (tanhOf (u) + sinOf (tanhOf (u3) + tanhOf (u4)) + T (bias)) / g;
}

/** The transformer input shaper's first step: the core, less the bias, at the drive's scale. */
template <typename T>
QUENFOLD_FORCE_INLINE T transformerInCore (T x, T g) noexcept
{
    return core (x, g) - T (bias);
}

/** Transformer input shaper: the core, then the transformer's curve. */
template <typename T>
QUENFOLD_FORCE_INLINE T transformerIn (T x, T g) noexcept
{
    return transformerCurve (transformerInCore (x, g), g);
}

/** Output transformer stage on a wet value. */
template <typename T>
QUENFOLD_FORCE_INLINE T transformerOut (T y, T g) noexcept
{
    return transformerCurve (y * g - T (bias), g);
}
} // namespace quenfold::shaper
