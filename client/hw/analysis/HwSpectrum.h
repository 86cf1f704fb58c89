#pragma once

#include "HwUiFeed.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <utility>
#include <vector>

namespace tallowfen::hw
{

/** Turns the newest 4096 samples of a signal into 2048 magnitude bins in dB with a
    Hann-windowed transform. A full-scale sine centred on a bin reads about +6 dB there, a
    0.5 one 0 dB. The transform, the window and the work area are made with the object, so
    analysing allocates nothing. Message thread. */
class Spectrum
{
public:
    static constexpr int order = 12;
    static constexpr int size = 1 << order; // samples analysed
    static constexpr int numBins = size / 2; // bins from DC up to just below half the rate
    static constexpr float floorDb = -140.0f; // level of a silent bin

    using Bins = std::array<float, numBins>;

    Spectrum();

    /** Analyses the last min(count, 4096) of count samples into out (dB, >= -140), the newest
        sample last in the frame and silence before fewer than 4096. A sample that is not a
        finite number counts as silence. Message thread; no allocation. */
    void analyse (const float* samples, int count, Bins& out);

private:
    juce::dsp::FFT fft { order };
    juce::dsp::WindowingFunction<float> window { (size_t) size, juce::dsp::WindowingFunction<float>::hann, true, 0.0f };
    std::vector<float> buffer; // twice the frame: the frequency-only transform's work area
};

/** A 60-band spectrum of the output mid signal from 20 Hz to 20 kHz, one sixth of an octave
    per band, that jumps up at once and falls at 12 dB per second. Before its first analysis
    the bands start at 0 dB and fall; the first analysis starts them from -140 dB. Message
    thread. */
class SpectrumTrace
{
public:
    static constexpr int numBands = 60;

    SpectrumTrace() = default;

    /** Analyses the feed's output mid window when the tick brought new samples and the window
        is full, else lets every band fall by 12 dB/s times the tick's dt. Message thread. */
    void feed (const UiFeed& feed);

    /** The band level at hz in dB, interpolated between band centres on a log-frequency scale;
        the first band below its centre (and for anything not above 20 Hz), the last above its
        centre. Message thread. */
    float at (float hz) const;

    /** The displayed band levels in dB. Message thread. */
    const std::array<float, numBands>& levels() const noexcept { return bands; }

    /** True once an analysis has happened. Message thread. */
    bool isInitialised() const noexcept { return initialised; }

    /** First and last bin (inclusive) that band j averages at sampleRate Hz: +-1 semitone around
        its centre, never bin 0 nor past the last bin. The last lies below the first when no bin
        is that narrow. Any thread. */
    static std::pair<int, int> bandBins (int band, double sampleRate) noexcept;

private:
    void fall (float dt) noexcept;

    Spectrum spectrum;
    Spectrum::Bins bins {}; // the latest analysis, dB
    std::array<float, numBands> bands {}; // displayed levels, dB
    double sampleRate = 44100.0; // of the analysed signal, Hz
    bool initialised = false; // an analysis has happened
};

} // namespace tallowfen::hw
