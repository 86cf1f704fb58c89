/*
 * Checks how a processor turns a unit's preset list into host programs: the menu order that puts
 * ungrouped presets before " / " groups, names and tags, what applying a program writes, wrapping
 * steps, tag parsing, and what reaches the host and the undo history. Most tests share a processor
 * built from five presets, two of them ungrouped; two stand-alone tests use units with no presets
 * and with the default preset list. Program indices stay in list order while stepping follows
 * programOrder, so read each expectation with the right one in mind.
 */
#include "StateTestUnit.h"

#include <gtest/gtest.h>

#include <thread>

using namespace tallowfen;
using namespace tallowfen::test;

namespace
{

// Indices 0 to 4 in list order; "Init" and "Vocal" carry no group, "Drums" appears at 1 and 3,
// "Bass" at 4.
std::vector<hw::Preset> groupedPresets()
{
    // "Init" lists no values, so applying it puts every parameter a program touches back to its
    // default.
    return { { "Init", {} },
             { "Drums / Tight", { { "drive", 8.0f }, { "mode", 2.0f } } },
             { "Vocal", { { "tone", 0.5f } } },
             { "Drums / Loose", { { "drive", 2.0f } } },
             { "Bass / Slow", { { "turbo", 1.0f } } } };
}

struct ProgramsTest : testing::Test
{
    hw::Processor proc { makeStateTestUnit (groupedPresets()) };
};

} // namespace

TEST_F (ProgramsTest, GroupsFollowUngroupedPresetsInFirstSeenOrder)
{
    EXPECT_EQ (proc.getNumPrograms(), 5);
    // Ungrouped 0 and 2 come first, then the Drums group in first-seen order (1, 3), then Bass
    // (4).
    EXPECT_EQ (proc.programOrder, std::vector<int> ({ 0, 2, 1, 3, 4 }));
    EXPECT_EQ (proc.getProgramName (1), "Drums / Tight");
    // Indices outside 0..4 give "Init", which is the name program 0 has here.
    EXPECT_EQ (proc.getProgramName (5), "Init");
    EXPECT_EQ (proc.getProgramName (-1), "Init");

    proc.setCurrentProgram (1);
    EXPECT_EQ (proc.getCurrentProgram(), 1);
    // The display name is the text after the last " / ", while the tag keeps the list index.
    EXPECT_EQ (proc.presetDisplayName(), "Tight");
    EXPECT_EQ (proc.presetTag(), "program:1");
}

TEST_F (ProgramsTest, ProgramSetsListedValuesAndDefaultsTheRest)
{
    drag (proc, "tone", -0.75f);
    drag (proc, "bypass", 1.0f);
    proc.setCurrentProgram (1);

    EXPECT_FLOAT_EQ (valueOf (proc, "drive"), 8.0f);
    EXPECT_FLOAT_EQ (valueOf (proc, "mode"), 2.0f);
    // tone is not listed in program 1, so it returns to its default 0 rather than keeping -0.75.
    EXPECT_FLOAT_EQ (valueOf (proc, "tone"), 0.0f);
    EXPECT_FLOAT_EQ (valueOf (proc, "bypass"), 1.0f); // never touched by a program
}

TEST_F (ProgramsTest, LaterEntryWinsAndUnknownIdsAreIgnored)
{
    // Entries are applied in order, so the second "drive" overrides the first, and "nothing",
    // matching no parameter, is skipped.
    proc.applyPreset ({ "x", { { "drive", 1.0f }, { "nothing", 3.0f }, { "drive", 9.0f } } });
    EXPECT_FLOAT_EQ (valueOf (proc, "drive"), 9.0f);
}

TEST_F (ProgramsTest, SteppingFollowsMenuOrderAndWraps)
{
    struct Case
    {
        int from, delta, to;
    };

    // Menu order: 0, 2, 1, 3, 4.
    for (auto c : { Case { 0, 1, 2 }, Case { 2, 1, 1 }, Case { 1, -1, 2 }, Case { 4, 1, 0 }, Case { 0, -1, 4 }, Case { 3, 7, 0 }, Case { 3, -6, 1 } })
    {
        // Steps move by position in programOrder modulo 5: from 3 (position 3) by 7 gives 10,
        // position 0, program 0; by -6 gives -3, which wraps to position 2, program 1.
        proc.setCurrentProgram (c.from);
        proc.stepPreset (c.delta);
        EXPECT_EQ (proc.getCurrentProgram(), c.to) << c.from << " by " << c.delta;
    }

    proc.setCurrentProgram (3);
    proc.stepPreset (0);
    EXPECT_EQ (proc.getCurrentProgram(), 3);
}

