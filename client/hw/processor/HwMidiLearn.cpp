/*
 * Routes MIDI controller messages to parameters and learns new routes. On the audio thread,
 * processMidi reads raw controller bytes; while listening it records the first controller seen,
 * otherwise it looks the controller up in a lock-free table of parameter pointers and queues the
 * normalised value. A message-thread timer drains that queue, sets stepped parameters at once,
 * glides continuous ones towards their target, and turns a capture into a mapping. The mapping
 * list lives under listLock, and the table is rebuilt from it on every change. Each change is also
 * mirrored into a child of the parameter tree's state under treeLock, from which a restore reads
 * it back.
 */
#include "HwMidiLearn.h"

#include <cmath>

namespace tallowfen::hw
{

// These type and property names are the stored layout. Renaming one makes readFromState miss the
// child, or rowsIn skip rows, saved before.
const juce::Identifier MidiLearn::mappingsType { "MIDI_MAPPINGS" };
const juce::Identifier MidiLearn::mapType { "MAP" };
const juce::Identifier MidiLearn::ccProperty { "cc" };
const juce::Identifier MidiLearn::channelProperty { "ch" };
const juce::Identifier MidiLearn::paramProperty { "param" };

namespace
{
    // Control change status sits in the high nibble and the MIDI channel in the low one. Data
    // bytes carry seven bits, so 127 is the top controller value.
    constexpr juce::uint8 controllerStatus = 0xb0;
    constexpr juce::uint8 statusTypeMask = 0xf0;
    constexpr juce::uint8 channelMask = 0x0f;
    constexpr juce::uint8 dataMask = 0x7f;
    constexpr int controllerMessageBytes = 3;
    constexpr float controllerMaximum = 127.0f;
} // namespace

// Without a shared lock, the instance's own lock guards the state tree.
MidiLearn::MidiLearn (juce::AudioProcessorValueTreeState& tree) : MidiLearn (tree, ownTreeLock) {}

MidiLearn::MidiLearn (juce::AudioProcessorValueTreeState& tree, juce::CriticalSection& sharedTreeLock)
    : apvts (tree), treeLock (sharedTreeLock)
{
    // Every slot starts unmapped; the audio thread reads nullptr as no mapping.
    for (auto& slot : table)
        slot.store (nullptr, std::memory_order_relaxed);

    // Storage is reserved up front so the usual number of glides fits without growing either
    // array.
    glides.ensureStorageAllocated (reservedGlides);
    glideScratch.ensureStorageAllocated (reservedGlides);

    // The weak-reference master is made here, on the message thread, so that a restore on a
    // host thread only shares it and never races to create it.
    masterReference.getSharedPointer (this);

    // The timer drains queued values, steps glides and completes captures.
    startTimerHz (timerHz);
}

MidiLearn::~MidiLearn()
{
    // Stopped first so no tick runs against members being destroyed.
    stopTimer();
}

template <typename Change>
bool MidiLearn::changeMappings (Change&& change)
{
    // Locks are taken treeLock first, then listLock, the same order as readFromState, so the two
    // cannot deadlock. A change that returns false leaves the table and the stored tree untouched.
    // Otherwise the table is rebuilt while listLock is held, and the tree is written after it is
    // released; saveToState re-enters treeLock, which a CriticalSection allows.
    const juce::ScopedLock tl (treeLock);

    {
        const juce::ScopedLock sl (listLock);

        if (! change (mappings))
            return false;

        rebuildTableLocked();
    }

    saveToState();
    return true;
}

//==============================================================================
void MidiLearn::processMidi (const juce::MidiBuffer& midi) noexcept
{
    // Read once per buffer, so every event in it is handled in the same mode. The acquire pairs
    // with the release in setState.
    const auto current = static_cast<State> (audioState.load (std::memory_order_acquire));

    // Raw bytes only: building a juce::MidiMessage can allocate for long system messages.
    for (const auto event : midi)
    {
        // A control change message is three bytes, so shorter events cannot be one.
        if (event.numBytes < controllerMessageBytes || event.data == nullptr)
            continue;

        const auto status = event.data[0];

        if ((status & statusTypeMask) != controllerStatus)
            continue;

        // Data bytes have seven bits; a byte with the high bit set is a status byte, so masking
        // it would hand the message to another controller's slot or learn a number that none is.
        if (((event.data[1] | event.data[2]) & ~dataMask) != 0)
            continue;

        // Channels are numbered from 1, so status 0xb3 gives channel 4.
        const int channel = (status & channelMask) + 1;
        const int cc = event.data[1];
        const int value = event.data[2];

        // While listening, no parameter moves and only the first controller is kept until the
        // timer takes it. The release on captured publishes cc and channel before the flag.
        if (current == State::listening)
        {
            if (! captured.load (std::memory_order_acquire))
            {
                capturedCc.store (cc, std::memory_order_relaxed);
                capturedChannel.store (channel, std::memory_order_relaxed);
                captured.store (true, std::memory_order_release);
            }

            continue;
        }

        // Unmapped slots hold nullptr. The value is normalised to 0..1, so 64 becomes about 0.504.
        if (auto* param = table[(size_t) slotFor (cc, channel)].load (std::memory_order_relaxed))
            pushValue (param, (float) value / controllerMaximum);
    }
}

void MidiLearn::pushValue (juce::RangedAudioParameter* param, float value) noexcept
{
    // The write scope commits the slot when it goes out of scope. With the queue full, both block
    // sizes are zero and the value is dropped.
    const auto scope = pending.write (1);

    if (scope.blockSize1 > 0)
        pendingValues[(size_t) scope.startIndex1] = { param, value };
    else if (scope.blockSize2 > 0)
        pendingValues[(size_t) scope.startIndex2] = { param, value };
}

//==============================================================================
void MidiLearn::timerCallback()
{
    // Queued values go first, so a new glide target is stepped in this same tick.
    applyPendingValues();
    stepGlides();

    // Clearing captured lets the audio thread record again, but setState leaves listening so it
    // does not. With no armed parameter, the capture waits in the captured state for
    // completeLearn.
    if (state == State::listening && captured.load (std::memory_order_acquire))
    {
        learnedCc = capturedCc.load (std::memory_order_relaxed);
        learnedChannel = capturedChannel.load (std::memory_order_relaxed);
        captured.store (false, std::memory_order_release);
        setState (State::captured);

        if (armedParamId.isNotEmpty())
            completeLearn (armedParamId);
    }
}

bool MidiLearn::isContinuous (const juce::RangedAudioParameter& param)
{
    // Discrete, boolean and coarse parameters are set directly. The range check also catches an
    // interval grid with too few steps: 0 to 10 in steps of 1 has 10.
    if (param.isDiscrete() || param.isBoolean() || param.getNumSteps() < minContinuousSteps)
        return false;

    const auto& range = param.getNormalisableRange();

    if (range.interval > 0.0f && (range.end - range.start) / range.interval < (float) minContinuousSteps)
        return false;

    return true;
}

void MidiLearn::applyPendingValues()
{
    for (;;)
    {
        PendingValue item;

        {
            // Reads one item at a time. The read scope is released before the value is applied, so
            // the slot is free again while parameter listeners run.
            const auto scope = pending.read (1);

            if (scope.blockSize1 > 0)
                item = pendingValues[(size_t) scope.startIndex1];
            else if (scope.blockSize2 > 0)
                item = pendingValues[(size_t) scope.startIndex2];
            else
                return;
        }

        if (item.param != nullptr)
            applyValue (*item.param, item.value);
    }
}

void MidiLearn::applyValue (juce::RangedAudioParameter& param, float value)
{
    auto sameParam = [&param] (const Glide& g)
    { return g.param == &param; };

    // A continuous parameter only gets a target here, and stepGlides does the moving. Each
    // parameter has at most one glide, and a newer value just retargets it.
    if (isContinuous (param))
    {
        const juce::ScopedLock sl (listLock);

        for (auto& g : glides)
        {
            if (sameParam (g))
            {
                g.target = value;
                return;
            }
        }

        glides.add ({ &param, value });
        return;
    }

    {
        // Any glide on a stepped parameter is dropped so it cannot move the parameter after this
        // direct set. An unchanged value is not sent on to the host.
        const juce::ScopedLock sl (listLock);
        glides.removeIf (sameParam);
    }

    // Controller values set parameters without a change gesture, so they make no undo step.
    if (param.getValue() != value)
        param.setValueNotifyingHost (value);
}

void MidiLearn::stepGlides()
{
    {
        // The glides are copied under the lock and the parameters are set outside it, so parameter
        // listeners run without listLock held.
        const juce::ScopedLock sl (listLock);
        glideScratch.clearQuick();

        for (const auto& g : glides)
            glideScratch.add ({ g, false });
    }

    if (glideScratch.isEmpty())
        return;

    for (auto& step : glideScratch)
    {
        auto& param = *step.glide.param;
        const float target = step.glide.target;
        const float v = param.getValue();
        // Each tick closes the fraction glideCoefficient of the remaining gap. Within glideSnap of
        // the target it lands exactly, so the approach ends instead of shrinking forever.
        float n = (target - v) * glideCoefficient + v;

        if (std::abs (target - n) < glideSnap)
            n = target;

        if (n != v)
        {
            param.setValueNotifyingHost (n);

            // A parameter whose own steps swallow the move goes straight to the target, so
            // the glide cannot stall.
            if (param.getValue() == v)
            {
                param.setValueNotifyingHost (target);
                n = target;
            }
        }

        // Finished only when the parameter now sits at the target it was stepped towards.
        step.finished = (n == target);
    }

    const juce::ScopedLock sl (listLock);

    // Only a glide that reached the very target it was stepped towards ends; one dropped by a
    // restore meanwhile is simply gone.
    for (const auto& step : glideScratch)
    {
        if (! step.finished)
            continue;

        for (int i = 0; i < glides.size(); ++i)
        {
            const auto& g = glides.getReference (i);

            if (g.param == step.glide.param && g.target == step.glide.target)
            {
                glides.remove (i);
                break;
            }
        }
    }
}

//==============================================================================
void MidiLearn::armFor (const juce::String& paramId)
{
    // An empty or unknown id changes nothing.
    if (paramId.isEmpty() || apvts.getParameter (paramId) == nullptr)
        return;

    listenFor (paramId);
}

void MidiLearn::startLearn()
{
    // Listens with no armed parameter, so a capture then waits in the captured state for
    // completeLearn.
    listenFor ({});
}

void MidiLearn::listenFor (const juce::String& paramId)
{
    // Resets any earlier capture, so the first controller after this call is the one learnt.
    armedParamId = paramId;
    captured.store (false, std::memory_order_release);
    learnedCc = -1;
    learnedChannel = -1;
    setState (State::listening);
}

void MidiLearn::cancel()
{
    armedParamId.clear();
    captured.store (false, std::memory_order_release);
    setState (State::idle);
}

void MidiLearn::setLearnMode (bool on)
{
    // Turning the mode off mid-learn cancels, which already notifies, so notify runs once either
    // way.
    if (on == learnMode)
        return;

    learnMode = on;

    if (! on && state != State::idle)
    {
        cancel(); // notifies
        return;
    }

    notify();
}

void MidiLearn::setState (State newState)
{
    // state serves the message thread; audioState is its mirror for processMidi.
    state = newState;
    audioState.store (static_cast<int> (newState), std::memory_order_release);
    notify();
}

void MidiLearn::notify()
{
    if (onChange)
        onChange();
}

void MidiLearn::completeLearn (const juce::String& paramId)
{
    // Only a captured controller can be learnt. Any other state, or an empty id, does nothing.
    if (state != State::captured || learnedCc < 0 || paramId.isEmpty())
        return;

    const int cc = learnedCc, channel = learnedChannel;
    changeMappings ([&] (juce::Array<Mapping>& rows)
                    {
                        // addAsLearnt removes any mapping on the same controller and channel and
                        // any for the same parameter. A controller therefore drives one parameter,
                        // and a parameter answers one controller.
                        addAsLearnt (rows, { cc, channel, paramId });
                        return true; });

    lastLearnedParamId = paramId;
    armedParamId.clear();
    setState (State::learned);
}

bool MidiLearn::getMappingFor (const juce::String& paramId, int& cc, int& channel) const
{
    const juce::ScopedLock sl (listLock);

    for (const auto& m : mappings)
    {
        if (m.paramId == paramId)
        {
            cc = m.cc;
            channel = m.channel;
            return true;
        }
    }

    return false;
}

void MidiLearn::removeMapping (const juce::String& paramId)
{
    const auto removed = changeMappings ([&] (juce::Array<Mapping>& rows)
                                         { return rows.removeIf ([&] (const Mapping& m)
                                                                 { return m.paramId == paramId; })
                                                  > 0; });

    // changeMappings returns false when nothing matched, so nothing is saved and no one is
    // notified.
    if (removed)
        notify();
}

void MidiLearn::clearAllMappings()
{
    // Always saves and notifies, even when the list was already empty.
    changeMappings ([] (juce::Array<Mapping>& rows)
                    {
                        rows.clear();
                        return true; });
    notify();
}

juce::Array<MidiLearn::Mapping> MidiLearn::getMappings() const
{
    const juce::ScopedLock sl (listLock);
    return mappings;
}

juce::RangedAudioParameter* MidiLearn::getTableEntry (int slot) const noexcept
{
    // Out-of-range slots read as unmapped.
    if (! juce::isPositiveAndBelow (slot, tableSize))
        return nullptr;

    return table[(size_t) slot].load (std::memory_order_relaxed);
}

int MidiLearn::getNumGlides() const
{
    const juce::ScopedLock sl (listLock);
    return glides.size();
}

//==============================================================================
void MidiLearn::rebuildAtomicTable()
{
    const juce::ScopedLock sl (listLock);
    rebuildTableLocked();
}

void MidiLearn::rebuildTableLocked()
{
    // The caller holds listLock. The table is cleared and refilled from the list, skipping rows
    // outside numChannels or numControllers and ids with no parameter.
    for (auto& slot : table)
        slot.store (nullptr, std::memory_order_relaxed);

    for (const auto& m : mappings)
    {
        if (m.channel < 1 || m.channel > numChannels || m.cc < 0 || m.cc >= numControllers)
            continue;

        if (auto* param = apvts.getParameter (m.paramId))
            table[(size_t) slotFor (m.cc, m.channel)].store (param, std::memory_order_relaxed);
    }
}

juce::ValueTree MidiLearn::treeOf (const juce::Array<Mapping>& rows)
{
    juce::ValueTree tree (mappingsType);

    for (const auto& m : rows)
    {
        // Writes one MAP child per mapping, each holding cc, ch and param.
        tree.appendChild (juce::ValueTree (mapType,
                                           { { ccProperty, m.cc },
                                             { channelProperty, m.channel },
                                             { paramProperty, m.paramId } }),
                          nullptr);
    }

    return tree;
}

juce::Array<MidiLearn::Mapping> MidiLearn::rowsIn (const juce::ValueTree& stored) const
{
    juce::Array<Mapping> rows;

    for (const auto& row : stored)
    {
        // Missing properties read as -1 or an empty id and fail the checks, so a damaged row is
        // skipped. Passing rows through addAsLearnt resolves duplicates: of two rows for
        // controller 7 on channel 1, the later one stays.
        const int cc = row.getProperty (ccProperty, -1);
        const int channel = row.getProperty (channelProperty, -1);
        const auto id = row.getProperty (paramProperty, juce::String()).toString();

        if (row.hasType (mapType) && juce::isPositiveAndBelow (cc, numControllers) && channel >= 1
            && channel <= numChannels && apvts.getParameter (id) != nullptr)
            addAsLearnt (rows, { cc, channel, id });
    }

    return rows;
}

void MidiLearn::addAsLearnt (juce::Array<Mapping>& rows, const Mapping& m)
{
    rows.removeIf ([&] (const Mapping& r)
                   { return (r.cc == m.cc && r.channel == m.channel) || r.paramId == m.paramId; });
    rows.add (m);
}

juce::ValueTree MidiLearn::knownMappings (const juce::ValueTree& stored) const
{
    // Reduces a stored tree to the rows valid for this processor, with duplicates resolved.
    return treeOf (rowsIn (stored));
}

void MidiLearn::saveToState()
{
    const juce::ScopedLock tl (treeLock);
    const auto tree = treeOf (getMappings());
    auto& state = apvts.state;
    // The old child is replaced whole. The null undo manager keeps mapping changes out of the undo
    // history.
    state.removeChild (state.getChildWithName (mappingsType), nullptr);
    state.appendChild (tree, nullptr);
}

void MidiLearn::restoreFromState()
{
    // May run on a host thread; the notification is moved to the message thread.
    readFromState();
    notifyFromAnyThread();
}

void MidiLearn::readFromState()
{
    const juce::ScopedLock tl (treeLock);
    // Rows are parsed before listLock is taken. Glides are cleared so none from before the restore
    // keeps moving a parameter.
    auto rows = rowsIn (apvts.state.getChildWithName (mappingsType));

    const juce::ScopedLock sl (listLock);
    mappings.swapWith (rows);
    glides.clearQuick();
    rebuildTableLocked();
}

void MidiLearn::notifyFromAnyThread()
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        notify();
        return;
    }

    // The hook reaches into the editor, which lives on the message thread only.
    juce::MessageManager::callAsync ([weak = juce::WeakReference<MidiLearn> (this)]
                                     {
                                         // If this object is destroyed before the call runs, the
                                         // weak reference is empty and nothing happens.
                                         if (auto* self = weak.get())
                                             self->notify(); });
}

} // namespace tallowfen::hw
