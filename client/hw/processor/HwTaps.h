#pragma once

#include "HwFlushableFifo.h"
#include "HwMeterFrame.h"
#include "HwSampleStream.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <vector>

namespace tallowfen::hw
{

/** What the audio thread hands to the UI: one meter frame per block and, while the UI asks for
    them, the mid and side signals. Lock-free single-producer (audio thread, and prepare while
    no block runs), single-consumer (the editor tick).
*/
class Taps
{
public:
    static constexpr int frameCapacity = 1024; // at most 1023 frames wait
    static constexpr int streamCapacity = 32768; // at most 32767 samples wait per stream

    using Stream = SampleStream<streamCapacity>; // one mid or side stream

    /** Empty queues; the UI wants no samples yet. Message thread (the processor's construction). */
    Taps();

    Taps (const Taps&) = delete;
    Taps& operator= (const Taps&) = delete;

    /** Peak (linear) and mean square over the present channels of a block; zeros when n < 1. Any thread. */
    static void measure (const float* left, const float* right, int n, float& peak, float& meanSquare) noexcept;

    /** Sums the squares for measure() four values at once in AVX registers (true, the default
        where the processor has AVX) or in SSE2 ones; the results are the same bits. Returns
        whether AVX is in use. Any thread; for tests. */
    static bool useWideSums (bool wanted) noexcept;

    /** Completes frame with the output measurements, reads every value that is not finite as
        0 (silence, no reduction), feeds the output streams when wanted, stores lastGr and
        queues the frame (dropped when the queue is full). Audio thread. */
    void tapOutput (const float* left, const float* right, int n, MeterFrame& frame) noexcept;

    /** Empties every queue as seen by the consumer, without touching its positions. Producer
        side, while no block runs (prepare). */
    void flush() noexcept;

    /** Frames waiting, 0 to 1023. Consumer thread. */
    int numFramesReady() noexcept;

    /** Copies up to maxFrames waiting frames into dest, oldest first; returns how many. Consumer thread. */
    int popFrames (MeterFrame* dest, int maxFrames) noexcept;

    /** Appends every waiting frame to out, oldest first. Consumer thread. */
    void drainFrames (std::vector<MeterFrame>& out);

    /** Gain reduction in dB of the last processed block, <= 0. Any thread. */
    float lastGainReduction() const noexcept { return lastGr.load (std::memory_order_relaxed); }

private:
    FlushableFifo<MeterFrame, frameCapacity> frames;

public:
    Stream inputMid; // input mid signal; audio thread writes, editor tick reads
    Stream outputMid; // output mid signal
    Stream outputSide; // output side signal

    std::atomic<bool> wantSamples { false }; // streams fed only while set; editor tick writes, audio thread reads (relaxed: the streams order their data)

private:
    std::atomic<float> lastGr { 0.0f };
};

} // namespace tallowfen::hw
