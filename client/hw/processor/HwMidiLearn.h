#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>

namespace tallowfen::hw
{

/** Binds parameters to MIDI continuous controllers.

    The audio thread reads controller messages from each block: while listening it captures the
    first controller, otherwise it looks the controller up in a lock-free table and queues the
    value. A 60 Hz timer on the message thread completes learns and applies the queued values,
    gliding continuous parameters and jumping stepped ones. The bindings live in the parameter
    tree's state as a "MIDI_MAPPINGS" child, so they travel in the plug-in state chunk.
*/
class MidiLearn : private juce::Timer
{
public:
    /** One binding of a controller on a channel to a parameter. */
    struct Mapping
    {
        int cc = -1; // controller number, 0..127
        int channel = -1; // MIDI channel, 1..16
        juce::String paramId; // parameter id in the tree
    };

    /** A controller value on its way from the audio thread to the timer. */
    struct PendingValue
    {
        juce::RangedAudioParameter* param = nullptr;
        float value = 0.0f; // normalised, 0..1
    };

    /** A continuous parameter moving towards its controller's value. */
    struct Glide
    {
        juce::RangedAudioParameter* param = nullptr; // null marks a finished glide
        float target = 0.0f; // normalised, 0..1
    };

    /** Where a learn stands: nothing, waiting for a controller, one caught, one bound. */
    enum class State : int
    {
        idle = 0,
        listening = 1,
        captured = 2,
        learned = 3
    };

    static constexpr int numChannels = 16; // MIDI channels, numbered 1..16
    static constexpr int numControllers = 128; // controller numbers 0..127 per channel
    static constexpr int tableSize = numChannels * numControllers; // slots of the controller table
    static constexpr int queueCapacity = 512; // slots of the audio-to-timer value queue (511 values wait at most)
    static constexpr int reservedGlides = 64; // glides held without allocating on the timer
    static constexpr int timerHz = 60; // rate of the message-thread timer, Hz
    /** Share of the remaining distance a glide covers per tick: 1 - e^(-2/3), a 25 ms time
        constant at the 60 Hz tick. */
    static constexpr float glideCoefficient = 0.48658288f;
    /** A glide closer than this to its target lands on it. */
    static constexpr float glideSnap = 1.0e-4f;
    /** Continuous parameters have at least this many steps. */
    static constexpr int minContinuousSteps = 128;

    static const juce::Identifier mappingsType; // "MIDI_MAPPINGS"
    static const juce::Identifier mapType; // "MAP"
    static const juce::Identifier ccProperty; // "cc"
    static const juce::Identifier channelProperty; // "ch"
    static const juce::Identifier paramProperty; // "param"

    /** Table slot of a controller (0..127) on a channel (1..16). */
    static constexpr int slotFor (int cc, int channel) noexcept { return (channel - 1) * numControllers + cc; }

    /** Starts the 60 Hz timer; the tree's stored mappings are guarded by a lock of its own. Message thread. */
    explicit MidiLearn (juce::AudioProcessorValueTreeState& tree);
    /** As above, sharing the owner's lock around every access to the tree's state, so that a
        host thread writing or restoring the whole state never meets a change to the mappings.
        treeLock must outlive this object. Message thread. */
    MidiLearn (juce::AudioProcessorValueTreeState& tree, juce::CriticalSection& treeLock);
    /** Stops the timer. Message thread. */
    ~MidiLearn() override;

    /** Change hook, called on the message thread whenever the learn state or the bindings change.
        Installed and cleared by the editor on the message thread. */
    std::function<void()> onChange;

    //==============================================================================
    // Audio thread

    /** Captures or routes the block's controller messages; reads raw bytes only, never waits,
        never allocates. Audio thread, first thing in every block. */
    void processMidi (const juce::MidiBuffer& midi) noexcept;

    //==============================================================================
    // Message thread

    /** Applies queued values, steps glides and completes a captured learn. Message thread, 60 Hz. */
    void timerCallback() override;

    /** Arms a parameter: the next controller is bound to it. Unknown or empty ids do nothing. Message thread. */
    void armFor (const juce::String& paramId);
    /** Listens for a controller without a parameter; completeLearn names it later. Message thread. */
    void startLearn();
    /** Leaves learning. Message thread. */
    void cancel();
    /** Turns the editor's learn mode on or off; off while learning goes idle. Message thread. */
    void setLearnMode (bool on);
    /** Sets the learn state directly. Message thread. */
    void setState (State newState);
    /** Calls the change hook when one is installed. Message thread. */
    void notify();
    /** Binds the captured controller to a parameter, replacing bindings of either. Message thread. */
    void completeLearn (const juce::String& paramId);

    /** The first binding of a parameter, if any. Message thread. */
    bool getMappingFor (const juce::String& paramId, int& cc, int& channel) const;
    /** Removes every binding of a parameter. Message thread. */
    void removeMapping (const juce::String& paramId);
    /** Removes every binding. Message thread. */
    void clearAllMappings();

