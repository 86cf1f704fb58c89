#include "HwEditor.h"

namespace tallowfen::hw
{
namespace
{
    constexpr float railInset = 8.0f, railHeight = 26.0f, grooveStep = 3.0f;
    constexpr float screwSize = 10.0f;
    constexpr float slotW = 20.0f, slotH = 10.0f;

    juce::Rectangle<float> borderBox (juce::Rectangle<float> b)
    {
        return { 0.5f, 0.5f, std::max (b.getWidth() - 1.0f, 0.0f), std::max (b.getHeight() - 1.0f, 0.0f) };
    }

    void paintRail (juce::Graphics& g, float wt, float y)
    {
        g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff2a2c30), y, juce::Colour (0xff1a1b1e), y + railHeight));
        g.fillRoundedRectangle (railInset, y, wt - 2.0f * railInset, railHeight, 4.0f);

        g.setColour (juce::Colours::white.withAlpha (0.03f));
        for (float x = railInset; x < wt - railInset; x += grooveStep)
            g.fillRect (x, y, 1.0f, railHeight);

        g.setColour (juce::Colours::white.withAlpha (0.1f));
        g.drawHorizontalLine (juce::roundToInt (y), 10.0f, wt - 10.0f);
    }

    void paintScrew (juce::Graphics& g, float x, float y)
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xffd9dde1), x + 3.5f, y + 3.0f,
                                                 juce::Colour (0xff3a3d42), x + screwSize, y + screwSize, true));
        g.fillEllipse (x, y, screwSize, screwSize);

        juce::Path slot;
        slot.addRectangle (-3.5f, -0.6f, 7.0f, 1.2f);
        slot.applyTransform (juce::AffineTransform::rotation (-0.61f).translated (x + screwSize / 2.0f, y + screwSize / 2.0f));
        g.setColour (juce::Colour (0xff2a2c2f));
        g.fillPath (slot);
    }

    void paintHandleSlot (juce::Graphics& g, float x, float y, int highlightY)
    {
        g.setColour (juce::Colour (0xff050506));
        g.fillRoundedRectangle (x, y, slotW, slotH, 5.0f);
        g.setColour (juce::Colours::white.withAlpha (0.18f));
        g.drawHorizontalLine (highlightY, x + 4.0f, x + 16.0f);
    }
} // namespace

Editor::Tray::Tray()
{
    setInterceptsMouseClicks (false, false);
}

void Editor::Tray::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    const float wt = b.getWidth(), ht = b.getHeight();

    if (portrait)
    {
        juce::ColourGradient body (juce::Colour (0xff141518), 0.0f, 0.0f, juce::Colour (0xff141518), wt, 0.0f, false);
        body.addColour (0.12, juce::Colour (0xff1d1f23));
        body.addColour (0.88, juce::Colour (0xff1d1f23));
        g.setGradientFill (body);
        g.fillRoundedRectangle (b, 8.0f);

        g.setColour (juce::Colours::white.withAlpha (0.08f));
        g.drawHorizontalLine (1, 8.0f, wt - 8.0f);
        g.setColour (juce::Colour (0xff050506));
        g.drawRoundedRectangle (borderBox (b), 8.0f, 1.0f);

        const float cx = wt / 2.0f - screwSize / 2.0f;
        paintRail (g, wt, railInset);
        paintScrew (g, cx, 16.0f);

        const float yb = ht - 34.0f;
        paintRail (g, wt, yb);
        paintScrew (g, cx, yb + 8.0f);
        return;
    }

    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff26282c), 0.0f, juce::Colour (0xff121315), ht));
    g.fillRoundedRectangle (b, 3.0f);

    g.setColour (juce::Colours::white.withAlpha (0.018f));
    for (float x = 0.0f; x < wt; x += 4.0f)
        g.fillRect (x, 0.0f, 1.0f, ht);

    g.setColour (juce::Colours::white.withAlpha (0.22f));
    g.drawHorizontalLine (1, 2.0f, wt - 2.0f);
    g.setColour (juce::Colours::black.withAlpha (0.85f));
    g.drawRoundedRectangle (borderBox (b), 3.0f, 1.0f);

    g.setColour (juce::Colours::black.withAlpha (0.18f));
    g.drawVerticalLine (juce::roundToInt (earWidth), 1.0f, ht - 1.0f);
    g.drawVerticalLine (juce::roundToInt (wt - earWidth), 1.0f, ht - 1.0f);

    for (const float x : { earWidth / 2.0f - slotW / 2.0f, wt - earWidth / 2.0f - slotW / 2.0f })
    {
        paintHandleSlot (g, x, 12.0f, 22);
        paintHandleSlot (g, x, ht - 22.0f, juce::roundToInt (ht - 12.0f));
    }
}

} // namespace tallowfen::hw
