/*
 * Tests the second-order section's design and processing against independently evaluated values.
 * It checks magnitudes at DC, centre and Nyquist, coefficients to the exact bit, agreement with
 * the direct-form-I difference equation, unknown types and the identity shelf. design takes its
 * frequency as a fraction of the sample rate, so each case divides by its rate before the call.
 */
#include "Biquad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace
{
constexpr double rate = 48000.0;
constexpr double pi = 3.141592653589793;

// |H(e^jw)| of a section's coefficients, w in cycles per sample.
double magnitude (const quenfold::Biquad& s, double f)
{
    // z1 is e^(-j 2 pi f), the one-sample delay at f, and z2 the two-sample delay. The leading 1
    // in the denominator means a0 is normalised to 1.
    const std::complex<double> z1 = std::polar (1.0, -2.0 * pi * f);
    const std::complex<double> z2 = z1 * z1;
    return std::abs ((s.b0 + s.b1 * z1 + s.b2 * z2) / (1.0 + s.a1 * z1 + s.a2 * z2));
}

double toDb (double m) { return 20.0 * std::log10 (m); }

struct DesignCase
{
    int32_t type;
    double hz, q, gainDb;
    double dbAtDc, dbAtF0, dbAtNyquist; // -inf: a zero at DC
};

// From an independent evaluation of the design formulas (tests/engine/goldens.py).
const DesignCase designCases[] = {
    { quenfold::Biquad::highPass, 120.0, 0.707, 0.0, -INFINITY, -3.01161172406, 0.0 },
    { quenfold::Biquad::highPass, 1000.0, 0.707, 0.0, -INFINITY, -3.01161172406, 0.0 },
    { quenfold::Biquad::peak, 1600.0, 0.407, 6.0, 0.0, 6.0, 0.0 },
    { quenfold::Biquad::peak, 1600.0, 0.407, -6.0, 0.0, -6.0, 0.0 },
    { quenfold::Biquad::highShelf, 5000.0, 0.3, 10.0, 0.0, 10.1790064495, 10.0 },
    { quenfold::Biquad::highShelf, 5000.0, 0.3, -10.0, 0.0, -10.1790064495, -10.0 },
    { quenfold::Biquad::highShelf, 5000.0, 0.3, 0.0, 0.0, 0.0, 0.0 },
};
} // namespace

TEST (Biquad, DesignGivesTheMagnitudesAtDcCentreAndNyquist)
{
    for (const auto& c : designCases)
    {
        SCOPED_TRACE (testing::Message() << "type " << c.type << " at " << c.hz << " Hz, " << c.gainDb << " dB");
        quenfold::Biquad s;
        s.design (c.type, c.hz / rate, c.q, c.gainDb);

        // A zero at DC gives magnitude 0, whose log is minus infinity, so those cases check the
        // linear magnitude instead.
        if (std::isinf (c.dbAtDc))
            EXPECT_LT (magnitude (s, 0.0), 1e-12);
        else
            EXPECT_NEAR (toDb (magnitude (s, 0.0)), c.dbAtDc, 1e-9);

        // At f0 a high-pass of this design gives 20 log10(q): for q = 0.707 that is -3.01161 dB,
        // the value in the table.
        EXPECT_NEAR (toDb (magnitude (s, c.hz / rate)), c.dbAtF0, 1e-9);
        EXPECT_NEAR (toDb (magnitude (s, 0.5)), c.dbAtNyquist, 1e-9);
    }
}

