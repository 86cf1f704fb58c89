#pragma once

#include "HwMidiLearn.h"
#include "HwParameterLayout.h"
#include "HwPort.h"
#include "HwTaps.h"
#include "HwUnitSpec.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <vector>

namespace tallowfen::hw
{

/** The host-facing audio processor of a hardware unit, and the hub the UI holds by reference.

    It keeps its own copy of the unit definition, builds the host parameters from it, runs the
    unit's port block by block with a latency-aligned dry path for bypass, hands meters and
    samples to the UI through the taps, and publishes the port's latency from a 10 Hz timer.
    Members are declared in construction order; destruction runs in reverse.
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

    /** The first of the unit's specs with this id, or null. Any thread. */
    const ParamSpec* paramSpec (const juce::String& id) const;

    /** Position of the bypass parameter among getParameters(), or -1. Any thread. */
    int bypassIndex() const;

    /** Tells the host a latency in samples and makes the bypass path follow it. Message thread. */
    void reportLatency (int samples);

    /** Publishes the latency the audio thread last saw when it differs from the host's. Message thread. */
    void publishPendingLatency();

    /** Samples per channel of the dry ring: 0 before the first prepare, then a power of two. */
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

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& dest) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    /** The settings a user preset file holds: the parameter tree's state with "program" set and
        without MIDI mappings, as XML; null when it cannot be made. Message thread. */
    std::unique_ptr<juce::XmlElement> userPresetXml();

    /** Applies a user preset file's settings as one undo step: each unit parameter to the
        file's value (display units) or its default, bypass untouched, the program clamped to
        the factory programs, and name as the user preset name. False, changing nothing, when
        the root is not this unit's state type. Message thread. */
    bool loadUserPresetState (const juce::XmlElement& xml, const juce::String& name);

    /** The user preset last loaded or saved; empty while a factory program is current. Message thread. */
    const juce::String& getUserPresetName() const noexcept { return userPresetName; }

private:
    friend class PresetFile; // a successful save names the user preset

    class LatencyWatch : public juce::Timer
    {
    public:
        explicit LatencyWatch (Processor& p) : processor (p) {}
        void timerCallback() override { processor.publishPendingLatency(); }

    private:
        Processor& processor;
    };

    void applyPreset (const Preset& preset);
    void clearDry() noexcept;
    void keepDry (const float* left, const float* right, int n) noexcept;
    void delayDry (float* left, float* right, int n) noexcept;
    void runPort (float* left, float* right, int n) noexcept;

    juce::String userPresetName; // last user preset loaded or saved; empty for a factory program

public:
    const UnitSpec unit; // the unit definition; read-only, any thread
    juce::AudioProcessorValueTreeState apvts; // state type = product id; message thread (values: any)

private:
    std::unique_ptr<Port> port;

public:
    std::vector<juce::RangedAudioParameter*> params; // the unit's parameters in spec order, without bypass

private:
    juce::RangedAudioParameter* bypassParam = nullptr;
    std::vector<float> values; // normalised values for Port::apply, one per unit spec
    std::vector<int> valueSlots; // for each entry of params, its index into values
    std::vector<float> monoScratch;
    std::vector<float> dryRing; // left half, then right half
    int ringSize = 0;
    int ringWrite = 0;

public:
    std::vector<int> programOrder; // factory program indices in menu and stepping order
    Taps taps; // meter frames and sample streams for the UI

private:
    double prevSampleRate = 0.0;
    int currentProgram = 0;

public:
    MidiLearn midiLearn { apvts }; // controller bindings; message thread, processMidi on the audio thread

private:
    juce::ValueTree view { "HW_VIEW" }; // view properties; message thread
    LatencyWatch latencyWatch { *this };
    std::atomic<int> pendingLatency { 0 };
    std::atomic<int> reportedLatency { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Processor)
};

} // namespace tallowfen::hw
