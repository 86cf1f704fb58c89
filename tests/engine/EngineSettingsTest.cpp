/*
 * Checks the engine's settings: the values a new engine holds, that construct() puts parameters
 * and filter states back to them, and how prologue() turns user readings into derived values and
 * filter designs at the current sample rate. Most cases set fields directly and call prologue()
 * without a reset, so they test the mapping on its own.
 */
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

using quenfold::Engine;

TEST (EngineSettings, ConstructionDefaults)
{
    // Defaults straight after construction, before any prepare; sampleRate starts at 44100.
    Engine e;
    EXPECT_EQ (e.boost, 1.0);
    EXPECT_EQ (e.high, 100.0);
    EXPECT_EQ (e.scHpf, 20.0);
    EXPECT_EQ (e.makeup, 1.0);
    EXPECT_EQ (e.midDb, 0.0);
    EXPECT_EQ (e.mix, 1.0);
    EXPECT_EQ (e.thresholdDial, 15.0);
    EXPECT_EQ (e.transMix, 0.0);
    EXPECT_EQ (e.tiltDb, 0.0);
    EXPECT_EQ (e.attackMs, 0.1);
    EXPECT_EQ (e.releaseMs, 100.0);
    EXPECT_EQ (e.ratio, 1.5);
    EXPECT_EQ (e.kneeFactor, 0.95);
    EXPECT_EQ (e.enabled, 1);
    EXPECT_EQ (e.externalSidechain, 0);
    EXPECT_EQ (e.turboFilters, 0);
    EXPECT_EQ (e.stereoLink, 0);
    EXPECT_EQ (e.inputTransformer, 0);
    EXPECT_EQ (e.outputTransformer, 0);
    EXPECT_EQ (e.oversampling, 0);
    EXPECT_EQ (e.latency, 0.0);
    EXPECT_EQ (e.inputDrive, 0.5623413251903491);
    EXPECT_EQ (e.detectorDrive, 0.01);
    EXPECT_EQ (e.transformerDrive, 0.1778279410038923);
    EXPECT_EQ (e.detectorMakeup, 100.0);
    EXPECT_EQ (e.dryGainL, 1.0f);
    EXPECT_EQ (e.dryGainR, 1.0f);
    EXPECT_EQ (e.sampleRate, 44100.0);
    EXPECT_EQ (e.gainState, 1.0);
    EXPECT_EQ (e.grDb, 0.0);
    EXPECT_EQ (e.envelope, 0.0);
}

TEST (EngineSettings, ConstructRestoresTheDefaults)
{
    Engine e;
    quenfold::test::prepare (e, 96000.0);
    e.thresholdDial = -15.0;
    e.ratio = 10.0;
    e.oversampling = 2;
    quenfold::test::run (e, 500, quenfold::test::programme);

    // construct() must undo both the changed parameters and the state built up by 500 frames of
    // programme at 96 kHz, including the filter memories.
    e.construct();
    EXPECT_EQ (e.thresholdDial, 15.0);
    EXPECT_EQ (e.ratio, 1.5);
    EXPECT_EQ (e.oversampling, 0);
    EXPECT_EQ (e.sampleRate, 44100.0);
    EXPECT_EQ (e.gainState, 1.0);
    EXPECT_EQ (e.envelope, 0.0);
    EXPECT_EQ (e.hpL.z1, 0.0);
    EXPECT_EQ (e.shelfR.z2, 0.0);
}

TEST (EngineSettings, SidechainHighPassFollowsReadingAndTurbo)
{
    struct Case
    {
        double reading;
        int32_t turbo;
        double hz;
    };
    // The cases fit a straight line from hpfBase at a reading of 20 up to 1000 Hz at a reading of
    // 500. With turbo 0, a reading of 260 gives 120 + 240 × 880/480 = 560; with turbo 1 it gives
    // 20 + 240 × 980/480 = 510.
    const Case cases[] = { { 20, 0, 120 }, { 20, 1, 20 }, { 500, 0, 1000 }, { 500, 1, 1000 }, { 260, 0, 560 }, { 260, 1, 510 } };

    for (const auto& c : cases)
    {
        Engine e;
        e.sampleRate = 48000.0;
        e.scHpf = c.reading;
        e.turboFilters = c.turbo;
        e.prologue();
        EXPECT_DOUBLE_EQ (e.hpfHz, c.hz) << c.reading << " turbo " << c.turbo;
        // Filter frequencies are stored as a fraction of the sample rate, so 120 Hz at 48 kHz is
        // 0.0025.
        EXPECT_DOUBLE_EQ (e.hpL.f, c.hz / 48000.0);
        EXPECT_DOUBLE_EQ (e.hpR.f, c.hz / 48000.0);
        EXPECT_EQ (e.hpL.type, quenfold::Biquad::highPass);
        EXPECT_EQ (e.hpL.q, 0.707);
    }
}

