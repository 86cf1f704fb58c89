/*
 * BareProcessor is a juce::AudioProcessor in which every override gives a fixed, empty answer, so
 * tests can own parameters without audio, MIDI, an editor or saved state.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tallowfen::hw::test
{

/** A processor that does nothing, for tests that only need parameters to live somewhere.
    Derived test processors override what they exercise. */
class BareProcessor : public juce::AudioProcessor
{
public:
    // The name is stored only so that getName can return it.
    explicit BareProcessor (juce::String processorName) : name (std::move (processorName)) {}

    const juce::String getName() const override { return name; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    // There is no editor, and hasEditor reports false to match the null createEditor.
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    // JUCE expects at least one program, so one is reported, with index 0.
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    // Saving writes nothing and loading ignores its data, so state never survives a round trip.
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    juce::String name;
};

} // namespace tallowfen::hw::test
