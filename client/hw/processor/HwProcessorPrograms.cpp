/*
 * Handles the factory program list, the preset label, undo tags and A/B compare for Processor.
 * buildProgramOrder fills stepOrder, which stepPreset walks. Program changes, resets and compare
 * switches hold treeLock so that a state chunk never sees half-applied values. They also suspend
 * the undo history while parameters move, so each change is one step. stateLock guards
 * currentProgram, userPresetName, compareSlot and otherSlot, and undo restores the label through
 * "user:" or "program:" tags. The compare slot that is not live is kept as a Snapshot, together
 * with its own undo stacks, and the two are exchanged on each switch.
 */
#include "HwProcessor.h"

#include <algorithm>
#include <cmath>

namespace tallowfen::hw
{
namespace
{
    constexpr float presetTolerance = 1.0e-7f; // normalised: a preset value this close is already set

    const juce::String groupSeparator { Preset::groupSeparator };
    const juce::String initName { "Init" }; // the label where no preset applies
    const juce::String userTagPrefix { "user:" };
    const juce::String programTagPrefix { "program:" };

    const juce::Identifier compareType { "COMPARE" };
    const juce::Identifier activeProperty { "active" };
    const juce::Identifier otherType { "OTHER" };
    const juce::Identifier presetProperty { "preset" };
    const juce::Identifier slotValueType { "P" };
    const juce::Identifier slotValueProperty { "v" };

