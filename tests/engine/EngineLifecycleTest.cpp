/*
 * Exercises Engine's reset and prologue, the per-step smoothing of mix, gain and make-up, and its
 * handling of non-finite samples and sample rates. The compressing helper returns an engine
 * prepared at 48 kHz with chosen oversampling and transformer settings. Tests either call sample
 * directly and compare with smoother steps computed by hand from each smoother's a and b, or run
 * two twin engines and require identical output. After a reset or a rate change, the tests call
 * prologue before processing, as the port does.
 */
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

using quenfold::Engine;

namespace
{
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Returned by value, so each test gets its own engine; the twin-engine tests depend on this.
Engine compressing (int32_t oversampling, int32_t transformer)
{
    Engine e;
    quenfold::test::compressing (e, -15.0, 0.7);
    e.transMix = 0.5;
    e.high = 40.0;
    quenfold::test::oversampling (e, oversampling);
    e.inputTransformer = e.outputTransformer = transformer;
    quenfold::test::prepare (e, 48000.0);
    return e;
}
} // namespace

TEST (EngineLifecycle, MixZeroAtOneTimesPassesTheInput)
{
    Engine e;
    e.thresholdDial = -15.0;
    e.ratio = 10.0;
    e.mix = 0.0;
    quenfold::test::prepare (e, 48000.0);

    // A nonzero a means the mix moves through a smoother rather than jumping.
    Engine::Smoothing s = e.mixSmoothing;
    EXPECT_GT (s.a, 0.0);

    const auto out = quenfold::test::run (e, 2000, quenfold::test::programme);
    for (int i = 0; i < 2000; ++i)
    {
        double l, r;
        quenfold::test::programme (i, l, r);
        // Compared as float because subtracting and re-adding the 1e-15 offset may change the last
        // bits of a double.
        EXPECT_EQ ((float) out.left[(size_t) i], (float) l) << i;
        EXPECT_EQ ((float) out.right[(size_t) i], (float) r) << i;
    }
}

TEST (EngineLifecycle, MixSmootherEndsAtExactPositiveZero)
{
    Engine e;
    // Mix is set after prepare, so the smoother must glide from its starting value to 0 over the
    // 40000 frames.
    quenfold::test::prepare (e, 8000.0);
    e.mix = 0.0;

    for (int i = 0; i < 40000; ++i)
    {
        quenfold::test::run (e, 1, quenfold::test::silence);
        // Every step must be exactly zero or a normal number, never subnormal.
        ASSERT_TRUE (e.mixState == 0.0 || std::fabs (e.mixState) >= DBL_MIN) << "subnormal at frame " << i;
    }
    EXPECT_EQ (e.mixState, 0.0);
    EXPECT_FALSE (std::signbit (e.mixState));
}

TEST (EngineLifecycle, MixChangeReachesEachWeightAtItsOwnSmootherStep)
{
    // Below the threshold with make-up 2 the wet value is exactly twice the plain shaper's
    // output and the dry value is the input less the offset, so each output sample shows which
    // of the frame's four mix steps each weight took: left wet the first, left dry the second,
    // right wet the third, right dry the fourth.
    Engine e;
    e.makeup = 2.0;
    e.mix = 0.2;
    quenfold::test::prepare (e, 48000.0);
    // One smoother step is a * previous + b * target.
    const double a = e.mixSmoothing.a, b = e.mixSmoothing.b;

    double state = 0.2; // reset starts the smoother at the setting
    // The offset flips sign every frame (see the end of the loop).
    double offset = 1e-15; // a fresh engine's first offset

    for (int i = 0; i < 8; ++i)
    {
        // From frame 3 the target moves, so the four steps in a frame differ and reveal which step
        // each weight used.
        if (i == 3)
            e.mix = 0.9;

        const double l = 0.01 + 0.001 * i, r = -0.007 + 0.0005 * i;
        // step[0] is the state carried in; steps 1 to 4 follow.
        double step[5] = { state };
        for (int k = 1; k <= 4; ++k)
            step[k] = a * step[k - 1] + b * e.mix;
        state = step[4];
        ASSERT_TRUE (i < 3 || (step[1] != step[2] && step[2] != step[3] && step[3] != step[4])) << i;

        const double wetL = 2.0 * Engine::ws1 (l - offset, e.inputDrive);
        const double wetR = 2.0 * Engine::ws1 (r - offset, e.inputDrive);
        // The dry weight is one minus its step; the offset is added back after mixing.
        const double expectedL = wetL * step[1] + (l - offset) * (1.0 - step[2]) + offset;
        const double expectedR = wetR * step[3] + (r - offset) * (1.0 - step[4]) + offset;

        double outL, outR;
        e.sample (l, r, 0.0, 0.0, outL, outR);
        EXPECT_EQ (outL, expectedL) << "frame " << i;
        EXPECT_EQ (outR, expectedR) << "frame " << i;
        EXPECT_EQ (e.mixState, state) << "frame " << i;
        offset = -offset;
    }
    EXPECT_EQ (e.gainState, 1.0); // never compressed, so the gain took no part
}

