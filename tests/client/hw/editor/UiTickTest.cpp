#include "AllocationCounter.h"
#include "HwProcessor.h"
#include "HwUiTick.h"
#include "Unit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace tallowfen::hw
{
namespace
{
    constexpr int window = UiTick::windowSize;

    // Distinct values per stream and per push, exact in float.
    constexpr float oldBase = 1000.0f;
    constexpr float inBase = 100000.0f, midBase = 200000.0f, sideBase = 300000.0f;

    std::vector<float> ramp (float base, int n)
    {
        std::vector<float> v ((size_t) n);
        for (int i = 0; i < n; ++i)
            v[(size_t) i] = base + (float) i;
        return v;
    }

    void pushMid (Taps::Stream& stream, const std::vector<float>& v)
    {
        stream.pushMid (v.data(), nullptr, (int) v.size());
    }

    void pushSide (Taps::Stream& stream, const std::vector<float>& v)
    {
        // (l - r) / 2 with r = -l gives l back exactly.
        std::vector<float> negated (v.size());
        std::transform (v.begin(), v.end(), negated.begin(), [] (float s)
                        { return -s; });
        stream.pushSide (v.data(), negated.data(), (int) v.size());
    }

    /** The newest `window` values of what the window held followed by what entered it. */
    std::vector<float> expectedWindow (const std::vector<float>& before, const std::vector<float>& entered)
    {
        std::vector<float> all (before);
        all.insert (all.end(), entered.begin(), entered.end());
        return { all.end() - window, all.end() };
    }

    std::vector<float> asVector (const float* p) { return { p, p + window }; }
} // namespace

TEST (UiTick, RollsAlignedWindowsForEveryMixOfStreamLengths)
{
    struct Case
    {
        int in, mid, side; // samples pushed into each stream during the tick
        int entered; // samples that enter each window
        int sideReal; // of those, how many side samples are real (the rest are zeros)
    };

    constexpr int streamMax = Taps::streamCapacity - 1; // a stream keeps the first 32767 samples

    const Case cases[] = {
        { 100, 100, 100, 100, 100 },
        { 10000, 10000, 10000, 10000, 10000 },
        { 512, 512, 256, 512, 256 }, // short side stream: padded with zeros
        { 512, 256, 256, 256, 256 }, // long input: its newest samples of the tick are lost
        { 40000, 40000, 40000, streamMax, streamMax },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("in " + std::to_string (c.in) + " mid " + std::to_string (c.mid) + " side " + std::to_string (c.side));
        Taps taps;
        UiTick tick;

        // A first tick fills every window with known older samples.
        const auto old = ramp (oldBase, window);
        pushMid (taps.inputMid, old);
        pushMid (taps.outputMid, old);
        pushSide (taps.outputSide, old);
        ASSERT_EQ (tick.collect (taps, 48000.0, 0.0).newSamples, window);

        pushMid (taps.inputMid, ramp (inBase, c.in));
        pushMid (taps.outputMid, ramp (midBase, c.mid));
        pushSide (taps.outputSide, ramp (sideBase, c.side));
        const UiFeed feed = tick.collect (taps, 48000.0, 0.0);

        EXPECT_EQ (feed.newSamples, c.entered);
        EXPECT_EQ (feed.windowSize, window);

        auto sideEntered = ramp (sideBase, c.sideReal);
        sideEntered.resize ((size_t) c.entered, 0.0f);

        EXPECT_EQ (asVector (feed.inputMid), expectedWindow (old, ramp (inBase, c.entered)));
        EXPECT_EQ (asVector (feed.outputMid), expectedWindow (old, ramp (midBase, c.entered)));
        EXPECT_EQ (asVector (feed.outputSide), expectedWindow (old, sideEntered));

        // Everything that was ready was released, even what did not enter.
        EXPECT_EQ (taps.inputMid.numReady(), 0);
        EXPECT_EQ (taps.outputMid.numReady(), 0);
        EXPECT_EQ (taps.outputSide.numReady(), 0);
    }
}

TEST (UiTick, QuietStreamsKeepTheWindowsAndHandOnTheFramesInOrder)
{
    Taps taps;
    UiTick tick;
    pushMid (taps.inputMid, ramp (inBase, 300));
    pushMid (taps.outputMid, ramp (midBase, 300));
    pushSide (taps.outputSide, ramp (sideBase, 300));
    const auto before = asVector (tick.collect (taps, 48000.0, 0.0).outputMid);

    const float block[4] = { 0.5f, 0.5f, 0.5f, 0.5f };
    for (int i = 0; i < 3; ++i)
    {
        MeterFrame frame;
        frame.grDb = -(float) i;
        taps.tapOutput (block, block, 4, frame); // wantSamples is off: no samples follow
    }

    const UiFeed feed = tick.collect (taps, 48000.0, 0.0);
    EXPECT_EQ (feed.newSamples, 0);
    EXPECT_EQ (asVector (feed.outputMid), before);
    ASSERT_EQ (feed.frameCount, 3);
    EXPECT_EQ (feed.frames[0].grDb, 0.0f);
    EXPECT_EQ (feed.frames[2].grDb, -2.0f);

    EXPECT_EQ (tick.collect (taps, 48000.0, 0.0).frameCount, 0);
}

TEST (UiTick, IntervalIsMeasuredFromTheLastTickOrTimerStart)
{
    Taps taps;
    UiTick tick;

    // Never started: the nominal tick interval.
    EXPECT_EQ (tick.collect (taps, 48000.0, 5000.0).dt, 1.0f / 30.0f);

    struct Step
    {
        bool restart; // the timer (re)starts at this time instead of ticking
        double ms;
        float dt; // expected for a tick
    };

    const Step steps[] = {
        { true, 10000.0, 0 },
        { false, 10000.0 + 1000.0 / 30.0, 1.0f / 30.0f }, // first tick after the start
        { false, 11033.3333, 1.0f }, // after a one-second stall
        { true, 60000.0, 0 }, // shown again after a pause
        { false, 60000.0 + 1000.0 / 30.0, 1.0f / 30.0f }, // measured from the restart, not the pause
    };

    for (const auto& s : steps)
    {
        if (s.restart)
            tick.restart (s.ms);
        else
            EXPECT_NEAR (tick.collect (taps, 48000.0, s.ms).dt, s.dt, 1.0e-4f) << s.ms;
    }
}

TEST (UiTick, SampleRateFallsBackTo44100UntilPrepared)
{
    Taps taps;
    UiTick tick;
    Processor processor { kestrine::makeUnit() };

    EXPECT_EQ (tick.collect (taps, processor.getSampleRate(), 0.0).sampleRate, 44100.0);
    EXPECT_EQ (tick.collect (taps, -1.0, 0.0).sampleRate, 44100.0);

    processor.setRateAndBufferSizeDetails (96000.0, 256); // what a host does before it prepares
    EXPECT_EQ (tick.collect (taps, processor.getSampleRate(), 0.0).sampleRate, 96000.0);
}

TEST (UiTick, SteadyTicksDoNotAllocate)
{
    if (! test::AllocationCounter::isAvailable())
        GTEST_SKIP() << test::AllocationCounter::whyUnavailable();

    Taps taps;
    UiTick tick;
    const auto in = ramp (inBase, Taps::streamCapacity - 1);
    const float block[64] = {};

    for (int round = 0; round < 3; ++round)
    {
        pushMid (taps.inputMid, in);
        pushMid (taps.outputMid, in);
        pushSide (taps.outputSide, in);
        for (int i = 0; i < Taps::frameCapacity; ++i)
        {
            MeterFrame frame;
            taps.tapOutput (block, block, 64, frame);
        }

        test::AllocationCounter counter;
        const UiFeed feed = tick.collect (taps, 48000.0, 1000.0 * round);
        EXPECT_EQ (counter.count(), 0) << round;
        EXPECT_EQ (feed.newSamples, Taps::streamCapacity - 1);
        EXPECT_EQ (feed.frameCount, Taps::frameCapacity - 1);
    }
}

//==============================================================================
namespace
{
    struct Tipped : juce::Component, juce::SettableTooltipClient
    {
    };
} // namespace

TEST (UiTick, InfoTextIsTheTooltipOnOneLineOnlyInsideTheEditor)
{
    Tipped root, stranger;
    Tipped key;
    juce::Component plain, nested;
    Tipped deep;
    root.addChildComponent (key);
    root.addChildComponent (plain);
    root.addChildComponent (nested);
    nested.addChildComponent (deep);

    root.setTooltip ("Root");
    key.setTooltip ("THRESHOLD: -12.0 dB\nSets the level.\nDouble-click to reset.");
    deep.setTooltip ("Deep");
    stranger.setTooltip ("Elsewhere");

    struct Case
    {
        juce::Component* under;
        juce::String text;
    };

    const Case cases[] = {
        { nullptr, {} },
        { &stranger, {} }, // another window's component
        { &plain, {} }, // not a tooltip client
        { &root, "Root" },
        { &key, "THRESHOLD: -12.0 dB   Sets the level.   Double-click to reset." },
        { &deep, "Deep" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (UiTick::infoTextUnder (c.under, root), c.text);
}

TEST (UiTick, BarSignatureFollowsPresetCompareUndoRedoAndBanner)
{
    Processor processor { kestrine::makeUnit() };
    auto* threshold = processor.parameter ("threshold");
    ASSERT_NE (threshold, nullptr);

    EXPECT_EQ (UiTick::barSignature (processor, {}), "Init|0|00|");

    threshold->beginChangeGesture();
    threshold->setValueNotifyingHost (0.2f);
    threshold->endChangeGesture();
    EXPECT_EQ (UiTick::barSignature (processor, {}), "Init|0|10|");

    processor.undoHistory().undo();
    EXPECT_EQ (UiTick::barSignature (processor, {}), "Init|0|01|");

    // A change the history has not recorded (automation) leaves the redo chain stale, though
    // the history still holds it.
    threshold->setValueNotifyingHost (0.7f);
    ASSERT_TRUE (processor.undoHistory().canRedo());
    EXPECT_EQ (UiTick::barSignature (processor, "BANNER"), "Init|0|00|BANNER");

    processor.selectCompareSlot (Processor::Slot::B);
    EXPECT_TRUE (UiTick::barSignature (processor, {}).startsWith ("Init|1|"));
}

} // namespace tallowfen::hw
