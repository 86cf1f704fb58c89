#pragma once

#include "HwDisplay.h"

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace tallowfen::hw
{

/** The unit's static transfer curve (output over input level, -60 to 0 dB) as the transfer
    probe measured it, with the threshold and ratio it shows, and a live trail of where the
    signal sits, one point per tick. Message thread only. */
class TransferDisplay final : public Display
{
public:
    using Point = std::pair<float, float>; // (input dB, output dB)

    static constexpr int trailLength = 90; // live points kept
    static constexpr float quietDb = -90.0f; // ticks with a quieter input add no point

    explicit TransferDisplay (const LookAndFeel& lookAndFeel);

    /** Adds at most one live point from the tick's frames. */
    void feed (const UiFeed& feed) override;
    void paintGlass (juce::Graphics& g, juce::Rectangle<float> glass) override;
    /** The measured ratio, drawn on the right of the title row. */
    juce::String caption() const override { return measuredRatio(); }

    /** The input level, dBFS, where the curve starts to compress; none on a straight or short curve. */
    std::optional<float> measuredThreshold() const;
    /** The ratio over the curve's top 6 dB ("4.0:1", "13:1", "∞:1"), or empty when it shows none. */
    juce::String measuredRatio() const;

    std::array<Point, trailLength> points; // live ring, (input dB, output dB)
    int writeIndex = 0; // next ring slot
    int pointCount = 0; // valid ring points, 0..90
    std::vector<Point> curve; // the probe's curve, rising input; replaced by the display unit

private:
    juce::Path curvePath, trailPath; // reused on every paint
};

} // namespace tallowfen::hw
