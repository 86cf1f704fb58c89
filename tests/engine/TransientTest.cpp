/*
 * Checks the transient detector on its own. Most tests settle the smoothed controls with 20000
 * zero samples, then either measure an impulse response or step a control and follow the level of
 * a 6 kHz sine in 8-sample windows. Impulse responses are turned into magnitude and phase at
 * chosen frequencies and compared with a table for five tilt settings. Other cases cover
 * linearity, independence from the sample rate, the rate clamp in init(), that init() keeps state,
 * that silence decays to exact zeros, and that processPair() on interleaved frames matches two
 * detectors run alone.
 */
#include "Transient.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <vector>

namespace
{
using Complex = std::complex<double>;

constexpr double kPi = 3.14159265358979323846;
// The constant the output holds at rest. It is subtracted before measuring, and the long-silence
// test expects exactly this value after 30 s of zeros.
constexpr double kOffset = 1e-15;
constexpr double kC1 = 0.55; // the engine's level control
constexpr double kC3 = 0.25; // the engine's third control
constexpr int kSettle = 20000; // controls settle to far below a 1e-9 error
// Tilt control from Transient Tilt in dB as 0.75 + dB/12, the same mapping as tiltControl in the
// settings test: −6 dB gives 0.25 and +6 dB gives 1.25.
constexpr double kTilts[] = { 0.25, 0.5, 0.75, 1.0, 1.25 }; // Transient Tilt -6..+6 dB

/** A detector with its controls settled at a tilt, state still at rest. */
quenfold::Transient settled (double tilt, double rate)
{
    quenfold::Transient t;
    t.init (rate);
    // Zero input leaves the filter state at rest while the controls reach their targets.
    for (int i = 0; i < kSettle; ++i)
        t.process (0.0, kC1, tilt, tilt, kC3);
    return t;
}

std::vector<double> impulseResponse (double tilt, double rate, int length)
{
    auto t = settled (tilt, rate);
    std::vector<double> h ((size_t) length);
    for (int n = 0; n < length; ++n)
        h[(size_t) n] = t.process (n == 0 ? 1.0 : 0.0, kC1, tilt, tilt, kC3) - kOffset;
    return h;
}

Complex responseAt (const std::vector<double>& h, double hz, double rate)
{
    const Complex step = std::polar (1.0, -2.0 * kPi * hz / rate);
    Complex phasor = 1.0, sum = 0.0;
    for (size_t n = 0; n < h.size(); ++n)
    {
        sum += h[n] * phasor;
        phasor *= step;
        // Repeated multiplication lets the phasor's magnitude drift from 1, so it is renormalised
        // every 1024 samples.
        if ((n & 1023) == 1023)
            phasor /= std::abs (phasor);
    }
    return sum;
}

double dB (Complex h) { return 20.0 * std::log10 (std::abs (h)); }

/** Phase difference in degrees, wrapped to -180..180. */
double phaseError (Complex h, double expectedDegrees)
{
    // Rotating by −expected and taking the argument gives the difference already wrapped to
    // −180..180. A table value of 237 therefore compares correctly with a measured −123.
    return std::arg (h * std::polar (1.0, -expectedDegrees * kPi / 180.0)) * 180.0 / kPi;
}

int lengthFor (double rate) { return rate > 50000.0 ? (1 << 17) : (1 << 16); }
} // namespace

TEST (Transient, MeetsTheResponseTableAt48k)
{
    struct Point
    {
        double hz;
        double magDb[5];
        double phaseDeg[5];
    };
    const Point table[] = {
        { 10, { -5.3, -6.8, -9.3, -14.8, -25.2 }, { 86, 85, 86, 88, 237 } },
        { 20, { 0.4, -1.1, -3.7, -9.2, -17.6 }, { 62, 62, 62, 68, 193 } },
        { 30, { 2.6, 1.1, -1.6, -7.1, -13.5 }, { 46, 46, 47, 56, 165 } },
        { 50, { 4.3, 2.6, -0.1, -5.2, -8.7 }, { 26, 27, 30, 45, 134 } },
        { 100, { 4.9, 3.2, 0.6, -3.2, -2.7 }, { 2, 5, 14, 40, 101 } },
        { 200, { 4.2, 2.6, 0.5, -0.4, 2.5 }, { -21, -13, 4, 37, 74 } },
        { 300, { 2.9, 1.4, 0.3, 1.3, 4.9 }, { -35, -22, 1, 33, 58 } },
        { 500, { 0.1, -0.8, -0.1, 2.9, 6.9 }, { -51, -30, -1, 24, 40 } },
        { 1000, { -5.6, -4.0, -0.3, 3.9, 8.1 }, { -60, -26, 0, 14, 22 } },
        { 2000, { -10.9, -5.5, -0.3, 4.2, 8.4 }, { -49, -15, 0, 7, 11 } },
        { 5000, { -14.2, -6.0, -0.3, 4.3, 8.5 }, { -25, -6, 0, 3, 4 } },
        { 20000, { -15.1, -6.1, -0.3, 4.3, 8.5 }, { -2, -1, 0, 0, 0 } },
    };
    constexpr double rate = 48000.0;
    for (int c = 0; c < 5; ++c)
    {
        // One impulse response per tilt, reused for all twelve table rows.
        const auto h = impulseResponse (kTilts[c], rate, lengthFor (rate));
        for (const auto& p : table)
        {
            SCOPED_TRACE (testing::Message() << "tilt " << kTilts[c] << ", " << p.hz << " Hz");
            const Complex r = responseAt (h, p.hz, rate);
            // Magnitudes must match within 0.3 dB and phases within 3 degrees.
            EXPECT_NEAR (dB (r), p.magDb[c], 0.3);
            EXPECT_NEAR (phaseError (r, p.phaseDeg[c]), 0.0, 3.0);
        }
    }
}

