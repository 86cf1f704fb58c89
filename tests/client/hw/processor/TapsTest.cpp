/*
 * Checks hw::Taps, which copies audio blocks into bounded sample streams and queues one MeterFrame
 * per output block for a reader. It also checks its static measure routine for peak and mean
 * square. The tests fill streams and the frame queue past their limits and confirm that overflow
 * drops the newest data while order holds across wraparound. They also cover the mid and side
 * arithmetic and that output sample streams are fed only while wantSamples is set. measure is run
 * with and without the wide-register path chosen through useWideSums, including NaN input. A last
 * group covers flush, both alone and while another thread reads.
 */
#include "HwTaps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

namespace tallowfen::hw
{

TEST (Taps, StreamKeepsTheFirstSamplesThatFitInOrder)
{
    Taps taps;
    std::vector<float> in (40000);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = (float) i;

    taps.inputMid.pushMid (in.data(), nullptr, (int) in.size());
    // One push of 40000 samples into an empty stream keeps only 32767. The overflow is dropped
    // from the end, not written over the oldest samples.
    EXPECT_EQ (taps.inputMid.numReady(), 32767);

    std::vector<float> out (40000, -1.0f);
    // pop returns how many samples it copied, which is less than the 40000 asked for.
    ASSERT_EQ (taps.inputMid.pop (out.data(), (int) out.size()), 32767);
    for (int i = 0; i < 32767; ++i)
        ASSERT_EQ (out[(size_t) i], (float) i) << i;

    // Once drained there is room again; nothing of the dropped tail comes back.
    EXPECT_EQ (taps.inputMid.numReady(), 0);
}

TEST (Taps, WrapsAroundTheStreamWithoutLosingOrder)
{
    Taps taps;
    std::vector<float> in (20000), out (20000);
    float next = 0.0f, expected = 0.0f;

    // Five rounds of 20000 samples, 100000 in all, carry the read and write positions around the
    // stream several times. Each round is fully drained before the next push, so nothing
    // overflows.
    for (int round = 0; round < 5; ++round)
    {
        for (auto& s : in)
            s = next++;
        taps.outputMid.pushMid (in.data(), nullptr, (int) in.size());
        ASSERT_EQ (taps.outputMid.pop (out.data(), (int) out.size()), 20000);
        for (float s : out)
            ASSERT_EQ (s, expected++);
    }
}

TEST (Taps, FramesWaitUpTo1023AndTheRestAreDropped)
{
    Taps taps;
    const float left[4] = { 0.1f, 0.2f, 0.3f, 0.4f };

    // No reader drains the queue during these 1500 blocks. Frame i carries grDb of -i, so the
    // frames read back show which ones were kept.
    for (int i = 0; i < 1500; ++i)
    {
        MeterFrame f;
        f.grDb = -(float) i;
        taps.tapOutput (left, nullptr, 4, f);
    }

    // The first 1023 frames (grDb 0 down to -1022) are kept and the other 477 are dropped.
    EXPECT_EQ (taps.numFramesReady(), 1023);
    EXPECT_FLOAT_EQ (taps.lastGainReduction(), -1499.0f); // kept up to date while frames drop

    std::vector<MeterFrame> frames;
    taps.drainFrames (frames);
    ASSERT_EQ (frames.size(), 1023u);
    EXPECT_FLOAT_EQ (frames.front().grDb, 0.0f);
    EXPECT_FLOAT_EQ (frames.back().grDb, -1022.0f);
    // tapOutput fills in numSamples from the block length of 4; the caller never set it.
    EXPECT_EQ (frames.back().numSamples, 4);
    EXPECT_EQ (taps.numFramesReady(), 0);
}

TEST (Taps, MidAndSideFormulas)
{
    struct Case
    {
        std::vector<float> left, right; // empty right: a mono block
        std::vector<float> mid, side;
    };

    // Stereo uses mid = (L+R)/2 and side = (L-R)/2; for example 1.0 and 0.5 give 0.75 and 0.25. A
    // mono block passes left through as mid with a side of zero.
    const Case cases[] = {
        { { 1.0f, -0.5f, 0.25f }, { 0.5f, 0.5f, -0.25f }, { 0.75f, 0.0f, 0.0f }, { 0.25f, -0.5f, 0.25f } },
        { { 0.3f, -0.7f }, {}, { 0.3f, -0.7f }, { 0.0f, 0.0f } },
    };

    for (const auto& c : cases)
    {
        Taps taps;
        taps.wantSamples = true;
        // A null right pointer is how a mono block is passed to tapOutput.
        const float* right = c.right.empty() ? nullptr : c.right.data();
        const int n = (int) c.left.size();

        MeterFrame frame;
        taps.tapOutput (c.left.data(), right, n, frame);

        std::vector<float> mid ((size_t) n), side ((size_t) n);
        ASSERT_EQ (taps.outputMid.pop (mid.data(), n), n);
        ASSERT_EQ (taps.outputSide.pop (side.data(), n), n);
        EXPECT_EQ (mid, c.mid);
        EXPECT_EQ (side, c.side);
    }
}

TEST (Taps, StreamsAreFedOnlyWhileWanted)
{
    Taps taps;
    const float left[3] = { 1.0f, 2.0f, 3.0f };
    MeterFrame frame;

    // wantSamples keeps its default here. The frame is still queued, but neither output sample
    // stream receives the block.
    taps.tapOutput (left, left, 3, frame);
    EXPECT_EQ (taps.outputMid.numReady(), 0);
    EXPECT_EQ (taps.outputSide.numReady(), 0);
    EXPECT_EQ (taps.numFramesReady(), 1);
}

TEST (Taps, MeterArithmetic)
{
    const float left[2] = { 0.5f, -1.0f };
    const float right[2] = { 0.25f, 0.0f };
    float peak = -1.0f, meanSquare = -1.0f;

    // Peak is the largest magnitude over both channels, 1.0. Mean square is (0.25 + 1 + 0.0625 +
    // 0) / 4 = 0.328125.
    Taps::measure (left, right, 2, peak, meanSquare);
    EXPECT_EQ (peak, 1.0f);
    EXPECT_EQ (meanSquare, 0.328125f);

    // A mono block divides by n, not 2n.
    Taps::measure (left, nullptr, 2, peak, meanSquare);
    EXPECT_EQ (peak, 1.0f);
    // Mono gives (0.25 + 1) / 2 = 0.625.
    EXPECT_EQ (meanSquare, 0.625f);
}

TEST (Taps, MeterSumsOverLongBlocks)
{
    // Lengths around the four-at-a-time step, stereo and mono, with each set of registers the
    // processor has; the expected values summed plainly in long double.
    const bool haveWide = Taps::useWideSums (true);
    for (const bool wide : { false, true })
        for (const int n : { 1, 3, 4, 5, 512, 1031 })
            for (const bool stereo : { true, false })
            {
                if (wide && ! haveWide)
                    continue;
                Taps::useWideSums (wide);
                SCOPED_TRACE (testing::Message() << n << (stereo ? " stereo" : " mono") << (wide ? " wide" : ""));
                std::vector<float> left ((size_t) n), right ((size_t) n);
                for (int i = 0; i < n; ++i)
                {
                    // Larger factors at index n/2 in left and at the last index in right aim to
                    // put loud samples in the middle of the block and in its leftover tail.
                    left[(size_t) i] = (float) std::sin (0.37 * i) * (i == n / 2 ? 1.5f : 0.9f);
                    right[(size_t) i] = (float) std::cos (0.11 * i) * (i == n - 1 ? -1.75f : 0.5f);
                }

                long double sum = 0.0L;
                float expectedPeak = 0.0f;
                for (const auto* ch : { &left, &right })
                {
                    if (ch == &right && ! stereo)
                        continue;
                    for (const float v : *ch)
                    {
                        // The reference is summed in long double, so EXPECT_FLOAT_EQ's few-ULP
                        // tolerance covers only rounding in the float sums under test.
                        sum += (long double) v * (long double) v;
                        expectedPeak = std::max (expectedPeak, std::abs (v));
                    }
                }
                const auto expectedMeanSquare = (float) (sum / ((long double) n * (stereo ? 2 : 1)));

                float peak = -1.0f, meanSquare = -1.0f;
                Taps::measure (left.data(), stereo ? right.data() : nullptr, n, peak, meanSquare);
                // The peak is compared exactly, since taking a maximum of magnitudes involves no
                // rounding.
                EXPECT_EQ (peak, expectedPeak);
                EXPECT_FLOAT_EQ (meanSquare, expectedMeanSquare);
            }
    Taps::useWideSums (true);
}

TEST (Taps, ANanInALoudBlockKeepsThePeakBeforeItInEitherLoop)
{
    // The block's loudest sample comes early; a NaN follows later in the same one of the four
    // running peaks, and everything after it is quieter. The NaN must not wipe out that peak.
    constexpr int n = 1031, loudAt = 100, nanAt = 516;
    // Equal remainders mod 4 place both samples in the same running peak. nanAt is below 1028 (n &
    // ~3), so both fall in the four-at-a-time part, not the tail.
    static_assert (loudAt % 4 == nanAt % 4 && nanAt < (n & ~3));
    constexpr float loud = 0.95f;

    struct Case
    {
        const char* name;
        bool nanLeft, nanRight, stereo;
    };
    const Case cases[] = {
        { "left", true, false, true },
        { "right", false, true, true },
        { "both", true, true, true },
        { "mono", true, false, false },
    };

    const bool haveWide = Taps::useWideSums (true);
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.name);
        std::vector<float> left ((size_t) n), right ((size_t) n);
        for (int i = 0; i < n; ++i)
        {
            // Every other sample is at most 0.5 in magnitude, so a peak of 0.95 can only come from
            // the loud sample.
            left[(size_t) i] = 0.5f * (float) std::sin (0.37 * i);
            right[(size_t) i] = 0.5f * (float) std::cos (0.11 * i);
        }
        // The loud sample goes where the NaN goes, so no other channel's peak covers its loss.
        for (auto [nan, ch] : { std::pair { k.nanLeft, &left }, std::pair { k.nanRight, &right } })
            if (nan)
            {
                (*ch)[(size_t) loudAt] = -loud;
                (*ch)[(size_t) nanAt] = std::numeric_limits<float>::quiet_NaN();
            }

