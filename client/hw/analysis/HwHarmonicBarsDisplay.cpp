/*
 * Draws the capture's first ten harmonic levels as bars in ten equal slots, on a plot running from
 * 0 dB at the top to -84 dB at the bottom. barOf and paintGlass both take their geometry from
 * plotOf, so a bar returned by barOf matches the painted one.
 */
#include "HwHarmonicBarsDisplay.h"

#include <algorithm>

namespace tallowfen::hw
{

namespace
{
    constexpr int slots = 10;
    constexpr float barShare = 0.56f; // of a slot's width

    struct Plot
    {
        float x, width, top, bottom;
    };

    Plot plotOf (juce::Rectangle<float> glass)
    {
        // The plot height is the glass height minus the 14 px label row, then minus 4 px of
        // margin, each step clamped at 0 so a tiny glass gives an empty plot rather than a
        // negative one.
        const auto ph = std::max (std::max (glass.getHeight() - 14.0f, 0.0f) - 4.0f, 0.0f);
        return { glass.getX() + 2.0f, std::max (glass.getWidth() - 4.0f, 0.0f), glass.getY() + 2.0f, glass.getY() + 2.0f + ph };
    }

    float heightOf (const Plot& plot, float db)
    {
        using B = HarmonicBarsDisplay;
        // Linear in dB: -42 dB fills half the plot height, 0 dB and above fill all of it, and -84
        // dB and below fill none.
        return (plot.bottom - plot.top) * std::clamp ((db - B::floorDb) / -B::floorDb, 0.0f, 1.0f);
    }
} // namespace

HarmonicBarsDisplay::HarmonicBarsDisplay (const LookAndFeel& lf) : SineCaptureDisplay (lf, "Harmonics") {}

juce::Rectangle<float> HarmonicBarsDisplay::barOf (juce::Rectangle<float> glass, int k) const
{
    // k counts from 1, so harmonic 1 reads harmonicsDb[0]; k must stay within 1 to 10.
    const auto db = capture.harmonicsDb[(size_t) k - 1];

    if (isEmpty() || db <= floorDb || (k > 1 && ! traceOn ("traceHarm")))
        return {};

    const auto plot = plotOf (glass);
    const auto q = plot.width / slots;
    const auto h = heightOf (plot, db);
    // Each bar takes 56% of its slot, centred: in a 30 px slot it is 16.8 px wide and starts 6.6
    // px in.
    return { plot.x + (float) (k - 1) * q + q * (1.0f - barShare) / 2, plot.bottom - h, barShare * q, h };
}

void HarmonicBarsDisplay::paintGlass (juce::Graphics& g, juce::Rectangle<float> area)
{
    const auto& theme = lookAndFeel->theme;
    g.setColour (theme.displayGlass);
    g.fillRect (area);

    const auto plot = plotOf (area);
    g.setColour (theme.displayGrid);

    // Grid lines fall at 0, -20, -40, -60 and -80 dB.
    for (int db = 0; db >= -80; db -= 20)
        g.drawHorizontalLine (juce::roundToInt (plot.bottom - heightOf (plot, (float) db)), plot.x, plot.x + plot.width);

    const auto q = plot.width / slots;

    for (int k = 1; k <= slots; ++k)
    {
        drawGridLabel (g, "H" + juce::String (k), { plot.x + (float) (k - 1) * q, plot.bottom + 2.0f, q, 12.0f }, juce::Justification::centred);
        const auto bar = barOf (area, k);

        if (bar.isEmpty())
            continue;

        // The fundamental is drawn in faded traceB with no outline, which sets it apart from the
        // added harmonics drawn in traceA with a faint 1 px outline.
        if (k == 1)
        {
            g.setColour (theme.traceB.withMultipliedAlpha (0.55f));
            g.fillRect (bar);
        }
        else
        {
            g.setColour (theme.traceA);
            g.fillRect (bar);
            const auto outline = bar.expanded (1.0f);
            g.setColour (theme.traceA.withMultipliedAlpha (0.25f));
            g.drawRect (outline.withSize (std::max (outline.getWidth(), 0.0f), std::max (outline.getHeight(), 0.0f)), 1.0f);
        }
    }
}

} // namespace tallowfen::hw
