#pragma once

#include "BusTanh.h"

#include <cmath>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define QUENFOLD_SSE2 1
#else
#define QUENFOLD_SSE2 0
#endif

#if defined(_MSC_VER)
#define QUENFOLD_FORCE_INLINE __forceinline
#else
#define QUENFOLD_FORCE_INLINE inline __attribute__ ((always_inline))
#endif

namespace quenfold::shaper
{
/** Two values computed in lockstep, the left and right channel of one frame. Every operation
    is the same IEEE operation as on a single double, so a lane gives exactly what the scalar
    formula gives. */
struct Lanes
{
#if QUENFOLD_SSE2
    __m128d v;

    Lanes (double x) noexcept : v (_mm_set1_pd (x)) {}
    Lanes (double l, double r) noexcept : v (_mm_set_pd (r, l)) {}
    explicit Lanes (__m128d x) noexcept : v (x) {}

    double left() const noexcept { return _mm_cvtsd_f64 (v); }
    double right() const noexcept { return _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v)); }

    friend Lanes operator+ (Lanes a, Lanes b) noexcept { return Lanes (_mm_add_pd (a.v, b.v)); }
    friend Lanes operator- (Lanes a, Lanes b) noexcept { return Lanes (_mm_sub_pd (a.v, b.v)); }
    friend Lanes operator* (Lanes a, Lanes b) noexcept { return Lanes (_mm_mul_pd (a.v, b.v)); }
    friend Lanes operator/ (Lanes a, Lanes b) noexcept { return Lanes (_mm_div_pd (a.v, b.v)); }

    /** True when both magnitudes are below the limit (false for a NaN). */
    bool bothBelow (double limit) const noexcept
    {
        const __m128d magnitude = _mm_andnot_pd (_mm_set1_pd (-0.0), v);
        return _mm_movemask_pd (_mm_cmplt_pd (magnitude, _mm_set1_pd (limit))) == 3;
    }

    /** This value with the signs of another (for odd functions at a signed zero). */
    Lanes withSignsOf (Lanes s) const noexcept
    {
        const __m128d sign = _mm_set1_pd (-0.0);
        return Lanes (_mm_or_pd (_mm_andnot_pd (sign, v), _mm_and_pd (sign, s.v)));
    }
#else
    double l, r;

    Lanes (double x) noexcept : l (x), r (x) {}
    Lanes (double left, double right) noexcept : l (left), r (right) {}

    double left() const noexcept { return l; }
    double right() const noexcept { return r; }

    friend Lanes operator+ (Lanes a, Lanes b) noexcept { return { a.l + b.l, a.r + b.r }; }
    friend Lanes operator- (Lanes a, Lanes b) noexcept { return { a.l - b.l, a.r - b.r }; }
    friend Lanes operator* (Lanes a, Lanes b) noexcept { return { a.l * b.l, a.r * b.r }; }
    friend Lanes operator/ (Lanes a, Lanes b) noexcept { return { a.l / b.l, a.r / b.r }; }

    bool bothBelow (double limit) const noexcept { return std::fabs (l) < limit && std::fabs (r) < limit; }

    Lanes withSignsOf (Lanes s) const noexcept { return { std::copysign (l, s.l), std::copysign (r, s.r) }; }
#endif
};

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
    return (tanhOf (u) + sinOf (tanhOf (u3) + tanhOf (u4)) + T (bias)) / g;
}

/** Transformer input shaper: the core, then the transformer's curve. */
template <typename T>
QUENFOLD_FORCE_INLINE T transformerIn (T x, T g) noexcept
{
    return transformerCurve (core (x, g) - T (bias), g);
}

/** Output transformer stage on a wet value. */
template <typename T>
QUENFOLD_FORCE_INLINE T transformerOut (T y, T g) noexcept
{
    return transformerCurve (y * g - T (bias), g);
}
} // namespace quenfold::shaper