TEST (Biquad, CoefficientsFollowTheDesignFormulasToTheLastBit)
{
    // Each formula evaluated left to right in doubles, V*K/q as (V*K)/q
    // (tests/engine/goldens.py, "Section coefficients").
    struct Case
    {
        int32_t type;
        double hz, sampleRate, q, gainDb;
        double b0, b1, b2, a1, a2;
    };
    const Case cases[] = {
        { quenfold::Biquad::peak, 1600.0, 48000.0, 0.407, 8.3, 0x1.5357cab3425e9p+0, -0x1.8eeb6bf3debabp+0, 0x1.11f482f3965edp-2, -0x1.8eeb6bf3debabp+0, 0x1.2fa9d6e04fec9p-1 },
        { quenfold::Biquad::peak, 1600.0, 44100.0, 0.407, -1.5, 0x1.ebda509e3f74ap-1, -0x1.770343a99714cp+0, 0x1.1617832ae4516p-1, -0x1.770343a99714cp+0, 0x1.01f1d3c923c61p-1 },
        { quenfold::Biquad::highShelf, 5000.0, 48000.0, 0.3, 9.2, 0x1.64c9ae1cb10f0p+1, -0x1.3b7c1bea073d1p+1, -0x1.e16822e23e390p-4, -0x1.9340affdcd7e4p-1, -0x1.db05c9e980a5fp-8 },
        { quenfold::Biquad::highShelf, 5000.0, 96000.0, 0.3, 5.3, 0x1.d384c82d64147p+0, -0x1.2648871cb73f9p+1, 0x1.157b6213a5ce6p-1, -0x1.3bb2c845975b6p+0, 0x1.3590cd0d7f5f7p-2 },
        { quenfold::Biquad::highShelf, 5000.0, 44100.0, 0.3, -10.0, 0x1.513caa4fb6d6bp-2, -0x1.e89bc9fbe2e52p-3, -0x1.cdb6947bee51fp-7, -0x1.acb746d2da0e9p-1, -0x1.604186b197c58p-4 },
        { quenfold::Biquad::highPass, 120.0, 48000.0, 0.707, 0.0, 0x1.fa57ff037e6d7p-1, -0x1.fa57ff037e6d7p+0, 0x1.fa57ff037e6d7p-1, -0x1.fa4ffffd472d5p+0, 0x1.f4bffc136b5b1p-1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "type " << c.type << " at " << c.hz << " Hz, " << c.sampleRate << " Hz rate, " << c.gainDb << " dB");
        quenfold::Biquad s;
        // The coefficients must match bit for bit, so the order of design's arithmetic cannot
        // change without failing here.
        s.design (c.type, c.hz / c.sampleRate, c.q, c.gainDb);
        EXPECT_EQ (s.b0, c.b0);
        EXPECT_EQ (s.b1, c.b1);
        EXPECT_EQ (s.b2, c.b2);
        EXPECT_EQ (s.a1, c.a1);
        EXPECT_EQ (s.a2, c.a2);
    }
}

TEST (Biquad, UnknownTypeLeavesTheCoefficientsUnchanged)
{
    // design knows none of these type values, so it must return without writing any coefficient.
    for (int32_t type : { 0, 2, 3, 5, 7, -1 })
    {
        quenfold::Biquad s;
        s.b0 = 0.1;
        s.b1 = 0.2;
        s.b2 = 0.3;
        s.a1 = 0.4;
        s.a2 = 0.5;
        s.design (type, 0.1, 0.707, 6.0);
        EXPECT_EQ (s.b0, 0.1) << type;
        EXPECT_EQ (s.b1, 0.2) << type;
        EXPECT_EQ (s.b2, 0.3) << type;
        EXPECT_EQ (s.a1, 0.4) << type;
        EXPECT_EQ (s.a2, 0.5) << type;
    }
}

TEST (Biquad, ProcessesInTransposedDirectFormTwo)
{
    quenfold::Biquad s;
    s.design (quenfold::Biquad::peak, 0.05, 0.407, 4.0);

    // The same section as a direct-form-I difference equation.
    const double x[] = { 1.0, -0.5, 0.25, 0.0, 0.0, 0.75, -1.0, 0.0 };
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    for (double xn : x)
    {
        const double expected = s.b0 * xn + s.b1 * x1 + s.b2 * x2 - s.a1 * y1 - s.a2 * y2;
        EXPECT_NEAR (s.process (xn), expected, 1e-15);
        // The delay lines shift after use, oldest first.
        x2 = x1;
        x1 = xn;
        y2 = y1;
        y1 = expected;
    }
}

TEST (Biquad, ShelfAtZeroDbPassesTheSignalAndIgnoresExtraZeroSteps)
{
    quenfold::Biquad s;
    s.design (quenfold::Biquad::highShelf, 5000.0 / rate, 0.3, 0.0);

    for (int n = 0; n < 200; ++n)
    {
        const double x = std::sin (0.37 * n) * 0.8;
        EXPECT_NEAR (s.process (x), x, 1e-14) << n;
        // A zero fed between samples must also come out as zero, so at 0 dB no state carries from
        // one sample into the next.
        EXPECT_NEAR (s.process (0.0), 0.0, 1e-14) << n;
    }
}
