/*
 * These tests cover the processor's A/B compare. The live parameters form the active slot, while
 * the other slot is stored and exchanged by selectCompareSlot. They also check copyAToB, undo
 * history kept per slot, preset labels per slot, and the COMPARE tree written and read for saved
 * state. Each test starts from a fresh processor built by makeStateTestUnit, so A is active and
 * the other slot is empty. The final test checks that a host save made during a change of the
 * whole setting waits and writes only the state after the change.
 */
#include "StateTestUnit.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <functional>

using namespace tallowfen;
using namespace tallowfen::test;
using Slot = hw::Processor::Slot;

namespace
{

struct CompareTest : testing::Test
{
    hw::Processor proc { makeStateTestUnit() };

    // This returns the normalised value of every parameter, in getParameters order, so one
    // comparison covers the whole setting.
    juce::Array<float> live() const
    {
        juce::Array<float> v;
        for (auto* p : proc.getParameters())
            v.add (p->getValue());
        return v;
    }

    // This is the position in getParameters, which matches the index into a slot's values array.
    int indexOf (const juce::String& id) const { return proc.getParameters().indexOf (proc.parameter (id)); }
};

// Puts the C library's numbers into a locale that writes the decimal point as a comma, as a
// host that calls setlocale for its own interface does; built with localedef when the machine
// has none. Back to "C" when it goes.
class ScopedCommaLocale
{
public:
    // The installed locale is tried first. Otherwise it is compiled into a temporary folder and
    // LOCPATH is pointed there. If any step fails, isActive stays false and the test skips.
    ScopedCommaLocale()
    {
        if (use ("de_DE.UTF-8"))
            return;

        const auto folder = dir.getFile();
        if (! folder.createDirectory())
            return;

        // localedef's output and exit status are discarded, because use() checks the result
        // directly.
        const auto command = "localedef -i de_DE -f UTF-8 \"" + folder.getChildFile ("de_DE.UTF-8").getFullPathName() + "\" >/dev/null 2>&1";
        std::system (command.toRawUTF8());
        setenv ("LOCPATH", folder.getFullPathName().toRawUTF8(), 1);
        use ("de_DE.UTF-8");
    }

    // LC_NUMERIC is reset to "C" and the folder removed whether or not the comma locale took.
    ~ScopedCommaLocale()
    {
        std::setlocale (LC_NUMERIC, "C");
        unsetenv ("LOCPATH");
        dir.getFile().deleteRecursively();
    }

    bool isActive() const { return active; }

private:
    bool use (const char* name)
    {
        // The locale counts as active only when setlocale accepts it and the decimal point really
        // is a comma.
        active = std::setlocale (LC_NUMERIC, name) != nullptr && std::localeconv()->decimal_point[0] == ',';
        return active;
    }

    // TemporaryFile supplies a unique path, which is used as a folder rather than a file.
    juce::TemporaryFile dir;
    bool active = false;
};

} // namespace

// The first switch to an empty B fills B from the live state, so the host sees no parameter
// change. After that, A and B hold separate settings.
TEST_F (CompareTest, FirstSwitchChangesNothingAndSwitchingBackRestoresA)
{
    drag (proc, "drive", 7.0f);
    drag (proc, "tone", 0.3f);
    const auto a = live();

    {
        ScopedHostSpy host (proc);
        proc.selectCompareSlot (Slot::B);
        EXPECT_EQ (host.changes, 0);
    }
    EXPECT_EQ (proc.getCompareSlot(), Slot::B);
    EXPECT_EQ (live(), a);

    drag (proc, "drive", 2.0f);
    drag (proc, "mode", 0.0f);
    const auto b = live();

    proc.selectCompareSlot (Slot::A);
    EXPECT_EQ (live(), a);
    proc.selectCompareSlot (Slot::B);
    EXPECT_EQ (live(), b);

    // Choosing the active slot again does nothing.
    ScopedHostSpy host (proc);
    proc.selectCompareSlot (Slot::B);
    EXPECT_EQ (host.changes, 0);
}

