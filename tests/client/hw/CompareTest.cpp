/*
 * Tests the A/B compare feature of hw::Processor. The cases cover switching slots, copying A to B
 * with undo, separate undo histories per slot, and preset labels that follow the slot. They also
 * cover writing and reading the COMPARE tree, including malformed values. Each test starts from a
 * fresh processor built from makeStateTestUnit. The fixture helpers compare whole parameter
 * states, or find a parameter's index in the other slot's values.
 */
#include "StateTestUnit.h"

#include <gtest/gtest.h>

using namespace tallowfen;
using namespace tallowfen::test;
using Slot = hw::Processor::Slot;

namespace
{

struct CompareTest : testing::Test
{
    hw::Processor proc { makeStateTestUnit() };

    // Normalised values of every parameter in getParameters() order, so one comparison covers the
    // whole live state.
    juce::Array<float> live() const
    {
        juce::Array<float> v;
        for (auto* p : proc.getParameters())
            v.add (p->getValue());
        return v;
    }

    // The position that the other slot's values array uses for this parameter.
    int indexOf (const juce::String& id) const { return proc.getParameters().indexOf (proc.parameter (id)); }
};

} // namespace

TEST_F (CompareTest, FirstSwitchChangesNothingAndSwitchingBackRestoresA)
{
    drag (proc, "drive", 7.0f);
    drag (proc, "tone", 0.3f);
    const auto a = live();

    {
        ScopedHostSpy host (proc);
        proc.selectCompareSlot (Slot::B);
        // The first switch to B stores B from the live state, so the host sees no change.
        EXPECT_EQ (host.changes, 0);
    }
    EXPECT_EQ (proc.getCompareSlot(), Slot::B);
    EXPECT_EQ (live(), a);

    drag (proc, "drive", 2.0f);
    drag (proc, "mode", 0.0f);
    const auto b = live();

    proc.selectCompareSlot (Slot::A);
    // Switching back restores A's stored values exactly, including tone, which was set before B
    // existed.
    EXPECT_EQ (live(), a);
    proc.selectCompareSlot (Slot::B);
    EXPECT_EQ (live(), b);

    // Choosing the active slot again does nothing.
    ScopedHostSpy host (proc);
    proc.selectCompareSlot (Slot::B);
    EXPECT_EQ (host.changes, 0);
}

TEST_F (CompareTest, BypassStaysAsItIsAcrossSlots)
{
    proc.selectCompareSlot (Slot::B); // B stored with bypass off
    drag (proc, "drive", 2.0f);
    proc.selectCompareSlot (Slot::A);
    // Bypass is changed while A is active, after B was stored with it off.
    drag (proc, "bypass", 1.0f);

    proc.selectCompareSlot (Slot::B);
    // Drive takes B's stored value, but bypass keeps the live 1 rather than B's stored 0.
    EXPECT_FLOAT_EQ (valueOf (proc, "drive"), 2.0f);
    EXPECT_FLOAT_EQ (valueOf (proc, "bypass"), 1.0f);

    drag (proc, "bypass", 0.0f);
    proc.selectCompareSlot (Slot::A);
    EXPECT_FLOAT_EQ (valueOf (proc, "bypass"), 0.0f);
}

TEST_F (CompareTest, CopyWhileAIsActiveMakesAnUndoableStepInB)
{
    drag (proc, "drive", 7.0f);
    proc.selectCompareSlot (Slot::B);
    drag (proc, "drive", 2.0f);
    proc.selectCompareSlot (Slot::A);

    {
        ScopedHostSpy host (proc);
        proc.copyAToB();
        // Copying into the inactive B changes only the stored slot.
        EXPECT_EQ (host.changes, 0); // the live sound does not change
    }

    proc.selectCompareSlot (Slot::B);
    EXPECT_FLOAT_EQ (valueOf (proc, "drive"), 7.0f);

    // Undo in B brings back the 2.0 that B held before the copy, so the copy was a recorded step
    // in B's history.
    proc.undo.undo();
    EXPECT_FLOAT_EQ (valueOf (proc, "drive"), 2.0f);
}

TEST_F (CompareTest, CopyWhileBIsActive)
{
    drag (proc, "drive", 7.0f);
    proc.selectCompareSlot (Slot::B);

    // A equals the live state: nothing happens, nothing is recorded.
    proc.copyAToB();
    // Here -1 means no history entry differs from the current state, so nothing was recorded.
    EXPECT_EQ (proc.undo.firstDifferentFromNow(), -1);

    drag (proc, "drive", 2.0f);
    drag (proc, "bypass", 1.0f);
    proc.copyAToB();
    EXPECT_FLOAT_EQ (valueOf (proc, "drive"), 7.0f);
    // Copying takes A's drive but leaves the live bypass, just as slot switching does.
    EXPECT_FLOAT_EQ (valueOf (proc, "bypass"), 1.0f); // live bypass kept

    proc.undo.undo();
    EXPECT_FLOAT_EQ (valueOf (proc, "drive"), 2.0f);
}

