#include "BusTanh.h"

#include <cmath>

namespace quenfold
{
namespace
{
    constexpr double tinyLimit = 0x1p-28; // tanh(x) rounds to x below this
    constexpr double saturationLimit = 20.0; // tanh(x) rounds to +-1 beyond this
} // namespace

double bus_tanh (double x) noexcept
{
    if (x != x)
        return x + x;

    const double ax = std::fabs (x);

    if (ax < tinyLimit)
        return x;

    if (ax > saturationLimit)
        return std::copysign (1.0, x);

    return std::tanh (x);
}
} // namespace quenfold