TEST (EngineSettings, TurboSetsThePeakOffsetAndAnOutOfRangeValueKeepsThePrevious)
{
    Engine e;
    e.midDb = 2.0;

    // With turbo 0 the expected peak gain sits 4 dB above midDb (2 → 6); with turbo 1 it equals
    // midDb.
    e.prologue();
    EXPECT_EQ (e.hpfBase, 120.0);
    EXPECT_EQ (e.peakL.gainDb, 6.0);

    e.turboFilters = 1;
    e.prologue();
    EXPECT_EQ (e.hpfBase, 20.0);
    EXPECT_EQ (e.peakL.gainDb, 2.0);

    // Values other than 0 and 1 must leave hpfBase and the peak offset as the last valid setting
    // (turbo 1) made them.
    for (int32_t odd : { 2, -1, 7 })
    {
        e.turboFilters = odd;
        e.prologue();
        EXPECT_EQ (e.hpfBase, 20.0) << odd;
        EXPECT_EQ (e.peakOffsetDb, 0.0) << odd;
        EXPECT_EQ (e.peakR.gainDb, 2.0) << odd;
    }
}

TEST (EngineSettings, TiltShelfAndThresholdMappings)
{
    struct Case
    {
        double tiltDb, tiltControl;
        double high, shelfDb;
        double dial, thresholdDb;
    };
    // The rows fit tiltControl = 0.75 + tiltDb/12, shelfDb = (100 − high)/10 and thresholdDb =
    // −22.5 + dial × 7/6. For the last row, −22.5 − 5 × 7/6 = −28.33.
    const Case cases[] = {
        { -6, 0.25, 100, 0, 15, -5 },
        { 0, 0.75, 0, 10, -15, -40 },
        { 6, 1.25, 50, 5, 0, -22.5 },
        { 3, 1.0, 75, 2.5, -5, -28.333333333333336 },
    };

    for (const auto& c : cases)
    {
        Engine e;
        e.tiltDb = c.tiltDb;
        e.high = c.high;
        e.thresholdDial = c.dial;
        e.prologue();
        EXPECT_DOUBLE_EQ (e.tiltControl, c.tiltControl);
        EXPECT_DOUBLE_EQ (e.shelfDb, c.shelfDb);
        EXPECT_DOUBLE_EQ (e.shelfL.gainDb, c.shelfDb);
        EXPECT_DOUBLE_EQ (e.shelfR.gainDb, c.shelfDb);
        EXPECT_DOUBLE_EQ (e.thresholdDb, c.thresholdDb);
    }
}

TEST (EngineSettings, SectionDesignsAtTheRate)
{
    Engine e;
    e.sampleRate = 96000.0;
    e.prologue();
    EXPECT_EQ (e.peakL.type, quenfold::Biquad::peak);
    // 1600 Hz is stored normalised: 1600/96000 ≈ 0.01667.
    EXPECT_DOUBLE_EQ (e.peakL.f, 1600.0 / 96000.0);
    EXPECT_EQ (e.peakL.q, 0.407);
    EXPECT_EQ (e.shelfL.type, quenfold::Biquad::highShelf);
    EXPECT_DOUBLE_EQ (e.shelfL.f, 5000.0 / 96000.0);
    EXPECT_EQ (e.shelfL.q, 0.3);
}

TEST (EngineSettings, SmoothingCoefficientsAreTenHertzOnePoles)
{
    struct Case
    {
        double rate, a;
    };
    // e^(-2 pi / (0.1 rate)), evaluated independently (tests/engine/goldens.py).
    const Case cases[] = { { 44100, 0.99857625591358246 }, { 48000, 0.9986918594237979 }, { 96000, 0.99934571566790531 } };

    for (const auto& c : cases)
    {
        Engine e;
        e.sampleRate = c.rate;
        e.prologue();
        // All four smoothers share one coefficient. b is checked with exact equality, so it must
        // come out bit for bit as 1 − a.
        for (const auto* s : { &e.makeupSmoothing, &e.thresholdSmoothing, &e.mixSmoothing, &e.gainSmoothing })
        {
            EXPECT_NEAR (s->a, c.a, 1e-15) << c.rate;
            EXPECT_EQ (s->b, 1.0 - s->a);
        }
    }
}