    /** Refills the controller table from the bindings. Any non-audio thread. */
    void rebuildAtomicTable();
    /** Writes the bindings into the parameter tree's state. Message thread. */
    void saveToState();
    /** Reads the bindings back from the parameter tree's state after a state restore, dropping
        invalid rows. Runs on the host's state thread; the change hook still runs on the message
        thread. */
    void restoreFromState();
    /** restoreFromState without the change hook, for a caller that has just replaced the
        state and still holds the tree lock: the bindings then are the restored ones, whatever
        a learn on the message thread does meanwhile. Any non-audio thread. */
    void readFromState();
    /** The valid rows of stored (a "MIDI_MAPPINGS" tree, possibly invalid) in the form
        saveToState writes them, and nothing else. Any non-audio thread. */
    juce::ValueTree knownMappings (const juce::ValueTree& stored) const;
    /** Calls the change hook now on the message thread, else soon on it. Any non-audio thread. */
    void notifyFromAnyThread();

    //==============================================================================
    // Read by the editor and tests, message thread

    /** Learn state on the message thread. */
    State getState() const noexcept { return state; }
    /** Parameter waiting for a controller; empty when none. */
    const juce::String& getArmedParamId() const noexcept { return armedParamId; }
    /** Parameter of the newest binding. */
    const juce::String& getLastLearnedParamId() const noexcept { return lastLearnedParamId; }
    /** Controller number of the current learn, 0..127, or -1. */
    int getLearnedCc() const noexcept { return learnedCc; }
    /** Channel of the current learn, 1..16, or -1. */
    int getLearnedChannel() const noexcept { return learnedChannel; }
    /** Whether the editor's learn mode is on. */
    bool isLearnMode() const noexcept { return learnMode; }
    /** A copy of the bindings in the order they were made or restored. Any non-audio thread. */
    juce::Array<Mapping> getMappings() const;
    /** Parameter a table slot (0..2047) drives, or null. Any thread. */
    juce::RangedAudioParameter* getTableEntry (int slot) const noexcept;
    /** Controller values waiting for the timer, 0..511. Any thread. */
    int getNumPendingValues() const noexcept { return pending.getNumReady(); }
    /** Parameters currently gliding. Message thread. */
    int getNumGlides() const;

private:
    // Queues one value; the audio thread is the only writer of the queue.
    void pushValue (juce::RangedAudioParameter* param, float value) noexcept;
    // Forgets any capture and listens; the next controller is bound to paramId unless it is empty.
    void listenFor (const juce::String& paramId);
    void applyPendingValues();
    void applyValue (juce::RangedAudioParameter& param, float value);
    void stepGlides();
    void rebuildTableLocked();
    // The rows of a stored "MIDI_MAPPINGS" tree that name a controller, a channel and a known
    // parameter, each taken as a learn in order; the one reading rule for stored bindings. So
    // at most one row per control and one per message is kept, however many a chunk repeats.
    juce::Array<Mapping> rowsIn (const juce::ValueTree& stored) const;
    // Binds m as a learn does: it replaces any binding of the same message or the same control.
    static void addAsLearnt (juce::Array<Mapping>& rows, const Mapping& m);
    static juce::ValueTree treeOf (const juce::Array<Mapping>& rows);
    // Changes the bindings and writes them into the state in one hold of the tree lock, so
    // that a restore on a host thread never sees the change half done.
    // change (the list) answers whether it changed anything; so does this.
    template <typename Change>
    bool changeMappings (Change&& change);
    static bool isContinuous (const juce::RangedAudioParameter& param);

    juce::AudioProcessorValueTreeState& apvts;
    juce::CriticalSection ownTreeLock;
    juce::CriticalSection& treeLock; // held around every access to apvts.state
    juce::Array<Mapping> mappings;
    std::array<std::atomic<juce::RangedAudioParameter*>, tableSize> table;
    juce::AbstractFifo pending { queueCapacity };
    std::array<PendingValue, queueCapacity> pendingValues {};
    std::atomic<bool> captured { false };
    std::atomic<int> capturedCc { -1 }, capturedChannel { -1 };
    std::atomic<int> audioState { static_cast<int> (State::idle) };
    State state = State::idle;
    juce::String armedParamId;
    juce::String lastLearnedParamId;
    int learnedCc = -1, learnedChannel = -1;
    bool learnMode = false;
    juce::Array<Glide> glides;

    // Guards mappings and glides between the message thread and a host's state thread. Never
    // held while calling into parameters, the host or the change hook; the audio thread never
    // takes it.
    juce::CriticalSection listLock;
    struct GlideStep
    {
        Glide glide;
        bool finished = false;
    };
    juce::Array<GlideStep> glideScratch;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MidiLearn)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiLearn)
};

} // namespace tallowfen::hw