// Bypass is not part of a slot: the live bypass value survives switches in both directions.
TEST_F (CompareTest, BypassStaysAsItIsAcrossSlots)
{
    proc.selectCompareSlot (Slot::B); // B stored with bypass off
    drag (proc, "drive", 2.0f);
    proc.selectCompareSlot (Slot::A);
    drag (proc, "bypass", 1.0f);

    proc.selectCompareSlot (Slot::B);
    EXPECT_FLOAT_EQ (valueOf (proc, "drive"), 2.0f);
    EXPECT_FLOAT_EQ (valueOf (proc, "bypass"), 1.0f);

    drag (proc, "bypass", 0.0f);
    proc.selectCompareSlot (Slot::A);
    EXPECT_FLOAT_EQ (valueOf (proc, "bypass"), 0.0f);
}

// With A active, copyAToB writes into the stored B, so the live sound is untouched. The step lands
// in B's history, which is why undo after switching to B returns drive to 2.
TEST_F (CompareTest, CopyWhileAIsActiveMakesAnUndoableStepInB)
{
    drag (proc, "drive", 7.0f);
    proc.selectCompareSlot (Slot::B);
    drag (proc, "drive", 2.0f);
    proc.selectCompareSlot (Slot::A);

    {
        ScopedHostSpy host (proc);
        proc.copyAToB();
        EXPECT_EQ (host.changes, 0); // the live sound does not change
    }

    proc.selectCompareSlot (Slot::B);
    EXPECT_FLOAT_EQ (valueOf (proc, "drive"), 7.0f);

    proc.undo.undo();
    EXPECT_FLOAT_EQ (valueOf (proc, "drive"), 2.0f);
}

// With B active, the copy replaces the live values except bypass, as one undo step.
TEST_F (CompareTest, CopyWhileBIsActive)
{
    drag (proc, "drive", 7.0f);
    proc.selectCompareSlot (Slot::B);

    // A equals the live state: nothing happens, nothing is recorded.
    proc.copyAToB();
    // -1 from firstDifferentFromNow is read here as no step recorded.
    EXPECT_EQ (proc.undo.firstDifferentFromNow(), -1);

    drag (proc, "drive", 2.0f);
    drag (proc, "bypass", 1.0f);
    proc.copyAToB();
    EXPECT_FLOAT_EQ (valueOf (proc, "drive"), 7.0f);
    EXPECT_FLOAT_EQ (valueOf (proc, "bypass"), 1.0f); // live bypass kept

    proc.undo.undo();
    EXPECT_FLOAT_EQ (valueOf (proc, "drive"), 2.0f);
}

// B starts as a copy of A (drive 7) with an empty history. Undo in A returns drive to its starting
// value of 5. B, fully undone, goes back only to its copied start: drive 7, tone 0.
TEST_F (CompareTest, EachSlotUndoesOnlyItsOwnHistory)
{
    drag (proc, "drive", 7.0f);
    proc.selectCompareSlot (Slot::B);

    proc.undo.undo(); // B has no history yet
    EXPECT_FLOAT_EQ (valueOf (proc, "drive"), 7.0f);

    drag (proc, "tone", 0.5f);
    proc.selectCompareSlot (Slot::A);
    proc.undo.undo();
    EXPECT_FLOAT_EQ (valueOf (proc, "drive"), 5.0f);
    EXPECT_FLOAT_EQ (valueOf (proc, "tone"), 0.0f);

    proc.selectCompareSlot (Slot::B);
    while (proc.undo.firstDifferentFromNow() >= 0)
        proc.undo.undo();
    EXPECT_FLOAT_EQ (valueOf (proc, "drive"), 7.0f); // never A's older states
    EXPECT_FLOAT_EQ (valueOf (proc, "tone"), 0.0f);
}

