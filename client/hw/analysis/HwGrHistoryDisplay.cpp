/*
 * Keeps three rings of length slots. Each tick that brings meter frames writes one slot: the
 * deepest unbypassed gain reduction and the largest input and output peaks in dBFS. feed then
 * picks the vertical scale from the ring's deepest entry unless fixedScale pins it. paintGlass
 * reads each ring from writeIndex onwards, so the oldest entry sits at the left edge and the
 * newest at the right.
 */
#include "HwGrHistoryDisplay.h"

#include "HwFrameLevels.h"

#include <algorithm>
#include <cmath>

namespace tallowfen::hw
{
namespace
{
    constexpr float labelsRight = 34.0f, labelsBelow = 14.0f; // room for level and time labels
    constexpr float deepScale = 40.0f, normalScale = 20.0f;
    constexpr float deepThresholdDb = -19.0f; // any entry below this switches to the deep scale
    constexpr float bandCentre = 0.7f, bandHalf = 0.28f, bandFloorDb = -60.0f;
    constexpr float timeGridAlpha = 0.6f;
    constexpr float inBandAlpha = 0.16f, outBandAlpha = 0.45f, areaAlpha = 0.22f, labelAlpha = 0.8f;
    constexpr float lineWidth = 1.8f;
} // namespace

GrHistoryDisplay::GrHistoryDisplay (const LookAndFeel& lf) : Display (lf, "Gain reduction history")
{
    gr.fill (0.0f);
    in.fill (FrameLevels::floorDb);
    out.fill (FrameLevels::floorDb);
}

void GrHistoryDisplay::feed (const UiFeed& f)
{
    // A tick without frames writes nothing, so the history pauses rather than filling with
    // silence.
    if (f.frameCount <= 0)
        return;

    float pi = 0.0f, po = 0.0f;
    for (int i = 0; i < f.frameCount; ++i)
    {
        pi = std::max (pi, f.frames[i].inPeak);
        po = std::max (po, f.frames[i].outPeak);
    }

    // When every frame was bypassed the slot holds 0, and a positive value is clamped to 0, so the
    // curve stays within the 0 to -scale plot.
    gr[(size_t) writeIndex] = std::min (FrameLevels::deepestReduction (f).value_or (0.0f), 0.0f);
    in[(size_t) writeIndex] = FrameLevels::toDb (pi);
    out[(size_t) writeIndex] = FrameLevels::toDb (po);
    writeIndex = (writeIndex + 1) % length;

    // The whole ring is checked, so one reduction deeper than -19 dB keeps the 40 dB scale until
    // it scrolls out 180 ticks later.
    const float deepest = std::min (0.0f, *std::min_element (gr.begin(), gr.end()));
    if (fixedScale > 0.0f)
        scale = fixedScale;
    else
        scale = deepest < deepThresholdDb ? deepScale : normalScale;

    repaint();
}

const std::vector<float>& GrHistoryDisplay::gridLevels() const
{
    static const std::vector<float> deep { 0, -6, -12, -20, -40 }, mid { 0, -3, -6, -10, -15, -20 }, shallow { 0, -3, -6, -10 };
    // The default scale of 20 picks the mid set, because 20 is not above 20; deep needs a scale
    // above 20, and shallow a fixed scale of 12 or less.
    return scale > 20.0f ? deep : scale > 12.0f ? mid : shallow;
}

void GrHistoryDisplay::paintGlass (juce::Graphics& g, juce::Rectangle<float> glassArea)
{
    const auto& theme = lookAndFeel->theme;
    const float px = glassArea.getX(), py = glassArea.getY();
    const float pw = std::max (glassArea.getWidth() - labelsRight, 0.0f);
    const float ph = std::max (glassArea.getHeight() - labelsBelow, 0.0f);
    // Ring position 0 lands on the left edge and position length - 1 (179) on px + pw.
    const auto xAt = [&] (int i) { return px + (float) i * pw / (float) (length - 1); };
    // 0 dB sits at the top and -scale at the bottom: -10 dB on the 20 dB scale falls halfway down,
    // and anything deeper than -scale is pinned to the bottom.
    const auto yAt = [&] (float v) { return py + juce::jlimit (0.0f, 1.0f, -v / scale) * ph; };
    // writeIndex holds the oldest entry, so i = 0 is the oldest tick and i = length - 1 the
    // newest.
    const auto slot = [this] (int i) { return (size_t) ((writeIndex + i) % length); };

    // Time grid: -6 s at the left, now at the right.
    for (int k = 0; k <= 3; ++k)
    {
        // k from 0 to 2 labels -6, -4 and -2 s to the right of its line; k = 3 is "now",
        // right-aligned so it ends at the right edge.
        const float x = (float) juce::roundToInt (px + (float) k * pw / 3.0f);
        g.setColour (theme.displayGrid.withMultipliedAlpha (timeGridAlpha));
        g.fillRect (x, py, 1.0f, ph);

        if (k < 3)
            drawGridLabel (g, juce::String (2 * k - 6) + " s", { x, py + ph + 2.0f, 40.0f, 12.0f }, juce::Justification::centredLeft);
        else
            drawGridLabel (g, "now", { x - 40.0f, py + ph + 2.0f, 40.0f, 12.0f }, juce::Justification::centredRight);
    }

    g.setFont (theme.font (8.0f, false));
    for (const float v : gridLevels())
    {
        g.setColour (theme.displayGrid);
        g.fillRect (px, (float) juce::roundToInt (yAt (v)), pw, 1.0f);
        g.setColour (theme.traceA.withAlpha (labelAlpha));
        g.drawText (juce::String ((int) v), juce::Rectangle<float> (px + pw + 4.0f, yAt (v) - 7.0f, 30.0f, 14.0f),
                    juce::Justification::centredLeft, true);
    }

    const float c = py + bandCentre * ph;
    const auto fillBand = [&] (const std::array<float, length>& ring, juce::Colour colour)
    {
        // The band's half-thickness grows linearly from 0 at -60 dBFS and below to 28% of the plot
        // height at 0 dBFS: -30 dBFS gives 14% of the height on each side of the centre line,
        // which sits 70% of the way down.
        const auto half = [&] (float v) { return bandHalf * ph * juce::jlimit (0.0f, 1.0f, (v - bandFloorDb) / -bandFloorDb); };
        band.clear();
        // The path runs left to right along the upper edge and back along the lower edge, so one
        // closed path fills a band symmetric about c.
        band.startNewSubPath (px, c);
        for (int i = 0; i < length; ++i)
            band.lineTo (xAt (i), c - half (ring[slot (i)]));
        for (int i = length - 1; i >= 0; --i)
            band.lineTo (xAt (i), c + half (ring[slot (i)]));
        band.closeSubPath();
        g.setColour (colour);
        g.fillPath (band);
    };

    if (traceOn ("traceIn"))
        fillBand (in, theme.displayInk.withAlpha (inBandAlpha));
    if (traceOn ("traceOut"))
        fillBand (out, theme.traceB.withAlpha (outBandAlpha));

    if (traceOn ("traceGr"))
    {
        area.clear();
        line.clear();
        // The area starts at the top-left corner and closes at the top-right one, so the fill
        // shades from the 0 dB line down to the curve.
        area.startNewSubPath (px, py);
        for (int i = 0; i < length; ++i)
        {
            const juce::Point<float> p (xAt (i), yAt (gr[slot (i)]));
            area.lineTo (p);
            if (i == 0)
                line.startNewSubPath (p);
            else
                line.lineTo (p);
        }
        area.lineTo (px + pw, py);
        area.closeSubPath();

        g.setColour (theme.traceA.withAlpha (areaAlpha));
        g.fillPath (area);
        g.setColour (theme.traceA.withAlpha (1.0f));
        g.strokePath (line, juce::PathStrokeType (lineWidth));

        const float h = std::max (ph - 4.0f, 0.0f);
        const juce::Rectangle<float> box (px + 6.0f, py + 2.0f, std::max (pw - 12.0f, 0.0f), h);
        g.setFont (theme.font (theme.fontSize + 2.0f, true));
        // The readout is the newest entry, and the box is trimmed to at most its bottom 22 px so
        // the text sits in the lower right corner.
        g.drawText (juce::String (gr[slot (length - 1)], 1) + " dB", box.withTrimmedTop (h - std::min (22.0f, h)),
                    juce::Justification::bottomRight, true);
    }
}

} // namespace tallowfen::hw
