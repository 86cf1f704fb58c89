/*
 * Draws a VU needle on the glass and lets a press on one of three chips switch it between input
 * level, gain reduction and output level. feed turns each tick's level or reduction into a scale
 * position and steps needle and needleSpeed towards it. paintGlass draws the scale, that stored
 * needle and the chips. The mode is read through getView and written through setView, and falls
 * back to initialMode.
 */
#include "HwNeedleDisplay.h"

#include "HwFaceControl.h"
#include "HwFrameLevels.h"

#include <cmath>

namespace tallowfen::hw
{
namespace
{
    constexpr float sweepDegrees = 100.0f; // the scale spans -50 to +50 degrees
    constexpr float chipsBelow = 22.0f; // strip under the dial for the chips
    constexpr float chipGrow = 3.0f; // a press this close to a chip picks it
    constexpr float markAlpha = 0.75f, arcAlpha = 0.5f, glowAlpha = 0.25f, chipEdgeAlpha = 0.08f;

    const char* const chipNames[] = { "IN", "GR", "OUT" };

    struct Mark
    {
        float db;
        const char* label; // nullptr: no label
    };

    // Minus signs are U+2212.
    const Mark marks[] = { { -20, "\xe2\x88\x92" "20" }, { -10, "\xe2\x88\x92" "10" }, { -7, nullptr }, { -5, "\xe2\x88\x92" "5" },
                           { -3, "\xe2\x88\x92" "3" }, { -1, nullptr }, { 0, "0" }, { 1, nullptr }, { 2, nullptr }, { 3, "+3" } };

    // Measures angles from straight up: position 0 gives -50°, 1 gives +50°, and 0.6857 (0 VU)
    // gives about +18.6°.
    float angleOf (float p) { return juce::degreesToRadians (sweepDegrees * p - 0.5f * sweepDegrees); }

