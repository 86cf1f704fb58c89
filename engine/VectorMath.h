#pragma once

#include "Lanes.h"

#include <cstring>

namespace quenfold
{
typedef double Doubles4 __attribute__ ((vector_size (32)));
typedef long long Bits4 __attribute__ ((vector_size (32)));

/** tanh, sin, atan, exp and log on four doubles, each within 2 ulp of the true value, for the
    block path's stages.

    Everything is plain vector arithmetic with no fused multiply-adds, inlined into the caller:
    one AVX register per operation where the caller is built for AVX2, two SSE2 registers
    elsewhere, and the same bits either way. The special values are the standard library's:
    NaN stays NaN, log(0) is -inf, exp(-inf) is 0, and so on. Any thread; no allocation.
*/
struct VectorMath
{
    QUENFOLD_FORCE_INLINE static Doubles4 broadcast (double x) noexcept { return Doubles4 { x, x, x, x }; }

    QUENFOLD_FORCE_INLINE static Doubles4 select (Bits4 mask, Doubles4 yes, Doubles4 no) noexcept
    {
        return (Doubles4) (((Bits4) yes & mask) | ((Bits4) no & ~mask));
    }

    QUENFOLD_FORCE_INLINE static Bits4 signBits() noexcept
    {
        const long long s = (long long) 0x8000000000000000ull;
        return Bits4 { s, s, s, s };
    }

    QUENFOLD_FORCE_INLINE static Doubles4 magnitude (Doubles4 x) noexcept { return (Doubles4) ((Bits4) x & ~signBits()); }

    /** Magnitude of x with the sign of s. */
    QUENFOLD_FORCE_INLINE static Doubles4 withSign (Doubles4 x, Doubles4 s) noexcept
    {
        return (Doubles4) (((Bits4) x & ~signBits()) | ((Bits4) s & signBits()));
    }

    /** e^x. */
    QUENFOLD_FORCE_INLINE static Doubles4 exp (Doubles4 x) noexcept
    {
        // Beyond these every result is inf or 0; the clamp keeps the scale factors finite.
        const Doubles4 xc = clamp (x, expLowest, expHighest);
        Bits4 k;
        const Doubles4 kd = nearestInteger (xc * broadcast (invLn2), k);
        const Doubles4 r = (xc - kd * broadcast (ln2Hi)) - kd * broadcast (ln2Lo);
        const Doubles4 y = broadcast (1.0) + expm1Reduced (r);
        // 2^k in two halves, so that neither overflows and only a subnormal result rounds.
        Bits4 k1;
        nearestInteger (kd * broadcast (0.5), k1);
        const Doubles4 scaled = (y * powerOfTwo (k1)) * powerOfTwo (k - k1);
        return select (x != x, x + x, scaled);
    }

    /** Natural logarithm: -inf at zero, NaN below. */
    QUENFOLD_FORCE_INLINE static Doubles4 log (Doubles4 x) noexcept
    {
        // Subnormals are scaled into the normal range first.
        const Bits4 tiny = x < broadcast (0x1p-1022);
        const Doubles4 xs = select (tiny, x * broadcast (0x1p54), x);
        const Bits4 bits = (Bits4) xs;
        const Bits4 one = broadcast64 (0x3ff0000000000000ll);
        // x = 2^e m with m in [sqrt(2)/2, sqrt(2)).
        Doubles4 m = (Doubles4) ((bits & broadcast64 (0x000fffffffffffffll)) | one);
        const Bits4 high = m > broadcast (sqrt2);
        m = select (high, m * broadcast (0.5), m);
        const Bits4 biased = (Bits4) ((UBits4) bits >> 52);
        const Doubles4 e = toDouble (biased - broadcast64 (1023)) + select (high, broadcast (1.0), broadcast (0.0))
                           - select (tiny, broadcast (54.0), broadcast (0.0));

        // log(1 + f) = 2 atanh(s), s = f / (2 + f), |s| < 0.1716.
        const Doubles4 f = m - broadcast (1.0);
        const Doubles4 s = f / (broadcast (2.0) + f);
        const Doubles4 z = s * s;
        const Doubles4 r = z * horner (z, 2.0 / 3.0, 2.0 / 5.0, 2.0 / 7.0, 2.0 / 9.0, 2.0 / 11.0, 2.0 / 13.0, 2.0 / 15.0, 2.0 / 17.0, 2.0 / 19.0, 2.0 / 21.0);
        const Doubles4 halfSquare = broadcast (0.5) * f * f;
        Doubles4 y = e * broadcast (ln2Hi) - ((halfSquare - (s * (halfSquare + r) + e * broadcast (ln2Lo))) - f);

        y = select (x < broadcast (0.0), broadcast (__builtin_nan ("")), y);
        y = select (x == broadcast (0.0), broadcast (-__builtin_inf()), y);
        y = select (x == broadcast (__builtin_inf()), x, y);
        return select (x != x, x + x, y);
    }

