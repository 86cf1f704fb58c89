/*
 * Exercises ReadoutsDisplay and GrHistoryDisplay by feeding them lists of MeterFrame through
 * feedOf. ReadoutsBench pins the readouts' clock to nowMs so the hold timing can be stepped by
 * hand. The tests check that levels rise at once and fall exponentially, and that the reduction
 * peak is held for three seconds. They also check that bypassed frames and empty ticks are
 * handled, and that the history scale follows a ring of 180 slots.
 */
#include "DisplayFeed.h"
#include "HwGrHistoryDisplay.h"
#include "HwReadoutsDisplay.h"

#include <gtest/gtest.h>

namespace tallowfen::hw
{
namespace
{
    using test::feedOf;
    using test::frame;

    struct ReadoutsBench
    {
        LookAndFeel lf { Theme {} };
        ReadoutsDisplay d { lf };
        // The clock reads this field, so a test moves time by assigning it before a tick.
        double nowMs = 10000.0;

        ReadoutsBench()
        {
            d.clock = [this] { return nowMs; };
        }

        // Defaults to a 30 Hz tick.
        void tick (std::vector<MeterFrame> frames, float dt = 1.0f / 30.0f) { d.feed (feedOf (frames, dt)); }
    };
} // namespace

TEST (ReadoutsDisplay, LevelsRiseAtOnceAndFallWithTheirTimeConstant)
{
    ReadoutsBench b;
    b.tick ({ frame (0.5f, 0.25f) });
    // Frame levels are mean squares: 10 log10 0.5 = -3.0 and 10 log10 0.25 = -6.0.
    EXPECT_EQ (juce::String (b.d.inDb, 1), "-3.0");
    EXPECT_EQ (juce::String (b.d.outDb, 1), "-6.0");

    b.tick ({ frame (0.0f, 0.0f) }); // -3 + (1 - e^(-1/9)) (-120 + 3)
    EXPECT_EQ (juce::String (b.d.inDb, 1), "-15.3");

    // From 0 dBFS the read-out turns to a dash (-119 or less) on the 44th silent tick.
    ReadoutsBench fall;
    fall.tick ({ frame (1.0f, 1.0f) });
    // From 0 dB, -120 + 120 e^(-n/9) reaches -119 once n ≥ 9 ln 120 = 43.1, so 43 silent ticks
    // stay above and the 44th crosses.
    for (int i = 0; i < 43; ++i)
        fall.tick ({ frame (0.0f, 0.0f) });
    EXPECT_GT (fall.d.inDb, -119.0f);
    fall.tick ({ frame (0.0f, 0.0f) });
    EXPECT_LE (fall.d.inDb, -119.0f);

    // Levels are weighted by each frame's sample count.
    ReadoutsBench weighted;
    // (1 × 100 + 0 × 300) / 400 = 0.25 mean square, i.e. about -6.02 dB.
    weighted.tick ({ frame (1.0f, 1.0f, 0.0f, false, 100), frame (0.0f, 0.0f, 0.0f, false, 300) });
    EXPECT_NEAR (weighted.d.inDb, 10.0f * std::log10 (0.25f), 1.0e-4f);
}

TEST (ReadoutsDisplay, TheDeepestReductionIsHeldForThreeSeconds)
{
    ReadoutsBench b;
    b.tick ({ frame (0.1f, 0.1f, -6.0f) });
    EXPECT_EQ (b.d.heldPeak, -6.0f);

    struct Step
    {
        double atMs;
        float gr, held;
    };

    // At exactly 3000 ms the -6 is still held, at 3001 it gives way to the current -3, and a
    // deeper -8 takes the hold at once.
    const Step steps[] = { { 1000, -3.0f, -6.0f }, { 3000, -3.0f, -6.0f }, { 3001, -3.0f, -3.0f }, { 3500, -8.0f, -8.0f } };
    const double start = b.nowMs;
    for (const auto& s : steps)
    {
        b.nowMs = start + s.atMs;
        b.tick ({ frame (0.1f, 0.1f, s.gr) });
        EXPECT_EQ (b.d.gr, s.gr) << s.atMs;
        EXPECT_EQ (b.d.heldPeak, s.held) << s.atMs;
    }
}

TEST (ReadoutsDisplay, BypassedFramesShowNoReductionButMoveTheLevels)
{
    ReadoutsBench b;
    b.tick ({ frame (0.1f, 0.1f, -5.0f) });
    // Two bypassed frames at mean square 1 set both levels to 0 dB while the reduction reads 0.
    b.tick ({ frame (1.0f, 1.0f, -4.0f, true), frame (1.0f, 1.0f, -7.0f, true) });
    EXPECT_EQ (b.d.gr, 0.0f);
    EXPECT_NEAR (b.d.inDb, 0.0f, 1.0e-5f);
    EXPECT_NEAR (b.d.outDb, 0.0f, 1.0e-5f);
}

TEST (GrDisplays, ATickWithoutFramesChangesAndRepaintsNothing)
{
    LookAndFeel lf { Theme {} };
    ReadoutsDisplay readouts (lf);
    GrHistoryDisplay history (lf);
    auto* readoutsPaints = new test::RepaintCounter (readouts);
    auto* historyPaints = new test::RepaintCounter (history);

    const std::vector<MeterFrame> none;
    readouts.feed (feedOf (none));
    history.feed (feedOf (none));
    EXPECT_EQ (readoutsPaints->count, 0);
    EXPECT_EQ (historyPaints->count, 0);
    EXPECT_EQ (readouts.inDb, -120.0f);
    // An empty tick leaves the ring's write position at 0 as well.
    EXPECT_EQ (history.writeIndex, 0);

    const std::vector<MeterFrame> one { frame (0.5f, 0.5f, -2.0f) };
    readouts.feed (feedOf (one));
    history.feed (feedOf (one));
    EXPECT_EQ (readoutsPaints->count, 1);
    EXPECT_EQ (historyPaints->count, 1);
    EXPECT_EQ (history.writeIndex, 1);
}

TEST (GrHistoryDisplay, ScaleFollowsTheDeepestOfTheLast180TicksUnlessFixed)
{
    LookAndFeel lf { Theme {} };
    GrHistoryDisplay fixed (lf);
    fixed.fixedScale = 12.0f;
    // A fixed scale of 12 ignores the -30 reading, and the grid stops at -10.
    fixed.feed (feedOf ({ frame (0.5f, 0.5f, -30.0f) }));
    EXPECT_EQ (fixed.scale, 12.0f);
    EXPECT_EQ (fixed.gridLevels(), (std::vector<float> { 0, -3, -6, -10 }));

    GrHistoryDisplay free (lf);
    // Before any reading the grid runs to -20, the default 20 dB scale.
    EXPECT_EQ (free.gridLevels(), (std::vector<float> { 0, -3, -6, -10, -15, -20 }));
    free.feed (feedOf ({ frame (0.5f, 0.5f, -19.5f) }));
    EXPECT_EQ (free.scale, 40.0f);
    EXPECT_EQ (free.gridLevels(), (std::vector<float> { 0, -6, -12, -20, -40 }));

    // The -19.5 slot stays in the 180-slot ring for 179 more ticks; the 180th overwrites it and
    // the scale falls back to 20.
    for (int i = 0; i < 179; ++i)
        free.feed (feedOf ({ frame (0.5f, 0.5f, -1.0f) }));
    EXPECT_EQ (free.scale, 40.0f) << "still in the ring";
    free.feed (feedOf ({ frame (0.5f, 0.5f, -1.0f) }));
    EXPECT_EQ (free.scale, 20.0f);
}

TEST (GrHistoryDisplay, ARingSlotTakesTheDeepestUnbypassedReductionAndThePeaks)
{
    LookAndFeel lf { Theme {} };
    GrHistoryDisplay h (lf);
    // The deepest unbypassed reduction is -3 (the +2 frame is shallower), while peaks take every
    // frame: in 1.0 gives 0 dB and out 0.04 gives 10 log10 0.04 = 20 log10 0.2.
    h.feed (feedOf ({ frame (0.25f, 0.01f, -3.0f), frame (1.0f, 0.04f, -9.0f, true), frame (0.0f, 0.0f, 2.0f) }));
    EXPECT_EQ (h.gr[0], -3.0f);
    EXPECT_NEAR (h.in[0], 0.0f, 1.0e-5f); // the bypassed frame's peak counts
    EXPECT_NEAR (h.out[0], 20.0f * std::log10 (0.2f), 1.0e-4f);

    // An all-bypassed tick stores no reduction and a silent input at the -120 floor.
    h.feed (feedOf ({ frame (0.0f, 0.0f, -4.0f, true) }));
    EXPECT_EQ (h.gr[1], 0.0f);
    EXPECT_EQ (h.in[1], -120.0f);
    EXPECT_EQ (h.writeIndex, 2);
}

} // namespace tallowfen::hw
