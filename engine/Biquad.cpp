/*
 * Computes a second-order section's coefficients, normalised to a0 = 1, by the bilinear transform
 * with tangent pre-warp. The type and the sign of the gain pick the formulas. Each cut uses its
 * boost formulas with numerator and denominator swapped, so a cut of G dB inverts a boost of G dB.
 */
#include "Biquad.h"

#include "Decibels.h"

#include <cmath>

namespace quenfold
{
namespace
{
    constexpr double pi = 3.141592653589793;
}

void Biquad::design() noexcept
{
    // For f = 0.25, k = tan(pi/4) = 1, so kk = 1 and the high-pass a1 is 0.
    const double k = std::tan (pi * f);
    const double kk = k * k;
    // The magnitude keeps V >= 1; the cut branches take the sign into account by swapping.
    const double v = dbToGain (std::fabs (gainDb));
    const double kq = k / q;
    const double vkq = v * k / q; // (V*K)/q, not V*(K/q): the two differ in the last bit

    switch (type)
    {
        case highPass:
        {
            // With f in (0, 0.5) and q > 0, k > 0, so this divisor exceeds 1.
            const double n = 1.0 / (1.0 + kq + kk);
            b0 = n;
            b1 = -2.0 * n;
            b2 = n;
            a1 = 2.0 * (kk - 1.0) * n;
            a2 = (1.0 - kq + kk) * n;
            break;
        }

        case peak:
        {
            if (gainDb >= 0.0)
            {
                const double n = 1.0 / (1.0 + kq + kk);
                b0 = (1.0 + vkq + kk) * n;
                b1 = 2.0 * (kk - 1.0) * n;
                b2 = (1.0 - vkq + kk) * n;
                // Numerator and denominator share the middle term 2(kk - 1).
                a1 = b1;
                a2 = (1.0 - kq + kk) * n;
            }
            else
            {
                const double n = 1.0 / (1.0 + vkq + kk);
                b0 = (1.0 + kq + kk) * n;
                b1 = 2.0 * (kk - 1.0) * n;
                b2 = (1.0 - kq + kk) * n;
                a1 = b1;
                a2 = (1.0 - vkq + kk) * n;
            }
            break;
        }

        case highShelf:
        {
            // The unit's shelf scales the damping term by V (V*K/q), not by sqrt(2V)*K.
            if (gainDb >= 0.0)
            {
                const double n = 1.0 / (1.0 + kq + kk);
                b0 = (v + vkq + kk) * n;
                b1 = 2.0 * (kk - v) * n;
                b2 = (v - vkq + kk) * n;
                a1 = 2.0 * (kk - 1.0) * n;
                a2 = (1.0 - kq + kk) * n;
            }
            else
            {
                const double n = 1.0 / (v + vkq + kk);
                b0 = (1.0 + kq + kk) * n;
                b1 = 2.0 * (kk - 1.0) * n;
                b2 = (1.0 - kq + kk) * n;
                a1 = 2.0 * (kk - v) * n;
                a2 = (v - vkq + kk) * n;
            }
            break;
        }

        // Any other type keeps the previous coefficients.
        default:
            break;
    }
}
} // namespace quenfold