    // A preset's move of one parameter: a gesture of its own, and none when it is already there.
    void moveInGesture (juce::RangedAudioParameter& p, float target)
    {
        // Skipping a parameter that is already in place keeps a preset from sending the host
        // gestures for values that do not move.
        if (std::abs (p.getValue() - target) > presetTolerance)
        {
            p.beginChangeGesture();
            p.setValueNotifyingHost (target);
            p.endChangeGesture();
        }
    }
} // namespace

//==============================================================================
// Factory programs and the preset label

void Processor::buildProgramOrder()
{
    juce::StringArray groups;
    std::vector<std::vector<int>> members;

    for (int f = 0; f < static_cast<int> (unit.presets.size()); ++f)
    {
        const auto& name = unit.presets[(size_t) f].name;

        // A name without the separator stays ungrouped. Ungrouped presets come first in stepOrder,
        // in list order, ahead of every group.
        if (! name.contains (groupSeparator))
        {
            stepOrder.push_back (f);
            continue;
        }

        const auto group = name.upToFirstOccurrenceOf (groupSeparator, false, false);
        // Groups keep the order of their first member, and members holds each group's indices in
        // parallel with groups.
        auto g = groups.indexOf (group);

        if (g < 0)
        {
            g = groups.size();
            groups.add (group);
            members.emplace_back();
        }

        members[(size_t) g].push_back (f);
    }

    // For example, presets 0 ungrouped, 1 in G1, 2 in G2 and 3 in G1 give stepOrder 0, 1, 3, 2.
    for (const auto& m : members)
        stepOrder.insert (stepOrder.end(), m.begin(), m.end());
}

void Processor::installUndoHooks()
{
    // Undo records the preset label as a tag and restores it through these hooks, so the label
    // follows the values back and forth.
    history.tagOf = [this]
    { return presetTag(); };
    history.applyTag = [this] (const juce::String& tag)
    { applyPresetTag (tag); };
}

int Processor::getNumPrograms()
{
    // Reports at least one program even with no presets, matching getProgramName, which answers
    // initName for any index out of range.
    return std::max (1, static_cast<int> (unit.presets.size()));
}

int Processor::getCurrentProgram()
{
    const juce::ScopedLock sl (stateLock);
    return currentProgram;
}

void Processor::setCurrentProgram (int index)
{
    // An out-of-range index is ignored and leaves both the values and the label as they are.
    if (index < 0 || index >= static_cast<int> (unit.presets.size()))
        return;

    const juce::ScopedLock tl (treeLock); // a chunk never holds half a program

    // Only the user acts on the message thread; a host's program change is not an undo step.
    if (juce::MessageManager::existsAndIsCurrentThread())
        history.checkpoint();

    // While this is held the preset's moves are not recorded one by one; the checkpoint above
    // stands for the whole change.
    const UndoHistory::ScopedSuspend oneStep (history);
    // The label goes first and clears any user preset name.
    setPresetLabel (index, {});
    applyPreset (unit.presets[(size_t) index]);
}

const juce::String Processor::getProgramName (int index)
{
    if (index >= 0 && index < static_cast<int> (unit.presets.size()))
        return unit.presets[(size_t) index].name;

    return initName;
}

void Processor::applyPreset (const Preset& preset)
{
    for (auto* p : unitParams)
    {
        // A parameter the preset does not list returns to its default. If an id is listed twice,
        // the last value wins.
        auto target = p->getDefaultValue();

        for (const auto& [id, value] : preset.values)
            if (id == p->paramID)
                target = p->convertTo0to1 (value);

        moveInGesture (*p, target);
    }
}

void Processor::stepPreset (int delta)
{
    const auto n = static_cast<int> (stepOrder.size());

    if (delta == 0 || n == 0)
        return;

    int position = 0;
    bool fromUserPreset = false;

    {
        const juce::ScopedLock sl (stateLock);
        const auto it = std::find (stepOrder.begin(), stepOrder.end(), currentProgram);
        position = it == stepOrder.end() ? -1 : static_cast<int> (it - stepOrder.begin());
        fromUserPreset = userPresetName.isNotEmpty();
    }

    int target = 0;

    // From a user preset, or from a program missing from stepOrder, a step forward goes to the
    // first entry and a step back to the last.
    if (fromUserPreset || position < 0)
        target = delta > 0 ? 0 : n - 1;
    else
        target = ((delta % n + position) % n + n) % n; // delta reduced first: no overflow

    setCurrentProgram (stepOrder[(size_t) target]);
}

juce::String Processor::presetDisplayName() const
{
    const juce::ScopedLock sl (stateLock);

    if (userPresetName.isNotEmpty())
        return userPresetName;

    if (currentProgram >= 0 && currentProgram < static_cast<int> (unit.presets.size()))
        return unit.presets[(size_t) currentProgram].name.fromLastOccurrenceOf (groupSeparator, false, false);

    return initName;
}

void Processor::resetToDefaults()
{
    const juce::ScopedLock tl (treeLock);
    history.checkpoint();
    const UndoHistory::ScopedSuspend oneStep (history);
    // Labels program 0. The empty value list sends every parameter to its default.
    setPresetLabel (0, {});
    applyPreset ({ initName, {} });
}

juce::String Processor::presetTag() const
{
    const juce::ScopedLock sl (stateLock);

    if (userPresetName.isNotEmpty())
        return userTagPrefix + userPresetName;

    return programTagPrefix + juce::String (currentProgram);
}

void Processor::applyPresetTag (const juce::String& tag)
{
    const juce::ScopedLock sl (stateLock);

    if (tag.startsWith (userTagPrefix))
    {
        // A user tag sets only the name; currentProgram keeps its value.
        userPresetName = tag.fromFirstOccurrenceOf (userTagPrefix, false, false);
    }
    else if (tag.startsWith (programTagPrefix))
    {
        const auto v = tag.fromFirstOccurrenceOf (programTagPrefix, false, false).getIntValue();
        userPresetName.clear();
        // A non-numeric or out-of-range number falls back to program 0. For example, "program:abc"
        // parses to 0.
        currentProgram = v >= 0 && v < getNumPrograms() ? v : 0;
    }
}

juce::String Processor::getUserPresetName() const
{
    const juce::ScopedLock sl (stateLock);
    return userPresetName;
}

void Processor::setUserPresetName (const juce::String& name)
{
    const juce::ScopedLock sl (stateLock);
    userPresetName = name;
}

void Processor::setPresetLabel (int program, const juce::String& name)
{
    const juce::ScopedLock sl (stateLock);
    currentProgram = program;
    userPresetName = name;
}

//==============================================================================
// A/B compare

Processor::Slot Processor::getCompareSlot() const
{
    const juce::ScopedLock sl (stateLock);
    return compareSlot;
}

Snapshot Processor::getOtherSlot() const
{
    const juce::ScopedLock sl (stateLock);
    return otherSlot;
}

void Processor::selectCompareSlot (Slot slot)
{
    // Held until the target is applied: a chunk written meanwhile would hold the slots already
    // exchanged and live values from both settings.
    const juce::ScopedLock tl (treeLock);

    // Choosing the live slot again changes nothing.
    if (getCompareSlot() == slot)
        return;

    const auto live = history.capture();
    Snapshot target;

    {
        const juce::ScopedLock sl (stateLock);
        target = otherSlot.isEmpty() ? live : otherSlot; // the first switch starts B as a copy of A
        otherSlot = live;
        compareSlot = slot;

        // The target takes the live bypass value before it is applied.
        keepLiveBypass (target, live);

        // Undo stacks are exchanged with the values, so each slot undoes only its own edits.
        history.swapStacks (otherStacks);
    }

    const UndoHistory::ScopedSuspend oneStep (history);
    // Applied outside stateLock but still under treeLock.
    history.apply (target);
}

void Processor::copyAToB()
{
    const juce::ScopedLock tl (treeLock); // as for a switch
    const auto live = history.capture();
    Snapshot a;

    {
        const juce::ScopedLock sl (stateLock);

        // With A live, the copy only overwrites the stored B. B's later undo starts from the live
        // values, and its redo list is dropped.
        if (compareSlot == Slot::A)
        {
            // The live sound stays; B's old setting becomes an undo step in B's history.
            const auto oldB = otherSlot;
            otherSlot = live;

            if (! oldB.isEmpty() && oldB != live)
                otherStacks.addPast (oldB, history.getMaxDepth());

            otherStacks.future.clear();
            otherStacks.lastValues = live.values;
            otherStacks.lastTag = live.tag;
            return;
        }

        // With B live, otherSlot holds A, and A is applied onto B as one undoable step.
        a = otherSlot;
    }

    // Nothing happens when no A is stored yet or A already matches B.
    if (a.isEmpty() || a == live)
        return;

    keepLiveBypass (a, live);

    history.checkpoint();
    const UndoHistory::ScopedSuspend oneStep (history);
    history.apply (a);
}

void Processor::keepLiveBypass (Snapshot& target, const Snapshot& live) const
{
    // Bypass is the listener's, not the setting's.
    const auto b = bypassIndex();
    // The bound checks cover a snapshot read with fewer values than there are parameters.
    if (b >= 0 && b < target.values.size() && b < live.values.size())
        target.values.set (b, live.values[b]);
}

juce::ValueTree Processor::writeCompare() const
{
    const juce::ScopedLock sl (stateLock);
    juce::ValueTree tree (compareType);
    tree.setProperty (activeProperty, compareSlot == Slot::B ? "B" : "A", nullptr);

    // With no stored slot, only the active letter is written.
    if (otherSlot.isEmpty())
        return tree;

    juce::ValueTree other (otherType);
    other.setProperty (presetProperty, otherSlot.tag, nullptr);
    const auto& all = getParameters();

    // Values are indexed in getParameters order and written by id, and a parameter without an id
    // is skipped.
    for (int i = 0; i < all.size() && i < otherSlot.values.size(); ++i)
    {
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (all[i]))
        {
            other.appendChild (juce::ValueTree (slotValueType,
                                                { { StateTree::idProperty, withId->paramID },
                                                  { slotValueProperty, otherSlot.values[i] } }),
                               nullptr);
        }
    }

