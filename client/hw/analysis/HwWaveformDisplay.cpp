/*
 * Draws the captured input and output as waveforms across the glass, over a grid of quarter lines
 * and a brighter centre line. When the "traceOut" trace is on and output samples exist, the output
 * is filled down to the centre line and then stroked twice. When "traceIn" is on, the input is
 * drawn dashed on top. Both traces reuse the inherited path and stroke members and share one
 * vertical scale from waveScale.
 */
#include "HwWaveformDisplay.h"

#include <algorithm>

namespace tallowfen::hw
{

WaveformDisplay::WaveformDisplay (const LookAndFeel& lf) : SineCaptureDisplay (lf, "Waveform") {}

juce::String WaveformDisplay::caption() const
{
    return juce::String::fromUTF8 ("IN \xc2\xb7 OUT");
}

void WaveformDisplay::paintGlass (juce::Graphics& g, juce::Rectangle<float> area)
{
    const auto& theme = lookAndFeel->theme;
    g.setColour (theme.displayGlass);
    g.fillRect (area);

    // Insets of 4 px at the sides and 6 px at the top and bottom; the clamps keep a glass smaller
    // than the insets from giving a negative size.
    const auto plot = juce::Rectangle<float> (area.getX() + 4.0f, area.getY() + 6.0f, std::max (area.getWidth() - 8.0f, 0.0f), std::max (area.getHeight() - 12.0f, 0.0f));
    const auto cy = plot.getCentreY();

    g.setColour (theme.displayGrid);

    for (const auto at : { 0.25f, 0.5f, 0.75f })
        g.drawVerticalLine (juce::roundToInt (plot.getX() + at * plot.getWidth()), plot.getY(), plot.getBottom());

    g.setColour (theme.displayGrid.brighter (0.2f));
    g.drawHorizontalLine (juce::roundToInt (cy), plot.getX(), plot.getRight());

    if (isEmpty())
        return;

    const auto m = waveScale();
    const auto n = capture.input.size();
    // Samples sit n - 1 intervals apart across the plot width, so 201 samples over 400 px gives a
    // 2 px step. The max with 1 avoids a division by zero for a single sample. The step comes from
    // the input's length and is used for both traces.
    const auto step = plot.getWidth() / (float) std::max ((int) n - 1, 1);
    // Rebuilds the shared path from w, where a sample equal to m reaches the plot's top edge and
    // -m its bottom. The lambda reads w[0], so w must not be empty.
    const auto wave = [&] (const std::vector<float>& w)
    {
        path.clear();
        path.startNewSubPath (plot.getX(), cy - plot.getHeight() / 2 * w[0] / m);

        for (size_t i = 1; i < w.size(); ++i)
            path.lineTo (plot.getX() + (float) i * step, cy - plot.getHeight() / 2 * w[i] / m);
    };

    if (traceOn ("traceOut") && ! capture.output.empty())
    {
        wave (capture.output);
        // Fills a copy, so path keeps the open wave for stroking; the two extra points close the
        // outline along the centre line.
        stroke = path;
        stroke.lineTo (plot.getRight(), cy);
        stroke.lineTo (plot.getX(), cy);
        stroke.closeSubPath();
        g.setColour (theme.traceA.withMultipliedAlpha (0.12f));
        g.fillPath (stroke);

        // The wide, faint pass goes first so the sharp line lies on top of its halo.
        for (const auto& [width, alpha] : { std::pair { 4.4f, 0.25f }, std::pair { 1.9f, 1.0f } })
        {
            g.setColour (theme.traceA.withMultipliedAlpha (alpha));
            g.strokePath (path, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }
    }

    if (traceOn ("traceIn"))
    {
        wave (capture.input);
        const float dashes[] = { 3.0f, 3.0f };
        // Writes the dashed outline into stroke, replacing the output's fill shape, which has
        // already been painted.
        juce::PathStrokeType (1.0f).createDashedStroke (stroke, path, dashes, 2);
        g.setColour (theme.displayInk.withMultipliedAlpha (0.55f));
        g.fillPath (stroke);
    }
}

} // namespace tallowfen::hw