TEST (EngineLifecycle, EachChannelTakesItsOwnGainAndMakeupSteps)
{
    // At 1x the left channel takes the second gain step and the first make-up step, the right
    // channel the third gain step and the second make-up step. With mix 1 the dry weight is
    // exactly 0, so the output is the gained and made-up wet value plus the offset.
    Engine e;
    quenfold::test::prepare (e, 48000.0);
    const double a = e.gainSmoothing.a, b = e.gainSmoothing.b;
    // The make-up smoother must use the gain smoother's coefficients, so one a and b serve both.
    ASSERT_EQ (e.makeupSmoothing.a, a);

    e.gainState = 0.5; // heading back to unity: nothing is loud enough to compress
    e.makeup = 2.0; // from 1
    const double l = 0.012, r = -0.009, offset = 1e-15;

    // Three gain steps per frame: no output uses g1, the left channel uses g2, the right g3, and
    // the state ends at g3.
    const double g1 = a * 0.5 + b * 1.0, g2 = a * g1 + b * 1.0, g3 = a * g2 + b * 1.0;
    const double m1 = a * 1.0 + b * 2.0, m2 = a * m1 + b * 2.0;
    const double expectedL = (Engine::ws1 (l - offset, e.inputDrive) * g2) * m1 + offset;
    const double expectedR = (Engine::ws1 (r - offset, e.inputDrive) * g3) * m2 + offset;

    double outL, outR;
    e.sample (l, r, 0.0, 0.0, outL, outR);
    EXPECT_EQ (outL, expectedL);
    EXPECT_EQ (outR, expectedR);
    EXPECT_EQ (e.gainState, g3);
    EXPECT_EQ (e.makeupState, m2);
}

TEST (EngineLifecycle, ResetSetsTheGainFromTheLastTargetAndStartsTheGainComputerAfresh)
{
    auto e = compressing (0, 0);
    quenfold::test::run (e, 4800, quenfold::test::programme);
    // grDb holds the last gain target in dB; it must show real compression before the reset.
    const double lastTarget = e.grDb;
    ASSERT_LT (lastTarget, -1.0);

    e.makeup = 1.5;
    e.mix = 0.25;
    e.thresholdDial = 0.0;
    e.reset (48000.0);

    // Converted from dB to linear gain, e.g. a -6 dB target gives about 0.501.
    EXPECT_DOUBLE_EQ (e.gainState, std::pow (10.0, lastTarget / 20.0));
    EXPECT_EQ (e.grDb, 0.0);
    EXPECT_EQ (e.envelope, 0.0);
    EXPECT_EQ (e.ratioInUse, 4.0);
    EXPECT_EQ (e.thresholdInUse, 0.0);
    EXPECT_EQ (e.kneeInUse, 0.0);
    EXPECT_EQ (e.kneeWidth, 0.0);
    // kneeWidth is -0.0: EXPECT_EQ with 0.0 passes, and signbit tells it apart from +0.0.
    EXPECT_TRUE (std::signbit (e.kneeWidth));
    EXPECT_EQ (e.kneeLow, 0.0);
    EXPECT_EQ (e.kneeHigh, 0.0);
    EXPECT_EQ (e.makeupState, 1.5);
    EXPECT_EQ (e.mixState, 0.25);
    // The threshold smoother starts at the target for the new dial, not at its old value.
    EXPECT_DOUBLE_EQ (e.thresholdState, -22.5);
    EXPECT_EQ (e.coefRate, 48000.0);
    EXPECT_NEAR (e.attackCoef, 0.98099471272687733, 1e-15);
    EXPECT_NEAR (e.releaseCoef, 0.99808301884910411, 1e-15);
}