    /** tanh: x itself for magnitudes below 2^-28, +-1 for large ones. */
    QUENFOLD_FORCE_INLINE static Doubles4 tanh (Doubles4 x) noexcept
    {
        const Doubles4 ax = magnitude (x);
        // Past 22 the result rounds to 1; the clamp keeps e^2x finite.
        const Doubles4 em = expm1 (broadcast (2.0) * clamp (ax, 0.0, tanhClamp));
        const Doubles4 y = em / (em + broadcast (2.0));
        return select (ax < broadcast (0x1p-28), x, withSign (y, x));
    }

    /** sin; arguments beyond a million radians take the standard library's reduction. */
    QUENFOLD_FORCE_INLINE static Doubles4 sin (Doubles4 x) noexcept
    {
        Bits4 k;
        const Doubles4 kd = nearestInteger (x * broadcast (twoOverPi), k);
        // x - k pi/2 as a sum of two doubles: the first two products are exact.
        const Doubles4 t = x - kd * broadcast (piOver2Hi);
        const Doubles4 w = kd * broadcast (piOver2Mid);
        Doubles4 r = t - w;
        Doubles4 tail = (t - r) - w - kd * broadcast (piOver2Lo);
        const Doubles4 sum = r + tail;
        tail = tail - (sum - r);
        r = sum;

        const Doubles4 z = r * r;
        const Doubles4 halfZ = broadcast (0.5) * z;

        // The Taylor series' terms past the first, -1/3! to 1/17! and -1/4! to 1/18!.
        const Doubles4 sinSeries = horner (z, -1.0 / 6.0, 1.0 / 120.0, -1.0 / 5040.0, 1.0 / 362880.0, -1.0 / 39916800.0, 1.0 / 6227020800.0, -1.0 / 1307674368000.0, 1.0 / 355687428096000.0);
        const Doubles4 sinR = r + ((r * z) * sinSeries + tail * (broadcast (1.0) - halfZ));

        const Doubles4 cosSeries = horner (z, 1.0 / 24.0, -1.0 / 720.0, 1.0 / 40320.0, -1.0 / 3628800.0, 1.0 / 479001600.0, -1.0 / 87178291200.0, 1.0 / 20922789888000.0, -1.0 / 6402373705728000.0);
        // 1 - z/2 rounded, with what the rounding lost added back among the small terms.
        const Doubles4 rest = broadcast (1.0) - halfZ;
        const Doubles4 cosR = rest + (((broadcast (1.0) - rest) - halfZ) + ((z * z) * cosSeries - r * tail));

        // The quadrant: odd ones take the cosine, the upper two the negated value.
        const Bits4 quadrant = k & broadcast64 (3);
        Doubles4 y = select ((quadrant & broadcast64 (1)) != broadcast64 (0), cosR, sinR);
        y = (Doubles4) ((Bits4) y ^ ((quadrant & broadcast64 (2)) << 62));
        y = select (magnitude (x) < broadcast (0x1p-27), x, y);

        const Bits4 wide = ~(magnitude (x) <= broadcast (sinReductionLimit)) & (x == x);
        if ((wide[0] | wide[1] | wide[2] | wide[3]) != 0)
        {
            // Through memory: a vector argument's passing differs between AVX and SSE2 builds.
            double xs[4], ys[4];
            long long lanes[4];
            std::memcpy (xs, &x, sizeof xs);
            std::memcpy (ys, &y, sizeof ys);
            std::memcpy (lanes, &wide, sizeof lanes);
            wideSin (xs, ys, lanes);
            std::memcpy (&y, ys, sizeof ys);
        }
        return y;
    }

    /** Arc tangent. */
    QUENFOLD_FORCE_INLINE static Doubles4 atan (Doubles4 x) noexcept
    {
        const Doubles4 ax = magnitude (x);
        // Past 1, atan(x) = pi/2 - atan(1/x); then the nearest eighth c takes the rest:
        // atan(y) = atan(c) + atan((y - c) / (1 + y c)), whose argument is within 1/16.
        const Bits4 inverted = ax > broadcast (1.0);
        Doubles4 y = select (inverted, broadcast (1.0) / ax, ax);
        y = select (y != y, broadcast (0.0), y);
        Bits4 eighths;
        const Doubles4 c = nearestInteger (y * broadcast (8.0), eighths) * broadcast (0.125);
        const Doubles4 t = (y - c) / (broadcast (1.0) + y * c);

        const Doubles4 z = t * t;
        const Doubles4 p = t + (t * z) * horner (z, -1.0 / 3.0, 1.0 / 5.0, -1.0 / 7.0, 1.0 / 9.0, -1.0 / 11.0, 1.0 / 13.0, -1.0 / 15.0);

        const Bits4 row = eighths + (inverted & broadcast64 (atanRows));
        const Doubles4 baseHi = gather (atanBaseHi, row);
        const Doubles4 baseLo = gather (atanBaseLo, row);
        const Doubles4 sum = baseHi + (baseLo + select (inverted, -p, p));
        return select (x != x, x + x, withSign (sum, x));
    }

