/*
 * Paints a log-frequency plot of a unit's measured response: a dB grid, the live output spectrum,
 * one dashed curve per face part, the filled whole response and labelled pills. feed() updates the
 * spectrum trace and setCurve() replaces stored curves, and each of them only asks for a repaint.
 * paintGlass() draws grid, spectrum, part curves, whole curve and then pills, in that order. Tags
 * need curve 0: without its points no part curve, fill or pill is drawn. The members path and fill
 * are scratch paths that each painting step rebuilds before it uses them.
 */
#include "HwProcessCurveDisplay.h"

#include "HwOutlineBox.h"
#include "HwTheme.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tallowfen::hw
{

namespace
{
    // The half-height used when the face gives a range that is not above 0.
    constexpr float defaultRangeDb = 18.0f;
    // With R = 18, levels clamp at ±19.44 dB, which lies 1.08 half-heights from the centre, just
    // outside the clipped plot.
    constexpr float overshoot = 1.08f; // curves are clamped just past the plot's edges
    constexpr float curveStepPx = 1.5f, spectrumStepPx = 2.0f;
    constexpr float tagStep = 1.02f; // about 350 steps from 20 Hz to 20 kHz
    constexpr float pillHeight = 14.0f, pillPadding = 14.0f, pillTop = 2.0f, pillClearance = 3.0f, pillDrop = 18.0f;
    // Maps -6 dB to the plot top and -96 dB to its bottom; e.g. -51 dB lands halfway down.
    constexpr float spectrumTopDb = -6.0f, spectrumSpanDb = 90.0f;

    // The font comes in by value, so the caller's font keeps its kerning.
    juce::Font kerned (juce::Font font, float kerning)
    {
        font.setExtraKerningFactor (kerning);
        return font;
    }

    juce::Font pillFont (const Theme& theme) { return kerned (theme.font (7.4f, true), 0.14f); }
} // namespace

ProcessCurveDisplay::ProcessCurveDisplay (const LookAndFeel& lf, const FaceSpec& face)
    : Display (lf, "Process curve"),
      spec (face),
      // A range of 0 or below would divide every level by 0.
      rangeDb (face.curveRangeDb > 0.0f ? face.curveRangeDb : defaultRangeDb),
      curves (face.responseParts.size() + 1)
{
    // Reserves room up front so that rebuilding the paths on every paint need not grow them.
    path.preallocateSpace (3 * 1024);
    fill.preallocateSpace (3 * 1024);
}

void ProcessCurveDisplay::feed (const UiFeed& feed)
{
    trace.feed (feed);
    repaint();
}

void ProcessCurveDisplay::setCurve (size_t index, ResponseCurve curve)
{
    // An out-of-range index is dropped silently, but the repaint still happens.
    if (index < curves.size())
        curves[index] = std::move (curve);

    repaint();
}

bool ProcessCurveDisplay::hasCurves() const
{
    return std::any_of (curves.begin(), curves.end(), [] (const ResponseCurve& c)
                        { return ! c.empty(); });
}

float ProcessCurveDisplay::responseAt (size_t index, float hz) const noexcept
{
    // A missing curve reads as 0 dB, the same as a flat one.
    return index < curves.size() ? logplot::levelAt (curves[index], hz) : 0.0f;
}

std::vector<ProcessCurveDisplay::Tag> ProcessCurveDisplay::tags() const
{
    std::vector<Tag> result;

    if (curves[0].empty())
        return result;

    for (size_t j = 0; j < spec.responseParts.size(); ++j)
    {
        // Face part j maps to curve j + 1, because curve 0 is the whole response.
        const auto part = j + 1;

        if (curves[part].empty())
            continue;

        for (const auto& tagSpec : spec.responseParts[j].tags)
        {
            // Flagged tags point at curve 0 because their level is measured against it. If the
            // scan range is empty, the tag keeps lowHz and 0 dB.
            Tag tag { tagSpec.label, tagSpec.lowHz, 0.0f, tagSpec.flag ? 0 : (int) part };
            // Limits the scan to the plot's frequency span.
            const auto low = std::max (tagSpec.lowHz, logplot::lowHz), high = std::min (tagSpec.highHz, logplot::highHz);
            // Starts below any absolute level, so the first sample always wins, even at exactly 0
            // dB.
            auto largest = -1.0f;

            // Steps geometrically: one octave, e.g. 100 to 200 Hz, takes about 35 steps.
            for (auto f = low; f <= high; f *= tagStep)
            {
                const auto partLevel = responseAt (part, f);
                // For flagged tags, the level is how far the whole response sits from the part,
                // e.g. whole -3 dB and part -5 dB give +2 dB.
                const auto level = tagSpec.flag ? responseAt (0, f) - partLevel : partLevel;

                // The strict comparison keeps the lowest frequency among equal peaks.
                if (std::abs (level) > largest)
                {
                    largest = std::abs (level);
                    tag.hz = f;
                    tag.db = level;
                }
            }

            result.push_back (std::move (tag));
        }
    }

    return result;
}

std::vector<Display::TraceKey> ProcessCurveDisplay::traceKeys()
{
    return { { "SPECTRUM", "traceSpectrum" }, { "CURVES", "traceCurves" } };
}

juce::String ProcessCurveDisplay::caption() const
{
    return juce::String::fromUTF8 ("\xc2\xb1") + juce::String (juce::roundToInt (rangeDb)) + " dB";
}

juce::Rectangle<float> ProcessCurveDisplay::plotOf (juce::Rectangle<float> glass) noexcept
{
    // Leaves 24 px on the left for dB labels, 4 px on the right, 6 px on top and 14 px below for
    // Hz labels. Width and height never go below 0.
    return { glass.getX() + 24.0f, glass.getY() + 6.0f, std::max (glass.getWidth() - 28.0f, 0.0f), std::max (glass.getHeight() - 20.0f, 0.0f) };
}

float ProcessCurveDisplay::yFor (juce::Rectangle<float> plot, float db) const noexcept
{
    const auto limited = std::clamp (db, -overshoot * rangeDb, overshoot * rangeDb);
    // Example: with R = 18 and a 100 px plot, +9 dB sits 25 px above the centre.
    return plot.getCentreY() - limited * (plot.getHeight() / 2) / rangeDb;
}

template <typename LevelAt>
void ProcessCurveDisplay::buildResponsePath (juce::Rectangle<float> plot, LevelAt&& levelAt)
{
    path.clear();
    auto first = true;

    // The 0.1 px tolerance lets accumulated float steps still reach the right edge.
    for (auto x = plot.getX(); x <= plot.getRight() + 0.1f; x += curveStepPx)
    {
        const auto t = std::clamp ((x - plot.getX()) / std::max (plot.getWidth(), 1.0f), 0.0f, 1.0f);
        // t from 0 to 1 maps to lowHz × 1000^t, three decades across the plot width.
        const auto y = yFor (plot, levelAt (logplot::lowHz * std::pow (1000.0f, t)));

        // std::exchange returns the old flag, so only the first point starts the sub-path.
        if (std::exchange (first, false))
            path.startNewSubPath (x, y);
        else
            path.lineTo (x, y);
    }
}

std::vector<juce::Rectangle<float>> ProcessCurveDisplay::pillBoxes (const std::vector<Tag>& list, juce::Rectangle<float> plot) const
{
    const auto font = pillFont (lookAndFeel->theme);
    std::vector<juce::Rectangle<float>> placed;
    placed.reserve (list.size());

    for (const auto& tag : list)
    {
        const auto width = font.getStringWidthFloat (tag.label) + pillPadding;
        // Centres the pill on its frequency and keeps it inside the plot. A pill wider than the
        // plot sticks to the left edge.
        const auto x = std::clamp (logplot::xFor (tag.hz, plot.getX(), plot.getWidth()) - width / 2, plot.getX(), std::max (plot.getRight() - width, plot.getX()));
        auto box = juce::Rectangle<float> (x, plot.getY() + pillTop, width, pillHeight);

        // Rescans from the start after each drop, because the new position may hit a box that was
        // already checked. Ends once the box clears every placed box.
        for (auto moved = true; moved;)
        {
            moved = false;

            for (const auto& other : placed)
                if (other.expanded (pillClearance).intersects (box))
                {
                    box.translate (0.0f, pillDrop);
                    moved = true;
                    break;
                }
        }

        placed.push_back (box);
    }

    return placed;
}

void ProcessCurveDisplay::paintTitleRow (juce::Graphics& g, juce::Rectangle<float> row)
{
    const auto& theme = lookAndFeel->theme;
    const auto font = kerned (theme.font (8.5f, true), 0.18f);
    g.setFont (font);
    g.setColour (theme.displayInk);
    g.drawText ("PROCESS CURVE", row, juce::Justification::centredLeft, true);

    if (traceOn ("traceSpectrum"))
    {
        g.setColour (theme.traceB.interpolatedWith (juce::Colours::white, 0.55f));
        // Puts the second caption 22 px past the measured width of the title.
        g.drawText ("SPECTRUM POST", row.withTrimmedLeft (font.getStringWidthFloat ("PROCESS CURVE") + 22.0f), juce::Justification::centredLeft, true);
    }
}

void ProcessCurveDisplay::paintGlass (juce::Graphics& g, juce::Rectangle<float> area)
{
    const auto& theme = lookAndFeel->theme;
    g.setColour (theme.displayGlass);
    g.fillRect (area);

    const auto plot = plotOf (area);
    const auto xFor = [&] (float hz)
    { return logplot::xFor (hz, plot.getX(), plot.getWidth()); };

    for (const auto hz : logplot::gridHz)
    {
        const auto x = xFor (hz);
        // Decade lines use the full grid colour; the other lines use half its alpha.
        g.setColour (logplot::isDecadeLine (hz) ? theme.displayGrid : theme.displayGrid.withMultipliedAlpha (0.5f));
        g.drawVerticalLine (juce::roundToInt (x), plot.getY(), plot.getBottom());
        drawGridLabel (g, logplot::gridLabel (hz), { x - 20.0f, plot.getBottom() + 2.0f, 40.0f, 11.0f }, juce::Justification::centred);
    }

    for (const auto step : { -1.0f, -0.5f, 0.0f, 0.5f, 1.0f })
    {
        const auto v = step * rangeDb;
        const auto y = yFor (plot, v);
        const auto whole = juce::roundToInt (v);
        // The 0 dB line is drawn stronger than the others.
        g.setColour (theme.displayGrid.withMultipliedAlpha (step == 0.0f ? 1.6f : 0.5f));
        g.drawHorizontalLine (juce::roundToInt (y), plot.getX(), plot.getRight());
        // With R = 18 the labels read -18, -9, 0, +9, +18.
        drawGridLabel (g, (whole > 0 ? "+" : "") + juce::String (whole), { plot.getX() - 24.0f, y - 6.0f, 20.0f, 12.0f }, juce::Justification::centredRight);
    }

    // Computed before the clip so that the pills, drawn after the clip is restored, can reuse the
    // list. It is empty when curves are off or curve 0 has no points.
    const auto list = traceOn ("traceCurves") && ! curves[0].empty() ? tags() : std::vector<Tag> {};

    {
        // Clips to the plot so overshooting curves and the spectrum stay off the labels.
        juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (plot.getSmallestIntegerContainer());

        if (trace.isInitialised() && traceOn ("traceSpectrum"))
        {
            path.clear();
            auto first = true;

            for (auto x = plot.getX(); x <= plot.getRight() + 0.1f; x += spectrumStepPx)
            {
                const auto level = trace.at (logplot::hzAt (x, plot.getX(), plot.getWidth()));
                const auto y = plot.getY() + plot.getHeight() * std::clamp ((spectrumTopDb - level) / spectrumSpanDb, 0.0f, 1.0f);

                if (std::exchange (first, false))
                    path.startNewSubPath (x, y);
                else
                    path.lineTo (x, y);
            }

            logplot::paintSpectrumArea (g, path, fill, plot, theme.traceB);
        }

        // Returning here restores the clip through the saved state. The pills are skipped too, and
        // their list is already empty in this case.
        if (curves[0].empty())
            return;

        // Part curves go first, so the whole response is painted over them.
        if (curves.size() >= 2 && traceOn ("traceCurves"))
        {
            const float dashes[] = { 5.0f, 4.0f };
            g.setColour (theme.traceA.interpolatedWith (juce::Colours::white, 0.45f).withMultipliedAlpha (0.75f));

            for (size_t c = 1; c < curves.size(); ++c)
            {
                if (curves[c].empty())
                    continue;

                buildResponsePath (plot, [&] (float hz)
                                   { return logplot::levelAt (curves[c], hz); });
                // fill serves as the output for the dashed outline, and path is rebuilt for each
                // curve.
                juce::PathStrokeType (1.2f).createDashedStroke (fill, path, dashes, 2);
                g.fillPath (fill);
            }
        }

        buildResponsePath (plot, [&] (float hz)
                           { return logplot::levelAt (curves[0], hz); });
        // Closes the copy down to the 0 dB line, shading the area between the curve and 0 dB.
        fill = path;
        fill.lineTo (plot.getRight(), plot.getCentreY());
        fill.lineTo (plot.getX(), plot.getCentreY());
        fill.closeSubPath();
        g.setColour (theme.traceA.withMultipliedAlpha (0.12f));
        g.fillPath (fill);

        // A wide faint stroke acts as a glow under the narrow solid stroke.
        for (const auto& [width, alpha] : { std::pair { 5.0f, 0.22f }, std::pair { 2.0f, 1.0f } })
        {
            g.setColour (theme.traceA.withMultipliedAlpha (alpha));
            g.strokePath (path, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }
    }

    const auto boxes = pillBoxes (list, plot);
    const float dots[] = { 2.0f, 2.0f };

    for (size_t i = 0; i < list.size(); ++i)
    {
        // boxes is built in the same order as list, so index i matches.
        const auto& box = boxes[i];
        g.setColour (fixedColour::curvePill.withAlpha (0.85f));
        g.fillRoundedRectangle (box, 3.0f);
        g.setColour (theme.traceA.withMultipliedAlpha (0.9f));
        g.drawRoundedRectangle (outlineBox (box), 3.0f, 1.0f);
        g.setFont (pillFont (theme));
        g.drawText (list[i].label, box, juce::Justification::centred, false);

        const auto x = xFor (list[i].hz);
        const auto from = box.getBottom() + 2.0f;
        // Runs from just below the pill to 3 px above the curve point; the leader is skipped when
        // that point lies above the pill.
        const auto to = yFor (plot, responseAt ((size_t) list[i].curve, list[i].hz)) - 3.0f;

        if (to > from)
        {
            g.setColour (theme.traceA.withMultipliedAlpha (0.35f));
            g.drawDashedLine ({ x, from, x, to }, dots, 2, 1.0f);
        }
    }
}

} // namespace tallowfen::hw
