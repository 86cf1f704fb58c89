#pragma once

namespace quenfold
{
/** Hyperbolic tangent for the waveshapers, in 64-bit floats: x itself below 2^-28, x + x for
    a NaN, exactly +-1 beyond 20, else correctly rounded to within a few ulp. Any thread. */
double bus_tanh (double x) noexcept;
} // namespace quenfold
