/*
 * Drains the audio-side taps once per editor tick: meter frames are copied out, the three sample
 * streams are emptied into reserved buffers, cut to a common length and shifted into fixed-size
 * windows. A UiFeed pointing into this object's storage is returned, so each collect overwrites
 * what the previous feed pointed at. The same class answers the editor's per-tick questions:
 * tooltip text, undo and redo availability and a menu-bar change signature.
 */
#include "HwUiTick.h"

#include "HwProcessor.h"

#include <algorithm>
#include <cstring>

namespace tallowfen::hw
{

UiTick::UiTick()
    : inMidWindow ((size_t) windowSize, 0.0f),
      outMidWindow ((size_t) windowSize, 0.0f),
      outSideWindow ((size_t) windowSize, 0.0f)
{
    meterFrames.reserve ((size_t) maxFrames);

    for (auto* fresh : { &inMidNew, &outMidNew, &outSideNew })
        fresh->reserve ((size_t) maxNewSamples);
}

UiFeed UiTick::collect (Taps& taps, double sampleRate, double nowMs)
{
    // With no earlier tick or restart, lastTickMs is still 0 and dt falls back to one tick period;
    // otherwise a tick at 1033.3 ms after one at 1000 ms gives dt 0.0333 s.
    const float dt = lastTickMs > 0.0 ? (float) ((nowMs - lastTickMs) / 1000.0) : firstInterval;
    lastTickMs = nowMs;

    meterFrames.clear();
    taps.drainFrames (meterFrames);

    drainStream (taps.inputMid, inMidNew);
    drainStream (taps.outputMid, outMidNew);
    drainStream (taps.outputSide, outSideNew);

    const int n = align();

    // With no aligned samples the windows keep the last tick's contents and the feed reports
    // newSamples 0.
    if (n > 0)
    {
        roll (inMidWindow, inMidNew, n);
        roll (outMidWindow, outMidNew, n);
        roll (outSideWindow, outSideNew, n);
    }

    UiFeed feed;
    feed.frames = meterFrames.data();
    feed.frameCount = (int) meterFrames.size();
    feed.sampleRate = sampleRate > 0.0 ? sampleRate : fallbackSampleRate;
    feed.dt = dt;
    feed.inputMid = inMidWindow.data();
    feed.outputMid = outMidWindow.data();
    feed.outputSide = outSideWindow.data();
    feed.windowSize = windowSize;
    feed.newSamples = n;
    return feed;
}

void UiTick::drainStream (Taps::Stream& stream, std::vector<float>& into)
{
    // Resizing within the reserved capacity never allocates.
    const int ready = stream.numReady();
    // Only maxNewSamples fit the reserved buffer; the second resize trims to what pop actually
    // returned, which can be fewer than numReady.
    const int kept = std::min (ready, maxNewSamples);
    into.resize ((size_t) kept);
    into.resize ((size_t) stream.pop (into.data(), kept));

    // Whatever did not fit is still released, so the queue never stays full.
    float discard[256];
    while (stream.pop (discard, (int) std::size (discard)) > 0)
    {
    }
}

int UiTick::align()
{
    // The audio thread reads the want flag separately for input and output, so one tick can see
    // different counts: cut to the shorter mid stream rather than misalign the windows.
    const size_t n = std::min (outMidNew.size(), inMidNew.size());

    if (n == 0)
        return 0;

    inMidNew.resize (n);
    outMidNew.resize (n);
    // The side stream is padded with zeros when shorter and cut when longer, so all three buffers
    // hold exactly n samples for roll.
    outSideNew.resize (n, 0.0f);
    return (int) n;
}

void UiTick::roll (std::vector<float>& window, const std::vector<float>& fresh, int n)
{
    const size_t size = window.size();

    if ((size_t) n < size)
    {
        const size_t k = (size_t) n;
        // Source and destination overlap, hence memmove: a window of 4 holding a b c d with fresh
        // e f (n 2) becomes c d e f.
        std::memmove (window.data(), window.data() + k, (size - k) * sizeof (float));
        std::copy (fresh.begin(), fresh.begin() + (std::ptrdiff_t) k, window.end() - (std::ptrdiff_t) k);
    }
    else
    {
        // When a tick brings at least a whole window, only the newest size samples of fresh are
        // kept.
        std::copy (fresh.end() - (std::ptrdiff_t) size, fresh.end(), window.begin());
    }
}

bool UiTick::publishWantSamples (Taps& taps, bool want) noexcept
{
    return taps.wantSamples.exchange (want);
}

juce::String UiTick::infoTextUnder (juce::Component* underMouse, const juce::Component& root)
{
    if (underMouse == nullptr || (underMouse != &root && ! root.isParentOf (underMouse)))
        return {};

    if (auto* client = dynamic_cast<juce::TooltipClient*> (underMouse))
        return client->getTooltip().replace ("\n", "   ");

    return {};
}

bool UiTick::canUndo (const Processor& processor)
{
    return processor.undo.firstDifferentFromNow() >= 0;
}

bool UiTick::canRedo (const Processor& processor)
{
    // A redo chain left behind by a change the history has not seen yet is already stale.
    const auto stacks = processor.undo.getStacks();

    if (stacks.future.isEmpty())
        return false;

    const auto now = processor.undo.capture();
    // The redo chain counts only while the present values and tag still equal what the history
    // last recorded.
    return now.values == stacks.lastValues && now.tag == stacks.lastTag;
}

juce::String UiTick::barSignature (Processor& processor, const juce::String& learnBanner)
{
    // Fields are joined with "|", so preset "A" in slot 1 with undo but no redo gives "A|1|10|"
    // plus the banner; any changed field changes the string.
    return processor.presetDisplayName()
           + "|" + juce::String ((int) processor.getCompareSlot())
           + "|" + (canUndo (processor) ? "1" : "0") + (canRedo (processor) ? "1" : "0")
           + "|" + learnBanner;
}

} // namespace tallowfen::hw
