#pragma once

#include "HwDisplay.h"

#include <array>

namespace tallowfen::hw
{

/** Display kind 8: a mid/side scope of the newest 1024 output samples (mono is a vertical
    line) with an auto-scaling zoom and a smoothed correlation bar. Message thread only. */
class StereoScopeDisplay final : public Display
{
public:
    static constexpr int windowLength = 1024; // samples shown

    explicit StereoScopeDisplay (const LookAndFeel& lookAndFeel);

    /** Copies and measures the newest 1024 output samples on ticks that bring new ones; a
        sample that is not a finite number reads as 0. Allocates nothing. Message thread. */
    void feed (const UiFeed& feed) override;

    /** "" before the first data, else the correlation as "+0.85", "0.00" or "−0.32". */
    juce::String caption() const override;

    /** A correlation as text: two decimals, "+" above 0, U+2212 below, nothing within 0.005 of 0. */
    static juce::String correlationText (float value);

    bool wantsSamples() const override { return true; }
    float preferredWidth() const override { return 210.0f; }
    /** The traces the strip offers switches for. Any thread. */
    static std::vector<TraceKey> traceKeys();
    void paintGlass (juce::Graphics& g, juce::Rectangle<float> glass) override;

    float correlationValue() const noexcept { return correlation; } // -1 (all side) to +1 (all mid)
    float zoomScale() const noexcept { return scale; } // largest |mid| + |side|, slowly released
    bool hasSamples() const noexcept { return hasData; }

private:
    std::array<float, windowLength> mid {}, side {};
    float correlation = 0.0f;
    float scale = 1.0f;
    bool hasData = false;
};

} // namespace tallowfen::hw