    /** Rows of the arc tangent's bases: atan(i/8), then pi/2 - atan(i/8), for i = 0..8. */
    static constexpr int atanRows = 9;

private:
    typedef unsigned long long UBits4 __attribute__ ((vector_size (32)));

    static constexpr double ln2Hi = 0x1.62e42fee00000p-1; // ln 2 to 32 bits: k ln2Hi is exact
    static constexpr double ln2Lo = 0x1.a39ef35793c76p-33; // the rest of ln 2
    static constexpr double invLn2 = 0x1.71547652b82fep+0;
    static constexpr double sqrt2 = 0x1.6a09e667f3bcdp+0;
    static constexpr double twoOverPi = 0x1.45f306dc9c883p-1;
    static constexpr double piOver2Hi = 0x1.921fb54400000p+0; // pi/2 to 33 bits
    static constexpr double piOver2Mid = 0x1.0b4611a600000p-34; // the next 33 bits
    static constexpr double piOver2Lo = 0x1.3198a2e037073p-69; // the rest
    static constexpr double expHighest = 710.0; // e^710 overflows
    static constexpr double expLowest = -746.0; // e^-746 rounds to 0
    static constexpr double tanhClamp = 44.0;
    /** Below this the reduction by the three parts of pi/2 keeps every bit that matters. */
    static constexpr double sinReductionLimit = 0x1p20;

    static const double atanBaseHi[2 * atanRows];
    static const double atanBaseLo[2 * atanRows];

    /** The standard library's sine in the given lanes: their reduction needs more of pi. */
    static void wideSin (const double* x, double* y, const long long* lanes) noexcept;

    QUENFOLD_FORCE_INLINE static Bits4 broadcast64 (long long x) noexcept { return Bits4 { x, x, x, x }; }

    /** x limited to [low, high]; NaN stays NaN. */
    QUENFOLD_FORCE_INLINE static Doubles4 clamp (Doubles4 x, double low, double high) noexcept
    {
        const Doubles4 raised = select (x < broadcast (low), broadcast (low), x);
        return select (raised > broadcast (high), broadcast (high), raised);
    }

    /** x rounded to the nearest integer (below 2^51 in magnitude), as a double and in k. */
    QUENFOLD_FORCE_INLINE static Doubles4 nearestInteger (Doubles4 x, Bits4& k) noexcept
    {
        const Doubles4 shifter = broadcast (0x1.8p52);
        const Doubles4 shifted = x + shifter;
        k = (Bits4) shifted - (Bits4) shifter;
        return shifted - shifter;
    }

    /** The integers in k (below 2^51 in magnitude) as doubles. */
    QUENFOLD_FORCE_INLINE static Doubles4 toDouble (Bits4 k) noexcept
    {
        const Doubles4 shifter = broadcast (0x1.8p52);
        return (Doubles4) ((Bits4) shifter + k) - shifter;
    }

    /** 2^k for k in [-1022, 1023]. */
    QUENFOLD_FORCE_INLINE static Doubles4 powerOfTwo (Bits4 k) noexcept { return (Doubles4) ((k + broadcast64 (1023)) << 52); }

    QUENFOLD_FORCE_INLINE static Doubles4 gather (const double* table, Bits4 row) noexcept
    {
        return Doubles4 { table[row[0]], table[row[1]], table[row[2]], table[row[3]] };
    }

    /** c0 + c1 x + c2 x^2 + ... by Horner's rule. */
    template <typename... Higher>
    QUENFOLD_FORCE_INLINE static Doubles4 horner (Doubles4 x, double c0, Higher... higher) noexcept
    {
        if constexpr (sizeof...(higher) == 0)
            return broadcast (c0);
        else
            return broadcast (c0) + x * horner (x, higher...);
    }

    /** e^r - 1 for |r| <= ln(2)/2 by its series, the terms past the linear one summed first. */
    QUENFOLD_FORCE_INLINE static Doubles4 expm1Reduced (Doubles4 r) noexcept
    {
        const Doubles4 series = horner (r, 1.0 / 2.0, 1.0 / 6.0, 1.0 / 24.0, 1.0 / 120.0, 1.0 / 720.0, 1.0 / 5040.0, 1.0 / 40320.0, 1.0 / 362880.0, 1.0 / 3628800.0, 1.0 / 39916800.0, 1.0 / 479001600.0, 1.0 / 6227020800.0);
        return r + (r * r) * series;
    }

    /** e^x - 1 for x in [0, 88]. */
    QUENFOLD_FORCE_INLINE static Doubles4 expm1 (Doubles4 x) noexcept
    {
        Bits4 k;
        const Doubles4 kd = nearestInteger (x * broadcast (invLn2), k);
        const Doubles4 r = (x - kd * broadcast (ln2Hi)) - kd * broadcast (ln2Lo);
        const Doubles4 p = expm1Reduced (r);
        // 2^k (1 + p) - 1 = (2^k - 1) + 2^k p: the first term is exact for the small k where
        // the subtraction matters.
        const Doubles4 scale = powerOfTwo (k);
        return (scale - broadcast (1.0)) + scale * p;
    }
};
} // namespace quenfold
