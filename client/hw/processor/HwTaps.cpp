#include "HwTaps.h"

#include <algorithm>
#include <cmath>

namespace tallowfen::hw
{

Taps::Taps() = default;

void Taps::measure (const float* left, const float* right, int n, float& peak, float& meanSquare) noexcept
{
    peak = 0.0f;
    meanSquare = 0.0f;

    if (n < 1 || left == nullptr)
        return;

    double sum = 0.0;
    int channels = 0;

    for (const float* ch : { left, right })
    {
        if (ch == nullptr)
            continue;

        ++channels;

        // Four running sums and peaks: one long chain of additions would leave the processor
        // waiting on each, and this runs twice in every block.
        double sums[4] = {};
        float peaks[4] = {};
        int i = 0;
        for (; i + 4 <= n; i += 4)
        {
            for (int k = 0; k < 4; ++k)
            {
                const float s = ch[i + k];
                peaks[k] = std::max (peaks[k], std::abs (s));
                sums[k] += static_cast<double> (s) * static_cast<double> (s);
            }
        }
        for (; i < n; ++i)
        {
            const float s = ch[i];
            peaks[0] = std::max (peaks[0], std::abs (s));
            sums[0] += static_cast<double> (s) * static_cast<double> (s);
        }

        sum += (sums[0] + sums[1]) + (sums[2] + sums[3]);
        peak = std::max ({ peak, peaks[0], peaks[1], peaks[2], peaks[3] });
    }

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
