#pragma once

#include "HwSnapshot.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

namespace tallowfen::hw
{

/** Undo and redo over whole parameter states.

    One snapshot is taken at the start of every change gesture made on the message thread, so
    one knob drag, one program change or one preset load is one undo step. Undo returns to the
    newest recorded state that differs from the present; a change made after the last
    checkpoint, undo or redo ends the redo chain.

    Locking: the stacks are guarded by the state lock handed in (the processor's, which host
    threads share). It is taken inside parameter gesture callbacks, so it is never held while a
    parameter, a listener or the host is called; parameter values are written with it released.
    An undo or redo moves the whole setting, so it holds the second lock handed in, the one
    that writers of the whole state (a host's save) take, from the first read of the stacks to
    the last parameter set: a save sees the setting before or after, never half of it. No
    parameter callback takes that lock. */
class UndoHistory : private juce::AudioProcessorParameter::Listener
{
public:
    struct Stacks
    {
        juce::Array<Snapshot> past; // oldest first: the states undo can return to
        juce::Array<Snapshot> future; // the last entry is the next redo
        juce::Array<float> lastValues; // values of the last state recorded or produced
        juce::String lastTag; // tag of that state

        /** Appends a state undo can return to, dropping the oldest beyond maxDepth (>= 1). Under the history's lock. */
        void addPast (const Snapshot& state, int maxDepth)
        {
            past.add (state);

            if (past.size() > maxDepth)
                past.remove (0);
        }
    };

    /** Holds recording off for its lifetime, also across an exception. Only gestures on the
        message thread are ever recorded, so only a suspension made there counts: a host's
        program change on its own thread must not swallow the checkpoint of a drag the user
        starts meanwhile. Any thread. */
    class ScopedSuspend
    {
    public:
        explicit ScopedSuspend (UndoHistory& h)
            : history (h), counted (juce::MessageManager::existsAndIsCurrentThread())
        {
            if (counted)
                ++history.suspend;
        }

        ~ScopedSuspend()
        {
            if (counted)
                --history.suspend;
        }

    private:
        UndoHistory& history;
        const bool counted;
        JUCE_DECLARE_NON_COPYABLE (ScopedSuspend)
    };

    /** Listens to every parameter of the processor; maxDepth >= 1 bounds `past`. Both locks
        must outlive the history; settingLock is taken before stateLock. Message thread. */
    UndoHistory (juce::AudioProcessor& processor, int maxDepth, juce::CriticalSection& stateLock, juce::CriticalSection& settingLock);

    /** Stops listening to the parameters. Message thread. */
    ~UndoHistory() override;

    /** The present values (processor order) and preset tag. Any thread but the audio thread. */
    Snapshot capture() const;

    /** Records the present state unless it equals the newest entry. Any thread but the audio thread. */
    void checkpoint();

    /** Returns to the newest recorded state that differs from the present. Message thread. */
    void undo();

    /** Goes forward to the newest state that undo left. Message thread. */
    void redo();

    /** Index in `past` of the newest entry differing from the present, or -1. Any thread but the audio thread. */
    int firstDifferentFromNow() const;

    /** True when redo has something to do. Any thread but the audio thread. */
    bool canRedo() const;

    /** Drops the redo chain when the present no longer is the last recorded state. Message thread. */
    void dropStaleFuture();

    /** Sets every differing parameter inside a change gesture, then the tag. Message thread. */
    void apply (const Snapshot& snapshot);

    /** Forgets everything; undo and redo have nothing to do afterwards. Any thread but the audio thread. */
    void clear();

    /** A copy of the stacks. Any thread but the audio thread. */
    Stacks getStacks() const;

    /** Exchanges the stacks in use with other (a compare slot's); other must be guarded by the same lock. Any thread but the audio thread. */
    void swapStacks (Stacks& other);

    /** The largest number of entries `past` keeps (>= 1). Any thread. */
    int getMaxDepth() const noexcept { return maxDepth; }

    /** Tag source: the processor's preset tag; empty records empty tags. Installed once at construction. */
    std::function<juce::String()> tagOf;

    /** Tag sink: restores the preset label after an undo or redo. Installed once at construction. */
    std::function<void (const juce::String&)> applyTag;

    /** Recording of the message thread's gestures is off while above 0; see ScopedSuspend. Any thread. */
    std::atomic<int> suspend { 0 };

private:
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    // Both expect the lock to be held.
    void dropStaleFutureLocked();
    int firstDifferentFrom (const Snapshot& now) const;

    // Moves to target, then notes where that left the parameters; takes the lock itself.
    void applyAndRecord (const Snapshot& target);

    juce::Array<juce::AudioProcessorParameter*> params;
    bool applying = false; // message thread only
    Stacks stacks;
    const int maxDepth;
    juce::CriticalSection& lock;
    juce::CriticalSection& settingLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UndoHistory)
};

} // namespace tallowfen::hw
