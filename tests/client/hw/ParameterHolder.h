/*
 * A bare juce::AudioProcessor whose only job is to own an AudioProcessorValueTreeState built from
 * a given parameter layout, so tests can look up parameters by id. Every processor override is a
 * no-op or a fixed answer: no audio work, no MIDI, no editor, one program, and state is neither
 * saved nor restored.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tallowfen::hw::test
{

/** A bare processor that owns a parameter tree built from a layout, for layout and text tests. */
class ParameterHolder : public juce::AudioProcessor
{
public:
    // The layout is moved into the tree, which registers its parameters with this processor; the
    // null undo manager means no undo history is kept.
    explicit ParameterHolder (juce::AudioProcessorValueTreeState::ParameterLayout layout)
        : tree (*this, nullptr, "Holder", std::move (layout))
    {
    }

    const juce::String getName() const override { return "Holder"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    // Public so tests can call tree.getParameter(id) directly and set values through it.
    juce::AudioProcessorValueTreeState tree;
};

} // namespace tallowfen::hw::test
