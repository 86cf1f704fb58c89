/*
 * Turns each tick's frames into four read-outs (the current gain reduction, a held value of it,
 * and smoothed input and output levels) and paints them as stacked label, value and unit rows, or
 * paints the unit's own lines instead. feed updates these fields only while no unit lines are set,
 * but repaints either way. paintGlass reads the fields back through levelText. paintRow cuts each
 * row off the top of one shared rectangle, so rows stack in call order. The optional mode line is
 * painted last, over the bottom strip.
 */
#include "HwReadoutsDisplay.h"

#include "HwFrameLevels.h"

#include <cmath>

namespace tallowfen::hw
{
namespace
{
    // inDb and outDb start at -120, so the input and output rows show the dash until a level
    // arrives.
    constexpr float silentDb = -119.0f; // at or below this a level reads as a dash
    constexpr float bigRow = 54.0f, normalRow = 36.0f, labelRow = 12.0f;
    constexpr float bigFont = 30.0f, normalFont = 15.0f, labelFont = 7.6f, unitFont = 8.5f;
    constexpr float labelKerning = 0.2f;
    constexpr float glowAlpha = 0.18f;
    constexpr float modeLineAlpha = 0.8f;

    const juce::String dash = juce::String::fromUTF8 ("\xe2\x80\x93");

    juce::String levelText (float v)
    {
        // One decimal: -3.46 reads "-3.5".
        return v <= silentDb ? dash : juce::String (v, 1);
    }

    // The font is taken by value, so the theme's font keeps its own kerning.
    juce::Font kerned (juce::Font f, float kerning)
    {
        f.setExtraKerningFactor (kerning);
        return f;
    }

