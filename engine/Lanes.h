#pragma once

#include <algorithm>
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

namespace quenfold
{
/** Two values computed in lockstep, the left and right channel of one frame. Every operation
    is the same IEEE operation as on a single double, so a lane gives exactly what the scalar
    formula gives. Without SSE2 it is a plain pair of doubles. */
struct Lanes
{
#if QUENFOLD_SSE2
    __m128d v;

    Lanes() noexcept = default; // unset: for arrays filled before use
    Lanes (double x) noexcept : v (_mm_set1_pd (x)) {}
    Lanes (double l, double r) noexcept : v (_mm_set_pd (r, l)) {}
    explicit Lanes (__m128d x) noexcept : v (x) {}

    /** Two consecutive doubles (left first); any alignment. */
    static Lanes load (const double* p) noexcept { return Lanes (_mm_loadu_pd (p)); }
    void store (double* p) const noexcept { _mm_storeu_pd (p, v); }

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

    /** Both values rounded to the nearest 32-bit float, widened back. */
    Lanes roundedToFloat() const noexcept { return Lanes (_mm_cvtps_pd (_mm_cvtpd_ps (v))); }

    /** Both values rounded to 32-bit floats, the left one stored to l and the right to r. */
    void storeFloats (float* l, float* r) const noexcept
    {
        const __m128 f = _mm_cvtpd_ps (v);
        *l = _mm_cvtss_f32 (f);
        *r = _mm_cvtss_f32 (_mm_shuffle_ps (f, f, 1));
    }

    /** Both magnitudes. */
    Lanes magnitude() const noexcept { return Lanes (_mm_andnot_pd (_mm_set1_pd (-0.0), v)); }

    /** The lanes below a limit (false for a NaN): bit 0 left, bit 1 right. */
    int below (double limit) const noexcept { return _mm_movemask_pd (_mm_cmplt_pd (v, _mm_set1_pd (limit))); }

    /** The lanes that differ from another value (true for a NaN): bit 0 left, bit 1 right. */
    int differs (Lanes other) const noexcept { return _mm_movemask_pd (_mm_cmpneq_pd (v, other.v)); }

    /** std::clamp on each lane. */
    Lanes clamped (double lo, double hi) const noexcept
    {
        const __m128d low = _mm_set1_pd (lo), high = _mm_set1_pd (hi);
        const __m128d above = _mm_cmplt_pd (high, v), under = _mm_cmplt_pd (v, low);
        const __m128d capped = _mm_or_pd (_mm_and_pd (above, high), _mm_andnot_pd (above, v));
        return Lanes (_mm_or_pd (_mm_and_pd (under, low), _mm_andnot_pd (under, capped)));
    }
#else
    double l, r;

    Lanes() noexcept = default;
    Lanes (double x) noexcept : l (x), r (x) {}
    Lanes (double left, double right) noexcept : l (left), r (right) {}

    static Lanes load (const double* p) noexcept { return { p[0], p[1] }; }
    void store (double* p) const noexcept
    {
        p[0] = l;
        p[1] = r;
    }

    double left() const noexcept { return l; }
    double right() const noexcept { return r; }

    friend Lanes operator+ (Lanes a, Lanes b) noexcept { return { a.l + b.l, a.r + b.r }; }
    friend Lanes operator- (Lanes a, Lanes b) noexcept { return { a.l - b.l, a.r - b.r }; }
    friend Lanes operator* (Lanes a, Lanes b) noexcept { return { a.l * b.l, a.r * b.r }; }
    friend Lanes operator/ (Lanes a, Lanes b) noexcept { return { a.l / b.l, a.r / b.r }; }

    bool bothBelow (double limit) const noexcept { return std::fabs (l) < limit && std::fabs (r) < limit; }

    Lanes withSignsOf (Lanes s) const noexcept { return { std::copysign (l, s.l), std::copysign (r, s.r) }; }

    Lanes roundedToFloat() const noexcept { return { (double) (float) l, (double) (float) r }; }

    void storeFloats (float* left, float* right) const noexcept
    {
        *left = (float) l;
        *right = (float) r;
    }

    Lanes magnitude() const noexcept { return { std::fabs (l), std::fabs (r) }; }

    int below (double limit) const noexcept { return (l < limit ? 1 : 0) | (r < limit ? 2 : 0); }

    int differs (Lanes other) const noexcept { return (l != other.l ? 1 : 0) | (r != other.r ? 2 : 0); }

    Lanes clamped (double lo, double hi) const noexcept { return { std::clamp (l, lo, hi), std::clamp (r, lo, hi) }; }
#endif
};
} // namespace quenfold