TEST (EngineLifecycle, TwoResetsInARowGiveTheSameState)
{
    auto e = compressing (0, 0);
    quenfold::test::run (e, 4800, quenfold::test::programme);

    e.reset (48000.0);
    const double gain = e.gainState;
    // Well below unity, so an unchanged value after a second reset means something; the first
    // reset already cleared grDb.
    ASSERT_LT (gain, 0.9);
    e.reset (48000.0);
    EXPECT_EQ (e.gainState, gain);
    EXPECT_EQ (e.grDb, 0.0);
}

TEST (EngineLifecycle, ResetWithoutAnyProcessedFrameGivesUnityGain)
{
    Engine e;
    e.reset (96000.0);
    // With no frame processed, there is no target to carry, so the gain is exactly 1.
    EXPECT_EQ (e.gainState, 1.0);
}

TEST (EngineLifecycle, ResetKeepsTheDetectorSections)
{
    auto e = compressing (0, 0);
    quenfold::test::run (e, 1000, quenfold::test::programme);

    const Engine before = e;
    e.reset (48000.0);

    // Iterates the six detector sections through pointers to members; a nonzero z1 shows the state
    // was live before the reset.
    for (auto section : { &Engine::hpL, &Engine::peakL, &Engine::shelfL, &Engine::hpR, &Engine::peakR, &Engine::shelfR })
    {
        EXPECT_EQ ((e.*section).z1, (before.*section).z1);
        EXPECT_EQ ((e.*section).z2, (before.*section).z2);
        EXPECT_NE ((e.*section).z1, 0.0);
    }
    for (int i = 0; i < quenfold::Transient::numStates; ++i)
    {
        EXPECT_EQ (e.transientL.getState (i), before.transientL.getState (i)) << i;
        EXPECT_EQ (e.transientR.getState (i), before.transientR.getState (i)) << i;
    }
    EXPECT_EQ (e.dcOffset, before.dcOffset);
}

TEST (EngineLifecycle, NonFiniteInputSamplesAreTakenAsSilence)
{
    struct Case
    {
        int32_t oversampling, transformer;
    };
    // Every combination of oversampling 0 or 2 with transformer off or on.
    for (const auto& c : { Case { 0, 0 }, Case { 2, 0 }, Case { 0, 1 }, Case { 2, 1 } })
    {
        for (double bad : { notANumber, inf, -inf })
        {
            SCOPED_TRACE (testing::Message() << "oversampling " << c.oversampling << ", transformer " << c.transformer
                                             << ", input " << bad);
            auto withBad = compressing (c.oversampling, c.transformer);
            auto withZero = compressing (c.oversampling, c.transformer);

            auto feed = [] (double value)
            {
                // The bad value hits the left channel at frame 300, the right at 301, and both at
                // 302.
                return [value] (int i, double& l, double& r)
                {
                    quenfold::test::programme (i, l, r);
                    if (i == 300)
                        l = value;
                    if (i == 301)
                        r = value;
                    if (i == 302)
                        l = r = value;
                };
            };

            const auto a = quenfold::test::run (withBad, 6000, feed (bad));
            // The twin fed zeros at the same frames defines the expected output exactly.
            const auto b = quenfold::test::run (withZero, 6000, feed (0.0));
            ASSERT_EQ (a.left, b.left);
            ASSERT_EQ (a.right, b.right);
            EXPECT_EQ (withBad.gainState, withZero.gainState);
            EXPECT_EQ (withBad.envelope, withZero.envelope);
            EXPECT_TRUE (std::isfinite (withBad.envelope));
        }
    }
}

TEST (EngineLifecycle, NonFiniteSidechainSamplesAreTakenAsSilence)
{
    auto withBad = compressing (0, 0);
    auto withZero = compressing (0, 0);
    withBad.externalSidechain = withZero.externalSidechain = 1;

    for (int i = 0; i < 3000; ++i)
    {
        double l, r, a[2], b[2];
        quenfold::test::programme (i, l, r);
        // NaN at frame 500, infinity at 501, otherwise half the left input.
        const double side = (i == 500 ? notANumber : (i == 501 ? inf : 0.5 * l));
        withBad.sample (l, r, side, side, a[0], a[1]);
        withZero.sample (l, r, std::isfinite (side) ? side : 0.0, std::isfinite (side) ? side : 0.0, b[0], b[1]);
        ASSERT_EQ (a[0], b[0]) << i;
        ASSERT_EQ (a[1], b[1]) << i;
    }
}

