/*
 * Checks the halfband filter on its own and in its stereo form. The impulse response is evaluated
 * as a frequency response at points given as fractions of the base rate, because the filter runs
 * at twice that rate. Further tests check the symmetry of the taps and that push() advances the
 * line exactly as process() does. They also check that clear() empties the line, and that the
 * stereo pair, even after its window moves to another filter, matches single filters bit for bit.
 */
#include "Halfband.h"
#include "StereoHalfband.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace
{
constexpr double pi = 3.141592653589793;

// Feeds a unit impulse for exactly length samples, so the result holds every tap in order.
std::vector<double> impulseResponse()
{
    quenfold::Halfband h;
    std::vector<double> out;
    for (int n = 0; n < quenfold::Halfband::length; ++n)
        out.push_back (h.process (n == 0 ? 1.0 : 0.0));
    return out;
}

// Response in dB at a frequency given as a fraction of the base rate (the filter runs at 2x).
double responseDb (const std::vector<double>& h, double fractionOfBase)
{
    // DFT of the taps at π × fraction radians per sample. A fraction of 1 is the base rate, which
    // is the Nyquist frequency of the 2x rate; 0.5 falls on the halfband point.
    std::complex<double> sum = 0.0;
    for (size_t n = 0; n < h.size(); ++n)
        sum += h[n] * std::polar (1.0, -pi * fractionOfBase * (double) n);
    return 20.0 * std::log10 (std::abs (sum));
}
} // namespace

TEST (Halfband, ResponseMatchesAnIndependentEvaluationOfTheTaps)
{
    struct Case
    {
        double fraction, db;
    };
    // numpy/scipy evaluation of the 129 taps (tests/engine/goldens.py).
    const Case cases[] = {
        { 0.0, -5.21154941765e-05 },
        { 0.1, -9.57331829598e-06 },
        { 0.2, -6.80820430666e-06 },
        { 0.3, -3.45209089575e-05 },
        { 0.4, -2.41800146034e-05 },
        { 0.46, -0.0161900428607 },
        { 0.5, -6.02059991328 },
        { 0.54, -54.5994199336 },
        { 0.57, -98.0521236243 },
        { 0.6, -111.107167059 },
        { 0.75, -109.419586179 },
        { 0.9, -119.15504098 },
        { 1.0, -104.436974992 },
    };

    const auto h = impulseResponse();
    for (const auto& c : cases)
        EXPECT_NEAR (responseDb (h, c.fraction), c.db, std::fabs (c.db) < 1.0 ? 1e-8 : 1e-5) << c.fraction;
}

TEST (Halfband, FlatPassbandHalfGainAtHalfTheBaseRateDeepStopband)
{
    const auto h = impulseResponse();

    for (double f = 0.0; f <= 0.46; f += 0.002)
        EXPECT_LT (std::fabs (responseDb (h, f)), 0.02) << f;

    EXPECT_NEAR (responseDb (h, 0.5), -6.02, 0.01);

    for (double f = 0.57; f <= 1.0; f += 0.002)
        EXPECT_LT (responseDb (h, f), -95.0) << f;
}

TEST (Halfband, ImpulseResponseIsSymmetricAroundSixtyFour)
{
    const auto h = impulseResponse();
    // The centre tap is 0.5 and the first of the 129 entries is 0.
    EXPECT_NEAR (h[64], 0.5, 1e-14);
    EXPECT_NEAR (h[63], 0.317956, 1e-14);
    EXPECT_NEAR (h[1], -0.000005, 1e-14);
    EXPECT_NEAR (h[0], 0.0, 1e-14);
    for (int k = 1; k <= 64; ++k)
        EXPECT_NEAR (h[(size_t) (64 - k)], h[(size_t) (64 + k)], 1e-14) << k;
}

TEST (Halfband, PushAdvancesLikeProcess)
{
    quenfold::Halfband a, b;
    for (int n = 0; n < 300; ++n)
    {
        const double x = std::sin (0.1 * n);
        const double ya = a.process (x);
        // Every third sample is only pushed. The other outputs must still equal those of a, which
        // processed every sample.
        if (n % 3 == 1)
            b.push (x);
        else
            EXPECT_EQ (b.process (x), ya) << n;
    }
}

TEST (Halfband, ClearEmptiesTheLine)
{
    quenfold::Halfband h;
    for (int n = 0; n < 100; ++n)
        h.process (0.9);
    h.clear();
    for (int n = 0; n < 200; ++n)
        EXPECT_LT (std::fabs (h.process (0.0)), 1e-14) << n;
}

TEST (Halfband, StereoPairGivesExactlyWhatTwoSingleFiltersGive)
{
    quenfold::Halfband left, right;
    quenfold::StereoHalfband pair;

    for (int n = 0; n < 1000; ++n)
    {
        const double l = std::sin (0.05 * n) + (n % 17 == 0 ? 1.0 : 0.0);
        const double r = -0.3 * std::cos (0.21 * n);

        // Clearing all three filters part-way checks that the pair's clear() matches two single
        // clears in mid-stream.
        if (n == 600)
        {
            left.clear();
            right.clear();
            pair.clear();
        }

        // Odd frames are only pushed and even frames are processed, in both the pair and the
        // single filters.
        if (n % 2 == 1)
        {
            left.push (l);
            right.push (r);
            pair.push (quenfold::Lanes (l, r));
            continue;
        }

        const auto y = pair.process (quenfold::Lanes (l, r));
        ASSERT_EQ (y.left(), left.process (l)) << n;
        ASSERT_EQ (y.right(), right.process (r)) << n;
    }
}

TEST (Halfband, StereoWindowCarriesTheLineToAnotherFilter)
{
    // Both filters see as many frames, so their offsets agree; only the window moves over.
    quenfold::StereoHalfband source, copy;
    for (int n = 0; n < 300; ++n)
    {
        source.push (quenfold::Lanes (std::sin (0.05 * n), -0.3 * std::cos (0.21 * n)));
        copy.push (quenfold::Lanes (0.7, -0.2));
    }

    // Two doubles per frame of window.
    std::vector<double> window (2 * quenfold::StereoHalfband::windowFrames);
    source.copyWindow (window.data());
    copy.setWindow (window.data());
    // Both filters took 300 frames, so their offsets agree. After setWindow the copy must behave
    // exactly like the source for the next 200 frames.
    ASSERT_EQ (copy.nextOffset(), source.nextOffset());

    for (int n = 0; n < 200; ++n)
    {
        const quenfold::Lanes x (n % 9 == 0 ? 1.0 : 0.0, 0.01 * n);
        const auto want = source.process (x);
        const auto got = copy.process (x);
        ASSERT_EQ (got.left(), want.left()) << n;
        ASSERT_EQ (got.right(), want.right()) << n;
    }
}