        float narrowPeak = -1.0f, narrowMeanSquare = -1.0f;
        Taps::useWideSums (false);
        Taps::measure (left.data(), k.stereo ? right.data() : nullptr, n, narrowPeak, narrowMeanSquare);
        EXPECT_EQ (narrowPeak, loud);

        if (! haveWide)
            continue;
        float widePeak = -1.0f, wideMeanSquare = -1.0f;
        Taps::useWideSums (true);
        Taps::measure (left.data(), k.stereo ? right.data() : nullptr, n, widePeak, wideMeanSquare);
        EXPECT_EQ (widePeak, loud);
        // The mean square is not compared numerically; both paths only have to agree on whether it
        // is NaN.
        EXPECT_EQ (std::isnan (wideMeanSquare), std::isnan (narrowMeanSquare)) << wideMeanSquare << " " << narrowMeanSquare;
    }
    Taps::useWideSums (true);
}

TEST (Taps, SilenceGivesExactZeros)
{
    Taps taps;
    taps.wantSamples = true;
    std::vector<float> silence (256, 0.0f);

    MeterFrame frame;
    frame.inPeak = 3.0f; // the output side must not depend on what was there
    taps.tapOutput (silence.data(), silence.data(), 256, frame);

    MeterFrame got;
    ASSERT_EQ (taps.popFrames (&got, 1), 1);
    EXPECT_EQ (got.outPeak, 0.0f);
    EXPECT_EQ (got.outMeanSquare, 0.0f);

    float in = -1.0f;
    // measure writes straight into got.inPeak, reusing the frame's field as its output.
    Taps::measure (silence.data(), silence.data(), 256, got.inPeak, in);
    EXPECT_EQ (got.inPeak, 0.0f);
    EXPECT_EQ (in, 0.0f);

    // The buffers start at 1.0, so any position that pop did not overwrite with 0 fails the
    // comparison.
    std::vector<float> mid (256, 1.0f), side (256, 1.0f);
    taps.outputMid.pop (mid.data(), 256);
    taps.outputSide.pop (side.data(), 256);
    EXPECT_EQ (mid, silence);
    EXPECT_EQ (side, silence);
}

