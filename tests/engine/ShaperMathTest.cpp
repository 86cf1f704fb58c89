/*
 * Checks the shaper functions. The two-lane Lanes forms must give bit-identical results to the
 * scalar forms for every pair of probe values. The series for sine and arc tangent near zero must
 * stay within one ulp of the library and keep the sign of −0. The engine's four shapers must match
 * reference values at its default drives.
 */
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
    // Zeros of both signs, subnormals, values on both sides of 0.0625, large values, infinity and
    // NaN. The loop then appends each negation, giving 44 values.
    std::vector<double> v { 0.0, -0.0, 1e-300, 5e-324, 0x1p-29, 0x1p-27, 1e-6, 0.01, 0.0624999, 0.0625, 0.07, 0.3, 0.99, 1.0, 1.7, 4.0, 19.0, 21.0, 1e3, 1e30, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN() };
    const size_t n = v.size();
    for (size_t i = 0; i < n; ++i)
        v.push_back (-v[i]);
    return v;
}

bool sameBits (double a, double b)
{
    // Any NaN matches any NaN. Other values must match bit for bit, so 0.0 and −0.0 count as
    // different.
    if (std::isnan (a) && std::isnan (b))
        return true;
    return std::memcmp (&a, &b, sizeof a) == 0;
}

double ulpsApart (double a, double b)
{
    // Distance in units of the spacing of doubles just above |b|; at b = 1 that spacing is 2⁻⁵².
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

            // Same value as the engine's default transformerDrive.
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
    // Steps of 0.0003 across (−0.0625, 0.0625), about 417 points.
    for (double x = -0.0625; x < 0.0625; x += 0.0003)
    {
        EXPECT_LE (ulpsApart (quenfold::shaper::sinOf (x), std::sin (x)), 1.0) << x;
        EXPECT_LE (ulpsApart (quenfold::shaper::atanOf (x), std::atan (x)), 1.0) << x;
    }
    EXPECT_TRUE (std::signbit (quenfold::shaper::sinOf (-0.0)));
    EXPECT_TRUE (std::signbit (quenfold::shaper::atanOf (-0.0)));
}

TEST (ShaperMath, ShapersGiveTheFormulasValues)
{
    // ws1, ws2, wsX and the output stage at the engine's drives, from tests/engine/goldens.py.
    struct Row
    {
        double x, plain, detector, transformerIn, transformerOut;
    };
    const Row rows[] = {
        { -3.0, -0x1.855c4c8a9af32p+1, -0x1.eb85dffe59904p-6, -0x1.9588b344a6bc0p+1, -0x1.91874192ddd4ap+1 },
        { -1.0, -0x1.02fbf2d8d77ddp+0, -0x1.47ad93a18802fp-7, -0x1.0447dc5c91f60p+0, -0x1.03fdaf209bf7fp+0 },
        { -0.4, -0x1.9a561b0dfd3c1p-2, -0x1.0624a375aaf00p-8, -0x1.9ae3cbe7ea640p-2, -0x1.9ad5e9f0e33ddp-2 },
        { -0.01, -0x1.47adb6e1c2c5fp-7, -0x1.a36e2bf4e4ca1p-14, -0x1.47ae1e28fba74p-7, -0x1.47ae41a1d7acdp-7 },
        { 0.0, 0x0.0p+0, 0x0.0p+0, 0x0.0p+0, 0x0.0p+0 },
        { 0.02, 0x1.47af72a8a68dfp-6, 0x1.a36e343c6678fp-13, 0x1.47af21c8533cbp-6, 0x1.47aeca89cc629p-6 },
        { 0.3, 0x1.3399f9509b54bp-2, 0x1.8937a25ccf776p-9, 0x1.33e1abf152210p-2, 0x1.33d470bcd9f69p-2 },
        { 0.8, 0x1.9d0df9e417643p-1, 0x1.0625929a79a00p-7, 0x1.a0bcf7bbd20a3p-1, 0x1.a053f4205d227p-1 },
        { 1.5, 0x1.88b79d85a9647p+0, 0x1.eb8823d068f3fp-7, 0x1.9b34e8f1953cep+0, 0x1.99bf787902ca4p+0 },
        { 4.0, 0x1.02e1e3b50257bp+2, 0x1.47b6cddc835ccp-5, 0x1.b3b991a584980p+2, 0x1.a6013b8f7e467p+2 },
    };

    // The engine's default inputDrive, detectorDrive and transformerDrive.
    const double gi = 0.5623413251903491, gd = 0.01, gt = 0.1778279410038923;
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.x);
        // The engine's tanh, sin and arc tangent may differ from the script's by an ulp or two.
        const double tolerance = 1e-15 * (1.0 + std::fabs (r.x));
        EXPECT_NEAR (quenfold::Engine::ws1 (r.x, gi), r.plain, tolerance);
        EXPECT_NEAR (quenfold::Engine::ws2 (r.x, gd), r.detector, tolerance * gd);
        EXPECT_NEAR (quenfold::Engine::wsX (r.x, gt), r.transformerIn, 10.0 * tolerance);
        EXPECT_NEAR (quenfold::Engine::transformerOut (r.x, gt), r.transformerOut, 10.0 * tolerance);
    }
}
