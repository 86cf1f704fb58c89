/*
 * Finds the loudest bin of the output spectrum between 40 Hz and 4 kHz, refines it to a
 * fundamental frequency and reads the levels of its first numHarmonics multiples from the same
 * spectrum. feed does this on each tick that brings new output samples and a full analysis window.
 * paintGlass draws the whole spectrum as a faint trace on a log-frequency axis, then bars at the
 * fundamental and at each harmonic that stays within highHz. A fundamentalHz of 0 means no peak
 * reached -70 dB, and then no bars are drawn.
 */
#include "HwHarmonicsDisplay.h"
#include "HwLogPlot.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace tallowfen::hw
{

namespace
{
    constexpr float lowestFundamentalHz = 40.0f, highestFundamentalHz = 4000.0f;
    constexpr float quietDb = -70.0f; // a louder peak counts as a fundamental
    constexpr int harmonicReach = 2; // bins either side searched for a harmonic's level
    constexpr float plotSpanDb = 100.0f;
    constexpr float barWidth = 5.0f;
} // namespace

HarmonicsDisplay::HarmonicsDisplay (const LookAndFeel& lf) : Display (lf, "Harmonics")
{
    bins.fill (Spectrum::floorDb);
    harmonicLevels.fill (Spectrum::floorDb);
    path.preallocateSpace (3 * (Spectrum::numBins + 2));
}

std::pair<int, int> HarmonicsDisplay::searchBins (double rate) noexcept
{
    const auto binHz = rate / Spectrum::size;
    // Bounding the search to bins 2 through numBins - 2 keeps h - 1 and h + 1, which the
    // interpolation reads, inside the spectrum.
    return { std::max ((int) std::floor (lowestFundamentalHz / binHz), 2), std::min ((int) std::floor (highestFundamentalHz / binHz), Spectrum::numBins - 2) };
}

int HarmonicsDisplay::barsShown() const noexcept
{
    int k = 0;

    // A fundamental above highHz counts no bars, so nothing but the spectrum is drawn even though
    // fundamentalHz is set.
    while (fundamentalHz > 0.0f && k < numHarmonics && (float) (k + 1) * fundamentalHz <= logplot::highHz)
        ++k;

    return k;
}

void HarmonicsDisplay::feed (const UiFeed& feed)
{
    sampleRate = feed.sampleRate > 0.0 ? feed.sampleRate : 44100.0;

    // On a skipped tick the previous bins and fundamental stay on screen; only the rate is
    // updated.
    if (feed.newSamples <= 0 || feed.outputMid == nullptr || feed.windowSize < Spectrum::size)
        return;

    spectrum.analyse (feed.outputMid, feed.windowSize, bins);

    const auto binHz = sampleRate / Spectrum::size;
    const auto [lo, hi] = searchBins (sampleRate);
    int h = -1;

    // The strict comparison keeps the lowest of equal peaks; an empty range (lo not below hi)
    // leaves h at -1 and clears the fundamental.
    for (int k = lo; k < hi; ++k)
        if (h < 0 || bins[(size_t) k] > bins[(size_t) h])
            h = k;

    if (h < 0 || bins[(size_t) h] < quietDb)
    {
        fundamentalHz = 0.0f;
        repaint();
        return;
    }

    // A parabola through the peak and its neighbours places the true peak between bins: with -10,
    // -4 and -7 dB the denominator is -9 and d = 0.5 × -3 / -9 ≈ 0.17 bin towards the louder upper
    // neighbour. Three equal levels give a zero denominator and d = 0.
    const auto below = bins[(size_t) h - 1], peak = bins[(size_t) h], above = bins[(size_t) h + 1];
    const auto denominator = below - 2.0f * peak + above;
    const auto d = denominator != 0.0f ? 0.5f * (below - above) / denominator : 0.0f;
    fundamentalHz = (float) ((h + d) * binHz);

    for (int k = 1; k <= numHarmonics; ++k)
    {
        // The nearest bin to the k-th multiple and up to 2 bins either side are searched for the
        // maximum, clipped at the spectrum's ends; a multiple beyond the last bin finds nothing
        // and keeps floorDb.
        const auto m = (int) std::lround (k * fundamentalHz / binHz);
        auto level = Spectrum::floorDb;
        auto found = false;

        for (int b = std::max (m - harmonicReach, 0); b <= std::min (m + harmonicReach, Spectrum::numBins - 1); ++b)
        {
            level = found ? std::max (level, bins[(size_t) b]) : bins[(size_t) b];
            found = true;
        }

        harmonicLevels[(size_t) k - 1] = level;
    }

    repaint();
}

void HarmonicsDisplay::paintGlass (juce::Graphics& g, juce::Rectangle<float> area)
{
    const auto& theme = lookAndFeel->theme;
    g.setColour (theme.displayGlass);
    g.fillRect (area);

    // 30 px stay free on the right and 12 px below for labels.
    const auto pw = std::max (area.getWidth() - 30.0f, 0.0f), ph = std::max (area.getHeight() - 12.0f, 0.0f);
    const auto left = area.getX(), top = area.getY(), bottom = top + ph;
    // Frequencies below 20 Hz are clamped to 20 Hz, so log10 never sees 0 for the DC end.
    const auto xFor = [&] (double hz) { return left + (float) (std::log10 (std::max (hz, 20.0)) - logplot::log10LowHz) * pw / logplot::decades; };
    // 0 dB sits at the top and -100 dB at the bottom: -50 dB falls halfway.
    const auto yFor = [&] (float db) { return bottom - ph * std::clamp ((db + plotSpanDb) / plotSpanDb, 0.0f, 1.0f); };

    g.setColour (theme.displayGrid);

    for (const auto hz : logplot::gridHz)
    {
        // The lines at the plot's two ends are skipped because they coincide with its edges.
        if (hz == logplot::lowHz || hz == logplot::highHz)
            continue;

        const auto x = xFor (hz);
        g.setColour (theme.displayGrid);
        g.drawVerticalLine (juce::roundToInt (x), top, bottom);

        if (logplot::isDecadeLine (hz))
            drawGridLabel (g, logplot::gridLabel (hz), { x - 20.0f, bottom + 1.0f, 40.0f, 12.0f }, juce::Justification::centred);
    }

    // Above a few hundred hertz many bins share a pixel column: the path keeps the first, the
    // lowest and the highest point and the last of each column, which covers the same pixels
    // as every bin would at a fraction of the stroking work.
    const auto binHz = sampleRate / Spectrum::size;
    path.clear();
    auto first = true;
    auto column = std::numeric_limits<int>::min();
    juce::Point<float> lowest, highest, last;

    const auto add = [&] (juce::Point<float> p)
    {
        if (std::exchange (first, false))
            path.startNewSubPath (p);
        else
            path.lineTo (p);
    };

    const auto flush = [&]
    {
        if (column == std::numeric_limits<int>::min())
            return;

        // The two extremes are added in x order so the stroke does not double back within a
        // column; last then joins on to the next column's first point.
        for (const auto p : lowest.x <= highest.x ? std::array { lowest, highest } : std::array { highest, lowest })
            add (p);

        add (last);
    };

    // Bin 0 (DC) and any bin outside lowHz to highHz are left out of the trace.
    for (int k = 1; k < Spectrum::numBins; ++k)
    {
        const auto hz = k * binHz;

        if (hz < logplot::lowHz || hz > logplot::highHz)
            continue;

        const juce::Point<float> p (xFor (hz), yFor (bins[(size_t) k]));

        // Entering a new pixel column flushes the previous column's extremes, then starts the new
        // column from its first point.
        if ((int) std::floor (p.x) != column)
        {
            flush();
            column = (int) std::floor (p.x);
            add (p);
            lowest = highest = p;
        }

        // y grows downwards, so lowest is the point with the largest y, the quietest bin in the
        // column.
        lowest = p.y > lowest.y ? p : lowest;
        highest = p.y < highest.y ? p : highest;
        last = p;
    }

    flush();

    g.setColour (theme.traceB.withMultipliedAlpha (0.45f));
    g.strokePath (path, juce::PathStrokeType (1.0f));

    if (fundamentalHz <= 0.0f)
        return;

    const auto bar = [&] (double hz, float db)
    {
        const auto x = xFor (hz), y = yFor (db);
        // Each bar reaches from its level down to the plot bottom, its height clamped at 0.
        const auto box = juce::Rectangle<float> (x - barWidth / 2, y, barWidth, std::max (bottom - y, 0.0f));
        g.fillRect (box);
        return box;
    };

    // The fundamental gets its own colour and no label.
    if (barsShown() > 0)
    {
        g.setColour (theme.traceC);
        bar (fundamentalHz, harmonicLevels[0]);
    }

    // On a log axis the upper harmonics of a low fundamental stand a few pixels apart: a label
    // that would run into one already drawn is left out (its bar stays).
    const auto labelFont = gridLabelFont();
    juce::Rectangle<float> lastLabel;

    for (int k = 2; k <= barsShown(); ++k)
    {
        g.setColour (theme.traceA);
        const auto box = bar ((double) k * fundamentalHz, harmonicLevels[(size_t) k - 1]);
        const auto text = "H" + juce::String (k);
        const juce::Rectangle<float> area { box.getCentreX() - 14.0f, box.getY() - 14.0f, 28.0f, 12.0f };
        const auto inked = area.withSizeKeepingCentre (labelFont.getStringWidthFloat (text) + 2.0f, area.getHeight());

        // Labels are only checked against the last one drawn: the bars step to the right, so that
        // label is the one a new label reaches first.
        if (! lastLabel.isEmpty() && inked.intersects (lastLabel))
            continue;

        drawGridLabel (g, text, area, juce::Justification::centred);
        lastLabel = inked;
    }

    // The fundamental is shown rounded to whole hertz in the top right corner.
    drawGridLabel (g, juce::String (juce::roundToInt (fundamentalHz)) + " Hz", { left, top, pw, 14.0f }, juce::Justification::centredRight);
}

} // namespace tallowfen::hw
