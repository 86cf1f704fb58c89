#pragma once

#include "HwSineCaptureDisplay.h"

namespace tallowfen::hw
{

/** Display kind 12: bars for harmonics 1 to 10 of the capture relative to the fundamental.
    Message thread only. */
class HarmonicBarsDisplay final : public SineCaptureDisplay
{
public:
    static constexpr float floorDb = -84.0f; // the plot's bottom; a level at or below draws no bar

    explicit HarmonicBarsDisplay (const LookAndFeel& lookAndFeel);

    juce::String caption() const override { return "ADDED"; }
    float preferredWidth() const override { return 320.0f; }
    void paintGlass (juce::Graphics& g, juce::Rectangle<float> glass) override;

    /** The bar of harmonic k (1 to 10) in a glass area, or empty when none is drawn: an empty
        capture, a level at or below -84 dB, or a harmonic above the first with the HARMONICS
        trace off. */
    juce::Rectangle<float> barOf (juce::Rectangle<float> glass, int k) const;
};

} // namespace tallowfen::hw