TEST (Transient, FirstImpulseSamples)
{
    const double expected[] = { 0.203, 0.513, 0.968, 1.621, 2.607 };
    for (int c = 0; c < 5; ++c)
    {
        auto t = settled (kTilts[c], 48000.0);
        // The first output after a unit impulse must be within 3 % of the expected value for each
        // tilt.
        const double first = t.process (1.0, kC1, kTilts[c], kTilts[c], kC3) - kOffset;
        EXPECT_NEAR (first, expected[c], 0.03 * expected[c]) << "tilt " << kTilts[c];
    }
}

TEST (Transient, OutputScalesWithInput)
{
    auto a = settled (0.6, 48000.0);
    auto b = settled (0.6, 48000.0);
    for (int n = 0; n < 2000; ++n)
    {
        const double x = std::sin (0.013 * n) * 0.3 + (n % 7 == 0 ? 0.2 : 0.0);
        const double ya = a.process (x, kC1, 0.6, 0.6, kC3) - kOffset;
        // With the offset removed, four times the input must give four times the output at every
        // sample, to a relative 1e-9.
        const double yb = b.process (4.0 * x, kC1, 0.6, 0.6, kC3) - kOffset;
        ASSERT_NEAR (yb, 4.0 * ya, 1e-9 * (1.0 + std::abs (yb)));
    }
}

TEST (Transient, ResponseHardlyDependsOnTheRate)
{
    const double tilts[] = { 0.25, 0.5, 0.6, 0.75, 1.0, 1.1, 1.25 };
    for (double tilt : tilts)
    {
        const auto h48 = impulseResponse (tilt, 48000.0, lengthFor (48000.0));
        for (double rate : { 44100.0, 96000.0 })
        {
            const auto h = impulseResponse (tilt, rate, lengthFor (rate));
            // About 32 frequencies from 20 Hz to 20 kHz in 1.25× steps, each within 0.1 dB of the
            // 48 kHz response.
            for (double hz = 20.0; hz <= 20000.0; hz *= 1.25)
            {
                EXPECT_NEAR (dB (responseAt (h, hz, rate)), dB (responseAt (h48, hz, 48000.0)), 0.1)
                    << "tilt " << tilt << ", " << rate << " Hz rate, " << hz << " Hz";
            }
        }
    }
}

TEST (Transient, SmallTiltStepsGiveSmallResponseChanges)
{
    // Steps of 0.25 dB of Transient Tilt across the whole range: the complex response moves by
    // less than 0.15 anywhere (the gains reach 2.7), so it has no jumps between the tabled
    // settings, including through the low-band notch near +5 dB.
    constexpr double rate = 48000.0;
    // One step of tilt control is 1/48, which is 0.25 dB through the 1/12-per-dB mapping; 49
    // settings cover 0.25 to 1.25.
    constexpr double step = 1.0 / 48.0;
    std::vector<double> freqs;
    for (double hz = 10.0; hz <= 20000.0; hz *= 1.2)
        freqs.push_back (hz);

    std::vector<Complex> previous;
    for (int i = 0; i <= 48; ++i)
    {
        const double tilt = 0.25 + i * step;
        const auto h = impulseResponse (tilt, rate, 1 << 15);
        std::vector<Complex> current;
        for (double hz : freqs)
            current.push_back (responseAt (h, hz, rate));
        // The first pass has no previous response, so nothing is compared until i = 1.
        for (size_t k = 0; k < previous.size(); ++k)
            EXPECT_LT (std::abs (current[k] - previous[k]), 0.15) << "tilt " << tilt << ", " << freqs[k] << " Hz";
        previous = current;
    }
}

