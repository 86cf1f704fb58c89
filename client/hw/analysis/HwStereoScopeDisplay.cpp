/*
 * Copies the newest mid and side output samples and derives from them a smoothed mid/side energy
 * balance and an auto-zoom scale. It then paints a dot scope with a cross grid, diagonals and L/R
 * marks, plus a bar growing from the centre for the balance. feed does all the measuring, and only
 * on ticks with new samples. paintGlass only reads mid, side, correlation and scale, and draws no
 * dots and no bar fill until a feed has set hasData.
 */
#include "HwStereoScopeDisplay.h"

#include <algorithm>
#include <cmath>

namespace tallowfen::hw
{

namespace
{
    constexpr float correlationRate = 4.0f; // 1 / (0.25 s)
    constexpr float scaleRelease = 1.5f; // s
    constexpr float peakFloor = 1.0e-6f;
    constexpr double energyFloor = 1.0e-12;
    constexpr float barStrip = 16.0f;
    constexpr float dotSize = 1.4f;

    float finite (float x) noexcept { return std::isfinite (x) ? x : 0.0f; }
} // namespace

StereoScopeDisplay::StereoScopeDisplay (const LookAndFeel& lf) : Display (lf, "Stereo") {}

std::vector<Display::TraceKey> StereoScopeDisplay::traceKeys()
{
    return { { "STEREO", "traceStereo" } };
}

void StereoScopeDisplay::feed (const UiFeed& feed)
{
    // Such ticks leave everything as it was and skip the repaint; the size check also keeps offset
    // below from going negative.
    if (feed.newSamples <= 0 || feed.outputMid == nullptr || feed.outputSide == nullptr || feed.windowSize < windowLength)
        return;

    hasData = true;
    // The newest samples sit at the window's end: a window of 1500 gives offset 476 and reads
    // samples 476 to 1499.
    const auto offset = feed.windowSize - windowLength;
    double m = 0.0, s = 0.0;
    auto peak = peakFloor;

    // One NaN or infinity would stick in the smoothed correlation and the zoom for good.
    for (int i = 0; i < windowLength; ++i)
    {
        const auto a = finite (feed.outputMid[offset + i]), b = finite (feed.outputSide[offset + i]);
        mid[(size_t) i] = a;
        side[(size_t) i] = b;
        m += (double) a * a;
        s += (double) b * b;
        // The peak sums both magnitudes, so no dot's horizontal or vertical distance from the
        // centre can exceed scale.
        peak = std::max (peak, std::abs (a) + std::abs (b));
    }

    const auto total = m + s;
    // The balance is +1 for all mid, -1 for all side and 0 for equal energy: m = 3, s = 1 gives
    // 0.5. A silent window reads 0.
    const auto instant = std::isfinite (total) && total > energyFloor ? (float) ((m - s) / total) : 0.0f;
    // One-pole smoothing with a 0.25 s time constant: a tick of 0.25 s closes about 63% of the
    // gap.
    correlation += (1.0f - std::exp (-correlationRate * feed.dt)) * (instant - correlation);

    // Two huge finite samples can still sum to infinity here.
    if (! std::isfinite (peak))
        peak = peakFloor;

    // The zoom widens at once and narrows towards the peak with a 1.5 s time constant, so after
    // each feed scale stays at or above peak.
    if (peak > scale)
        scale = peak;
    else
        scale += (1.0f - std::exp (-feed.dt / scaleRelease)) * (peak - scale);

    repaint();
}

juce::String StereoScopeDisplay::caption() const
{
    return hasData ? correlationText (correlation) : juce::String();
}

juce::String StereoScopeDisplay::correlationText (float value)
{
    // The dead zone makes tiny values read "0.00" rather than carry a sign: 0.004 reads "0.00",
    // and -0.3 reads the minus sign plus "0.30".
    const auto v = std::abs (value) < 0.005f ? 0.0f : value;
    const auto magnitude = juce::String (std::abs (v), 2);
    return v > 0.0f ? "+" + magnitude : v < 0.0f ? juce::String::fromUTF8 ("\xe2\x88\x92") + magnitude
                                                 : magnitude;
}

void StereoScopeDisplay::paintGlass (juce::Graphics& g, juce::Rectangle<float> area)
{
    const auto& theme = lookAndFeel->theme;
    g.setColour (theme.displayGlass);
    g.fillRect (area);

    const auto b = std::min (area.getHeight(), barStrip);
    const auto above = area.withTrimmedBottom (b);
    // The scope square fits above the bar strip with a 6 px margin; when it has no room, the grid,
    // labels and dots are all skipped.
    const auto side_ = std::min (above.getHeight(), area.getWidth()) - 6.0f;
    const auto c = juce::Point<float> (area.getCentreX(), above.getCentreY());
    const auto r = side_ / 2;

    if (side_ > 0.0f)
    {
        const auto d = 0.7f * r;
        g.setColour (theme.displayGrid.withMultipliedAlpha (1.4f));
        g.drawLine (c.x - d, c.y - d, c.x + d, c.y + d, 1.0f);
        g.drawLine (c.x - d, c.y + d, c.x + d, c.y - d, 1.0f);

        g.setColour (theme.displayGrid);
        g.drawVerticalLine (juce::roundToInt (c.x), c.y - r, c.y + r);
        g.drawHorizontalLine (juce::roundToInt (c.y), c.x - r, c.x + r);

        auto font = theme.font (7.6f, true);
        g.setFont (font);
        g.setColour (theme.displayInk.withMultipliedAlpha (0.7f));
        const auto l = 0.78f * r;
        g.drawText ("L", juce::Rectangle<float> (12.0f, 12.0f).withCentre ({ c.x - l, c.y - l }), juce::Justification::centred, false);
        g.drawText ("R", juce::Rectangle<float> (12.0f, 12.0f).withCentre ({ c.x + l, c.y - l }), juce::Justification::centred, false);

        if (hasData && traceOn ("traceStereo"))
        {
            // The scale maps to 92% of the radius: with scale 0.5 and r 100, k is 184, so a side
            // value of 0.25 lands 46 px right. The 1.0e-4 floor keeps the divisor from nearing
            // zero.
            const auto k = 0.92f * r / std::max (scale, 1.0e-4f);
            g.setColour (theme.traceB.brighter (0.3f).withMultipliedAlpha (0.55f));

            // Every second sample is drawn, 512 dots; side runs horizontally and mid upwards.
            for (size_t i = 0; i < (size_t) windowLength; i += 2)
                g.fillRect (c.x + side[i] * k - dotSize / 2, c.y - mid[i] * k - dotSize / 2, dotSize, dotSize);
        }
    }

    const auto stripTop = area.getBottom() - b;
    // The bar sits 6 px inside the strip on each side, so a 16 px strip leaves it 4 px high.
    const auto bar = juce::Rectangle<float> (area.getX() + 6.0f, stripTop + 6.0f, std::max (area.getWidth() - 12.0f, 0.0f), std::max (b - 12.0f, 0.0f));
    g.setColour (juce::Colours::white.withAlpha (0.12f));
    g.fillRoundedRectangle (bar, 1.5f);
    g.setColour (theme.displayInk.withMultipliedAlpha (0.5f));
    g.fillRect (juce::Rectangle<float> (bar.getCentreX() - 0.5f, bar.getY() - 2.0f, 1.0f, bar.getHeight() + 4.0f));

    if (hasData)
    {
        // The range -1 to +1 maps from the bar's left edge to its right edge, and the fill spans
        // from the centre to that point: 0.5 fills the centre-to-75% stretch.
        const auto to = bar.getX() + bar.getWidth() * (0.5f + 0.5f * std::clamp (correlation, -1.0f, 1.0f));
        g.setColour (theme.traceA);
        g.fillRoundedRectangle (juce::Rectangle<float>::leftTopRightBottom (std::min (to, bar.getCentreX()), bar.getY(), std::max (to, bar.getCentreX()), bar.getBottom()),
                                1.5f);
    }
}

} // namespace tallowfen::hw
