#pragma once

#include "HwLookAndFeel.h"
#include "HwUiFeed.h"

#include <cmath>
#include <random>
#include <vector>

namespace tallowfen::hw::test
{

/** One look-and-feel with the default theme for the display tests. Message thread. */
inline const LookAndFeel& lookAndFeel()
{
    static const LookAndFeel lf { Theme {} };
    return lf;
}

/** Rolling windows and meter frames for one editor tick, built from signals; `feed()` hands
    them out as a UiFeed that borrows this object's storage. */
struct FeedSource
{
    std::vector<float> inputMid = std::vector<float> ((size_t) UiFeed::window);
    std::vector<float> outputMid = std::vector<float> ((size_t) UiFeed::window);
    std::vector<float> outputSide = std::vector<float> ((size_t) UiFeed::window);
    std::vector<MeterFrame> frames = std::vector<MeterFrame> (3);
    double sampleRate = 48000.0;

    /** One tick: every frame, new samples in full windows, at dt seconds. */
    UiFeed feed (float dt = 1.0f / 30.0f, int newSamples = 1600, int windowSize = UiFeed::window) const
    {
        UiFeed f;
        f.frames = frames.data();
        f.frameCount = (int) frames.size();
        f.sampleRate = sampleRate;
        f.dt = dt;
        f.inputMid = inputMid.data();
        f.outputMid = outputMid.data();
        f.outputSide = outputSide.data();
        f.windowSize = windowSize;
        f.newSamples = newSamples;
        return f;
    }

    static constexpr double twoPi = 6.283185307179586;

    /** Fills a window with a sine of `hz` and peak `amplitude`, phase `phase` radians. */
    void sine (std::vector<float>& window, double hz, float amplitude, double phase = 0.0) const
    {
        for (size_t i = 0; i < window.size(); ++i)
            window[i] = amplitude * (float) std::sin (twoPi * hz * (double) i / sampleRate + phase);
    }

    /** Fills a window with white noise in [-amplitude, amplitude). */
    static void noise (std::vector<float>& window, float amplitude, unsigned seed)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> dist (-amplitude, amplitude);

        for (auto& s : window)
            s = dist (rng);
    }

    /** Every frame with these peaks and this threshold. */
    void setFrames (float inPeak, float outPeak, float thresholdDb, bool bypassed = false)
    {
        for (auto& f : frames)
            f = { inPeak, outPeak, inPeak * inPeak / 2, outPeak * outPeak / 2, 0.0f, thresholdDb, 512, bypassed };
    }
};

} // namespace tallowfen::hw::test