namespace
{
struct Controls
{
    double c1, tilt;
};

/** Levels in dB of 8-sample windows of a 6 kHz sine through a detector at 48 kHz, after a
    control step at the start of the first window. */
std::vector<double> windowLevels (Controls before, Controls after, int windows)
{
    quenfold::Transient t;
    t.init (48000.0);
    // 6 kHz at 48 kHz is exactly 8 samples per cycle, so each 8-sample window holds one whole
    // period.
    const auto sine = [] (int n)
    { return std::sin (2.0 * kPi * 6000.0 / 48000.0 * n + 0.3); };
    int n = 0;
    // Settling runs on the sine itself with the before controls, so the filter state is steady
    // when the after controls take over.
    for (; n < kSettle; ++n)
        t.process (sine (n), before.c1, before.tilt, before.tilt, kC3);
    std::vector<double> levels;
    for (int w = 0; w < windows; ++w)
    {
        double power = 0.0;
        for (int k = 0; k < 8; ++k, ++n)
        {
            // From here on the after controls are passed, and the detector's own smoothing moves
            // toward them.
            const double y = t.process (sine (n), after.c1, after.tilt, after.tilt, kC3) - kOffset;
            power += y * y;
        }
        // A unit sine's squares over one 8-sample period sum to 4, so dividing by 4 gives the
        // level relative to a unit-amplitude sine.
        levels.push_back (10.0 * std::log10 (power / 4.0));
    }
    return levels;
}

// One window with unchanged controls after settling gives the steady level at that tilt.
double settledLevel (double tilt) { return windowLevels ({ kC1, tilt }, { kC1, tilt }, 1)[0]; }

/** The smoothed value of a control stepped from one value to another, in the middle of window w. */
double smoothedMidWindow (double from, double to, int w) { return to + (from - to) * std::pow (0.993, 8 * w + 4.5); }
} // namespace

TEST (Transient, TiltStepMovesTheResponseGradually)
{
    // 500 windows are 4000 samples; at 0.993 per sample that leaves about 6e-13 of the step.
    const auto levels = windowLevels ({ kC1, 0.25 }, { kC1, 1.25 }, 500);

    // Above 5 kHz the table gives -14.2..-15.1 dB at -6 dB of tilt, -0.3 dB at 0 dB and
    // +8.5 dB at +6 dB. The smoothed tilt is halfway after 99 samples (0.993^99 = 0.5).
    EXPECT_LT (levels.front(), -12.0);
    // In window 12 the exponent is 8 × 12 + 4.5 = 100.5, and 0.993^100.5 ≈ 0.494, so the smoothed
    // tilt is near 0.756, close to the 0 dB setting.
    EXPECT_NEAR (levels[12], -0.3, 1.5); // window covering samples 96..103
    EXPECT_NEAR (levels.back(), 8.5, 0.3);
    // Each window may fall at most 0.05 dB below the previous one.
    for (size_t w = 1; w < levels.size(); ++w)
        EXPECT_GT (levels[w], levels[w - 1] - 0.05) << "window " << w;

    // On the way the response is the settled one at the smoothed tilt.
    for (int w : { 0, 2, 5, 12, 25, 50, 100, 200 })
        EXPECT_NEAR (levels[(size_t) w], settledLevel (smoothedMidWindow (0.25, 1.25, w)), 0.3) << "window " << w;
}

TEST (Transient, LevelStepMovesTheOutputGradually)
{
    // The level control steps from kC1 to 0 at a fixed tilt of 0.75. The expectation is the
    // settled −0.3 dB scaled by the fraction of the level left, 0.993^(8w+4.5). At w = 0 that
    // fraction is −0.27 dB, giving −0.57 dB, and each later window drops another 0.49 dB.
    const auto levels = windowLevels ({ kC1, 0.75 }, { 0.0, 0.75 }, 40);

    // The smoothed level decays by 0.993 per sample: -6 dB after 99 samples. The table gives
    // -0.3 dB above 5 kHz at 0 dB of tilt.
    for (int w = 0; w < 40; ++w)
        EXPECT_NEAR (levels[(size_t) w], -0.3 + 20.0 * std::log10 (smoothedMidWindow (1.0, 0.0, w)), 0.3) << "window " << w;
}

