/*
 * Draws the face's read-out parameters as stacked rows: each name in upper case above its value,
 * with the unit split off and drawn small. The first row is larger and glows. forEachRow is the
 * one layout walk behind both rows and paintGlass, so the reported boxes match the drawing. A set
 * modeLine is drawn in its own bottom row.
 */
#include "HwParamReadoutsDisplay.h"

#include <algorithm>

namespace tallowfen::hw
{

namespace
{
    constexpr float firstRow = 54.0f, otherRow = 36.0f, labelRow = 12.0f, modeRow = 12.0f;
    constexpr float firstFont = 30.0f, otherFont = 15.0f;
    constexpr int nameLength = 32;

    juce::Font kerned (juce::Font font, float kerning)
    {
        font.setExtraKerningFactor (kerning);
        return font;
    }
} // namespace

ParamReadoutsDisplay::ParamReadoutsDisplay (const LookAndFeel& lf, const FaceSpec& face) : Display (lf, "Readouts"), spec (face)
{
    titleRow = false;
}

void ParamReadoutsDisplay::feed (const UiFeed&)
{
    // Values are read at paint time, so a tick only has to repaint.
    repaint();
}

ParamReadoutsDisplay::Reading ParamReadoutsDisplay::split (const juce::RangedAudioParameter& p)
{
    const auto text = p.getCurrentValueAsText();
    const auto label = p.getLabel();

    // For example, "-6.0 dB" with label "dB" splits into "-6.0" and "dB". "-6.0dB", or text with
    // no such ending, stays whole.
    if (label.isNotEmpty() && text.endsWith (" " + label))
        return { text.dropLastCharacters (label.length() + 1), label };

    return { text, {} };
}

template <typename Visit>
void ParamReadoutsDisplay::forEachRow (Visit&& visit) const
{
    const auto b = getLocalBounds().toFloat();
    // The rows sit inside 2 px side margins and 8 px top and bottom margins. The sizes are clamped
    // to 0 when the bounds are tiny.
    auto free = juce::Rectangle<float> (b.getX() + 2.0f, b.getY() + 8.0f, std::max (b.getWidth() - 4.0f, 0.0f), std::max (b.getHeight() - 16.0f, 0.0f));
    auto first = true;

    for (const auto& id : spec.readoutParams)
    {
        // Ids that resolve to no parameter take no row, and neither does any id while parameter is
        // unset. Later rows then move up.
        auto* p = parameter != nullptr ? parameter (id) : nullptr;

        if (p == nullptr)
            continue;

        // The first resolved row asks for 54 px and later rows for 36 px, each cut to what is
        // left. In a 100 px area the second row gets 36 px and the third gets 10 px.
        const auto row = free.removeFromTop (std::min (free.getHeight(), first ? firstRow : otherRow));
        visit (*p, row, first);
        first = false;
    }
}

std::vector<juce::Rectangle<float>> ParamReadoutsDisplay::rows() const
{
    std::vector<juce::Rectangle<float>> result;
    forEachRow ([&] (juce::RangedAudioParameter&, juce::Rectangle<float> row, bool) { result.push_back (row); });
    return result;
}

juce::Rectangle<float> ParamReadoutsDisplay::modeLineRow() const
{
    const auto b = getLocalBounds().toFloat();
    const auto area = juce::Rectangle<float> (b.getX() + 2.0f, b.getY() + 6.0f, std::max (b.getWidth() - 4.0f, 0.0f), std::max (b.getHeight() - 12.0f, 0.0f));
    // The mode line takes the last 12 px, above a 6 px bottom margin.
    return area.withTop (area.getBottom() - std::min (area.getHeight(), modeRow));
}

void ParamReadoutsDisplay::paintGlass (juce::Graphics& g, juce::Rectangle<float> area)
{
    const auto& theme = lookAndFeel->theme;
    g.setColour (theme.displayGlass);
    g.fillRect (area);

    forEachRow ([&] (juce::RangedAudioParameter& p, juce::Rectangle<float> row, bool first)
    {
        auto rest = row;
        g.setColour (theme.displayInk);
        g.setFont (kerned (theme.font (7.6f, true), 0.2f));
        g.drawText (p.getName (nameLength).toUpperCase(), rest.removeFromTop (std::min (row.getHeight(), labelRow)), juce::Justification::centredLeft, true);

        const auto reading = split (p);
        const auto font = theme.font (first ? firstFont : otherFont, true);
        // The value box is as wide as its text, so the unit can follow right after it.
        const auto box = rest.withWidth (font.getStringWidthFloat (reading.value) + 2.0f);
        g.setFont (font);

        if (first)
        {
            g.setColour (theme.traceA.withMultipliedAlpha (0.18f));

            // The glow draws the value four times at 18% alpha, shifted one pixel in each
            // direction, before the sharp copy goes on top.
            for (const auto& [dx, dy] : { std::pair { -1.0f, 0.0f }, std::pair { 1.0f, 0.0f }, std::pair { 0.0f, -1.0f }, std::pair { 0.0f, 1.0f } })
                g.drawText (reading.value, box.translated (dx, dy), juce::Justification::centredLeft, false);
        }

        g.setColour (first ? theme.traceA : theme.displayValue);
        g.drawText (reading.value, box, juce::Justification::centredLeft, false);

        if (reading.unit.isNotEmpty())
        {
            g.setColour (theme.displayInk);
            g.setFont (theme.font (8.5f, false));
            const auto left = box.getRight() + 5.0f;
            // The unit starts 5 px past the value and 30% of the way down the rest of the row. Its
            // right edge is never left of its left edge.
            const auto unitBox = juce::Rectangle<float>::leftTopRightBottom (left, rest.getY() + 0.3f * rest.getHeight(), std::max (row.getRight(), left), rest.getBottom());
            g.drawText (reading.unit, unitBox, juce::Justification::topLeft, false);
        }
    });

    if (modeLine != nullptr)
    {
        g.setColour (theme.displayInk.withMultipliedAlpha (0.8f));
        g.setFont (kerned (theme.font (7.6f, true), 0.2f));
        g.drawText (modeLine(), modeLineRow(), juce::Justification::centredLeft, true);
    }
}

} // namespace tallowfen::hw
