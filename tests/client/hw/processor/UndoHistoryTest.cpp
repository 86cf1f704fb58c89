/*
 * Checks UndoHistory on a small processor with three float parameters and a bool bypass. History
 * stores Snapshots of all parameter values, plus an optional tag obtained and restored through the
 * tagOf and applyTag hooks. A user gesture on the message thread stores the state from before the
 * gesture's change, and undo and redo move between those stored states. The fixture caps the
 * history at 128 entries. The tests check which changes make a step and which make none, and how
 * the depth cap, stale redo, stack swapping and clear behave.
 */
#include "BareProcessor.h"
#include "HwUndoHistory.h"

#include <gtest/gtest.h>

#include <thread>

using namespace tallowfen::hw;

namespace
{

// Three continuous parameters and a bypass toggle, like a small unit.
class SmallProcessor : public tallowfen::hw::test::BareProcessor
{
public:
    SmallProcessor() : BareProcessor ("Small")
    {
        for (auto id : { "a", "b", "c" })
            addParameter (new juce::AudioParameterFloat ({ id, 1 }, id, juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f));

        addParameter (new juce::AudioParameterBool ({ "bypass", 1 }, "Bypass", false));
    }
};

// Counts what the host would see.
struct HostCounter : juce::AudioProcessorListener
{
    int changes = 0, gestureBegins = 0, gestureEnds = 0;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestureBegins; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++gestureEnds; }
};

struct UndoHistoryTest : testing::Test
{
    SmallProcessor proc;
    juce::CriticalSection lock, settingLock;
    UndoHistory history { proc, 128, lock, settingLock };
    juce::String label { "program:0" };

    juce::AudioProcessorParameter& param (int i) { return *proc.getParameters()[i]; }
    float value (int i) { return param (i).getValue(); }

    // One user drag on the message thread.
    void gesture (int i, float v)
    {
        param (i).beginChangeGesture();
        param (i).setValueNotifyingHost (v);
        param (i).endChangeGesture();
    }

    void installTagHooks()
    {
        history.tagOf = [this]
        { return label; };
        history.applyTag = [this] (const juce::String& t)
        { label = t; };
    }
};

} // namespace

TEST_F (UndoHistoryTest, NothingRecordedMeansNothingToDo)
{
    // -1 means no stored state differs from the present one.
    EXPECT_EQ (history.firstDifferentFromNow(), -1);

    // A change without a gesture (automation, MIDI, a restore) takes no checkpoint.
    param (0).setValueNotifyingHost (0.25f);
    history.undo();
    history.redo();

    EXPECT_EQ (value (0), 0.25f);
    EXPECT_EQ (history.firstDifferentFromNow(), -1);
    EXPECT_TRUE (history.getStacks().past.isEmpty());
    EXPECT_FALSE (history.canRedo());
}

TEST_F (UndoHistoryTest, UndoAndRedoOneGesture)
{
    gesture (0, 0.25f);
    // Index 0 is the snapshot from before the gesture, with a at 0.5, which differs from the
    // present 0.25.
    EXPECT_EQ (history.firstDifferentFromNow(), 0);

    history.undo();
    EXPECT_EQ (value (0), 0.5f);
    EXPECT_TRUE (history.canRedo());

    history.redo();
    EXPECT_EQ (value (0), 0.25f);
    EXPECT_FALSE (history.canRedo());

    history.undo();
    EXPECT_EQ (value (0), 0.5f);
}

TEST_F (UndoHistoryTest, UnchangedGestureIsSkippedByUndo)
{
    gesture (0, 0.25f);
    gesture (1, 0.5f); // ends without a change: records the present state

    const auto stacks = history.getStacks();
    // past[0] is the initial state, and past[1] is the state before the second gesture, which
    // equals the present one.
    ASSERT_EQ (stacks.past.size(), 2);
    EXPECT_EQ (stacks.past[1].values[0], 0.25f);

    // Undo skips past[1] because it matches the present values, restores past[0] and removes both.
    history.undo();
    EXPECT_EQ (value (0), 0.5f);
    EXPECT_TRUE (history.getStacks().past.isEmpty());
}

TEST_F (UndoHistoryTest, EqualStateIsNotRecordedTwice)
{
    // The second call sees a state equal to the one just stored and adds nothing.
    history.checkpoint();
    history.checkpoint();
    EXPECT_EQ (history.getStacks().past.size(), 1);
}

TEST_F (UndoHistoryTest, DepthLimitDropsTheOldestStates)
{
    const auto v = [] (int k)
    { return (float) k / 1000.0f; };

    // 130 gestures store 130 pre-gesture states: the initial one and v(1) to v(129). The cap of
    // 128 drops the two oldest.
    for (int k = 1; k <= 130; ++k)
        gesture (0, v (k));

    EXPECT_EQ (history.getStacks().past.size(), 128);

    int steps = 0;
    while (history.firstDifferentFromNow() >= 0)
    {
        history.undo();
        ++steps;
    }

    // The initial state and the first gesture's state are gone; the second gesture's is the oldest.
    EXPECT_EQ (steps, 128);
    EXPECT_EQ (value (0), v (2));
}

TEST_F (UndoHistoryTest, ChangeAfterUndoMakesRedoStale)
{
    gesture (0, 0.25f);
    history.undo();
    ASSERT_TRUE (history.canRedo());

    // After undo, a change made outside any gesture leaves redo doing nothing and removes the redo
    // state, so a stays at the undone 0.5.
    param (1).setValueNotifyingHost (0.75f); // by hand, automation or MIDI: no gesture needed
    history.redo();

    EXPECT_EQ (value (0), 0.5f);
    EXPECT_EQ (value (1), 0.75f);
    EXPECT_FALSE (history.canRedo());
}