TEST_F (ProgramsTest, SteppingFromAUserPresetGoesToTheFirstOrLast)
{
    for (auto [delta, expected] : { std::pair { 1, 0 }, std::pair { -1, 4 } })
    {
        proc.setCurrentProgram (2);
        // A loaded user preset leaves no menu position to step from, so +1 goes to the first menu
        // entry and -1 to the last.
        proc.applyPresetTag ("user:My Mix");
        ASSERT_EQ (proc.presetDisplayName(), "My Mix");

        proc.stepPreset (delta);
        EXPECT_EQ (proc.getCurrentProgram(), expected);
        EXPECT_EQ (proc.presetDisplayName(), proc.getProgramName (expected).fromLastOccurrenceOf (" / ", false, false));
    }
}

TEST_F (ProgramsTest, IdenticalProgramSendsNothingButClearsTheUserName)
{
    proc.applyPresetTag ("user:Mine");
    ScopedHostSpy host (proc);
    // No parameter moves, so the host sees no change or gesture, yet the user name is still
    // dropped.
    proc.setCurrentProgram (0); // every value already at its default

    EXPECT_EQ (host.changes, 0);
    EXPECT_EQ (host.gestureBegins, 0);
    EXPECT_EQ (proc.presetDisplayName(), "Init");
}

TEST_F (ProgramsTest, ProgramChangeSendsOneGesturePerChangedParameter)
{
    ScopedHostSpy host (proc);
    proc.setCurrentProgram (1); // drive and mode move

    // Only drive and mode differ from their current values, so each gets one begin/end gesture
    // pair and one change.
    EXPECT_EQ (host.gestureBegins, 2);
    EXPECT_EQ (host.gestureEnds, 2);
    EXPECT_EQ (host.changes, 2);
}

TEST_F (ProgramsTest, OutOfRangeProgramIsIgnored)
{
    proc.setCurrentProgram (2);
    // setCurrentProgram ignores indices outside 0..4 rather than clamping, unlike a "program:"
    // tag, which falls back to 0.
    proc.setCurrentProgram (5);
    proc.setCurrentProgram (-1);
    EXPECT_EQ (proc.getCurrentProgram(), 2);
}

TEST_F (ProgramsTest, PresetTagTable)
{
    struct Case
    {
        const char* tag;
        int program;
        const char* name;
    };

    // Each case starts from program 2 with the user preset "Old".
    for (auto c : { Case { "program:7", 0, "" }, Case { "program:3", 3, "" }, Case { "user:My Mix", 2, "My Mix" }, Case { "user:a:user:b", 2, "a:user:b" }, Case { "", 2, "Old" }, Case { "foo:", 2, "Old" }, Case { "program:abc", 0, "" }, Case { "program:-1", 0, "" } })
    {
        // A tag naming an out-of-range or unparsable program selects 0 and clears the name;
        // "user:" splits at its first colon only; an empty or unknown tag changes nothing.
        proc.applyPresetTag ("program:2");
        proc.applyPresetTag ("user:Old");
        proc.applyPresetTag (c.tag);
        EXPECT_EQ (proc.getCurrentProgram(), c.program) << c.tag;
        EXPECT_EQ (proc.getUserPresetName(), c.name) << c.tag;
    }
}

TEST_F (ProgramsTest, OneProgramChangeIsOneUndoStep)
{
    drag (proc, "tone", 0.25f);
    proc.setCurrentProgram (1);
    // One undo reverts the whole program change, while the tone drag before it stays.
    proc.undo.undo();

    EXPECT_EQ (proc.getCurrentProgram(), 0);
    EXPECT_FLOAT_EQ (valueOf (proc, "tone"), 0.25f);
    EXPECT_FLOAT_EQ (valueOf (proc, "drive"), 5.0f);
}

TEST_F (ProgramsTest, ProgramChangeFromAHostThreadRecordsNoUndoStep)
{
    // A program change made off the message thread must leave the undo history empty.
    std::thread host ([this]
                      { proc.setCurrentProgram (1); });
    host.join();

    EXPECT_FLOAT_EQ (valueOf (proc, "drive"), 8.0f);
    EXPECT_EQ (proc.undo.firstDifferentFromNow(), -1);
}

