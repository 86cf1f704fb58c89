// Painting of the analysis strip: panel, header and chips, the glass screen and the ADVANCED strip.
#include "HwDisplayUnit.h"

#include "HwFaceplate.h"
#include "HwOutlineBox.h"
#include "HwProcessor.h"
#include "HwScrew.h"
#include "HwTheme.h"

namespace tallowfen::hw
{
namespace
{
    // The same seed makes juce::Random produce the same white/black sequence for the stripes each
    // time, so the texture does not change between paints.
    constexpr int grainSeed = 47; // the same grain on every repaint
    constexpr float grainAlpha = 0.02f;
    constexpr float panelCorner = 3.0f, glassCorner = 9.0f, bezelCorner = 10.0f;
    constexpr float glassBottomGap = 6.0f; // the glass stops this far above the screen area's bottom
    constexpr float glassInset = 3.0f; // a rectangle this far inside lies wholly within the glass's rounded corners
    constexpr float captionKerning = 0.22f, chipKerning = 0.2f, advancedKerning = 0.3f, labelKerning = 0.16f;
    constexpr float dotSize = 6.0f, glowSize = 11.0f, glowAlpha = 0.35f;

    // Takes the font by value and returns the kerned copy, so the theme's own fonts keep their
    // kerning.
    juce::Font kerned (juce::Font f, float k)
    {
        f.setExtraKerningFactor (k);
        return f;
    }
} // namespace

// Paints in three steps: the panel with the glass interior clipped out, then the glass and the
// dividers, then the ADVANCED strip. The scoped save state restores the clip before paintScreen,
// so the glass is painted over the full area.
void DisplayUnit::paint (juce::Graphics& g)
{
    {
        // The glass is opaque: the panel's gradient and grain under its inside would never show,
        // and every display's repaint on the tick redraws that area.
        juce::Graphics::ScopedSaveState state (g);
        // The exclusion rounds inward (ceil for the left and top, floor for the right and bottom),
        // so it stays inside the float rectangle: an inside of x 10.4 to 200.6 excludes pixels 11
        // to 200. Panel pixels along the glass edge are therefore still painted.
        const auto inside = glassArea().reduced (glassInset);
        if (! inside.isEmpty())
            g.excludeClipRegion (juce::Rectangle<int>::leftTopRightBottom ((int) std::ceil (inside.getX()), (int) std::ceil (inside.getY()), (int) std::floor (inside.getRight()), (int) std::floor (inside.getBottom())));
        paintPanel (g);
    }

    paintScreen (g);
    paintAdvanced (g);
}

juce::Rectangle<float> DisplayUnit::glassArea() const
{
    // The glass is the screen area with 6 px trimmed from the bottom. It is empty when the screen
    // has no width or is at most 6 px tall; in that case paint clips nothing away and paintScreen
    // draws nothing.
    const auto screen = screenArea();
    if (screen.getWidth() <= 0.0f || screen.getHeight() - glassBottomGap <= 0.0f)
        return {};
    return screen.withTrimmedBottom (glassBottomGap);
}

void DisplayUnit::paintPanel (juce::Graphics& g) const
{
    const auto& theme = lookAndFeel.theme;
    const auto b = getLocalBounds().toFloat();
    const float w = b.getWidth(), h = b.getHeight();
    // A bright finish lifts the top of the gradient more (0.10 rather than 0.035), and headerInk
    // supplies the matching ink.
    const bool bright = finishColour.getPerceivedBrightness() > brightFinish;
    const auto ink = headerInk();

    g.setGradientFill (juce::ColourGradient::vertical (finishColour.brighter (bright ? 0.10f : 0.035f), 0.0f, finishColour.darker (0.16f), h));
    g.fillRoundedRectangle (b, panelCorner);

    // One 1-px stripe is drawn every 2 px of height, white or black according to the next random
    // bool, at 2% alpha.
    juce::Random grain (grainSeed);
    for (int y = 0; y < getHeight(); y += 2)
    {
        g.setColour ((grain.nextBool() ? juce::Colours::white : juce::Colours::black).withAlpha (grainAlpha));
        g.fillRect (0.0f, (float) y, w, 1.0f);
    }

    g.setColour (juce::Colours::black.withAlpha (0.45f));
    // A dark 1-px outline goes around the whole rounded panel.
    g.drawRoundedRectangle (outlineBox (b), panelCorner, 1.0f);

    if (tallLayout)
    {
        // Portrait layout places four screws, at 10 px from the left and top edges and 20 px from
        // the right and bottom edges.
        for (const auto& [x, y] : { std::pair { 10.0f, 10.0f }, { 10.0f, h - 20.0f }, { w - 20.0f, 10.0f }, { w - 20.0f, h - 20.0f } })
            paintScrew (g, x, y);
    }
    else
    {
        // Landscape layout instead marks the rack ears. A faint 1-px line is drawn at each ear's
        // inner edge, rounded to a whole pixel. Two 20×10 slots are drawn per ear, centred across
        // the ear at 18% and 82% of the height.
        const float ear = theme.earWidth;
        g.setColour (juce::Colours::black.withAlpha (0.12f));
        for (const float x : { (float) juce::roundToInt (ear), (float) juce::roundToInt (w - ear) })
            g.fillRect (x, 2.0f, 1.0f, std::max (h - 4.0f, 0.0f));

        g.setColour (theme.window);
        for (const float cx : { ear / 2.0f, w - ear / 2.0f })
            for (const float top : { 0.18f * h - 5.0f, 0.82f * h - 5.0f })
                g.fillRoundedRectangle (cx - 10.0f, top, 20.0f, 10.0f, 5.0f);
    }

    g.setColour (ink);
    g.setFont (kerned (theme.font (10.0f, true), captionKerning));
    // The caption takes 60% of the strip width. In portrait it sits at a fixed offset; in
    // landscape it starts 18 px past the ear and fills the header height. drawText is called with
    // ellipsis on, so long captions are truncated.
    const auto captionBox = tallLayout ? juce::Rectangle<float> (32.0f, 16.0f, 0.6f * w, 18.0f)
                                       : juce::Rectangle<float> (theme.earWidth + 18.0f, 0.0f, 0.6f * w, theme.unitHeader);
    g.drawText (captionText, captionBox, juce::Justification::centredLeft, true);

    g.setFont (kerned (theme.font (8.5f, true), chipKerning));
    for (const auto& chip : traceChips)
    {
        const auto& c = chip.bounds;
        // A chip whose view property was never set reads as on, because the default passed here is
        // true.
        const bool on = (bool) processor.getViewProperty (juce::Identifier (chip.key), true);
        // The 6-px dot sits 4 px in from the chip's left edge and is vertically centred; the -3 is
        // half of dotSize.
        const juce::Rectangle<float> dot (c.getX() + 4.0f, c.getY() + c.getHeight() / 2.0f - 3.0f, dotSize, dotSize);

        if (on)
        {
            g.setColour (theme.accent.withAlpha (glowAlpha));
            // An 11-px glow circle is drawn under the lit dot, centred on it.
            g.fillEllipse (juce::Rectangle<float> (glowSize, glowSize).withCentre (dot.getCentre()));
            g.setColour (theme.accent);
        }
        else
        {
            g.setColour (fixedColour::lampOff);
        }
        g.fillEllipse (dot);

        g.setColour (ink);
        // The label starts 15 px in, clear of the dot. Its width is clamped at 0, which covers
        // chips whose bounds are still empty before resized.
        g.drawText (chip.label, juce::Rectangle<float> (c.getX() + 15.0f, c.getY(), std::max (c.getWidth() - 15.0f, 0.0f), c.getHeight()), juce::Justification::centredLeft, true);
    }
}

void DisplayUnit::paintScreen (juce::Graphics& g) const
{
    const auto& theme = lookAndFeel.theme;
    const auto screen = screenArea();
    const auto s = glassArea();
    if (s.isEmpty())
        return;

    g.setColour (juce::Colours::white.withAlpha (0.1f));
    // A faint 1-px bezel line runs 1.5 px outside the glass, with a larger corner radius than the
    // glass.
    g.drawRoundedRectangle (s.getX() - 1.5f, s.getY() - 1.5f, s.getWidth() + 3.0f, s.getHeight() + 3.0f, bezelCorner, 1.0f);

    // A radial gradient (the final true) is centred on the top middle of the glass. It runs from
    // the glass colour to the bezel colour at a radius reaching 60 px below the glass.
    g.setGradientFill (juce::ColourGradient (theme.displayGlass, s.getCentreX(), s.getY(), theme.displayBezel, s.getCentreX(), s.getBottom() + 60.0f, true));
    g.fillRoundedRectangle (s, glassCorner);
    g.setColour (juce::Colours::black);
    g.drawRoundedRectangle (s, glassCorner, 1.5f);

    // A shadow over the top 14 px of the glass fades from 55% black to transparent.
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colours::black.withAlpha (0.55f), s.getY(), juce::Colours::transparentBlack, s.getY() + 14.0f));
    g.fillRoundedRectangle (s.withHeight (14.0f), glassCorner);

    juce::Path glare;
    // The glare is a triangle anchored at the glass's top-left corner, reaching 35% across the top
    // edge and 60% down the left edge.
    glare.addTriangle (s.getX(), s.getY(), s.getX() + 0.35f * s.getWidth(), s.getY(), s.getX(), s.getY() + 0.6f * s.getHeight());
    g.setColour (juce::Colours::white.withAlpha (0.03f));
    g.fillPath (glare);

    // Dividers span the screen area, not the glass, less 8 px at each end. Their gradient is
    // transparent at both ends and brightest at the middle. When the screen is 16 px tall or less,
    // no dividers are drawn.
    const float top = screen.getY() + 8.0f, bottom = screen.getBottom() - 8.0f;
    if (bottom > top)
    {
        juce::ColourGradient line = juce::ColourGradient::vertical (juce::Colours::transparentWhite, top, juce::Colours::transparentWhite, bottom);
        line.addColour (0.5, juce::Colours::white.withAlpha (0.09f));
        g.setGradientFill (line);
        for (const float x : dividers)
            g.fillRect (x, top, 1.0f, bottom - top);
    }
}

