#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

namespace tallowfen::hw
{

/** Keeps every parameter of a processor at a finite value.

    A host's automation point, its value-entry field or a controller can hand a parameter NaN
    or an infinity, and the framework's parameters store it as it comes: the face, the probes,
    the undo history and the state chunk would all read it (a choice rounds a NaN to its first
    step, a finite value just as wrong). A change to a value that is no finite number, or one
    made by sending NaN, is taken back at once, to the parameter's last finite value, on the
    thread that made it (the audio thread too: no lock, no allocation). A change made with the
    parameter's silent setValue is not seen here; the block loop keeps its own last values for
    that (a choice given NaN that way stays at its first step).

    A parameter calls its listeners newest first: made after the parameter tree and the undo
    history, it runs before them, and they read the finite value back. Listeners made later
    (an editor's attachments) may hear of the change first, but read the value only later.
*/
class FiniteValues : private juce::AudioProcessorParameter::Listener
{
public:
    /** Starts watching every parameter of processor. Message thread, once its parameters exist. */
    explicit FiniteValues (juce::AudioProcessor& processor);
    ~FiniteValues() override;

private:
    void parameterValueChanged (int index, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    juce::Array<juce::AudioProcessorParameter*> params; // in the processor's order
    std::unique_ptr<std::atomic<float>[]> lastFinite; // normalised, one per parameter

    JUCE_DECLARE_NON_COPYABLE (FiniteValues)
};

} // namespace tallowfen::hw