TEST_F (ProgramsTest, AUserDragDuringAHostProgramChangeIsAnUndoStep)
{
    // The host's program change is held inside its first parameter move while the user drags
    // bypass (which programs never touch) on the message thread.
    PauseInside pause (*proc.parameter ("drive"));
    ThreadAt host ([this]
                   { proc.setCurrentProgram (1); });
    // The host thread is now held inside drive's change, so the drag below happens while the
    // program change is still running.
    ASSERT_TRUE (pause.waitUntilPaused());
    drag (proc, "bypass", 1.0f);
    pause.resume();
    host.join();

    EXPECT_FLOAT_EQ (valueOf (proc, "drive"), 8.0f);
    // The drag must be kept as its own step even though it overlapped an unrecorded host change.
    ASSERT_GE (proc.undo.firstDifferentFromNow(), 0) << "the drag recorded no undo step";
    proc.undo.undo();
    EXPECT_EQ (valueOf (proc, "bypass"), 0.0f);
}

TEST_F (ProgramsTest, ResetToDefaultsIsOneStepAndClearsTheLabel)
{
    proc.setCurrentProgram (3);
    drag (proc, "tone", 0.5f);
    proc.applyPresetTag ("user:Mine");
    // Reset selects program 0 and clears the user name as one undo step, so a single undo brings
    // back both the tone drag and the "Mine" label.
    proc.resetToDefaults();

    EXPECT_EQ (proc.getCurrentProgram(), 0);
    EXPECT_EQ (proc.presetDisplayName(), "Init");
    EXPECT_FLOAT_EQ (valueOf (proc, "drive"), 5.0f);
    EXPECT_FLOAT_EQ (valueOf (proc, "tone"), 0.0f);

    proc.undo.undo();
    EXPECT_EQ (proc.presetDisplayName(), "Mine");
    EXPECT_FLOAT_EQ (valueOf (proc, "tone"), 0.5f);
}

TEST (ProgramsWithoutPresets, OneProgramNamedInit)
{
    hw::Processor proc { makeStateTestUnit ({}) };
    drag (proc, "drive", 1.0f);

    EXPECT_EQ (proc.getNumPrograms(), 1);
    EXPECT_EQ (proc.getProgramName (0), "Init");
    // With no presets there is one implied program and an empty menu order, so stepping applies
    // nothing and drive keeps 1.
    EXPECT_TRUE (proc.programOrder.empty());

    proc.setCurrentProgram (0);
    proc.stepPreset (1);
    EXPECT_FLOAT_EQ (valueOf (proc, "drive"), 1.0f);
    EXPECT_EQ (proc.presetDisplayName(), "Init");
}

TEST (ProgramsWithOnePreset, SteppingReappliesInit)
{
    hw::Processor proc { makeStateTestUnit() };
    drag (proc, "drive", 1.0f);
    proc.applyPresetTag ("user:Mine");

    // With a single program, stepping either way reapplies it, resetting drive to 5, clearing the
    // user name and retagging as program 0.
    proc.stepPreset (-1);
    EXPECT_FLOAT_EQ (valueOf (proc, "drive"), 5.0f);
    EXPECT_EQ (proc.getUserPresetName(), "");
    EXPECT_EQ (proc.presetTag(), "program:0");
}

TEST_F (ProgramsTest, UndoingAUserPresetLoadShowsTheProgramAgain)
{
    proc.setCurrentProgram (2);
    ASSERT_EQ (proc.presetDisplayName(), "Vocal");

    juce::XmlElement settings ("StateTest");
    settings.setAttribute ("program", 3);
    auto* drive = settings.createNewChildElement ("PARAM");
    drive->setAttribute ("id", "drive");
    drive->setAttribute ("value", 1.5);
    // The load's own "program" attribute is not asserted; what matters is that the name and values
    // change together as one undo step.
    ASSERT_TRUE (proc.loadUserPresetState (settings, "Crunch"));
    EXPECT_EQ (proc.presetDisplayName(), "Crunch");
    EXPECT_FLOAT_EQ (valueOf (proc, "drive"), 1.5f);

    proc.undo.undo(); // the whole load is one step
    EXPECT_EQ (proc.presetDisplayName(), "Vocal");
    EXPECT_EQ (proc.getCurrentProgram(), 2);
    // Undoing the load brings back Vocal's values: drive at its default 5 and tone at Vocal's 0.5.
    EXPECT_FLOAT_EQ (valueOf (proc, "drive"), 5.0f);
    EXPECT_FLOAT_EQ (valueOf (proc, "tone"), 0.5f);

    proc.undo.undo(); // and then the program change before it
    EXPECT_EQ (proc.getCurrentProgram(), 0);
    EXPECT_FLOAT_EQ (valueOf (proc, "tone"), 0.0f);
    // Nothing older remains, so the program change was recorded as its own separate step.
    EXPECT_EQ (proc.undo.firstDifferentFromNow(), -1);
}
