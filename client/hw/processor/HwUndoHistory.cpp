/*
 * Keeps undo and redo over whole-setting snapshots. A gesture starting on the message thread calls
 * checkpoint(), which appends the present setting to `past`. undo() and redo() move snapshots
 * between `past` and `future` under the state lock, then apply the target with that lock released
 * while holding the setting lock. `lastValues` and `lastTag` hold the state last recorded or
 * reached, so dropStaleFutureLocked() can tell whether the user changed something since and the
 * redo chain is stale.
 */
#include "HwUndoHistory.h"

namespace tallowfen::hw
{

// A depth below 1 is raised to 1, so a depth of 0 still keeps one entry.
UndoHistory::UndoHistory (juce::AudioProcessor& processor, int depth, juce::CriticalSection& stateLock, juce::CriticalSection& wholeSettingLock)
    : maxDepth (juce::jmax (1, depth)), lock (stateLock), settingLock (wholeSettingLock)
{
    for (auto* p : processor.getParameters())
    {
        params.add (p);
        p->addListener (this);
    }
}

UndoHistory::~UndoHistory()
{
    for (auto* p : params)
        p->removeListener (this);
}

Snapshot UndoHistory::capture() const
{
    Snapshot s;
    s.values.ensureStorageAllocated (params.size());

    for (auto* p : params)
        s.values.add (p->getValue());

    if (tagOf)
        s.tag = tagOf();

    return s;
}

int UndoHistory::firstDifferentFrom (const Snapshot& now) const
{
    // Scans from the newest entry, skipping those equal to the present, so an undo right after an
    // unchanged checkpoint goes one step further back.
    for (int i = stacks.past.size(); --i >= 0;)
        if (stacks.past.getReference (i) != now)
            return i;

    return -1;
}

int UndoHistory::firstDifferentFromNow() const
{
    const juce::ScopedLock sl (lock);
    return firstDifferentFrom (capture());
}

bool UndoHistory::canRedo() const
{
    const juce::ScopedLock sl (lock);
    return ! stacks.future.isEmpty();
}

void UndoHistory::dropStaleFutureLocked()
{
    if (stacks.future.isEmpty())
        return;

    const auto now = capture();

    // The redo chain survives only while the present still matches the state last recorded or
    // reached.
    if (now.values != stacks.lastValues || now.tag != stacks.lastTag)
        stacks.future.clear();
}

void UndoHistory::dropStaleFuture()
{
    const juce::ScopedLock sl (lock);
    dropStaleFutureLocked();
}

void UndoHistory::checkpoint()
{
    const juce::ScopedLock sl (lock);
    dropStaleFutureLocked();
    auto now = capture();

    // A gesture that changed nothing since the last checkpoint adds no duplicate step.
    if (stacks.past.isEmpty() || stacks.past.getLast() != now)
        stacks.addPast (now, maxDepth);

    stacks.lastValues = now.values;
    stacks.lastTag = now.tag;
}

void UndoHistory::undo()
{
    const juce::ScopedLock wholeSetting (settingLock);
    Snapshot target;

    {
        const juce::ScopedLock sl (lock);
        dropStaleFutureLocked();
        auto now = capture();
        const auto i = firstDifferentFrom (now);

        if (i < 0)
            return;

        // The present goes onto `future`, so redo can return to it.
        stacks.future.add (std::move (now));
        target = stacks.past[i];
        // Drops the target and everything newer; with five entries and i = 2, entries 2 to 4 go
        // and two remain.
        stacks.past.removeRange (i, stacks.past.size() - i);
    }

    applyAndRecord (target);
}

void UndoHistory::redo()
{
    const juce::ScopedLock wholeSetting (settingLock);
    Snapshot target;

    {
        const juce::ScopedLock sl (lock);
        dropStaleFutureLocked();

        if (stacks.future.isEmpty())
            return;

        stacks.past.add (capture());
        target = stacks.future.removeAndReturn (stacks.future.size() - 1);
    }

    applyAndRecord (target);
}

void UndoHistory::applyAndRecord (const Snapshot& target)
{
    // Parameters and the host are called with the state lock released: gesture callbacks
    // take it. The caller holds the setting lock, which no callback takes.
    apply (target);

    const juce::ScopedLock sl (lock);
    // Stores the values the parameters report after applying, not the target's values, so later
    // staleness checks compare like with like.
    auto reached = capture();
    stacks.lastValues = std::move (reached.values);
    stacks.lastTag = std::move (reached.tag);
}

void UndoHistory::apply (const Snapshot& snapshot)
{
    // Gestures that apply() itself starts must not record checkpoints; the setter restores the
    // flag on exit.
    const juce::ScopedValueSetter<bool> applyingNow (applying, true);
    // A snapshot shorter than the parameter list leaves the remaining parameters unchanged.
    const auto n = juce::jmin (snapshot.values.size(), params.size());

    for (int j = 0; j < n; ++j)
    {
        auto* p = params.getUnchecked (j);
        const auto v = snapshot.values.getUnchecked (j);

        // Equal values are skipped, so the host sees no empty gestures.
        if (p->getValue() == v)
            continue;

        p->beginChangeGesture();
        p->setValueNotifyingHost (v);
        p->endChangeGesture();
    }

    if (applyTag)
        applyTag (snapshot.tag);
}

void UndoHistory::clear()
{
    const juce::ScopedLock sl (lock);
    stacks = Stacks();
}

UndoHistory::Stacks UndoHistory::getStacks() const
{
    const juce::ScopedLock sl (lock);
    return stacks;
}

void UndoHistory::swapStacks (Stacks& other)
{
    const juce::ScopedLock sl (lock);
    std::swap (stacks, other);
}

void UndoHistory::parameterGestureChanged (int, bool gestureIsStarting)
{
    // Gestures that hosts send for automation arrive on their own threads: only the user's
    // gestures, on the message thread, are recorded.
    if (! gestureIsStarting || ! juce::MessageManager::existsAndIsCurrentThread())
        return;

    if (applying || suspend.load() > 0)
        return;

    checkpoint();
}

} // namespace tallowfen::hw
