#pragma once

#include <cmath>
#include <cstdint>

namespace quenfold
{
/** One second-order detector section: bilinear design with tangent pre-warp, transposed
    direct form II processing. Plain data; used by one thread at a time. */
struct Biquad
{
    /** Section kinds understood by design(). */
    enum Type : int32_t
    {
        highPass = 1,
        peak = 4,
        highShelf = 6
    };

    int32_t type = 0; // one of Type; any other value makes design() keep the coefficients
    double b0 = 1.0, b1 = 0.0, b2 = 0.0; // numerator, normalised to a0 = 1
    double a1 = 0.0, a2 = 0.0; // denominator, normalised to a0 = 1
    double f = 0.0; // centre or corner frequency, cycles per sample, (0, 0.5)
    double q = 0.707; // quality factor, > 0
    double gainDb = 0.0; // peak or shelf gain, dB
    double z1 = 0.0, z2 = 0.0; // filter state

    /** Recomputes the coefficients from type, f, q and gainDb; keeps the state. */
    void design() noexcept;

    /** Sets type, frequency, q and gain, then designs. */
    void design (int32_t newType, double newF, double newQ, double newGainDb) noexcept
    {
        type = newType;
        f = newF;
        q = newQ;
        gainDb = newGainDb;
        design();
    }

    /** One sample through the section. */
    double process (double x) noexcept
    {
        const double y = b0 * x + z1;
        z1 = b1 * x + z2 - a1 * y;
        z2 = b2 * x - a2 * y;
        return y;
    }

    /** True while both state values are finite. */
    bool isFinite() const noexcept { return std::isfinite (z1) && std::isfinite (z2); }

    /** Clears the state; keeps the design. */
    void clear() noexcept { z1 = z2 = 0.0; }
};
} // namespace quenfold