// Each slot keeps its own preset tag, and the display name shows the tag without its "user:" part.
TEST_F (CompareTest, SwitchingRestoresTheSlotsPresetLabel)
{
    proc.applyPresetTag ("user:Alpha");
    proc.selectCompareSlot (Slot::B);
    EXPECT_EQ (proc.presetDisplayName(), "Alpha");

    proc.applyPresetTag ("user:Beta");
    proc.selectCompareSlot (Slot::A);
    EXPECT_EQ (proc.presetDisplayName(), "Alpha");
    proc.selectCompareSlot (Slot::B);
    EXPECT_EQ (proc.presetDisplayName(), "Beta");
}

// The tree is laid out as COMPARE with an "active" property and an OTHER child. OTHER holds the
// inactive slot's preset tag and one P per parameter in getParameters order: drive first, bypass
// at index 4.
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

// Only "B" selects B, so "b" and "" give A. 1.7 clamps to 1 and -3 to 0, while nan, inf, empty
// text, unreadable text or a missing P give drive's default. Parameters absent from OTHER, such as
// mode, take their defaults.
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

    for (auto c : { Case { "B", "1.7", Slot::B, 1.0f }, Case { "b", "0.25", Slot::A, 0.25f }, Case { "B", nullptr, Slot::B, driveDefault }, Case { "A", "-3", Slot::A, 0.0f }, Case { "", "nan", Slot::A, driveDefault }, Case { "B", "inf", Slot::B, driveDefault }, Case { "B", "", Slot::B, driveDefault }, Case { "B", "abc", Slot::B, driveDefault } })
    {
        juce::ValueTree other ("OTHER");
        other.setProperty ("preset", "program:0", nullptr);
        if (c.v != nullptr)
            other.appendChild (juce::ValueTree ("P", { { "id", "drive" }, { "v", c.v } }), nullptr);
        other.appendChild (juce::ValueTree ("P", { { "id", "tone" }, { "v", 0.75 } }), nullptr);

        juce::ValueTree tree ("COMPARE", { { "active", c.active } });
        tree.appendChild (other, nullptr);
        // The fixture's processor is reused for every case, so each read must replace the other
        // slot entirely.
        proc.readCompare (tree);

        const auto slot = proc.getOtherSlot();
        ASSERT_EQ (slot.values.size(), proc.getParameters().size()) << c.active << " " << c.v;
        EXPECT_EQ (proc.getCompareSlot(), c.slot) << c.active;
        EXPECT_EQ (slot.values[indexOf ("drive")], c.drive) << (c.v != nullptr ? c.v : "missing");
        EXPECT_EQ (slot.values[indexOf ("tone")], 0.75f);
        EXPECT_EQ (slot.values[indexOf ("mode")], proc.parameter ("mode")->getDefaultValue());
        EXPECT_EQ (slot.tag, "program:0");
    }
}

// Stored values must parse with '.' whatever the C numeric locale is. "7.5e-1" also checks the
// exponent form.
TEST_F (CompareTest, StoredValuesReadTheSameUnderACommaDecimalLocale)
{
    const ScopedCommaLocale comma;
    if (! comma.isActive())
        GTEST_SKIP() << "no comma-decimal locale can be made here";

    juce::ValueTree other ("OTHER");
    other.appendChild (juce::ValueTree ("P", { { "id", "drive" }, { "v", "0.25" } }), nullptr);
    other.appendChild (juce::ValueTree ("P", { { "id", "tone" }, { "v", "7.5e-1" } }), nullptr);
    juce::ValueTree tree ("COMPARE", { { "active", "B" } });
    tree.appendChild (other, nullptr);

    proc.readCompare (tree);

    const auto slot = proc.getOtherSlot();
    ASSERT_EQ (slot.values.size(), proc.getParameters().size());
    EXPECT_EQ (slot.values[indexOf ("drive")], 0.25f);
    EXPECT_EQ (slot.values[indexOf ("tone")], 0.75f);
}

