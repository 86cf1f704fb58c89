/*
 * Paints the backdrop drawn behind the unit in one of two looks, chosen by `portrait`. The
 * portrait look is a rounded body shaded across its width, with a grooved rail at the top and
 * bottom and a centred screw on each. The other look is a vertically shaded tray with fine
 * stripes, divider lines one `earWidth` in from each side and two handle slots in each ear. The
 * component takes no mouse clicks.
 */
#include "HwEditor.h"
#include "HwOutlineBox.h"
#include "HwScrew.h"
#include "HwTheme.h"

namespace tallowfen::hw
{
namespace
{
    // Rails sit 8 px in from each side and carry one 1 px groove every 3 px.
    constexpr float railInset = 8.0f, railHeight = 26.0f, grooveStep = 3.0f;
    constexpr float slotW = 20.0f, slotH = 10.0f;

    void paintRail (juce::Graphics& g, float wt, float y)
    {
        g.setGradientFill (juce::ColourGradient::vertical (fixedColour::railTop, y, fixedColour::railBottom, y + railHeight));
        g.fillRoundedRectangle (railInset, y, wt - 2.0f * railInset, railHeight, 4.0f);

        g.setColour (juce::Colours::white.withAlpha (0.03f));
        // For example, wt 200 gives grooves at x = 8, 11, … 191, which is 62 lines.
        for (float x = railInset; x < wt - railInset; x += grooveStep)
            g.fillRect (x, y, 1.0f, railHeight);

        g.setColour (juce::Colours::white.withAlpha (0.1f));
        g.drawHorizontalLine (juce::roundToInt (y), 10.0f, wt - 10.0f);
    }

    // Both callers pass the slot's bottom edge (y + 10) as highlightY, already rounded to a pixel
    // row.
    void paintHandleSlot (juce::Graphics& g, float x, float y, int highlightY)
    {
        g.setColour (fixedColour::trayDepth);
        g.fillRoundedRectangle (x, y, slotW, slotH, 5.0f);
        g.setColour (juce::Colours::white.withAlpha (0.18f));
        g.drawHorizontalLine (highlightY, x + 4.0f, x + 16.0f);
    }
} // namespace

Editor::Tray::Tray()
{
    // Neither the tray nor any child takes clicks, so they pass to whatever lies beneath.
    setInterceptsMouseClicks (false, false);
}

void Editor::Tray::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    const float wt = b.getWidth(), ht = b.getHeight();

    if (portrait)
    {
        // trayEnd at both side edges, with trayBody held flat from 12 % to 88 % of the width.
        juce::ColourGradient body (fixedColour::trayEnd, 0.0f, 0.0f, fixedColour::trayEnd, wt, 0.0f, false);
        body.addColour (0.12, fixedColour::trayBody);
        body.addColour (0.88, fixedColour::trayBody);
        g.setGradientFill (body);
        g.fillRoundedRectangle (b, 8.0f);

        g.setColour (juce::Colours::white.withAlpha (0.08f));
        g.drawHorizontalLine (1, 8.0f, wt - 8.0f);
        g.setColour (fixedColour::trayDepth);
        g.drawRoundedRectangle (outlineBox (b), 8.0f, 1.0f);

        const float cx = wt / 2.0f - screwSize / 2.0f;
        paintRail (g, wt, railInset);
        paintScrew (g, cx, 16.0f);

        // The bottom rail ends 8 px above the bottom, mirroring the top rail's 8 px inset. For
        // example, ht 760 puts it at 726 to 752, with its screw at 734.
        const float yb = ht - 34.0f;
        paintRail (g, wt, yb);
        paintScrew (g, cx, yb + 8.0f);
        return;
    }

    g.setGradientFill (juce::ColourGradient::vertical (fixedColour::trayTop, 0.0f, fixedColour::trayBottom, ht));
    g.fillRoundedRectangle (b, 3.0f);

    g.setColour (juce::Colours::white.withAlpha (0.018f));
    for (float x = 0.0f; x < wt; x += 4.0f)
        g.fillRect (x, 0.0f, 1.0f, ht);

    g.setColour (juce::Colours::white.withAlpha (0.22f));
    g.drawHorizontalLine (1, 2.0f, wt - 2.0f);
    g.setColour (juce::Colours::black.withAlpha (0.85f));
    g.drawRoundedRectangle (outlineBox (b), 3.0f, 1.0f);

    g.setColour (juce::Colours::black.withAlpha (0.18f));
    g.drawVerticalLine (juce::roundToInt (earWidth), 1.0f, ht - 1.0f);
    g.drawVerticalLine (juce::roundToInt (wt - earWidth), 1.0f, ht - 1.0f);

    // Each slot is centred in its ear. For example, earWidth 40 gives x = 10 and x = wt − 30.
    for (const float x : { earWidth / 2.0f - slotW / 2.0f, wt - earWidth / 2.0f - slotW / 2.0f })
    {
        paintHandleSlot (g, x, 12.0f, 22);
        // The bottom slot spans ht − 22 to ht − 12, mirroring the top slot's 12 to 22.
        paintHandleSlot (g, x, ht - 22.0f, juce::roundToInt (ht - 12.0f));
    }
}

} // namespace tallowfen::hw