TEST (Transient, RatesBeyondTheClampBehaveLikeTheClamp)
{
    struct Case
    {
        double asked, expected;
    };
    // The cases expect init() to clamp the rate to 1..192000 and drop any fraction; NaN and
    // negative rates fall to 1.
    const Case cases[] = {
        { 192000.0, 192000.0 },
        { 192000.9, 192000.0 },
        { 250000.0, 192000.0 },
        { 1e12, 192000.0 },
        { 48000.7, 48000.0 },
        { 0.5, 1.0 },
        { -44100.0, 1.0 },
        { std::nan (""), 1.0 },
    };
    for (const auto& c : cases)
    {
        quenfold::Transient asked, reference;
        asked.init (c.asked);
        reference.init (c.expected);
        EXPECT_EQ (asked.getRate(), c.expected) << c.asked;
        for (int n = 0; n < 5000; ++n)
        {
            const double x = std::sin (0.05 * n) * 0.5;
            const double ya = asked.process (x, kC1, 1.0, 1.0, kC3);
            const double yr = reference.process (x, kC1, 1.0, 1.0, kC3);
            // Output must be bit-identical to a detector set up at the expected rate, and finite
            // even at a rate of 1.
            ASSERT_EQ (ya, yr) << c.asked << " at sample " << n;
            ASSERT_TRUE (std::isfinite (ya));
        }
    }
}

TEST (Transient, InitKeepsTheState)
{
    quenfold::Transient once, everyChunk;
    once.init (48000.0);
    everyChunk.init (48000.0);
    for (int n = 0; n < 10000; ++n)
    {
        // Calling init() every 64 samples must change nothing, so init() has to leave the filter
        // state and smoothed controls as they are.
        if (n % 64 == 0)
            everyChunk.init (48000.0);
        const double x = std::sin (0.02 * n) + (n % 500 == 0 ? 1.0 : 0.0);
        ASSERT_EQ (once.process (x, kC1, 0.9, 0.9, kC3), everyChunk.process (x, kC1, 0.9, 0.9, kC3)) << n;
    }
}

TEST (Transient, LongSilenceLeavesNoSubnormals)
{
    for (double tilt : kTilts)
    {
        auto t = settled (tilt, 48000.0);
        t.process (1.0, kC1, tilt, tilt, kC3);
        double out = 0.0;
        // 30 seconds of zeros after one impulse.
        for (int n = 0; n < 30 * 48000; ++n)
            out = t.process (0.0, kC1, tilt, tilt, kC3);
        for (int i = 0; i < quenfold::Transient::numStates; ++i)
            EXPECT_EQ (std::fpclassify (t.getState (i)), FP_ZERO) << "tilt " << tilt << ", state " << i;
        EXPECT_EQ (out, kOffset);
    }
}

TEST (Transient, PairGivesExactlyWhatEachDetectorGivesAlone)
{
    // Two detectors side by side against two run alone: tilt moves (new coefficients), one
    // side cleared on its own (different smoothed controls per side), a loud burst, silence.
    quenfold::Transient pairL, pairR, aloneL, aloneR;
    std::vector<double> frames;

    for (int block = 0; block < 60; ++block)
    {
        // Tilt cycles through eleven values from 0.25 to 1.25 in steps of 0.1, changing with every
        // block.
        const double tilt = 0.25 + 0.1 * (block % 11);
        // Block lengths range from 1 to 700 frames; e.g. block 1 has 38 frames and block 19 has 1
        // + 703 mod 700 = 4.
        const int n = 1 + (block * 37) % 700;
        if (block == 7)
        {
            pairR.clear();
            aloneR.clear();
        }

        // Frames are interleaved, with left at even and right at odd indices.
        frames.resize (2 * (size_t) n);
        for (int i = 0; i < n; ++i)
        {
            // Blocks 40 onward are silent, and block 20 scales the left side by 40 for a loud
            // burst.
            const double loud = block < 40 ? 1.0 : 0.0;
            frames[2 * (size_t) i] = loud * std::sin (0.013 * (block * 1000 + i)) * (block == 20 ? 40.0 : 1.0);
            frames[2 * (size_t) i + 1] = loud * 0.3 * std::cos (0.071 * (block * 1000 + i));
        }

        std::vector<double> want (frames.size());
        for (int i = 0; i < n; ++i)
        {
            want[2 * (size_t) i] = aloneL.process (frames[2 * (size_t) i], kC1, tilt, tilt, kC3);
            want[2 * (size_t) i + 1] = aloneR.process (frames[2 * (size_t) i + 1], kC1, tilt, tilt, kC3);
        }
        // processPair overwrites frames in place with the outputs, which are then compared bit for
        // bit with the results of the detectors run alone.
        quenfold::Transient::processPair (pairL, pairR, frames.data(), n, kC1, tilt, tilt, kC3);

        for (size_t k = 0; k < frames.size(); ++k)
            ASSERT_EQ (frames[k], want[k]) << "block " << block << ", value " << k;
    }

    // The internal states must also match exactly after all 60 blocks.
    for (int s = 0; s < quenfold::Transient::numStates; ++s)
    {
        EXPECT_EQ (pairL.getState (s), aloneL.getState (s));
        EXPECT_EQ (pairR.getState (s), aloneR.getState (s));
    }
}
