#include "ShaperMath.h"
#include "Engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using quenfold::Lanes;

namespace
{
std::vector<double> probeValues()
{
    std::vector<double> v { 0.0, -0.0, 1e-300, 5e-324, 0x1p-29, 0x1p-27, 1e-6, 0.01, 0.0624999, 0.0625, 0.07, 0.3, 0.99, 1.0, 1.7, 4.0, 19.0, 21.0, 1e3, 1e30, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN() };
    const size_t n = v.size();
    for (size_t i = 0; i < n; ++i)
        v.push_back (-v[i]);
    return v;
}

bool sameBits (double a, double b)
{
    if (std::isnan (a) && std::isnan (b))
        return true;
    return std::memcmp (&a, &b, sizeof a) == 0;
}

double ulpsApart (double a, double b)
{
    return std::fabs (a - b) / (std::nextafter (std::fabs (b), INFINITY) - std::fabs (b));
}
} // namespace

TEST (ShaperMath, BothLanesGiveExactlyTheScalarResult)
{
    // Every pair of probe values, so that one lane may take the series and the other not.
    const auto values = probeValues();
    for (double l : values)
    {
        for (double r : values)
        {
            const Lanes x (l, r);
            const auto check = [&] (const char* what, Lanes got, double wantL, double wantR)
            {
                EXPECT_TRUE (sameBits (got.left(), wantL)) << what << " left " << l << " (right " << r << ")";
                EXPECT_TRUE (sameBits (got.right(), wantR)) << what << " right " << r << " (left " << l << ")";
            };
            check ("tanh", quenfold::shaper::tanhOf (x), quenfold::bus_tanh (l), quenfold::bus_tanh (r));
            check ("sin", quenfold::shaper::sinOf (x), quenfold::shaper::sinOf (l), quenfold::shaper::sinOf (r));
            check ("atan", quenfold::shaper::atanOf (x), quenfold::shaper::atanOf (l), quenfold::shaper::atanOf (r));

            const double g = 0.1778279410038923;
            check ("ws1", quenfold::shaper::plain<Lanes> (x, g), quenfold::Engine::ws1 (l, g), quenfold::Engine::ws1 (r, g));
            check ("ws2", quenfold::shaper::core<Lanes> (x, g), quenfold::Engine::ws2 (l, g), quenfold::Engine::ws2 (r, g));
            check ("wsX", quenfold::shaper::transformerIn<Lanes> (x, g), quenfold::Engine::wsX (l, g), quenfold::Engine::wsX (r, g));
            check ("out", quenfold::shaper::transformerOut<Lanes> (x, g), quenfold::Engine::transformerOut (l, g), quenfold::Engine::transformerOut (r, g));
        }
    }
}

TEST (ShaperMath, SeriesForSineAndArcTangentAreWithinOneUlp)
{
    for (double x = -0.0625; x < 0.0625; x += 0.0003)
    {
        EXPECT_LE (ulpsApart (quenfold::shaper::sinOf (x), std::sin (x)), 1.0) << x;
        EXPECT_LE (ulpsApart (quenfold::shaper::atanOf (x), std::atan (x)), 1.0) << x;
    }
    EXPECT_TRUE (std::signbit (quenfold::shaper::sinOf (-0.0)));
    EXPECT_TRUE (std::signbit (quenfold::shaper::atanOf (-0.0)));
}

TEST (ShaperMath, ShapersFollowTheirFormulas)
{
    // The shaper formulas evaluated with the standard library, term by term.
    const auto core = [] (double x, double g)
    {
        const double a = x * g - 1e-15;
        return (a + (0.04 * std::tanh (a * (a * a)) + 0.001 * std::tanh (a * a))) - 0.01 * std::atan (a * (a * a) * a * a * a * a) + 1e-15;
    };
    const auto curve = [] (double z, double g)
    {
        const double z3 = (z * z) * z;
        return (std::tanh (z) + std::sin (std::tanh (z3) + std::tanh (z * z3)) + 1e-15) / g;
    };

    for (double x : { -3.0, -1.0, -0.4, -0.01, 0.0, 0.02, 0.3, 0.8, 1.5, 4.0 })
    {
        const double gi = 0.5623413251903491, gd = 0.01, gt = 0.1778279410038923;
        EXPECT_NEAR (quenfold::Engine::ws1 (x, gi), core (x, gi) / gi, 1e-15 * (1 + std::fabs (x))) << x;
        EXPECT_NEAR (quenfold::Engine::ws2 (x, gd), core (x, gd), 1e-17 * (1 + std::fabs (x))) << x;
        EXPECT_NEAR (quenfold::Engine::wsX (x, gt), curve (core (x, gt) - 1e-15, gt), 1e-14 * (1 + std::fabs (x))) << x;
        EXPECT_NEAR (quenfold::Engine::transformerOut (x, gt), curve (x * gt - 1e-15, gt), 1e-14 * (1 + std::fabs (x))) << x;
    }
}