TEST_F (UndoHistoryTest, UndoRestoresThePresetLabel)
{
    installTagHooks();

    // A user preset load: one checkpoint, then label and values change with recording held off.
    history.checkpoint();
    {
        // While suspended, the loaded values make no steps of their own; only the checkpoint taken
        // before the load is stored.
        UndoHistory::ScopedSuspend held (history);
        label = "user:My Mix";
        gesture (0, 0.9f);
        gesture (2, 0.1f);
    }
    EXPECT_EQ (history.getStacks().past.size(), 1);

    history.undo();
    // Undo restores the tag through applyTag along with the values.
    EXPECT_EQ (label, "program:0");
    EXPECT_EQ (value (0), 0.5f);
    EXPECT_EQ (value (2), 0.5f);

    history.redo();
    EXPECT_EQ (label, "user:My Mix");
    EXPECT_EQ (value (0), 0.9f);
}

TEST_F (UndoHistoryTest, LabelChangeAloneIsAStep)
{
    installTagHooks();
    history.checkpoint();
    // Only the tag differs here, yet the second checkpoint is stored, because the tag is part of
    // snapshot equality.
    label = "program:3";
    history.checkpoint();

    EXPECT_EQ (history.getStacks().past.size(), 2);
    history.undo();
    EXPECT_EQ (label, "program:0");
}

TEST_F (UndoHistoryTest, BypassIsUndoneLikeAnyChange)
{
    gesture (3, 1.0f);
    ASSERT_EQ (value (3), 1.0f);
    history.undo();
    EXPECT_EQ (value (3), 0.0f);
}

TEST_F (UndoHistoryTest, GestureFromAnotherThreadRecordsNothing)
{
    // The gesture runs off the message thread: the value still changes, but no state is stored.
    std::thread host ([this]
                      { gesture (0, 0.25f); });
    host.join();

    EXPECT_TRUE (history.getStacks().past.isEmpty());
    EXPECT_EQ (value (0), 0.25f);
}

TEST_F (UndoHistoryTest, SuspendedGestureRecordsNothing)
{
    {
        UndoHistory::ScopedSuspend held (history);
        gesture (0, 0.25f);
    }
    // The suspend count is back to zero once the scope ends.
    EXPECT_EQ (history.suspend.load(), 0);
    EXPECT_TRUE (history.getStacks().past.isEmpty());
}

TEST_F (UndoHistoryTest, ApplySendsGesturesOnlyForChangedParameters)
{
    HostCounter host;
    proc.addListener (&host);

    // Starting from the present snapshot, only indices 1 and 3 are changed. apply therefore sends
    // gestures and changes for those two parameters and none for 0 and 2.
    auto target = history.capture();
    target.values.set (1, 0.125f);
    target.values.set (3, 1.0f);
    history.apply (target);

    proc.removeListener (&host);
    EXPECT_EQ (host.gestureBegins, 2);
    EXPECT_EQ (host.gestureEnds, 2);
    EXPECT_EQ (host.changes, 2);
    EXPECT_EQ (value (1), 0.125f);
    EXPECT_EQ (value (3), 1.0f);
    // Its own gestures take no checkpoint.
    EXPECT_TRUE (history.getStacks().past.isEmpty());
}

TEST_F (UndoHistoryTest, SnapshotEquality)
{
    // Without a tag source equal values alone make two snapshots equal.
    EXPECT_EQ (history.capture(), history.capture());
    // No tagOf hook is installed in this test, so captured tags are empty.
    EXPECT_TRUE (history.capture().tag.isEmpty());

    Snapshot a { { 0.5f, 0.25f }, "program:0" };
    auto b = a;
    EXPECT_EQ (a, b);
    b.tag = "program:1";
    EXPECT_NE (a, b);
    b = a;
    b.values.add (0.0f);
    EXPECT_NE (a, b);
    b = a;
    b.values.set (0, std::numeric_limits<float>::quiet_NaN());
    // The float comparison with NaN fails, so a snapshot containing NaN is unequal even to itself.
    EXPECT_NE (b, b); // a NaN equals nothing
}

TEST_F (UndoHistoryTest, SwappedStacksKeepTheirOwnHistory)
{
    gesture (0, 0.25f);
    UndoHistory::Stacks other;
    // The swap with an empty Stacks leaves history with nothing and moves the one stored step into
    // other.
    history.swapStacks (other);

    EXPECT_EQ (history.firstDifferentFromNow(), -1);
    EXPECT_EQ (other.past.size(), 1);

    history.swapStacks (other);
    history.undo();
    EXPECT_EQ (value (0), 0.5f);
}

TEST_F (UndoHistoryTest, ClearForgetsBothDirections)
{
    gesture (0, 0.25f);
    gesture (0, 0.75f);
    history.undo();
    // Clear after an undo drops both the past and the redo state, and also empties lastValues and
    // lastTag.
    history.clear();

    EXPECT_EQ (history.firstDifferentFromNow(), -1);
    EXPECT_FALSE (history.canRedo());
    const auto s = history.getStacks();
    EXPECT_TRUE (s.lastValues.isEmpty());
    EXPECT_TRUE (s.lastTag.isEmpty());
}
