/*
 * Paints the frame shared by the analysis displays: a title row across the top and a glass area
 * below it. The title sits on the left of the row and an optional caption on the right. paint
 * draws the row, then hands the glass rectangle from glass() to the kind's paintGlass under a
 * clip. Layout constants are unscaled pixels, and colours and fonts come from the look-and-feel's
 * theme. traceOn and the grid-label helpers give kinds one way to read view switches and draw
 * labels.
 */
#include "HwDisplay.h"

namespace tallowfen::hw
{

namespace
{
    constexpr float edge = 2.0f; // inset of title row and glass from the sides
    constexpr float titleTop = 4.0f;
    constexpr float titleHeight = 12.0f;
    constexpr float topWithTitle = 20.0f;
    constexpr float topWithoutTitle = 4.0f;
    constexpr float glassGap = 4.0f; // between the top band and the glass, and below the glass
    constexpr float titleFontHeight = 8.5f;
    constexpr float labelFontHeight = 8.0f;
    constexpr float titleKerning = 0.18f;
    constexpr float captionAlpha = 0.7f;
    constexpr float labelAlpha = 0.8f;

    // Takes the font by value and returns it with the title letter spacing, so the caller's font
    // is left as it was.
    juce::Font kerned (juce::Font font)
    {
        font.setExtraKerningFactor (titleKerning);
        return font;
    }
} // namespace

Display::Display (const LookAndFeel& lf, juce::String displayTitle) : lookAndFeel (&lf), title (std::move (displayTitle)) {}

void Display::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();

    if (titleRow)
    {
        // The row spans the width less both edges. It is clamped at zero, so a component narrower
        // than 4 px gets an empty row rather than a negative width.
        const juce::Rectangle<float> row (b.getX() + edge, b.getY() + titleTop, juce::jmax (b.getWidth() - 2 * edge, 0.0f), titleHeight);
        paintTitleRow (g, row);

        // The caption shares the title's row, right-justified and dimmed; an empty caption skips
        // the colour and font changes.
        if (const auto text = caption(); text.isNotEmpty())
        {
            g.setColour (lookAndFeel->theme.displayInk.withAlpha (captionAlpha));
            g.setFont (kerned (lookAndFeel->theme.font (titleFontHeight, false)));
            g.drawText (text, row, juce::Justification::centredRight, true);
        }
    }

    // The saved state restores the clip when paint returns, so the reduced clip applies only to
    // paintGlass.
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (getLocalBounds());
    paintGlass (g, glass());
}

juce::Rectangle<float> Display::glass() const
{
    const auto b = getLocalBounds().toFloat();
    // With a 100 x 80 component and a title row, top is 20, so the glass starts at y 24 and is 80
    // - 20 - 8 = 52 tall. Without a title it starts at y 8 and is 68 tall.
    const auto top = titleRow ? topWithTitle : topWithoutTitle;
    return { b.getX() + edge, b.getY() + top + glassGap, juce::jmax (b.getWidth() - 2 * edge, 0.0f),
             juce::jmax (juce::jmax (b.getHeight() - top, 0.0f) - 2 * glassGap, 0.0f) };
}

void Display::paintTitleRow (juce::Graphics& g, juce::Rectangle<float> row)
{
    // The ink is forced to full opacity, whatever alpha the theme colour carries.
    g.setColour (lookAndFeel->theme.displayInk.withAlpha (1.0f));
    g.setFont (kerned (lookAndFeel->theme.font (titleFontHeight, true)));
    g.drawText (title.toUpperCase(), row, juce::Justification::centredLeft, true);
}

bool Display::traceOn (const juce::String& key) const
{
    // With no view hook every trace counts as on. Otherwise the property is read with true as its
    // default, so an unset key also reads as on.
    return getView == nullptr || static_cast<bool> (getView (key, true));
}

void Display::drawGridLabel (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                             juce::Justification justification) const
{
    g.setColour (lookAndFeel->theme.displayInk.withAlpha (labelAlpha));
    g.setFont (gridLabelFont());
    g.drawText (text, area, justification, true);
}

juce::Font Display::gridLabelFont() const { return lookAndFeel->theme.font (labelFontHeight, false); }

} // namespace tallowfen::hw
