/*
 * Keeps a rolling 240-tick history of input and output peak levels in dB, plus the newest
 * threshold, and paints it as an envelope plot. feed reduces one tick's meter frames to their
 * largest input and output peaks, stores them in the slot at writeIndex and moves writeIndex on
 * one place, so that slot becomes the newest and the next one the oldest. paintGlass reads the
 * rings oldest first through inputAt and outputAt and draws the input as a filled area, the output
 * as a line and the threshold as a level line. Neither path allocates, because the rings are fixed
 * arrays and the path's space is reserved up front.
 */
#include "HwEnvelopeDisplay.h"

#include <algorithm>
#include <cmath>

namespace tallowfen::hw
{

namespace
{
    // A floor of -120 dB stands in for silence, so log10 of 0 never yields minus infinity; -120 dB
    // also lies far below the plot's -60 dB bottom.
    constexpr float floorDb = -120.0f;
    constexpr float plotSpanDb = 60.0f; // 0 dB at the top, -60 dB at the bottom
    constexpr float labelColumn = 30.0f;

    float levelDb (float peak)
    {
        // Worked values: a peak of 0.5 gives 20·log10 0.5 ≈ -6.02 dB, a peak of 1e-7 gives -140 dB
        // and is raised to -120, and a peak of 0 goes straight to -120.
        return peak > 0.0f ? std::max (20.0f * std::log10 (peak), floorDb) : floorDb;
    }
} // namespace

EnvelopeDisplay::EnvelopeDisplay (const LookAndFeel& lf) : Display (lf, "Envelope")
{
    inputLevels.fill (floorDb);
    outputLevels.fill (floorDb);
    // Reserves room for every history point plus the corner and close steps, so rebuilding the
    // path while painting does not grow it.
    path.preallocateSpace (3 * (historyLength + 4));
}

void EnvelopeDisplay::feed (const UiFeed& feed)
{
    // A tick that brings no frames adds no point, so the history only advances when meter data
    // arrives.
    if (feed.frameCount <= 0 || feed.frames == nullptr)
        return;

    // The threshold reflects this tick alone: when every frame reports 0, the line is hidden until
    // a later tick reports a threshold again.
    hasThreshold = false;
    float in = 0.0f, out = 0.0f;

    for (int i = 0; i < feed.frameCount; ++i)
    {
        const auto& frame = feed.frames[i];
        in = std::max (in, frame.inPeak);
        out = std::max (out, frame.outPeak);

        // Bypassed frames carry 0 and so never draw a line.
        if (frame.thresholdDb != 0.0f)
        {
            hasThreshold = true;
            // When several frames carry a threshold, the last one wins.
            thresholdDb = frame.thresholdDb;
        }
    }

    inputLevels[(size_t) writeIndex] = levelDb (in);
    outputLevels[(size_t) writeIndex] = levelDb (out);
    // After 240 writes the index wraps back to 0; because slot(age) is (writeIndex + age) % 240,
    // age 0 always maps to the oldest point.
    writeIndex = (writeIndex + 1) % historyLength;
    repaint();
}

void EnvelopeDisplay::paintGlass (juce::Graphics& g, juce::Rectangle<float> area)
{
    const auto& theme = lookAndFeel->theme;
    g.setColour (theme.displayGlass);
    g.fillRect (area);

    const auto plot = area.withWidth (std::max (area.getWidth() - labelColumn, 0.0f));
    // 0 dB maps to the plot top and -60 dB to the bottom, so -30 dB lands halfway; levels outside
    // that span are clamped to the edges.
    const auto yFor = [&] (float db) { return plot.getBottom() - plot.getHeight() * std::clamp ((db + plotSpanDb) / plotSpanDb, 0.0f, 1.0f); };
    // Spreads the 240 points over the plot width, with point 0 at the left edge and point 239 at
    // the right edge.
    const auto xFor = [&] (int i) { return plot.getX() + (float) i * plot.getWidth() / (historyLength - 1); };

    // Draws lines at 0, -12, -24, -36 and -48 dB; -60 gets no line because the loop stops before
    // reaching it.
    for (int db = 0; db > -plotSpanDb; db -= 12)
    {
        const auto y = yFor ((float) db);
        g.setColour (theme.displayGrid);
        g.drawHorizontalLine (juce::roundToInt (y), plot.getX(), plot.getRight());
        drawGridLabel (g, juce::String (db), { plot.getRight() + 3.0f, y - 7.0f, 28.0f, 14.0f }, juce::Justification::centredLeft);
    }

    path.clear();
    // The input area starts and ends on the plot's bottom edge, so closing the path makes a filled
    // shape under the curve.
    path.startNewSubPath (plot.getBottomLeft());

    for (int i = 0; i < historyLength; ++i)
        path.lineTo (xFor (i), yFor (inputAt (i)));

    path.lineTo (plot.getBottomRight());
    path.closeSubPath();
    g.setColour (theme.traceB.withMultipliedAlpha (0.3f));
    g.fillPath (path);

    path.clear();

    for (int i = 0; i < historyLength; ++i)
    {
        // The output is an open line, so its first point starts a new subpath rather than joining
        // the bottom corner.
        if (i == 0)
            path.startNewSubPath (xFor (i), yFor (outputAt (i)));
        else
            path.lineTo (xFor (i), yFor (outputAt (i)));
    }

    g.setColour (theme.traceC);
    g.strokePath (path, juce::PathStrokeType (1.6f));

    if (hasThreshold)
    {
        g.setColour (theme.traceA);
        g.drawHorizontalLine (juce::roundToInt (yFor (thresholdDb)), plot.getX(), plot.getRight());
    }
}

} // namespace tallowfen::hw
