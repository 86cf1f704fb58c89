/*
 * Draws a transfer plot: captured output against captured input inside a centred square, with a
 * grid, a dashed unity diagonal, axis labels and a dot at the live level. map turns an (in, out)
 * pair into square coordinates with the same waveScale on both axes, so ±m spans the square.
 * loopPath draws from the first half of the capture, and liveDot picks a sample from its first
 * eighth. Within paintGlass the shared path and stroke members first hold the diagonal and are
 * then overwritten by the loop.
 */
#include "HwWaveshaperDisplay.h"

#include <algorithm>
#include <cmath>

namespace tallowfen::hw
{

namespace
{
    constexpr float dotVisible = 0.0001f; // live peaks at or below this show no dot
} // namespace

WaveshaperDisplay::WaveshaperDisplay (const LookAndFeel& lf) : SineCaptureDisplay (lf, "Transfer") {}

juce::Rectangle<float> WaveshaperDisplay::squareOf (juce::Rectangle<float> glass) noexcept
{
    // For a 220 × 120 glass the side is min(204, 110) = 110. A small enough glass gives zero or
    // less, which paintGlass checks for.
    const auto s = std::min (glass.getWidth() - 16.0f, glass.getHeight() - 10.0f);
    return juce::Rectangle<float> (s, s).withCentre (glass.getCentre());
}

juce::Point<float> WaveshaperDisplay::map (juce::Rectangle<float> square, float in, float out) const noexcept
{
    const auto m = waveScale();
    const auto half = square.getWidth() / 2;
    // The y axis is flipped so that positive output goes up; an input or output equal to m lands
    // on the square's edge.
    return { square.getCentreX() + in * half / m, square.getCentreY() - out * half / m };
}

bool WaveshaperDisplay::showsDot() const noexcept
{
    return livePeak > dotVisible;
}

juce::Point<float> WaveshaperDisplay::liveDot() const noexcept
{
    const auto n = std::min (capture.input.size(), capture.output.size());

    if (n == 0)
        return {};

    // The upper bound is clamped at zero so std::clamp always gets low ≤ high, even for a negative
    // amplitude.
    const auto target = std::clamp (livePeak, 0.0f, std::max (capture.amplitude, 0.0f));
    size_t best = 0;

    // Only the first eighth of the input is searched, capped at n - 1, so 400 samples scan indices
    // 0 to 50. The strict < keeps the earlier sample on a tie.
    for (size_t i = 1; i <= std::min (capture.input.size() / 8, n - 1); ++i)
        if (std::abs (capture.input[i] - target) < std::abs (capture.input[best] - target))
            best = i;

    return { capture.input[best], capture.output[best] };
}

const juce::Path& WaveshaperDisplay::loopPath (juce::Rectangle<float> square)
{
    path.clear();
    const auto n = std::min (capture.input.size(), capture.output.size());

    if (n == 0)
        return path;

    const auto start = map (square, capture.input[0], capture.output[0]);
    path.startNewSubPath (start);

    if (n >= 2)
    {
        // Stops before n / 2, so n = 400 draws samples 0 to 199 and then returns to sample 0; n =
        // 2 gives just a line from the start point back to itself.
        for (size_t i = 1; i < n / 2; ++i)
            path.lineTo (map (square, capture.input[i], capture.output[i]));

        path.lineTo (start);
    }

    return path;
}

void WaveshaperDisplay::paintGlass (juce::Graphics& g, juce::Rectangle<float> area)
{
    const auto& theme = lookAndFeel->theme;
    g.setColour (theme.displayGlass);
    g.fillRect (area);

    const auto square = squareOf (area);

    // Only the background is drawn when the glass is too small for a square.
    if (square.getWidth() <= 0.0f)
        return;

    // The 0.5 line comes last, so the brighter centre cross lies on top where it meets the other
    // grid lines.
    for (const auto at : { 0.25f, 0.75f, 0.5f })
    {
        g.setColour (at == 0.5f ? theme.displayGrid.brighter (0.2f) : theme.displayGrid);
        g.drawVerticalLine (juce::roundToInt (square.getX() + at * square.getWidth()), square.getY(), square.getBottom());
        g.drawHorizontalLine (juce::roundToInt (square.getY() + at * square.getHeight()), square.getX(), square.getRight());
    }

    const float dashes[] = { 3.0f, 4.0f };
    // Corner to corner of the square is where output equals input, since map scales both axes
    // alike.
    path.clear();
    path.startNewSubPath (square.getBottomLeft());
    path.lineTo (square.getTopRight());
    juce::PathStrokeType (1.0f).createDashedStroke (stroke, path, dashes, 2);
    g.setColour (theme.displayInk.withMultipliedAlpha (0.3f));
    g.fillPath (stroke);

    if (isEmpty())
        return;

    // loopPath rebuilds path, which is free again once the diagonal has been filled.
    const auto& loop = loopPath (square);

    for (const auto& [width, alpha] : { std::pair { 4.0f, 0.25f }, std::pair { 1.8f, 1.0f } })
    {
        g.setColour (theme.traceA.withMultipliedAlpha (alpha));
        g.strokePath (loop, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    const auto s = square.getWidth();
    drawGridLabel (g, "IN", { square.getX() + s - 24.0f, square.getY() + s - 12.0f, 22.0f, 12.0f }, juce::Justification::centredRight);
    drawGridLabel (g, "OUT", { square.getX() + 2.0f, square.getY(), 28.0f, 12.0f }, juce::Justification::centredLeft);

    if (showsDot())
    {
        const auto dot = liveDot();
        // Mapped like the loop, so the dot lands on a captured sample of the curve.
        const auto at = map (square, dot.x, dot.y);
        g.setColour (theme.traceA.withMultipliedAlpha (0.3f));
        g.fillEllipse (juce::Rectangle<float> (14.0f, 14.0f).withCentre (at));
        g.setColour (juce::Colours::white);
        g.fillEllipse (juce::Rectangle<float> (6.0f, 6.0f).withCentre (at));
    }
}

} // namespace tallowfen::hw
