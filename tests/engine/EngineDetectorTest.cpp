#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using quenfold::Engine;

TEST (EngineDetector, LevelIsTheMagnitudeOfTheLargerSignedValue)
{
    struct Case
    {
        double dL, dR;
        bool linked;
        double level;
    };
    const Case cases[] = {
        { -0.5, -0.1, false, 0.1 }, // both negative: the smaller magnitude
        { -0.5, -0.1, true, 0.3 }, // linked: the magnitude of the mean
        { 0.5, -0.9, false, 0.5 },
        { -0.9, 0.2, false, 0.2 },
        { 0.3, 0.6, false, 0.6 },
        { 0.3, -0.9, true, 0.3 },
        { -0.2, -0.2, false, 0.2 },
        { 0.0, 0.0, false, 0.0 },
    };

    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (Engine::levelOf (c.dL, c.dR, c.linked), c.level) << c.dL << ", " << c.dR << (c.linked ? " linked" : "");
}

TEST (EngineDetector, GainComputerSoftKnee)
{
    // Threshold -20 dB, 4:1, knee factor 0.7: knee 14 dB wide, from -27 to -13 dB.
    Engine e;
    e.ratioInUse = 4.0;
    e.thresholdInUse = -20.0;
    e.kneeWidth = 14.0;
    e.kneeLow = -27.0;
    e.kneeHigh = -13.0;

    struct Case
    {
        double levelDb, grDb;
    };
    // From an independent evaluation (tests/engine/goldens.py).
    const Case cases[] = { { -40, 0 }, { -27, 0 }, { -24, -0.2410714285714286 }, { -20, -1.3125 }, { -13, -5.25 }, { -10, -7.5 }, { 0, -15 }, { -INFINITY, 0 } };

    for (const auto& c : cases)
        EXPECT_NEAR (e.gainComputerDb (c.levelDb), c.grDb, 1e-14) << c.levelDb;
}

TEST (EngineDetector, GainComputerWithoutKneeAfterReset)
{
    Engine e;
    quenfold::test::prepare (e, 48000.0);
    EXPECT_EQ (e.ratioInUse, 4.0);
    EXPECT_EQ (e.thresholdInUse, 0.0);
    EXPECT_TRUE (std::signbit (e.kneeWidth));
    EXPECT_EQ (e.gainComputerDb (-10.0), 0.0);
    EXPECT_EQ (e.gainComputerDb (3.0), -2.25);
    EXPECT_EQ (e.gainComputerDb (-INFINITY), 0.0);
}

TEST (EngineDetector, KneeFollowsTheSmoothedThresholdFromTheSecondFrame)
{
    Engine e;
    e.thresholdDial = -15.0; // -40 dB
    e.ratio = 10.0;
    e.kneeFactor = 0.3;
    quenfold::test::prepare (e, 48000.0);
    quenfold::test::run (e, 1, quenfold::test::silence);

    EXPECT_EQ (e.ratioInUse, 10.0);
    EXPECT_EQ (e.kneeInUse, 0.3);
    EXPECT_EQ (e.thresholdInUse, e.thresholdState);
    EXPECT_DOUBLE_EQ (e.thresholdInUse, -40.0); // reset starts the smoother at the target
    EXPECT_DOUBLE_EQ (e.kneeWidth, 12.0);
    EXPECT_DOUBLE_EQ (e.kneeLow, -46.0);
    EXPECT_DOUBLE_EQ (e.kneeHigh, -34.0);
}

TEST (EngineDetector, EnvelopeCoefficientsAtFortyEightKilohertz)
{
    Engine e;
    quenfold::test::prepare (e, 48000.0);

    // Reset starts from 5 ms attack and 50 ms release (tests/engine/goldens.py).
    EXPECT_NEAR (e.attackCoef, 0.98099471272687733, 1e-15);
    EXPECT_NEAR (e.releaseCoef, 0.99808301884910411, 1e-15);

    e.attackMs = 10.0;
    e.releaseMs = 300.0;
    quenfold::test::run (e, 1, quenfold::test::silence);
    EXPECT_NEAR (e.attackCoef, 0.99045177203480095, 1e-15);
    EXPECT_NEAR (e.releaseCoef, std::pow (0.01, 1.0 / 14400.0), 1e-15);
}

TEST (EngineDetector, EnvelopeCoefficientsFollowEveryChangeExactly)
{
    Engine e;
    quenfold::test::prepare (e, 48000.0);

    for (double ms : { 10.0, 30.0, 10.0, 0.1, 300.0, 300.0, 0.3 })
    {
        e.attackMs = ms;
        e.releaseMs = ms * 7.0;
        quenfold::test::run (e, 2, quenfold::test::programme);
        EXPECT_EQ (e.attackCoef, std::pow (0.01, 1.0 / (ms * 48000.0 * 0.001))) << ms;
        EXPECT_EQ (e.releaseCoef, std::pow (0.01, 1.0 / (ms * 7.0 * 48000.0 * 0.001))) << ms;
    }

    // A reset changes the rate the coefficients are computed at.
    e.sampleRate = 96000.0;
    e.reset (96000.0);
    quenfold::test::run (e, 1, quenfold::test::silence);
    EXPECT_EQ (e.attackCoef, std::pow (0.01, 1.0 / (0.3 * 96000.0 * 0.001)));
}

TEST (EngineDetector, BoostActsOnlyThroughTheTransientBlend)
{
    auto render = [] (double boost, double transMix)
    {
        Engine e;
        e.thresholdDial = -15.0;
        e.ratio = 4.0;
        e.boost = boost;
        e.transMix = transMix;
        quenfold::test::prepare (e, 48000.0);
        return quenfold::test::run (e, 4000, quenfold::test::programme);
    };

    const auto plain = render (1.0, 0.0);
    const auto boosted = render (3.1622776601683795, 0.0);
    EXPECT_EQ (plain.left, boosted.left);
    EXPECT_EQ (plain.right, boosted.right);

    // With a transient blend the saturation, and so the boost, is heard.
    EXPECT_NE (render (1.0, 1.0).left, render (3.1622776601683795, 1.0).left);
}

TEST (EngineDetector, ChainRoundsBetweenSectionsAndStepsTheShelfTwicePerFrame)
{
    Engine e;
    e.high = 30.0; // a 7 dB shelf, so its extra step matters
    e.midDb = -3.0;
    e.scHpf = 200.0;
    quenfold::test::prepare (e, 48000.0);
    quenfold::test::run (e, 500, quenfold::test::programme);

    // The left sections' states as tests/engine/goldens.py computes them from the shapers and
    // section formulas: 32-bit roundings between the sections and one more shelf step with
    // silence after every frame (a shelf stepped once ends far from these).
    const struct
    {
        const quenfold::Biquad& section;
        double z1, z2;
    } expected[] = {
        { e.hpL, -0x1.6b57b51dbfd09p-9, 0x1.75f0251fd38b5p-9 },
        { e.peakL, 0x1.513a02bc2f92ep-13, -0x1.7306753e84e42p-14 },
        { e.shelfL, 0x1.57ddab59c131dp-13, 0x1.8181ba47d2974p-20 },
    };
    for (const auto& x : expected)
    {
        EXPECT_NEAR (x.section.z1, x.z1, 1e-9 * std::fabs (x.z1));
        EXPECT_NEAR (x.section.z2, x.z2, 1e-9 * std::fabs (x.z2));
    }
}