TEST (EngineLifecycle, BadSampleRateIsRefused)
{
    for (double bad : { notANumber, inf, -inf, 0.0, -48000.0 })
    {
        SCOPED_TRACE (testing::Message() << "rate " << bad);

        Engine fresh;
        fresh.sampleRate = bad;
        fresh.reset (bad);
        // An engine that never had a valid rate falls back to 44100.
        EXPECT_EQ (fresh.sampleRate, 44100.0);
        EXPECT_EQ (fresh.coefRate, 44100.0);

        // As the port prepares: set the rate, reset, then process.
        auto e = compressing (0, 0);
        auto reference = compressing (0, 0);
        quenfold::test::run (e, 1000, quenfold::test::programme);
        quenfold::test::run (reference, 1000, quenfold::test::programme);

        e.sampleRate = bad;
        e.reset (bad);
        reference.reset (48000.0);
        // An engine that already had a valid rate keeps 48000 instead.
        EXPECT_EQ (e.sampleRate, 48000.0);
        EXPECT_EQ (e.coefRate, 48000.0);

        // Prologue on both engines after the reset, so both pick up settings the same way before
        // processing.
        e.prologue();
        reference.prologue();
        const auto a = quenfold::test::run (e, 2000, quenfold::test::programme);
        const auto b = quenfold::test::run (reference, 2000, quenfold::test::programme);
        EXPECT_EQ (a.left, b.left);
        EXPECT_EQ (a.right, b.right);
    }
}

TEST (EngineLifecycle, BadSampleRateSetWithoutResetIsRefusedByThePrologue)
{
    for (double bad : { notANumber, inf, 0.0, -1.0 })
    {
        auto e = compressing (2, 1);
        // Set without a reset; prologue alone must restore 48000 and keep the output finite.
        e.sampleRate = bad;
        e.prologue();
        EXPECT_EQ (e.sampleRate, 48000.0) << bad;
        const auto out = quenfold::test::run (e, 2000, quenfold::test::programme);
        for (size_t i = 0; i < out.left.size(); ++i)
            ASSERT_TRUE (std::isfinite (out.left[i]) && std::isfinite (out.right[i])) << bad << " frame " << i;
    }
}

TEST (EngineLifecycle, ResetClearsPoisonedDetectorAndGainState)
{
    // Whatever went wrong before a reset, the engine comes out of it finite and compressing:
    // a NaN left in a section, a transient detector or the last gain target must not return.
    struct Case
    {
        const char* what;
        void (*poison) (Engine&);
    };
    // Each case damages the state of a running engine in its own way.
    const Case cases[] = {
        { "high-pass state", [] (Engine& e)
          { e.hpL.z1 = notANumber; } },
        { "shelf state", [] (Engine& e)
          { e.shelfR.z2 = inf; } },
        { "transient detector", [] (Engine& e)
          { e.transientR.process (notANumber, 0.55, 0.75, 0.75, 0.25); } },
        { "gain target", [] (Engine& e)
          {
              // A non-finite threshold drives the gain computer, and so the last target, to NaN.
              const auto dial = e.thresholdDial;
              // Prologue picks up the NaN dial and four frames push it through the detector; then
              // the dial is restored, so only the damaged state remains.
              e.thresholdDial = notANumber;
              e.prologue();
              quenfold::test::run (e, 4, quenfold::test::programme);
              e.thresholdDial = dial;
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto e = compressing (0, 0);
        // 500 frames bring the states to live values before the damage.
        quenfold::test::run (e, 500, quenfold::test::programme);
        c.poison (e);

        // Reset, then prologue, then run: the order a host preparation follows.
        e.reset (48000.0);
        e.prologue();
        const auto out = quenfold::test::run (e, 4800, quenfold::test::programme);
        for (size_t i = 0; i < out.left.size(); ++i)
            ASSERT_TRUE (std::isfinite (out.left[i]) && std::isfinite (out.right[i])) << "frame " << i;
        EXPECT_TRUE (std::isfinite (e.gainState));
        EXPECT_LT (e.grDb, -1.0); // still compressing the loud programme
    }
}
