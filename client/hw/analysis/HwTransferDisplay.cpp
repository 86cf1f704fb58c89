/*
 * Keeps a ring of the last 90 live (input, output) level points and a transfer curve supplied from
 * outside. It reads a threshold and a ratio off that curve and draws everything on a square -60 to
 * 0 dB grid. feed only appends to the ring and repaints. measuredThreshold and measuredRatio read
 * only curve and hold no state, so each paint and caption computes them again. paintGlass draws
 * the grid, unity line, threshold, curve and then the trail, leaving the newest live dot on top.
 */
#include "HwTransferDisplay.h"

#include "HwFrameLevels.h"

#include <cmath>

namespace tallowfen::hw
{
namespace
{
    constexpr float rangeDb = 60.0f; // both axes run from -60 to 0 dB
    constexpr float kneeDropDb = 1.0f; // gain lost before the threshold is called
    constexpr float ratioSpanDb = 5.999f; // the top stretch the ratio is read over
    constexpr float flatDy = 0.001f; // a rise at or below this reads as infinite ratio
    constexpr float noRatio = 1.1f, wholeRatio = 10.0f;
    constexpr float unityAlpha = 0.4f, thresholdAlpha = 0.45f, glowAlpha = 0.22f, trailAlpha = 0.35f, dotAlpha = 0.3f;
    constexpr float glowWidth = 4.5f, curveWidth = 1.9f;

