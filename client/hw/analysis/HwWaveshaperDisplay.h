#pragma once

#include "HwSineCaptureDisplay.h"

namespace tallowfen::hw
{

/** Display kind 11: the captured output against the input over one period (the static curve)
    with a dot where the live input level lies on it. Message thread only. */
class WaveshaperDisplay final : public SineCaptureDisplay
{
public:
    explicit WaveshaperDisplay (const LookAndFeel& lookAndFeel);

    juce::String caption() const override { return "TUBE"; }
    float preferredWidth() const override { return 220.0f; }
    void paintGlass (juce::Graphics& g, juce::Rectangle<float> glass) override;

    /** (input, output) of the sample in the first eighth of the capture whose input lies
        nearest the live peak (limited to the test amplitude); the earlier one on a tie;
        (0, 0) for an empty capture. */
    juce::Point<float> liveDot() const noexcept;

    /** True while the live peak is high enough to show the dot. */
    bool showsDot() const noexcept;

    /** The square the curve is drawn in for a glass area: centred, side min(w - 16, h - 10). */
    static juce::Rectangle<float> squareOf (juce::Rectangle<float> glass) noexcept;

    /** The loop over one period in `square`: sample 0, samples 1 to n/2 - 1, back to sample 0;
        empty for an empty capture. Reuses the display's path. */
    const juce::Path& loopPath (juce::Rectangle<float> square);

private:
    juce::Point<float> map (juce::Rectangle<float> square, float in, float out) const noexcept;
};

} // namespace tallowfen::hw