    tree.appendChild (other, nullptr);
    return tree;
}

void Processor::readCompare (const juce::ValueTree& tree)
{
    Snapshot other;

    // Without an OTHER child, the stored slot stays empty, so the next switch copies the live
    // values.
    if (const auto stored = tree.getChildWithName (otherType); stored.isValid())
    {
        // No longer than a tag of the longest preset name a restore keeps: the next chunk
        // writes it back, and its reader bounds the references in one value.
        if (const auto tag = stored[presetProperty].toString(); tag.length() <= userTagPrefix.length() + maxPresetNameLength)
            other.tag = tag;

        for (auto* p : getParameters())
        {
            // A parameter with no entry, or with one that is not a number, takes its default. The
            // first matching entry decides, and it is clamped to 0..1.
            auto value = p->getDefaultValue();

            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
            {
                for (const auto& child : stored)
                {
                    if (! child.hasType (slotValueType) || child[StateTree::idProperty].toString() != withId->paramID)
                        continue;

                    if (const auto v = StateTree::parseNumber (child[slotValueProperty].toString()))
                        value = (float) juce::jlimit (0.0, 1.0, *v);

                    break;
                }
            }

            other.values.add (value);
        }
    }

    const juce::ScopedLock sl (stateLock);
    otherSlot = std::move (other);
    // Any value other than "B", including a missing one, selects A.
    compareSlot = tree[activeProperty].toString() == "B" ? Slot::B : Slot::A;
}

} // namespace tallowfen::hw