void DisplayUnit::paintAdvanced (juce::Graphics& g) const
{
    // With no advanced controls nothing is drawn here, neither the label nor the separators.
    if (advanced.empty())
        return;

    const auto& theme = lookAndFeel.theme;
    const auto a = stripArea();
    const auto ink = headerInk();

    g.setColour (ink.withAlpha (0.45f));
    g.setFont (kerned (theme.font (7.6f, true), advancedKerning));
    // The ADVANCED label is right-aligned in a 116-px box that ends 4 px inside the strip's right
    // edge.
    g.drawText ("ADVANCED", juce::Rectangle<float> (a.getRight() - 120.0f, a.getY(), 116.0f, a.getHeight()), juce::Justification::centredRight, true);

    const auto labelFont = kerned (theme.font (7.6f, true), labelKerning);
    const auto pillFont = theme.font (8.4f, true);

    g.setColour (ink.withAlpha (0.25f));
    // Separators leave 12 px clear at the top and bottom of the strip.
    for (const float x : separatorPositions())
        g.fillRect (x, a.getY() + 12.0f, 1.0f, a.getHeight() - 24.0f);

    for (const auto& owned : advanced)
    {
        const auto& control = *owned;
        const auto c = control.getBounds().toFloat();
        // stripMode 0 is drawn as a knob, with its label at the top of the strip; any other mode
        // gets its label 13 px above the control.
        const bool knob = control.stripMode == 0;

        g.setColour (ink);
        g.setFont (labelFont);
        const float labelTop = knob ? a.getY() + 4.0f : c.getY() - 13.0f;
        // Each label is centred in a 110×10 box on the control's centre x.
        g.drawText (control.getSpec().label, juce::Rectangle<float> (110.0f, 10.0f).withCentre ({ c.getCentreX(), labelTop + 5.0f }), juce::Justification::centred, true);

        // Only knobs that have a parameter get a value pill. The pill is the text width plus 12 px
        // wide and 13 px tall. Its centre sits 9 px below the control (a 2.5-px gap plus half the
        // 13-px height).
        if (knob && control.getParameter() != nullptr)
        {
            // The text is read at paint time, so every repaint shows the parameter's current
            // value.
            const auto text = control.getParameter()->getCurrentValueAsText();
            const float w = pillFont.getStringWidthFloat (text) + 12.0f;
            const auto pill = juce::Rectangle<float> (w, 13.0f).withCentre ({ c.getCentreX(), c.getBottom() + 2.5f + 6.5f });
            g.setColour (fixedColour::stripPill);
            g.fillRoundedRectangle (pill, 3.0f);
            g.setColour (theme.accent);
            g.setFont (pillFont);
            g.drawText (text, pill, juce::Justification::centred, true);
        }
    }
}

void DisplayUnit::paintOverChildren (juce::Graphics& g)
{
    // This runs after the child controls have painted. The advanced controls are passed to
    // paintLearnMarks in strip order, together with the host and the theme, so its marks are drawn
    // over the controls.
    juce::Array<FaceControl*> list;
    for (auto& c : advanced)
        list.add (c.get());
    paintLearnMarks (g, list, host, lookAndFeel.theme);
}

} // namespace tallowfen::hw
