#include "HwTaps.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define TF_TAPS_AVX 1
#else
#define TF_TAPS_AVX 0
#endif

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

#if TF_TAPS_AVX
    // The same four lanes a channel as ChannelSums::add, four at once: the same sums, to the bit.
    __attribute__ ((target ("avx"))) void addFoursAvx (const float* left, const float* right, int fours, ChannelSums& l, ChannelSums& r) noexcept
    {
        const __m128 sign = _mm_set1_ps (-0.0f);
        __m256d sumL = _mm256_loadu_pd (l.sums), sumR = _mm256_loadu_pd (r.sums);
        __m128 peakL = _mm_loadu_ps (l.peaks), peakR = _mm_loadu_ps (r.peaks);

        for (int i = 0; i < fours; i += 4)
        {
            const __m128 x = _mm_loadu_ps (left + i);
            const __m256d wide = _mm256_cvtps_pd (x);
            peakL = _mm_max_ps (_mm_andnot_ps (sign, x), peakL); // a NaN keeps the peak, as std::max does
            sumL = _mm256_add_pd (sumL, _mm256_mul_pd (wide, wide));

            if (right != nullptr)
            {
                const __m128 y = _mm_loadu_ps (right + i);
                const __m256d wideY = _mm256_cvtps_pd (y);
                peakR = _mm_max_ps (_mm_andnot_ps (sign, y), peakR);
                sumR = _mm256_add_pd (sumR, _mm256_mul_pd (wideY, wideY));
            }
        }

        _mm256_storeu_pd (l.sums, sumL);
        _mm256_storeu_pd (r.sums, sumR);
        _mm_storeu_ps (l.peaks, peakL);
        _mm_storeu_ps (r.peaks, peakR);
    }

    const bool haveAvx = []
    {
        __builtin_cpu_init(); // this runs before the constructors that would otherwise do it
        return __builtin_cpu_supports ("avx") != 0;
    }();
#else
    constexpr bool haveAvx = false;
#endif

    std::atomic<bool> wideSums { haveAvx };

    // Takes the four-value steps of both channels (right may be null) in wider registers when
    // they are in use; false, touching nothing, when they are not.
    bool addFoursWide ([[maybe_unused]] const float* left, [[maybe_unused]] const float* right, [[maybe_unused]] int fours, [[maybe_unused]] ChannelSums& l, [[maybe_unused]] ChannelSums& r) noexcept
    {
#if TF_TAPS_AVX
        if (wideSums.load (std::memory_order_relaxed))
        {
            addFoursAvx (left, right, fours, l, r);
            return true;
        }
#endif
        return false;
    }
} // namespace

bool Taps::useWideSums (bool wanted) noexcept
{
    wideSums.store (wanted && haveAvx, std::memory_order_relaxed);
    return wideSums.load (std::memory_order_relaxed);
}

void Taps::measure (const float* left, const float* right, int n, float& peak, float& meanSquare) noexcept
{
    peak = 0.0f;
    meanSquare = 0.0f;

    if (n < 1 || left == nullptr)
        return;

    const int fours = n & ~3;
    ChannelSums l, r;

    if (! addFoursWide (left, right, fours, l, r))
    {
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
        }
        else
        {
            l.addFours (left, fours);
        }
    }

    if (right != nullptr)
        r.addRest (right, fours, n);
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
