#pragma once

#include "HwTaps.h"
#include "HwUiFeed.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace tallowfen::hw
{

class Processor;

/** The consumer side of the taps for the editor's 30 Hz tick: drains the meter frames and the
    three sample streams, aligns the streams, keeps rolling windows of the newest samples and
    bundles one tick into a UiFeed. All storage is made once, so a tick never allocates.
    Message thread only; the single consumer of the taps' queues.
*/
class UiTick
{
public:
    static constexpr int windowSize = UiFeed::window; // samples per rolling window
    static constexpr int maxNewSamples = Taps::streamCapacity; // room per stream per tick; a stream never holds more
    static constexpr int maxFrames = Taps::frameCapacity; // room for frames per tick; the queue never holds more
    static constexpr double fallbackSampleRate = 44100.0; // reported while the host has not prepared the processor
    static constexpr float firstInterval = 1.0f / (float) UiFeed::tickHz; // dt of a tick with no earlier tick or start, seconds

    /** Windows full of zeros, room for a full tick. Message thread. */
    UiTick();

    /** Notes the timer start, so the next tick measures its interval from here (ms, high-resolution counter). */
    void restart (double nowMs) noexcept { lastTickMs = nowMs; }

    /** One tick at nowMs (ms, high-resolution counter): drains taps and returns the feed, which
        borrows this object's storage until the next call. sampleRate <= 0 reports 44100. */
    UiFeed collect (Taps& taps, double sampleRate, double nowMs);

    /** Tells the audio thread whether to fill the sample streams; returns the flag's previous value. */
    static bool publishWantSamples (Taps& taps, bool want) noexcept;

    /** The info bar's text for the component under the mouse: its tooltip on one line when it is
        root or inside root and is a tooltip client; empty otherwise. */
    static juce::String infoTextUnder (juce::Component* underMouse, const juce::Component& root);

    /** Whether UNDO has a state to return to. */
    static bool canUndo (const Processor& processor);

    /** Whether REDO has a state to go to that still follows from the present one. */
    static bool canRedo (const Processor& processor);

    /** Everything the menu bar shows that can change behind its back; only equality matters. */
    static juce::String barSignature (Processor& processor, const juce::String& learnBanner);

    /** The rolling windows, `windowSize` samples each, oldest first. */
    const std::vector<float>& inputMidWindow() const noexcept { return inMidWindow; }
    const std::vector<float>& outputMidWindow() const noexcept { return outMidWindow; }
    const std::vector<float>& outputSideWindow() const noexcept { return outSideWindow; }

private:
    void drainStream (Taps::Stream& stream, std::vector<float>& into);
    int align();
    static void roll (std::vector<float>& window, const std::vector<float>& fresh, int n);

    std::vector<MeterFrame> meterFrames;
    std::vector<float> inMidWindow, outMidWindow, outSideWindow;
    std::vector<float> inMidNew, outMidNew, outSideNew;
    double lastTickMs = 0.0;

    JUCE_DECLARE_NON_COPYABLE (UiTick)
};

} // namespace tallowfen::hw
