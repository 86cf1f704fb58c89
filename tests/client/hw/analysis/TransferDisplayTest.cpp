/*
 * Checks how TransferDisplay reads a threshold and a ratio from a measured input/output curve, and
 * how it collects live points from meter frames. curveOf builds the 21-point curve the probe
 * measures, and topRising bends only its top 6 dB. Each case writes d.curve directly and compares
 * measuredThreshold, measuredRatio and caption, which must agree. The live-point tests feed
 * MeterFrame lists through feedOf and expect pointCount, writeIndex and the repaint count to move
 * together.
 */
#include "DisplayFeed.h"
#include "HwTransferDisplay.h"

#include <gtest/gtest.h>

namespace tallowfen::hw
{
namespace
{
    using test::feedOf;
    using test::frame;
    using test::meanSquareAt;

    /** The probe's 21 input levels, -60 to 0 dBFS, through out(in). */
    std::vector<TransferDisplay::Point> curveOf (const std::function<float (float)>& out)
    {
        std::vector<TransferDisplay::Point> c;
        for (int i = 0; i <= 20; ++i)
        {
            // Inputs step by 3 dB: i = 0 gives -60 dB, i = 20 gives 0 dB.
            const float in = -60.0f + 3.0f * (float) i;
            c.push_back ({ in, out (in) });
        }
        return c;
    }

    /** Unity up to the last 6 dB, which rise by `rise` dB at the output. */
    std::vector<TransferDisplay::Point> topRising (float rise)
    {
        // Above -6 dB the output climbs `rise` dB over the last 6 dB of input, so the ratio is 6 /
        // rise: rise 1.5 gives 4:1 and rise 0.5 gives 12:1. Input -3 dB with rise 1.5 reads -6 +
        // 1.5 * 3 / 6 = -5.25 dB.
        return curveOf ([rise] (float in) { return in <= -6.0f ? in : -6.0f + rise * (in + 6.0f) / 6.0f; });
    }
} // namespace

TEST (TransferDisplay, ThresholdAndRatioComeFromTheCurve)
{
    const LookAndFeel lf { Theme {} };
    TransferDisplay d (lf);
    const juce::String infinity = juce::String::fromUTF8 ("\xe2\x88\x9e");

    struct Case
    {
        const char* name;
        std::vector<TransferDisplay::Point> curve;
        std::optional<float> threshold;
        juce::String ratio;
    };

    // "gain falls at once" has 3 dB in for 1 dB out from its first point, hence 3:1 from -60 dB.
    // Rise 5.6 is nearly unity (6 / 5.6), and the short curves have too few points, so no knee is
    // reported for them.
    const Case cases[] = {
        { "identity", curveOf ([] (float in) { return in; }), std::nullopt, "" },
        { "4:1 from -21 dB", curveOf ([] (float in) { return in <= -21.0f ? in : -21.0f + (in + 21.0f) / 4.0f; }), -21.0f, "4.0:1" },
        { "top rises 1.5", topRising (1.5f), -6.0f, "4.0:1" },
        { "top rises 0.5", topRising (0.5f), -6.0f, "12:1" },
        { "top rises 0.0005", topRising (0.0005f), -6.0f, infinity + ":1" },
        { "top rises 5.6", topRising (5.6f), std::nullopt, "" },
        { "empty", {}, std::nullopt, "" },
        { "one point", { { -60.0f, -60.0f } }, std::nullopt, "" },
        { "two points", { { -60.0f, -60.0f }, { 0.0f, -30.0f } }, std::nullopt, "" },
        { "gain falls at once", { { -60.0f, -60.0f }, { -57.0f, -59.0f }, { -54.0f, -58.0f } }, -60.0f, "3.0:1" },
    };

    for (const auto& c : cases)
    {
        d.curve = c.curve;
        EXPECT_EQ (d.measuredThreshold(), c.threshold) << c.name;
        EXPECT_EQ (d.measuredRatio(), c.ratio) << c.name;
        EXPECT_EQ (d.caption(), c.ratio) << c.name;
    }
}

TEST (TransferDisplay, ALivePointPerTickAboveMinus90Db)
{
    const LookAndFeel lf { Theme {} };
    TransferDisplay d (lf);
    // Counts repaints of d; each tick that adds a point must cause exactly one repaint and the
    // others none.
    auto* paints = new test::RepaintCounter (d);

    struct Case
    {
        std::vector<MeterFrame> frames;
        bool adds;
    };

    // The -90.01 and -89.99 dB cases sit just either side of the cut-off; a tick with two frames
    // adds one point, not two.
    const Case cases[] = {
        { {}, false },
        { { frame (1.0f, 1.0f, 0.0f, false, 0) }, false },
        { { frame (meanSquareAt (-90.01f), 0.1f) }, false },
        { { frame (0.0f, 0.0f) }, false },
        { { frame (meanSquareAt (-89.99f), 0.1f) }, true },
        { { frame (1.0f, 0.25f, 0.0f, true, 100), frame (0.0f, 0.0f, 0.0f, false, 300) }, true }, // bypassed frames count
    };

    int expected = 0;
    for (const auto& c : cases)
    {
        d.feed (feedOf (c.frames));
        expected += c.adds ? 1 : 0;
        EXPECT_EQ (d.pointCount, expected);
        EXPECT_EQ (paints->count, expected);
    }

    // writeIndex is one past the newest point. Both axes are 10 * log10 of a mean square: about
    // -6.02 dB in and -12.04 dB out.
    const auto& last = d.points[(size_t) d.writeIndex - 1];
    EXPECT_NEAR (last.first, 10.0f * std::log10 (0.25f), 1.0e-4f);
    EXPECT_NEAR (last.second, 10.0f * std::log10 (0.0625f), 1.0e-4f);
}

TEST (TransferDisplay, TheTrailKeepsTheLast90Points)
{
    const LookAndFeel lf { Theme {} };
    TransferDisplay d (lf);

    // Tick t writes an input of -t/2 dB: tick 1 gives -0.5 dB and tick 95 gives -47.5 dB.
    for (int tick = 1; tick <= 95; ++tick)
        d.feed (feedOf ({ frame (meanSquareAt (-(float) tick / 2.0f), 0.5f) }));

    EXPECT_EQ (d.pointCount, 90);
    // After 95 writes into 90 slots, ticks 1 to 5 are overwritten, so the oldest is tick 6 at -3
    // dB. Adding 90, and using + 89 for the newest, keeps the modulo operand non-negative.
    const int oldest = (d.writeIndex - d.pointCount + 90) % 90;
    EXPECT_NEAR (d.points[(size_t) oldest].first, -3.0f, 1.0e-3f); // written by tick 6
    EXPECT_NEAR (d.points[(size_t) (d.writeIndex + 89) % 90].first, -47.5f, 1.0e-3f);
}

} // namespace tallowfen::hw