// A tree without OTHER keeps its active slot but empties the stored one. An invalid tree falls
// back to A with an empty slot.
TEST_F (CompareTest, TreeWithoutOtherLeavesTheSlotEmpty)
{
    proc.selectCompareSlot (Slot::B);
    proc.readCompare (juce::ValueTree ("COMPARE", { { "active", "B" } }));
    EXPECT_EQ (proc.getCompareSlot(), Slot::B);
    EXPECT_TRUE (proc.getOtherSlot().isEmpty());

    proc.readCompare ({});
    EXPECT_EQ (proc.getCompareSlot(), Slot::A);
    EXPECT_TRUE (proc.getOtherSlot().isEmpty());
}

// This turns the saved chunk into XML text so whole chunks can be compared, and gives an empty
// string if the chunk holds no XML.
juce::String chunkText (hw::Processor& p)
{
    juce::MemoryBlock chunk;
    p.getStateInformation (chunk);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
    return xml != nullptr ? xml->toString() : juce::String();
}

// Each change of the whole setting is held inside its first parameter move ("drive": slots
// already exchanged or stacks already popped, the other parameters not yet moved) while a host
// thread saves. The save must wait for the change and write the setting after it: the same
// chunk, value by value, as a save made once the change is over. A save that ran inside the
// change would hold B's drive with A's other values.
TEST_F (CompareTest, AChunkWrittenDuringAChangeOfTheWholeSettingHoldsOneMoment)
{
    struct Case
    {
        const char* name;
        std::function<void (hw::Processor&)> before; // on the message thread
        std::function<void (hw::Processor&)> change; // on the user's thread, held inside
    };

    // Each before step sets up a state in which the change moves something. For example, the undo
    // case first records a reset, which is the step the undo then reverses.
    const Case cases[] = {
        { "switch to B", [] (hw::Processor&) {}, [] (hw::Processor& p) { p.selectCompareSlot (Slot::B); } },
        { "copy A to B in B", [] (hw::Processor& p) { p.selectCompareSlot (Slot::B); }, [] (hw::Processor& p) { p.copyAToB(); } },
        { "undo", [] (hw::Processor& p) { p.resetToDefaults(); }, [] (hw::Processor& p) { p.undo.undo(); } },
        { "redo", [] (hw::Processor& p) { p.resetToDefaults(); p.undo.undo(); }, [] (hw::Processor& p) { p.undo.redo(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        hw::Processor p { makeStateTestUnit() };

        // A and B differ in every parameter but bypass.
        drag (p, "drive", 2.0f);
        drag (p, "tone", -0.5f);
        p.selectCompareSlot (Slot::B);
        drag (p, "drive", 8.0f);
        drag (p, "tone", 0.5f);
        drag (p, "mode", 2.0f);
        drag (p, "turbo", 1.0f);
        p.selectCompareSlot (Slot::A);
        c.before (p);
        const auto before = chunkText (p);

        juce::MemoryBlock saved;
        juce::WaitableEvent savedOrWaiting;
        // The processor calls this when a save has to wait for a change. Signalling here tells the
        // test that the host thread is blocked.
        p.onSaveWaits = [&]
        { savedOrWaiting.signal(); };

        {
            // The thread that moves drive is held inside that move until resume, which is
            // mid-change.
            PauseInside pause (*p.parameter ("drive"));
            ThreadAt user ([&]
                           { c.change (p); });
            ASSERT_TRUE (pause.waitUntilPaused());
            ThreadAt host ([&]
                           {
                               p.getStateInformation (saved);
                               savedOrWaiting.signal(); });
            // The host lambda also signals when its save finishes, so this wait ends whether the
            // save blocked or ran straight through. A save that ran inside the change fails the
            // final comparison.
            ASSERT_TRUE (savedOrWaiting.wait (PauseInside::deadlineMs));
            pause.resume();
        }

        // The callback captures this iteration's locals, so it is cleared before the next save.
        p.onSaveWaits = nullptr;
        const auto after = chunkText (p);
        // This guards against a change that moved nothing, which would make the final comparison
        // prove nothing.
        ASSERT_NE (after, before); // the change moved something a save can see

        const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->toString(), after);
    }
}