TEST (Taps, FlushEmptiesEveryQueueForTheReader)
{
    Taps taps;
    taps.wantSamples = true;
    const float left[8] = {};
    MeterFrame frame;
    for (int i = 0; i < 10; ++i)
    {
        taps.inputMid.pushMid (left, left, 8);
        taps.tapOutput (left, left, 8, frame);
    }

    // At this point there are 10 queued frames and 80 samples in each of the three streams.
    taps.flush();
    EXPECT_EQ (taps.numFramesReady(), 0);
    EXPECT_EQ (taps.inputMid.numReady(), 0);
    EXPECT_EQ (taps.outputMid.numReady(), 0);
    EXPECT_EQ (taps.outputSide.numReady(), 0);

    // What comes after the flush is read normally.
    taps.tapOutput (left, left, 8, frame);
    EXPECT_EQ (taps.numFramesReady(), 1);
    EXPECT_EQ (taps.outputMid.numReady(), 8);
}

TEST (Taps, FlushWhileTheReaderRunsNeverYieldsStaleOrTornData)
{
    // The producer writes a rising count and flushes now and then; the reader must only ever see
    // runs of consecutive values (a flush may skip ahead, never go back or repeat).
    Taps::Stream stream;
    std::atomic<bool> done { false };

    // 20000 rounds of 97 samples push the values 1 to 1940000. All of these are below 2^24 and so
    // exact in float, which lets strict comparisons detect any repeat.
    std::thread producer ([&]
                          {
        std::vector<float> block (97);
        float next = 1.0f;
        for (int round = 0; round < 20000; ++round)
        {
            for (auto& s : block)
                s = next++;
            stream.pushMid (block.data(), nullptr, (int) block.size());
            // Every seventh round flushes from the producer's side while the reader may be partway
            // through a pop.
            if (round % 7 == 0)
                stream.flush();
        }
        done = true; });

    std::vector<float> out (4096);
    float last = 0.0f;
    bool ordered = true;

    // The reader keeps going after the producer finishes until the stream is empty, so samples
    // pushed after the last flush are read too.
    while (! done.load() || stream.numReady() > 0)
    {
        const int got = stream.pop (out.data(), (int) out.size());
        for (int i = 0; i < got; ++i)
        {
            // Strictly greater rejects both repeats and backward steps, while gaps left by a flush
            // still pass.
            ordered = ordered && out[(size_t) i] > last;
            last = out[(size_t) i];
        }
    }

    producer.join();
    EXPECT_TRUE (ordered);

    // Still a working queue afterwards: a flush then a fresh block reads back exactly.
    stream.flush();
    const float tail[3] = { 1.0f, 2.0f, 3.0f };
    stream.pushMid (tail, nullptr, 3);
    ASSERT_EQ (stream.pop (out.data(), (int) out.size()), 3);
    EXPECT_EQ (out[0], 1.0f);
    EXPECT_EQ (out[2], 3.0f);
}

} // namespace tallowfen::hw
