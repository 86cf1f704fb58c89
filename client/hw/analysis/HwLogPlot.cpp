/*
 * Maps frequency to x and back on the shared 20 Hz to 20 kHz log plot, labels its grid, reads a
 * response curve at any frequency and fills a spectrum's area. xFor clamps the frequency and hzAt
 * clamps the fraction, so both stay on the plot.
 */
#include "HwLogPlot.h"

#include <algorithm>
#include <cmath>

namespace tallowfen::hw::logplot
{

float xFor (float hz, float left, float width) noexcept
{
    // For example, 200 Hz on a plot 300 px wide from 0 gives (2.30103 - 1.30103) × 300 / 3 = 100
    // px, one decade in.
    return left + (std::log10 (std::clamp (hz, lowHz, highHz)) - log10LowHz) * width / decades;
}

float hzAt (float x, float left, float width) noexcept
{
    // A zero or negative width gives 20 Hz instead of dividing by zero.
    const auto t = width > 0.0f ? std::clamp ((x - left) / width, 0.0f, 1.0f) : 0.0f;
    return std::pow (10.0f, log10LowHz + decades * t);
}

bool isDecadeLine (float hz) noexcept
{
    return hz == 100.0f || hz == 1000.0f || hz == 10000.0f;
}

juce::String gridLabel (float hz)
{
    return hz < 1000.0f ? juce::String (juce::roundToInt (hz)) : juce::String (juce::roundToInt (hz / 1000.0f)) + "k";
}

float levelAt (const ResponseCurve& curve, float hz) noexcept
{
    if (curve.empty())
        return 0.0f;

    if (hz <= curve.front().first)
        return curve.front().second;

    // Here hz lies above the first point, so next is never begin and std::prev (next) is a real
    // point.
    const auto next = std::lower_bound (curve.begin(), curve.end(), hz, [] (const auto& point, float f) { return point.first < f; });

    if (next == curve.end())
        return curve.back().second;

    const auto& [f1, l1] = *next;
    const auto& [f0, l0] = *std::prev (next);

    // Points at or below 0 Hz have no logarithm; they can only be the first point, handled above.
    if (f1 <= f0 || f0 <= 0.0f)
        return l1;

    // With points at 100 and 1000 Hz, 316 Hz gives t ≈ 0.5, halfway between their levels.
    const auto t = std::log (hz / f0) / std::log (f1 / f0);
    return l0 + t * (l1 - l0);
}

void paintSpectrumArea (juce::Graphics& g, const juce::Path& edge, juce::Path& scratch, juce::Rectangle<float> plot, juce::Colour trace)
{
    // Closes a copy of the edge, so the edge stroked afterwards has no lines along the plot's
    // bottom.
    scratch = edge;
    scratch.lineTo (plot.getBottomRight());
    scratch.lineTo (plot.getBottomLeft());
    scratch.closeSubPath();
    g.setGradientFill (juce::ColourGradient (trace.withMultipliedAlpha (0.42f), 0.0f, plot.getY(), trace.withMultipliedAlpha (0.06f), 0.0f, plot.getBottom(), false));
    g.fillPath (scratch);
    g.setColour (trace.interpolatedWith (juce::Colours::white, 0.55f).withMultipliedAlpha (0.55f));
    g.strokePath (edge, juce::PathStrokeType (0.8f));
}

} // namespace tallowfen::hw::logplot
