#include "HwSpectrum.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tallowfen::hw;

namespace
{

constexpr int frame = Spectrum::size;

Spectrum::Bins analysed (const std::vector<float>& samples)
{
    Spectrum spectrum;
    Spectrum::Bins bins {};
    spectrum.analyse (samples.data(), (int) samples.size(), bins);
    return bins;
}

std::vector<float> sineOnBin (int bin, float amplitude, int length = frame)
{
    std::vector<float> v ((size_t) length);
    for (int i = 0; i < length; ++i)
        v[(size_t) i] = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * bin * i / frame);
    return v;
}

// Fewer samples than a frame sit at its end with silence before them, more leave only their
// newest frame's worth, and a sample that is not a number counts as silence.
TEST (Spectrum, AnalysesTheNewestFrameWithTheNewestSampleLast)
{
    const auto noise = tallowfen::test::noise (10000, 7, 0.5f);
    const auto last = [&] (int n) { return std::vector<float> (noise.end() - n, noise.end()); };

    auto padded = std::vector<float> ((size_t) frame - 100, 0.0f);
    padded.insert (padded.end(), noise.end() - 100, noise.end());
    auto atFront = last (100);
    atFront.resize ((size_t) frame, 0.0f);

    auto broken = last (frame);
    auto mended = broken;
    broken[10] = std::numeric_limits<float>::quiet_NaN();
    broken[2000] = std::numeric_limits<float>::infinity();
    broken[4000] = -std::numeric_limits<float>::infinity();
    mended[10] = mended[2000] = mended[4000] = 0.0f;

    struct Row
    {
        const char* what;
        std::vector<float> input, sameAsFrame;
    };

    const Row rows[] = {
        { "100 samples at positions 3996-4095", last (100), padded },
        { "10000 samples: the last 4096", noise, last (frame) },
        { "non-finite samples as silence", broken, mended },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        const auto bins = analysed (row.input);
        EXPECT_EQ (bins, analysed (row.sameAsFrame));
        for (const auto level : bins)
            ASSERT_TRUE (std::isfinite (level));
    }

    EXPECT_NE (analysed (last (100)), analysed (atFront));
}

TEST (Spectrum, SilenceReadsTheFloorInEveryBin)
{
    for (const auto& silence : { std::vector<float> ((size_t) frame, 0.0f), std::vector<float>() })
        for (const auto level : analysed (silence))
            ASSERT_EQ (level, -140.0f);
}

// Golden values: tests/client/hw/analysis/spectrum_goldens.py.
TEST (Spectrum, AHalfScaleSineOnABinReadsZeroDecibels)
{
    const auto bins = analysed (sineOnBin (100, 0.5f));
    EXPECT_NEAR (bins[100], 0.0f, 0.05f);
    EXPECT_NEAR (bins[99], -6.0174f, 0.01f);
    EXPECT_NEAR (bins[101], -6.0174f, 0.01f);
    EXPECT_LT (bins[90], -60.0f);
}

//==============================================================================
UiFeed feedOf (const std::vector<float>& window, int newSamples, float dt, double rate = 48000.0)
{
    UiFeed f;
    f.sampleRate = rate;
    f.dt = dt;
    f.outputMid = window.empty() ? nullptr : window.data();
    f.windowSize = (int) window.size();
    f.newSamples = newSamples;
    return f;
}

double bandCentre (int j) { return 20.0 * std::pow (1000.0, (j + 0.5) / 60.0); }

TEST (SpectrumTrace, BandsCoverASemitoneEachSideOfTheirCentreWithoutDc)
{
    EXPECT_EQ (SpectrumTrace::bandBins (0, 48000.0), std::make_pair (1, 2));
    EXPECT_EQ (SpectrumTrace::bandBins (35, 48000.0), std::make_pair (95, 108));
    EXPECT_EQ (SpectrumTrace::bandBins (59, 48000.0), std::make_pair (1520, 1708));

    // At 8 kHz the top bands lie above the last bin: nothing to average.
    const auto [first, last] = SpectrumTrace::bandBins (59, 8000.0);
    EXPECT_EQ (last, 2047);
    EXPECT_GT (first, last);
}

// Before any analysis the bands start at 0 dB and fall at 12 dB/s; ticks without new samples
// or without a full window only let them fall. The first analysis starts them from the floor.
TEST (SpectrumTrace, BandsFallUntilAFullWindowArrives)
{
    SpectrumTrace trace;
    const auto sine = sineOnBin (100, 0.5f, 8192);
    const std::vector<float> shortWindow (sine.begin(), sine.begin() + frame - 1);

    struct Tick
    {
        const char* what;
        UiFeed feed;
        float band35; // expected level of the band that holds the sine, dB
        float band0Low, band0High; // bounds of a band far from it, dB
    };

    const Tick ticks[] = {
        { "no samples yet", feedOf ({}, 0, 0.5f), -6.0f, -6.0f, -6.0f },
        { "a window one short of a frame", feedOf (shortWindow, 100, 0.25f), -9.0f, -9.0f, -9.0f },
        { "a full window with nothing new", feedOf (sine, 0, 0.25f), -12.0f, -12.0f, -12.0f },
        { "the first analysis", feedOf (sine, 100, 0.25f), -9.6993f, -140.0f, -100.0f },
        { "silence afterwards", feedOf (std::vector<float> (8192, 0.0f), 100, 0.5f), -9.6993f - 6.0f, -140.0f, -100.0f },
    };

    for (const auto& tick : ticks)
    {
        SCOPED_TRACE (tick.what);
        trace.feed (tick.feed);
        EXPECT_NEAR (trace.levels()[35], tick.band35, 0.01f);
        EXPECT_GE (trace.levels()[0], tick.band0Low - 0.01f);
        EXPECT_LE (trace.levels()[0], tick.band0High + 0.01f);
    }
}

// Between band centres the level is interpolated on a log-frequency scale; outside them the
// nearest band holds.
TEST (SpectrumTrace, AtReadsTheBandsByFrequency)
{
    SpectrumTrace trace;
    const auto noise = tallowfen::test::noise (8192, 11, 0.5f);
    trace.feed (feedOf (noise, 8192, 1.0f / 30.0f));
    const auto& bands = trace.levels();

    struct Row
    {
        float hz;
        float expected;
    };

    const Row rows[] = {
        { 20.0f, bands[0] },
        { 0.0f, bands[0] },
        { -5.0f, bands[0] },
        { std::numeric_limits<float>::quiet_NaN(), bands[0] },
        { 30000.0f, bands[59] },
        { std::numeric_limits<float>::infinity(), bands[59] },
        { (float) bandCentre (20), bands[20] },
        { (float) std::sqrt (bandCentre (20) * bandCentre (21)), 0.5f * (bands[20] + bands[21]) },
    };

    for (const auto& row : rows)
        EXPECT_NEAR (trace.at (row.hz), row.expected, 1e-3f) << row.hz << " Hz";

    EXPECT_NE (bands[0], bands[59]);
    EXPECT_NE (bands[20], bands[21]);
}

} // namespace