    // Levels rise at once and fall with the time constant.
    void follow (float& value, float target, float a)
    {
        // With a = 0.905, a level of -10 heading for -30 moves by 0.095 * -20 and reads -11.9
        // after one tick.
        if (target > value)
            value = target;
        else
            value += (1.0f - a) * (target - value);
    }
} // namespace

ReadoutsDisplay::ReadoutsDisplay (const LookAndFeel& lf) : Display (lf, "Gain reduction")
{
    titleRow = false;
}

void ReadoutsDisplay::feed (const UiFeed& f)
{
    // A tick without frames changes nothing and does not repaint.
    if (f.frameCount <= 0)
        return;

    // While unit lines are set, the four fixed values stay frozen, but the display still repaints.
    if (lines.empty())
    {
        // A tick that yields no reduction reads as 0.
        gr = FrameLevels::deepestReduction (f).value_or (0.0f);

        const auto levels = FrameLevels::of (f);
        // For a tick of 0.03 s, a = exp(-0.1), about 0.905; a dt of 0 gives 1, which stops the
        // fall.
        const float a = std::exp (f.dt / -fallSeconds);
        follow (inDb, levels.inDb, a);
        follow (outDb, levels.outDb, a);

        const double now = clock ? clock() : juce::Time::getMillisecondCounterHiRes();
        // The held value is replaced when the new reduction is lower, or once holdMs has passed
        // since it was set. For example, with -8 held at 0 ms, a -5 at 1000 ms is ignored, a -5 at
        // 3100 ms replaces it, and a -10 at any time replaces it at once.
        if (heldPeak > gr || now - holdTime > holdMs)
        {
            heldPeak = gr;
            holdTime = now;
        }
    }

    repaint();
}

void ReadoutsDisplay::paintRow (juce::Graphics& g, juce::Rectangle<float>& area, const juce::String& label,
                                const juce::String& value, const juce::String& unit, bool big) const
{
    const auto& theme = lookAndFeel->theme;
    // The row height is capped by what is left of the area, so late rows shrink and then reach
    // zero height instead of spilling out.
    const float r = std::min (area.getHeight(), big ? bigRow : normalRow);
    const auto row = area.removeFromTop (r);
    const float labelH = std::min (r, labelRow);

    g.setColour (theme.displayInk);
    g.setFont (kerned (theme.font (labelFont, true), labelKerning));
    g.drawText (label, row.withHeight (labelH), juce::Justification::centredLeft, true);

    const float top = row.getY() + labelH;
    const float v = r - labelH;
    const auto font = theme.font (big ? bigFont : normalFont, true);
    const float tw = font.getStringWidthFloat (value);
    // The box is only as wide as the measured value text, so the unit can start right after it.
    const juce::Rectangle<float> box (row.getX(), top, std::max (tw + 2.0f, 0.0f), v);
    g.setFont (font);

    if (big)
    {
        g.setColour (theme.traceA.withAlpha (glowAlpha));
        // Four copies at low alpha, offset one pixel left, right, up and down, give the big value
        // a glow beneath the solid text.
        for (const auto d : { juce::Point<float> (-1, 0), { 1, 0 }, { 0, -1 }, { 0, 1 } })
            g.drawText (value, box + d, juce::Justification::centredLeft, true);
        g.setColour (theme.traceA.withAlpha (1.0f));
    }
    else
    {
        g.setColour (theme.displayValue);
    }

    g.drawText (value, box, juce::Justification::centredLeft, true);

    g.setColour (theme.displayInk);
    g.setFont (theme.font (unitFont, false));
    // The unit box starts 5 px after the value and covers the lower 70% of the value height, which
    // places the unit lower than the value.
    const auto unitBox = juce::Rectangle<float>::leftTopRightBottom (row.getX() + tw + 5.0f, top + 0.3f * v, row.getRight(), top + v);
    g.drawText (unit, unitBox.withWidth (std::max (unitBox.getWidth(), 0.0f)), juce::Justification::centredLeft, true);
}

void ReadoutsDisplay::paintGlass (juce::Graphics& g, juce::Rectangle<float>)
{
    // The layout uses the component's own bounds, not the glass rectangle, inset by 2 px at the
    // sides and 8 px at the top and bottom.
    const auto b = getLocalBounds().toFloat();
    juce::Rectangle<float> area (b.getX() + 2.0f, b.getY() + 8.0f, std::max (b.getWidth() - 4.0f, 0.0f), std::max (b.getHeight() - 16.0f, 0.0f));

    if (lines.empty())
    {
        paintRow (g, area, "GAIN REDUCTION", levelText (gr), "dB", true);
        paintRow (g, area, "PEAK GR", levelText (heldPeak), "dB", false);
        paintRow (g, area, "INPUT", levelText (inDb), "dBFS", false);
        paintRow (g, area, "OUTPUT", levelText (outDb), "dBFS", false);
    }
    else
    {
        bool first = true;
        for (const auto& line : lines)
        {
            // The text is split at its last space, so "12.5 dB" gives "12.5" and "dB". Text with
            // no space becomes the value with no unit, and a line without a function shows
            // nothing.
            const auto text = line.value ? line.value() : juce::String();
            const int space = text.lastIndexOfChar (' ');
            const auto number = space >= 0 ? text.substring (0, space) : text;
            const auto unit = space >= 0 ? text.substring (space + 1) : juce::String();
            paintRow (g, area, line.label.toUpperCase(), number, unit, first);
            first = false;
        }
    }

    if (modeLine)
    {
        const auto& theme = lookAndFeel->theme;
        // The box ends 6 px above the bottom, and only its last 12 px (or less when the box is
        // shorter) hold the mode line.
        const float h = std::max (b.getHeight() - 12.0f, 0.0f);
        const juce::Rectangle<float> box (b.getX() + 2.0f, b.getY() + 6.0f, std::max (b.getWidth() - 4.0f, 0.0f), h);
        g.setColour (theme.displayInk.withAlpha (modeLineAlpha));
        g.setFont (kerned (theme.font (labelFont, true), labelKerning));
        g.drawText (modeLine().toUpperCase(), box.withTrimmedTop (box.getHeight() - std::min (12.0f, h)),
                    juce::Justification::centredLeft, true);
    }
}

} // namespace tallowfen::hw
