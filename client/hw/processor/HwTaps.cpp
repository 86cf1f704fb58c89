#include "HwTaps.h"

#include <algorithm>
#include <cmath>

namespace tallowfen::hw
{

Taps::Taps() = default;

namespace
{
    // One channel's running sums of squares and peaks, four of each: one long chain of
    // additions would leave the processor waiting on each.
    struct ChannelSums
    {
        double sums[4] = {};
        float peaks[4] = {};

        void add (int lane, float s) noexcept
        {
            peaks[lane] = std::max (peaks[lane], std::abs (s));
            sums[lane] += static_cast<double> (s) * static_cast<double> (s);
        }

        void addFours (const float* ch, int fours) noexcept
        {
            for (int i = 0; i < fours; i += 4)
                for (int k = 0; k < 4; ++k)
                    add (k, ch[i + k]);
        }

        void addRest (const float* ch, int from, int n) noexcept
        {
            for (int i = from; i < n; ++i)
                add (0, ch[i]);
        }

        double total() const noexcept { return (sums[0] + sums[1]) + (sums[2] + sums[3]); }
        float peak() const noexcept { return std::max ({ peaks[0], peaks[1], peaks[2], peaks[3] }); }
    };
} // namespace

void Taps::measure (const float* left, const float* right, int n, float& peak, float& meanSquare) noexcept
{
    peak = 0.0f;
    meanSquare = 0.0f;

    if (n < 1 || left == nullptr)
        return;

    const int fours = n & ~3;
    ChannelSums l, r;

    // Both channels in one loop when there are two: their chains of additions are
    // independent, so each runs while the other waits. This runs twice in every block.
    if (right != nullptr)
    {
        for (int i = 0; i < fours; i += 4)
            for (int k = 0; k < 4; ++k)
            {
                l.add (k, left[i + k]);
                r.add (k, right[i + k]);
            }
        r.addRest (right, fours, n);
    }
    else
    {
        l.addFours (left, fours);
    }
    l.addRest (left, fours, n);

    double sum = 0.0;
    sum += l.total();
    peak = std::max (peak, l.peak());

    if (right != nullptr)
    {
        sum += r.total();
        peak = std::max (peak, r.peak());
    }

    const int channels = right != nullptr ? 2 : 1;
    meanSquare = static_cast<float> (sum / (static_cast<double> (n) * channels));
}

void Taps::tapOutput (const float* left, const float* right, int n, MeterFrame& frame) noexcept
{
    measure (left, right, n, frame.outPeak, frame.outMeanSquare);
    frame.numSamples = n;

    if (wantSamples.load (std::memory_order_relaxed))
    {
        outputMid.pushMid (left, right, n);
        outputSide.pushSide (left, right, n);
    }

    // The input is the host's raw signal: one NaN or infinite sample must not leave every meter
    // that integrates these values stuck on NaN. A value that is not finite reads as silence.
    for (float* v : { &frame.inPeak, &frame.outPeak, &frame.inMeanSquare, &frame.outMeanSquare, &frame.grDb, &frame.thresholdDb })
        if (! std::isfinite (*v))
            *v = 0.0f;

    lastGr.store (frame.grDb, std::memory_order_relaxed);

    frames.push (frame);
}

void Taps::flush() noexcept
{
    frames.flush();
    inputMid.flush();
    outputMid.flush();
    outputSide.flush();
}

int Taps::numFramesReady() noexcept
{
    return frames.numReady();
}

int Taps::popFrames (MeterFrame* dest, int maxFrames) noexcept
{
    return frames.pop (dest, maxFrames);
}

void Taps::drainFrames (std::vector<MeterFrame>& out)
{
    const int ready = numFramesReady();
    const size_t before = out.size();
    out.resize (before + (size_t) ready);
    out.resize (before + (size_t) popFrames (out.data() + before, ready));
}

} // namespace tallowfen::hw
