#pragma once

#include "HwFiniteValues.h"
#include "HwMidiLearn.h"
#include "HwParameterLayout.h"
#include "HwPort.h"
#include "HwSnapshot.h"
#include "HwStateTree.h"
#include "HwTaps.h"
#include "HwUndoHistory.h"
#include "HwUnitDefinition.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tallowfen::hw
{

/** The host-facing audio processor of a hardware unit, and the hub the UI holds by reference.

    It keeps its own copy of the unit definition, builds the host parameters from it, runs the
    unit's port block by block with a latency-aligned dry path for bypass, hands meters and
    samples to the UI through the taps, and publishes the port's latency from a 10 Hz timer.
    Members are declared in construction order; destruction runs in reverse.

    The implementation is split by concern: the block loop and latency (HwProcessor.cpp), the
    state chunk, view properties and preset file contents (HwProcessorState.cpp), and factory
    programs with A/B compare (HwProcessorPrograms.cpp).

    Threads: hosts may call the state and program functions on any thread but the audio thread.
    Two locks, never taken on the audio thread, keep that safe:
    - `stateLock` guards the plain state shared with host threads: the preset label, the compare
      slots, the inactive slot's undo stacks, the view tree and the undo history's stacks. The
      undo history takes it inside parameter gesture callbacks, so it is never held while a
      parameter, a listener or the host is called.
    - `treeLock` serialises whole-state work: writing and restoring the chunk, MIDI learn's
      stored mappings, preset file contents, and every change of the whole setting (a compare
      switch or copy, an undo or redo, a program, a preset load, a reset), so that a chunk
      always describes one moment. Those set parameters while holding it, so no parameter
      callback ever takes it. It is taken before `stateLock`.
*/
class Processor : public juce::AudioProcessor
{
public:
    /** Builds the buses, the parameters, the taps and the port. Message thread. */
    explicit Processor (UnitSpec unitSpec);
    ~Processor() override;

    //==============================================================================
    /** The parameter with this id, or null. Any thread. */
    juce::RangedAudioParameter* parameter (const juce::String& id) const;

    /** The host parameter tree; its state type is the product id. Message thread (values: any thread). */
    const juce::AudioProcessorValueTreeState& parameters() const noexcept { return apvts; }

    /** The unit's parameters in definition order, without bypass; fixed after construction. Any thread. */
    const std::vector<juce::RangedAudioParameter*>& unitParameters() const noexcept { return unitParams; }

    /** Factory program indices in menu and stepping order; fixed after construction. Any thread. */
    const std::vector<int>& programOrder() const noexcept { return stepOrder; }

    /** The UI end of the meter frames and sample streams: one consumer, the editor tick. Message thread. */
    Taps& taps() noexcept { return uiTaps; }
    /** The taps, for reading the last gain reduction. Any thread. */
    const Taps& taps() const noexcept { return uiTaps; }

    /** The active compare slot's undo history. Message thread. */
    UndoHistory& undoHistory() noexcept { return history; }
    const UndoHistory& undoHistory() const noexcept { return history; }

    /** The controller bindings. Message thread (its processMidi runs on the audio thread inside processBlock). */
    MidiLearn& midiLearn() noexcept { return learn; }
    const MidiLearn& midiLearn() const noexcept { return learn; }

    /** The first of the unit's specs with this id, or null. Any thread. */
    const ParamSpec* paramSpec (const juce::String& id) const;

    /** Position of the bypass parameter among getParameters(), or -1. Any thread. */
    int bypassIndex() const;

    /** Tells the host a latency in samples and makes the bypass path follow it. Message thread. */
    void reportLatency (int samples);

    /** Publishes the latency the audio thread last saw when it differs from the host's. Message thread. */
    void publishPendingLatency();

    /** Samples per channel of the dry ring: 0 before the first prepare, then a power of two.
        Message thread, not while a block runs. */
    int dryRingSize() const noexcept { return ringSize; }

    /** Latency in samples that the bypass path currently delays by. Any thread. */
    int bypassDelay() const noexcept { return reportedLatency.load (std::memory_order_relaxed); }

    //==============================================================================
    const juce::String getName() const override;
    juce::StringArray getAlternateDisplayNames() const override;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    bool hasEditor() const override;
    juce::AudioProcessorEditor* createEditor() override;
    juce::AudioProcessorParameter* getBypassParameter() const override { return bypassParam; }
    void releaseResources() override {}
    bool isBusesLayoutSupported (const BusesLayout& layout) const override;

    void prepareToPlay (double sampleRate, int maxBlock) override;
    void reset() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    /** Number of factory presets, at least 1. Any thread. */
    int getNumPrograms() override;
    /** The current factory program index. Any thread but the audio thread. */
    int getCurrentProgram() override;
    /** Applies factory program index as one undo step (a checkpoint only on the message thread);
        clears the user preset name. Out-of-range indices do nothing. Any thread but the audio thread. */
    void setCurrentProgram (int index) override;
    /** The preset's full name, or "Init" for an index outside the presets. Any thread. */
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    /** Writes the whole state: parameters, program, user preset name, MIDI mappings, compare
        slots and view properties. Any thread but the audio thread. */
    void getStateInformation (juce::MemoryBlock& dest) override;
    /** Restores a chunk written by getStateInformation; anything else (another product, damaged,
        oversized or too deeply nested data, a null pointer or a size <= 0) changes nothing.
        Empties both compare slots' undo histories. Any thread but the audio thread. */
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** Test seams; empty in the product. */
    struct Seams
    {
        /** Called on the thread of a save that finds another thread changing the whole setting,
            just before the save waits for that change to end. */
        std::function<void()> onSaveWaits;
    };

    /** Replaces the seams. Before other threads use the processor. */
    void setSeams (Seams newSeams) { seams = std::move (newSeams); }

    //==============================================================================
    // Factory programs and the preset label

    /** Moves each unit parameter to the preset's value (display units) or its default, inside a
        change gesture and only when it differs; bypass is never touched. Any thread but the audio thread. */
    void applyPreset (const Preset& preset);

    /** Steps delta programs through programOrder(), wrapping; from a user preset, +/- go to the
        first/last program. Any thread but the audio thread (the editor: message thread). */
    void stepPreset (int delta);

    /** The user preset name, else the current program's name after its last " / ", else "Init".
        Any thread but the audio thread. */
    juce::String presetDisplayName() const;

    /** Every unit parameter to its default, program 0, no user preset: one undo step. Message thread. */
    void resetToDefaults();

    /** "user:<name>" while a user preset is loaded, else "program:<index>". Any thread but the audio thread. */
    juce::String presetTag() const;

    /** Restores the preset label from a tag (never a parameter); unknown tags do nothing. Any thread but the audio thread. */
    void applyPresetTag (const juce::String& tag);

    //==============================================================================
    // A/B compare

    /** The two compare slots; the editor reads them as integers (A = 0, B = 1). */
    enum class Slot
    {
        A = 0,
        B = 1
    };

    /** Switches to slot: the live setting goes into the inactive slot, the slot's setting (live
        bypass kept) and its own undo history come back. The first switch copies. Message thread. */
    void selectCompareSlot (Slot slot);

    /** Copies setting A over B, from either slot, as an undoable step in B. Message thread. */
    void copyAToB();

    /** The active compare slot. Any thread but the audio thread. */
    Slot getCompareSlot() const;

    /** A copy of the inactive slot's setting; empty before the first switch. Any thread but the audio thread. */
    Snapshot getOtherSlot() const;

    /** The "COMPARE" tree of the state chunk. Any thread but the audio thread. */
    juce::ValueTree writeCompare() const;

    /** Takes the active slot and the inactive setting from a "COMPARE" tree (outside input: an
        invalid tree gives slot A and an empty inactive slot; values that are missing or not
        finite give defaults, the rest is clamped to 0..1). Live parameters are left alone.
        Any thread but the audio thread. */
    void readCompare (const juce::ValueTree& tree);

    //==============================================================================
    // View properties

    /** A view property, or defaultValue while it is absent. Any thread but the audio thread. */
    juce::var getViewProperty (const juce::Identifier& key, const juce::var& defaultValue) const;

    /** Stores a view property and, only when it changes, tells the host the project changed.
        A key that isStorableViewKey refuses is not stored. Message thread. */
    void setViewProperty (const juce::Identifier& key, const juce::var& value);

    /** True when key can travel in the state chunk: a name of ASCII letters, digits, '_', '-',
        '.' and ':' that does not start with a digit, '-' or '.'. The framework's XML reader
        takes other letters only under some C library locales, and a chunk it cannot read
        loses the whole session. Any thread. */
    static bool isStorableViewKey (const juce::Identifier& key);

    /** name when a restore keeps it as the user preset name (see maxPresetNameLength), else
        empty. Any thread. */
    static juce::String keptPresetName (const juce::String& name);

    //==============================================================================
    /** The settings a user preset file holds: the parameter tree's state with "program" set and
        without MIDI mappings, as XML; null when it cannot be made. Message thread. */
    std::unique_ptr<juce::XmlElement> userPresetXml();

    /** Applies a user preset file's settings as one undo step: each unit parameter to the
        file's value (display units) or its default, bypass untouched, the program clamped to
        the factory programs, and name as the user preset name. False, changing nothing, when
        the root is not this unit's state type. Message thread. */
    bool loadUserPresetState (const juce::XmlElement& xml, const juce::String& name);

    /** The user preset last loaded or saved; empty while a factory program is current. Any thread but the audio thread. */
    juce::String getUserPresetName() const;

    /** Names the user preset (a successful save). Any thread but the audio thread. */
    void setUserPresetName (const juce::String& name);

    /** Largest state chunk accepted, in bytes: far above anything this framework writes.
        getStateInformation never writes more: it drops, in this order and only as far as
        needed, the inactive compare slot, the view properties, the MIDI mappings and the user
        preset name. */
    static constexpr int maxStateBytes = 1 << 20;

    /** View properties a restore keeps: the editor's own first, then the chunk's others in their
        order, up to this many; the rest is dropped, and so is any whose value is not a whole
        number (all the editor writes). A face uses a dozen or so. Writing a view costs the
        square of its size, so a chunk carrying a great many would make every later save hang,
        and each save would hand them on; and each key stays in the process-wide name pool for
        as long as the instance lives, where every name interned by any instance moves it. */
    static constexpr int maxViewProperties = 32;

    /** Longest user preset name a restore keeps, in characters: the longest file name the
        systems take. A longer name names no preset file, so the label falls back to the
        program, and no name can make the next chunk hold more references in one value than
        its reader takes. */
    static constexpr int maxPresetNameLength = 255;

    /** Undo steps each compare slot keeps. */
    static constexpr int undoDepth = 128;

private:
    class LatencyWatch : public juce::Timer
    {
    public:
        explicit LatencyWatch (Processor& p) : processor (p) {}
        void timerCallback() override { processor.publishPendingLatency(); }

    private:
        Processor& processor;
    };

    void clearDry() noexcept;
    void keepDry (const float* left, const float* right, int n) noexcept;
    void delayDry (float* left, float* right, int n) noexcept;
    // Hands the parameters' values to the port; only when one moved, unless always. A value
    // that is no finite number leaves the port with that parameter's last finite one.
    void applyParameters (bool always) noexcept;
    void runPort (float* left, float* right, int n) noexcept;
    void buildProgramOrder();
    void setPresetLabel (int program, const juce::String& name);
    void installUndoHooks();
    void keepLiveBypass (Snapshot& target, const Snapshot& live) const;

    // What a state tree is written for: the host's chunk holds everything, a preset file only
    // the program and the parameters.
    enum class StateFor
    {
        chunk,
        presetFile
    };

    // The one writer of the state tree; holds treeLock.
    juce::ValueTree writeStateTree (StateFor what);
    // The one reader of a chunk's tree (root already checked): rebuilds the state from what
    // the unit knows and applies it in one hold of treeLock.
    void readStateTree (const juce::XmlElement& root);

    juce::CriticalSection treeLock; // see the class comment; declared first, so it goes last
    mutable juce::CriticalSection stateLock;

    juce::String userPresetName; // last user preset loaded or saved; empty for a factory program (stateLock)

public:
    const UnitSpec unit; // the unit definition; read-only, any thread

private:
    juce::AudioProcessorValueTreeState apvts; // state type = product id; message thread (values: any)
    const juce::StringArray editorKeys; // the view properties the unit's editor uses; fixed after construction
    std::unique_ptr<Port> port;
    std::vector<juce::RangedAudioParameter*> unitParams; // the unit's parameters in definition order, without bypass
    juce::RangedAudioParameter* bypassParam = nullptr;
    std::vector<float> values; // normalised values for Port::apply, one per unit spec; always finite
    std::vector<int> valueSlots; // for each entry of unitParams, its index into values
    std::vector<float> monoScratch;
    std::vector<float> dryRing; // left half, then right half
    int ringSize = 0;
    int ringWrite = 0;

    std::vector<int> stepOrder; // factory program indices in menu and stepping order; fixed after construction
    Taps uiTaps; // meter frames and sample streams for the UI
    double prevSampleRate = 0.0;
    int currentProgram = 0; // factory program index (stateLock)

    UndoHistory history { *this, undoDepth, stateLock, treeLock }; // the active compare slot's history; message thread
    MidiLearn learn { apvts, treeLock }; // controller bindings; message thread, processMidi on the audio thread
    FiniteValues finiteValues { *this }; // after every other parameter listener, so it runs first
    Slot compareSlot = Slot::A; // (stateLock)
    Snapshot otherSlot; // the inactive slot's setting; empty until a slot is first left (stateLock)
    UndoHistory::Stacks otherStacks; // the inactive slot's undo history (stateLock)
    juce::ValueTree view { "HW_VIEW" }; // view properties (stateLock)
    Seams seams; // set before other threads use the processor, then read on any thread but the audio thread
    LatencyWatch latencyWatch { *this };
    std::atomic<int> pendingLatency { 0 };
    std::atomic<int> reportedLatency { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Processor)
};

} // namespace tallowfen::hw
