#pragma once

#include "HwDisplay.h"
#include "HwSpectrum.h"

#include <array>
#include <utility>

namespace tallowfen::hw
{

/** Display kind 5: the live output spectrum with bars on its fundamental (40 Hz to 4 kHz) and
    the harmonics up to the tenth. Message thread only. */
class HarmonicsDisplay final : public Display
{
public:
    static constexpr int numHarmonics = 10;

    explicit HarmonicsDisplay (const LookAndFeel& lookAndFeel);

    /** Analyses the newest 4096 output mid samples on ticks that bring new ones and finds the
        fundamental; allocates nothing. Message thread. */
    void feed (const UiFeed& feed) override;

    bool wantsSamples() const override { return true; }
    void paintGlass (juce::Graphics& g, juce::Rectangle<float> glass) override;

    /** The detected fundamental in Hz; 0 when there is none. */
    float fundamental() const noexcept { return fundamentalHz; }

    /** Bars drawn: the fundamental and its harmonics up to the tenth that lie at or below
        20 kHz; 0 without a fundamental. */
    int barsShown() const noexcept;

    /** Levels of harmonics 1-10 in dB; kept while no fundamental is found. */
    const std::array<float, numHarmonics>& harmonics() const noexcept { return harmonicLevels; }

    /** First bin searched and the bin the search stops before, at sampleRate Hz. Any thread. */
    static std::pair<int, int> searchBins (double sampleRate) noexcept;

private:
    Spectrum spectrum;
    Spectrum::Bins bins {}; // latest analysis, dB
    std::array<float, numHarmonics> harmonicLevels {}; // dB
    double sampleRate = 44100.0; // Hz
    float fundamentalHz = 0.0f; // 0: none
    juce::Path path; // reused while painting
};

} // namespace tallowfen::hw