    juce::Font kerned (juce::Font f, float k)
    {
        f.setExtraKerningFactor (k);
        return f;
    }
} // namespace

// initialMode is declared before needle, so it is already set here. The needle starts at 0 VU in
// gain-reduction mode, where no reduction reads as 0 dB, and at the left end otherwise.
NeedleDisplay::NeedleDisplay (const LookAndFeel& lf, const juce::String& source)
    : Display (lf, "Meter"), initialMode (source == "in" ? 0 : source == "out" ? 2 : 1), needle (initialMode == 1 ? position (0.0f) : 0.0f)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

float NeedleDisplay::position (float db) noexcept
{
    // Linear in amplitude: 10^(-20/20) = 0.1 maps to 0, 1 (0 dB) maps to 0.9 / 1.3125 = 0.6857,
    // and 10^(3/20) ≈ 1.4125 maps to 1.
    return (std::pow (10.0f, db / 20.0f) - 0.1f) / 1.3125f;
}

int NeedleDisplay::mode() const
{
    static const juce::String key (modeKey); // made once: the tick reads the mode without allocating
    // Without getView the initial mode is used. Any value is clamped to 0..2, so an out-of-range
    // property gives the nearest mode.
    const auto v = getView ? getView (key, (int) initialMode) : juce::var ((int) initialMode);
    return juce::jlimit (0, 2, (int) v);
}

juce::Rectangle<float> NeedleDisplay::chipArea (int index) const
{
    const auto gl = glass();
    // Three 30 px chips with 6 px gaps span 102 px, which gives the -51 px offset that centres
    // them. They sit 16 px above the glass's bottom.
    return { gl.getX() + gl.getWidth() / 2.0f - 51.0f + 36.0f * (float) index, gl.getBottom() - 16.0f, 30.0f, 14.0f };
}

void NeedleDisplay::feed (const UiFeed& f)
{
    const int m = mode();
    float target = 0.0f;

    if (m == 1)
    {
        // Only reduction at or below 0 dB is shown, and a tick with no reduction reads as 0 dB.
        target = position (std::min (FrameLevels::deepestReduction (f).value_or (0.0f), 0.0f));
    }
    else if (const auto levels = FrameLevels::of (f); levels.samples > 0)
    {
        // A tick with no samples leaves the target at 0, the scale's left end. vuOffsetDb makes
        // -18 dBFS read as 0 VU.
        target = position ((m == 0 ? levels.inDb : levels.outDb) + vuOffsetDb);
    }

    // Repaints on every tick, even when the needle has come to rest.
    FaceControl::moveNeedle (needle, needleSpeed, target, f.dt);
    repaint();
}

void NeedleDisplay::mouseDown (const juce::MouseEvent& e)
{
    for (int i = 0; i < 3; ++i)
    {
        // Without setView a press does nothing. Growing each box by chipGrow accepts presses up to
        // 3 px outside a chip.
        if (chipArea (i).expanded (chipGrow).contains (e.position) && setView)
        {
            setView (modeKey, i);
            repaint();
            return;
        }
    }
}

void NeedleDisplay::paintGlass (juce::Graphics& g, juce::Rectangle<float> gl)
{
    const auto& theme = lookAndFeel->theme;
    // e is the dial's height above the chip strip. The pivot sits below it, at 1.12 e, so only the
    // top of the arc shows.
    const float e = std::max (gl.getHeight() - chipsBelow, 0.0f);
    const juce::Point<float> pivot (gl.getX() + gl.getWidth() / 2.0f, gl.getY() + 1.12f * e);
    const float r = std::min (0.62f * gl.getWidth(), 0.98f * e);
    const auto at = [&] (float angle, float radius) { return pivot + juce::Point<float> (std::sin (angle), -std::cos (angle)) * radius; };
    const float zero = position (0.0f);

    for (const auto& mark : marks)
    {
        const float a = angleOf (position (mark.db));
        const auto colour = mark.db > 0.0f ? theme.overRed : theme.displayValue.withAlpha (markAlpha);
        g.setColour (colour);
        g.drawLine ({ at (a, 0.86f * r), at (a, 0.94f * r) }, mark.db == 0.0f ? 1.6f : 1.0f);

        if (mark.label != nullptr)
        {
            g.setFont (theme.font (8.0f, true));
            g.drawText (juce::String::fromUTF8 (mark.label), juce::Rectangle<float> (26.0f, 10.0f).withCentre (at (a, 1.03f * r)),
                        juce::Justification::centred, true);
        }
    }

    const auto arc = [&] (float from, float to, juce::Colour colour, float thickness)
    {
        scratch.clear();
        scratch.addCentredArc (pivot.x, pivot.y, 0.86f * r, 0.86f * r, 0.0f, angleOf (from), angleOf (to), true);
        g.setColour (colour);
        g.strokePath (scratch, juce::PathStrokeType (thickness));
    };
    // The arc is faint from the scale's start to 0 VU, then red and thicker up to +3.
    arc (0.0f, zero, theme.displayValue.withAlpha (arcAlpha), 1.0f);
    arc (zero, 1.0f, theme.overRed, 2.0f);

    g.setColour (theme.displayInk);
    g.setFont (theme.font (11.0f, true));
    g.drawText ("VU", juce::Rectangle<float> (gl.getX() + 6.0f, gl.getY() + e - 19.0f, 40.0f, 14.0f), juce::Justification::centred, true);

    {
        juce::Graphics::ScopedSaveState clip (g);
        // Clips the needle to the dial area, so it never crosses the chip strip.
        g.reduceClipRegion (juce::Rectangle<float> (gl.getX(), gl.getY(), gl.getWidth(), e).getSmallestIntegerContainer());
        const juce::Line<float> needleLine (pivot, at (angleOf (needle), 0.95f * r));
        g.setColour (theme.traceA.withAlpha (glowAlpha));
        g.drawLine (needleLine, 4.0f);
        g.setColour (theme.traceA.withAlpha (1.0f));
        g.drawLine (needleLine, 1.6f);
    }

    const int m = mode();
    g.setColour (theme.displayInk);
    g.setFont (kerned (theme.font (8.0f, true), 0.14f));
    g.drawText (chipNames[m], juce::Rectangle<float> ((float) getWidth() - 50.0f, 4.0f, 46.0f, 12.0f), juce::Justification::centredRight, true);

    g.setFont (kerned (theme.font (7.4f, true), 0.14f));
    for (int i = 0; i < 3; ++i)
    {
        const auto chip = chipArea (i);
        if (i == m)
        {
            g.setColour (theme.traceA);
            g.fillRoundedRectangle (chip, 4.0f);
            g.setColour (theme.onAccent);
        }
        else
        {
            g.setColour (juce::Colours::white.withAlpha (chipEdgeAlpha));
            g.drawRoundedRectangle (chip.reduced (0.5f), 4.0f, 1.0f);
            g.setColour (theme.displayInk);
        }
        g.drawText (chipNames[i], chip, juce::Justification::centred, true);
    }
}

} // namespace tallowfen::hw