TEST_F (CompareTest, EachSlotUndoesOnlyItsOwnHistory)
{
    drag (proc, "drive", 7.0f);
    proc.selectCompareSlot (Slot::B);

    proc.undo.undo(); // B has no history yet
    EXPECT_FLOAT_EQ (valueOf (proc, "drive"), 7.0f);

    drag (proc, "tone", 0.5f);
    proc.selectCompareSlot (Slot::A);
    proc.undo.undo();
    // A's own undo goes back to its state before the drag to 7, and tone's change in B does not
    // enter it.
    EXPECT_FLOAT_EQ (valueOf (proc, "drive"), 5.0f);
    EXPECT_FLOAT_EQ (valueOf (proc, "tone"), 0.0f);

    proc.selectCompareSlot (Slot::B);
    // Undoes until B's history is used up, to show that it never reaches A's older states.
    while (proc.undo.firstDifferentFromNow() >= 0)
        proc.undo.undo();
    EXPECT_FLOAT_EQ (valueOf (proc, "drive"), 7.0f); // never A's older states
    EXPECT_FLOAT_EQ (valueOf (proc, "tone"), 0.0f);
}

TEST_F (CompareTest, SwitchingRestoresTheSlotsPresetLabel)
{
    proc.applyPresetTag ("user:Alpha");
    proc.selectCompareSlot (Slot::B);
    // B is stored from the live state, so it carries A's preset label too.
    EXPECT_EQ (proc.presetDisplayName(), "Alpha");

    proc.applyPresetTag ("user:Beta");
    proc.selectCompareSlot (Slot::A);
    EXPECT_EQ (proc.presetDisplayName(), "Alpha");
    proc.selectCompareSlot (Slot::B);
    EXPECT_EQ (proc.presetDisplayName(), "Beta");
}

TEST_F (CompareTest, WrittenTreeReadsBackTheSame)
{
    drag (proc, "drive", 7.0f);
    proc.applyPresetTag ("user:Alpha");
    proc.selectCompareSlot (Slot::B);
    drag (proc, "drive", 2.0f);

    const auto tree = proc.writeCompare();
    EXPECT_EQ (tree.getType().toString(), "COMPARE");
    EXPECT_EQ (tree["active"].toString(), "B");
    const auto other = tree.getChildWithName ("OTHER");
    EXPECT_EQ (other["preset"].toString(), "user:Alpha");
    ASSERT_EQ (other.getNumChildren(), proc.getParameters().size());
    EXPECT_EQ (other.getChild (0)["id"].toString(), "drive");
    // The children follow the parameter order: drive is first and bypass is fifth.
    EXPECT_EQ (other.getChild (4)["id"].toString(), "bypass");

    const auto before = proc.getOtherSlot();
    hw::Processor fresh { makeStateTestUnit() };
    fresh.readCompare (tree);
    EXPECT_EQ (fresh.getCompareSlot(), Slot::B);
    EXPECT_EQ (fresh.getOtherSlot(), before);
}

TEST_F (CompareTest, NoOtherSlotWritesNoOtherChild)
{
    const auto tree = proc.writeCompare();
    EXPECT_EQ (tree["active"].toString(), "A");
    EXPECT_FALSE (tree.getChildWithName ("OTHER").isValid());
}

TEST_F (CompareTest, ReadingTable)
{
    struct Case
    {
        const char* active;
        const char* v; // the "v" of drive's P; nullptr leaves the P out
        Slot slot;
        float drive; // expected normalised value in the inactive slot
    };

    const auto driveDefault = proc.parameter ("drive")->getDefaultValue();

    // Worked cases: "1.7" clamps to 1 and "-3" to 0. The lowercase "b" and an empty active both
    // read as A. nan, inf, an empty string, text, or a missing P each give drive its default.
    for (auto c : { Case { "B", "1.7", Slot::B, 1.0f }, Case { "b", "0.25", Slot::A, 0.25f }, Case { "B", nullptr, Slot::B, driveDefault }, Case { "A", "-3", Slot::A, 0.0f }, Case { "", "nan", Slot::A, driveDefault }, Case { "B", "inf", Slot::B, driveDefault }, Case { "B", "", Slot::B, driveDefault }, Case { "B", "abc", Slot::B, driveDefault } })
    {
        juce::ValueTree other ("OTHER");
        other.setProperty ("preset", "program:0", nullptr);
        if (c.v != nullptr)
            other.appendChild (juce::ValueTree ("P", { { "id", "drive" }, { "v", c.v } }), nullptr);
        other.appendChild (juce::ValueTree ("P", { { "id", "tone" }, { "v", 0.75 } }), nullptr);

        juce::ValueTree tree ("COMPARE", { { "active", c.active } });
        tree.appendChild (other, nullptr);
        proc.readCompare (tree);

        const auto slot = proc.getOtherSlot();
        ASSERT_EQ (slot.values.size(), proc.getParameters().size()) << c.active << " " << c.v;
        EXPECT_EQ (proc.getCompareSlot(), c.slot) << c.active;
        EXPECT_EQ (slot.values[indexOf ("drive")], c.drive) << (c.v != nullptr ? c.v : "missing");
        EXPECT_EQ (slot.values[indexOf ("tone")], 0.75f);
        // mode has no P in the tree, so it gets its default.
        EXPECT_EQ (slot.values[indexOf ("mode")], proc.parameter ("mode")->getDefaultValue());
        EXPECT_EQ (slot.tag, "program:0");
    }
}

TEST_F (CompareTest, TreeWithoutOtherLeavesTheSlotEmpty)
{
    proc.selectCompareSlot (Slot::B);
    // An active B with no OTHER child keeps B and leaves the other slot empty.
    proc.readCompare (juce::ValueTree ("COMPARE", { { "active", "B" } }));
    EXPECT_EQ (proc.getCompareSlot(), Slot::B);
    EXPECT_TRUE (proc.getOtherSlot().isEmpty());

    // An invalid tree goes back to A.
    proc.readCompare ({});
    EXPECT_EQ (proc.getCompareSlot(), Slot::A);
    EXPECT_TRUE (proc.getOtherSlot().isEmpty());
}
