/*
 * Exercises NeedleDisplay: the needle scale, how the meter mode comes from the source and from the
 * paneMeter view property, the spring with its end stops, the target for each mode, and clicks on
 * the mode chips. NeedleBench keeps view properties in a NamedValueSet, so tests can set and read
 * paneMeter directly.
 */
#include "DisplayFeed.h"
#include "FaceBench.h"
#include "HwNeedleDisplay.h"

#include <gtest/gtest.h>

namespace tallowfen::hw
{
namespace
{
    using test::feedOf;
    using test::frame;

    /** A needle display whose view properties live in a map. */
    struct NeedleBench
    {
        explicit NeedleBench (const juce::String& source = "gr") : d (lf, source)
        {
            // Both callbacks go through view, so a display write is visible to the test and the
            // reverse.
            d.getView = [this] (const juce::String& key, const juce::var& fallback) { return view.getWithDefault (key, fallback); };
            d.setView = [this] (const juce::String& key, const juce::var& value) { view.set (key, value); };
            d.setSize (220, 196);
        }

        LookAndFeel lf { Theme {} };
        juce::NamedValueSet view;
        NeedleDisplay d;
    };
} // namespace

TEST (NeedleDisplay, TheScaleIsLinearInAmplitude)
{
    struct Case
    {
        float db, p;
    };

    // The cases fit (a - 0.1) / (1.4125 - 0.1) with a = 10^(dB/20): 0 dB gives 0.9 / 1.3125 =
    // 0.6857, and near silence gives -0.1 / 1.3125 = -0.0762.
    const Case cases[] = { { -20, 0.0f }, { 0, 0.6857143f }, { 3, 1.00003f }, { -102, -0.0762f } };
    for (const auto& c : cases)
        EXPECT_NEAR (NeedleDisplay::position (c.db), c.p, 5.0e-5f) << c.db;
}

TEST (NeedleDisplay, TheMeterSourcePicksTheInitialModeAndTheViewPropertyTheMode)
{
    struct Case
    {
        const char* source;
        int mode;
        float needle;
    };

    // An empty source behaves like gr; the needle starts at rest on its mode's idle target, the 0
    // dB position for gr and 0 otherwise.
    const Case cases[] = { { "gr", 1, 0.6857143f }, { "", 1, 0.6857143f }, { "in", 0, 0.0f }, { "out", 2, 0.0f } };
    for (const auto& c : cases)
    {
        NeedleBench b (c.source);
        EXPECT_EQ (b.d.mode(), c.mode) << c.source;
        EXPECT_NEAR (b.d.needle, c.needle, 1.0e-6f) << c.source;
        EXPECT_EQ (b.d.needleSpeed, 0.0f);
    }

    NeedleBench b;
    // Stored values outside 0..2 clamp to the nearer end.
    for (const auto& [stored, mode] : { std::pair { 5, 2 }, { -1, 0 }, { 0, 0 }, { 2, 2 } })
    {
        b.view.set ("paneMeter", stored);
        EXPECT_EQ (b.d.mode(), mode) << stored;
    }
}

TEST (NeedleDisplay, TheSpringStepsIn2MsAndStopsAtItsEnds)
{
    const std::vector<MeterFrame> none;

    NeedleBench still;
    still.d.needle = 0.3f;
    // A tick with dt 0 moves nothing, even with a reduction present.
    still.d.feed (feedOf ({ frame (0.0f, 0.0f, -6.0f) }, 0.0f));
    EXPECT_EQ (still.d.needle, 0.3f);
    EXPECT_EQ (still.d.needleSpeed, 0.0f);

    // A 2 s stall moves as far as a quarter second does.
    NeedleBench stall, quarter;
    stall.d.needle = quarter.d.needle = 0.0f;
    stall.d.feed (feedOf (none, 2.0f));
    quarter.d.feed (feedOf (none, 0.25f));
    EXPECT_EQ (stall.d.needle, quarter.d.needle);
    EXPECT_EQ (stall.d.needleSpeed, quarter.d.needleSpeed);

    // From the left end to 0 VU at 30 Hz: the 2 ms steps overshoot by 1.1 %.
    NeedleBench rise;
    rise.d.needle = 0.0f;
    float peak = 0.0f;
    // 60 ticks is 2 s; the peak of 0.6935 against the 0.6857 target is the 1.1 % overshoot.
    for (int i = 0; i < 60; ++i)
    {
        rise.d.feed (feedOf (none));
        peak = std::max (peak, rise.d.needle);
    }
    EXPECT_NEAR (peak, 0.6935f, 0.0005f);

    // Far above the scale: pinned at the right stop, nothing pushing further.
    NeedleBench pinned ("in");
    for (int i = 0; i < 30; ++i)
        pinned.d.feed (feedOf ({ frame (1.0f, 1.0f) }));
    // The right stop is 1.08 and the left stop -0.03, and hitting either zeroes the speed.
    EXPECT_EQ (pinned.d.needle, 1.08f);
    EXPECT_EQ (pinned.d.needleSpeed, 0.0f);

    // Silence on the input rests against the left stop.
    for (int i = 0; i < 90; ++i)
        pinned.d.feed (feedOf ({ frame (0.0f, 0.0f) }));
    EXPECT_EQ (pinned.d.needle, -0.03f);
}

TEST (NeedleDisplay, TargetsFollowTheMode)
{
    struct Case
    {
        int mode;
        std::vector<MeterFrame> frames;
        float target;
    };

    // gr takes the deepest reduction and reads 0 dB when bypassed or empty; in reads a mean square
    // at -18 as 0 VU and out reads -21 as -3; a frame with zero samples or no frames leaves in and
    // out at 0.
    const Case cases[] = {
        { 1, { frame (0.1f, 0.1f, -3.0f), frame (0.1f, 0.1f, -6.0f) }, NeedleDisplay::position (-6.0f) },
        { 1, { frame (0.1f, 0.1f, -6.0f, true) }, NeedleDisplay::position (0.0f) },
        { 1, {}, NeedleDisplay::position (0.0f) },
        { 0, { frame (test::meanSquareAt (-18.0f), 0.0f) }, NeedleDisplay::position (0.0f) },
        { 2, { frame (0.0f, test::meanSquareAt (-21.0f)) }, NeedleDisplay::position (-3.0f) },
        { 0, { frame (1.0f, 1.0f, 0.0f, false, 0) }, 0.0f },
        { 2, {}, 0.0f },
    };

    for (const auto& c : cases)
    {
        // Resting on the target, a tick leaves the needle there.
        NeedleBench b;
        b.view.set ("paneMeter", c.mode);
        b.d.needle = c.target;
        b.d.feed (feedOf (c.frames));
        // Targets below the left stop rest at -0.03.
        EXPECT_NEAR (b.d.needle, std::max (c.target, -0.03f), 1.0e-6f) << c.mode;
    }
}

TEST (NeedleDisplay, AClickPicksTheNearerChip)
{
    NeedleBench b;
    const auto gr = b.d.chipArea (1), out = b.d.chipArea (2);
    // The 6 px gap between chips is split at its middle, so 2.9 px into it still picks the nearer
    // chip.
    EXPECT_EQ (out.getX() - gr.getRight(), 6.0f);

    struct Case
    {
        juce::Point<float> at;
        int mode; // -1: unchanged
    };

    const Case cases[] = {
        { { gr.getRight() + 2.9f, gr.getCentreY() }, 1 },
        { { out.getX() - 2.9f, out.getCentreY() }, 2 },
        { { gr.getX() - 1.0f, gr.getCentreY() }, 1 },
        { { gr.getCentreX(), gr.getBottom() + 4.0f }, -1 },
        { { gr.getCentreX(), gr.getY() - 4.0f }, -1 },
        { { b.d.chipArea (0).getCentreX(), gr.getCentreY() }, 0 },
    };

    for (const auto& c : cases)
    {
        // 9 is not a mode, so a row that must leave the mode unchanged reads back 9.
        b.view.set ("paneMeter", 9);
        b.d.mouseDown (test::mouseAt (b.d, c.at));
        EXPECT_EQ ((int) b.view["paneMeter"], c.mode < 0 ? 9 : c.mode) << c.at.toString();
    }
}

} // namespace tallowfen::hw