    const juce::String infinity = juce::String::fromUTF8 ("\xe2\x88\x9e");
} // namespace

TransferDisplay::TransferDisplay (const LookAndFeel& lf) : Display (lf, "Transfer")
{
    // Slots beyond pointCount are never drawn; the fill only gives them a defined value.
    points.fill ({ FrameLevels::floorDb, FrameLevels::floorDb });
}

void TransferDisplay::feed (const UiFeed& f)
{
    const auto levels = FrameLevels::of (f);
    // Quiet ticks add no point and do not repaint, so the trail stays on the last loud points.
    if (levels.samples == 0 || levels.inDb < quietDb)
        return;

    points[(size_t) writeIndex] = { levels.inDb, levels.outDb };
    // After 90 points the ring wraps and overwrites its oldest slot, while pointCount stays at 90.
    writeIndex = (writeIndex + 1) % trailLength;
    pointCount = std::min (pointCount + 1, trailLength);
    repaint();
}

std::optional<float> TransferDisplay::measuredThreshold() const
{
    if (curve.size() < 3)
        return std::nullopt;

    // The reference is the gain at the curve's first point minus 1 dB, and the point just before
    // the first gain below it is returned. For example, with (-60,-60), (-30,-30), (-20,-21.5),
    // the gain at -20 is -1.5, below -1, so the threshold is -30.
    const float d0 = curve[0].second - curve[0].first - kneeDropDb;
    for (size_t i = 1; i < curve.size(); ++i)
        if (curve[i].second - curve[i].first < d0)
            return curve[i - 1].first;

    return std::nullopt;
}

juce::String TransferDisplay::measuredRatio() const
{
    if (curve.size() <= 2)
        return {};

    const auto& top = curve.back();
    // Walks down from the top point to the first point at least 6 dB below it in input. For
    // example, with top (0,-15) and (-6,-16.5), dx is 6 and dy is 1.5, giving "4.0:1"; 13.4 rounds
    // to "13:1"; and below 1.1 nothing shows. A flat or falling output reads as infinite.
    for (size_t i = curve.size() - 1; i-- > 0;)
    {
        const auto& q = curve[i];
        if (q.first > top.first - ratioSpanDb)
            continue;

        const float dx = top.first - q.first, dy = top.second - q.second;
        if (dy <= flatDy)
            return infinity + ":1";

        const float r = dx / dy;
        if (r < noRatio)
            return {};
        return (r >= wholeRatio ? juce::String (juce::roundToInt (r)) : juce::String (r, 1)) + ":1";
    }

    // No point lies 6 dB below the top.
    return {};
}

void TransferDisplay::paintGlass (juce::Graphics& g, juce::Rectangle<float> glassArea)
{
    const auto& theme = lookAndFeel->theme;
    // The square leaves room for labels: 24 px across and 14 px down. The shift of 8 px right and
    // 6 px up makes space for OUT on the left and IN below.
    const float s = std::min (glassArea.getWidth() - 24.0f, glassArea.getHeight() - 14.0f);
    if (s <= 0.0f)
        return;

    const auto sq = juce::Rectangle<float> (s, s).withCentre (glassArea.getCentre()).translated (8.0f, -6.0f);
    // -60 to 0 dB maps to 0 to 1, so -15 dB gives 0.75; anything outside is pinned to the edge.
    const auto frac = [] (float v) { return juce::jlimit (0.0f, 1.0f, (v + rangeDb) / rangeDb); };
    const auto at = [&] (const Point& p) { return juce::Point<float> (sq.getX() + frac (p.first) * s, sq.getBottom() - frac (p.second) * s); };

    g.setColour (theme.displayGrid);
    // Six lines per axis, one every 12 dB, rounded to whole pixels.
    for (int k = 0; k <= 5; ++k)
    {
        const float x = (float) juce::roundToInt (sq.getX() + 0.2f * (float) k * s);
        const float y = (float) juce::roundToInt (sq.getY() + 0.2f * (float) k * s);
        g.fillRect (x, sq.getY(), 1.0f, s);
        g.fillRect (sq.getX(), y, s, 1.0f);
    }

    drawGridLabel (g, "IN", { sq.getRight() - 30.0f, sq.getBottom() + 1.0f, 30.0f, 12.0f }, juce::Justification::centredRight);
    drawGridLabel (g, "OUT", { sq.getX() - 30.0f, sq.getY(), 28.0f, 12.0f }, juce::Justification::centredRight);

    g.setColour (theme.displayInk.withAlpha (unityAlpha));
    const float dashes[] = { 4.0f, 4.0f };
    // Points on this diagonal have output equal to input.
    g.drawDashedLine ({ sq.getBottomLeft(), sq.getTopRight() }, dashes, 2, 1.0f);

    if (const auto t = measuredThreshold())
    {
        g.setColour (theme.displayInk.withAlpha (thresholdAlpha));
        const float x = (float) juce::roundToInt (sq.getX() + frac (*t) * s);
        // A dotted line with 2 px dashes every 5 px; the last dash is cut at the square's bottom.
        for (float y = sq.getY(); y < sq.getBottom(); y += 5.0f)
            g.fillRect (x, y, 1.0f, std::min (2.0f, sq.getBottom() - y));
    }

    if (curve.size() >= 2)
    {
        curvePath.clear();
        curvePath.startNewSubPath (at (curve[0]));
        for (size_t i = 1; i < curve.size(); ++i)
            curvePath.lineTo (at (curve[i]));

        g.setColour (theme.traceA.withAlpha (glowAlpha));
        g.strokePath (curvePath, juce::PathStrokeType (glowWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.setColour (theme.traceA.withAlpha (1.0f));
        g.strokePath (curvePath, juce::PathStrokeType (curveWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    if (pointCount > 0)
    {
        // With writeIndex 3 and 3 points, the oldest slot is 0; once full, the oldest is the slot
        // writeIndex points at.
        const int oldest = (writeIndex - pointCount + trailLength) % trailLength;
        trailPath.clear();
        for (int i = 0; i < pointCount; ++i)
        {
            const auto p = at (points[(size_t) ((oldest + i) % trailLength)]);
            if (i == 0)
                trailPath.startNewSubPath (p);
            else
                trailPath.lineTo (p);
        }
        g.setColour (theme.traceB.withAlpha (trailAlpha));
        g.strokePath (trailPath, juce::PathStrokeType (1.0f));

        // Adding trailLength keeps the index non-negative when writeIndex is 0, giving slot 89.
        const auto newest = at (points[(size_t) ((writeIndex - 1 + trailLength) % trailLength)]);
        g.setColour (theme.traceA.withAlpha (dotAlpha));
        g.fillEllipse (juce::Rectangle<float> (14.0f, 14.0f).withCentre (newest));
        g.setColour (juce::Colours::white);
        g.fillEllipse (juce::Rectangle<float> (6.0f, 6.0f).withCentre (newest));
    }
}

} // namespace tallowfen::hw
