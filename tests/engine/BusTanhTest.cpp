/*
 * Checks quenfold::bus_tanh against correctly rounded values, its special inputs, monotonicity
 * around 0.0625, and the standard library's tanh over dense sweeps. ulpsApart measures error in
 * units of the gap between doubles at the expected value.
 */
#include "BusTanh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
struct TanhCase
{
    double x;
    double expected; // correctly rounded, from a 50-digit evaluation (tests/engine/goldens.py)
};

// Only positive arguments; each test also checks the negated argument, which relies on the
// function being odd.
const TanhCase tanhCases[] = {
    { 1e-5, 0x1.4f8b588e06854p-17 },
    { 0.01, 0x1.47ab48ae4595ep-7 },
    { 0.05, 0x1.99424e535f6f9p-5 },
    { 0.0625, 0x1.ff55997e030d7p-5 },
    { 0.1, 0x1.983d7795f413ap-4 },
    { 0.3, 0x1.2a4dda7d914fap-2 },
    { 0.5, 0x1.d9353d7568af3p-2 },
    { 0.9, 0x1.6ebe982d6605dp-1 },
    { 0.95, 0x1.7ac4d816b6c0cp-1 },
    { 1.0, 0x1.85efab514f394p-1 },
    { 1.5, 0x1.cf6f9786df577p-1 },
    { 3.0, 0x1.fd77d111a0b00p-1 },
    { 10.0, 0x1.ffffffdc96f35p-1 },
    { 19.9, 1.0 },
};

double ulpsApart (double a, double b)
{
    // Divides by the gap from |b| to the next larger double, e.g. for b = 1.0 the gap is 2^-52.
    return std::fabs (a - b) / (std::nextafter (std::fabs (b), INFINITY) - std::fabs (b));
}
} // namespace

TEST (BusTanh, IsWithinTwoUlpAcrossItsRanges)
{
    for (const auto& c : tanhCases)
    {
        EXPECT_LE (ulpsApart (quenfold::bus_tanh (c.x), c.expected), 2.0) << c.x;
        EXPECT_LE (ulpsApart (quenfold::bus_tanh (-c.x), -c.expected), 2.0) << -c.x;
    }
}

TEST (BusTanh, KeepsItsSpecialCases)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE (std::isnan (quenfold::bus_tanh (nan)));

    // Small inputs, down to the smallest subnormal, must come back unchanged.
    for (double tiny : { 0x1p-29, 1e-12, 1e-300, 5e-324 })
    {
        EXPECT_EQ (quenfold::bus_tanh (tiny), tiny);
        EXPECT_EQ (quenfold::bus_tanh (-tiny), -tiny);
    }

    EXPECT_EQ (quenfold::bus_tanh (0.0), 0.0);
    // -0.0 must keep its sign, which EXPECT_EQ against 0.0 couldn't tell.
    EXPECT_TRUE (std::signbit (quenfold::bus_tanh (-0.0)));

    // From just above 20 through infinity, the result saturates to exactly ±1.
    for (double big : { 20.000001, 25.0, 1e10, std::numeric_limits<double>::infinity() })
    {
        EXPECT_EQ (quenfold::bus_tanh (big), 1.0);
        EXPECT_EQ (quenfold::bus_tanh (-big), -1.0);
    }
}

TEST (BusTanh, IsMonotoneAcrossTheSeriesBoundary)
{
    // 2^-56 is the double spacing at 0.0625, so the loop makes 128 comparisons spanning 64 of
    // those steps either side.
    double previous = quenfold::bus_tanh (0.0625 - 64 * 0x1p-56);
    for (int k = -63; k <= 64; ++k)
    {
        const double v = quenfold::bus_tanh (0.0625 + k * 0x1p-56);
        EXPECT_GE (v, previous) << k;
        previous = v;
    }
}

TEST (BusTanh, StaysWithinThreeUlpOfTheLibraryAcrossTheWholeRange)
{
    // The library's tanh is itself within an ulp of the true value.
    for (double x = -25.0; x <= 25.0; x += 0.000731)
        ASSERT_LE (ulpsApart (quenfold::bus_tanh (x), std::tanh (x)), 3.0) << x;

    // A finer multiplicative sweep of small arguments, held to the tighter 2-ulp bound.
    for (double x = 1e-9; x < 0.07; x *= 1.01)
        ASSERT_LE (ulpsApart (quenfold::bus_tanh (x), std::tanh (x)), 2.0) << x;
}
