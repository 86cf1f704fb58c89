/*
 * Lays out and paints the editor's top bar and maps mouse positions to key names for hover,
 * cursor, tooltip and presses. resized gives every key the same y and height. It then places the
 * right group leftward from the right margin, then sizes PRESET from the room between the product
 * text and A and places the centre group. A must therefore be placed before the centre group.
 * paint reads the shown state through the callbacks on every call, so the bar only changes when
 * repainted. Keys with a zero-size area are neither drawn nor hit.
 */
#include "HwMenuBar.h"
#include "HwOutlineBox.h"
#include "HwTheme.h"

#include <cmath>

namespace tallowfen::hw
{
namespace
{
    constexpr float markHeight = 10.5f; // the mark is drawn this high, px
    constexpr float keyPad = 10.0f; // the bar is at least this much higher than a key
    constexpr float markToName = 26.0f;
    constexpr float markToDivider = 12.5f;
    constexpr float nameToCentreGroup = 24.0f;
    // PRESET gets the gap between the product text and A minus this slack, clamped to 150 .. 236.
    // The centre group is then that width plus 156 (two 34 px keys, two 30 px keys and gaps 4 + 10
    // + 10 + 4).
    constexpr float presetSlack = 206.0f; // room the centre group needs besides the PRESET field
    constexpr float presetMin = 150.0f, presetMax = 236.0f;
    constexpr float centreGroupExtra = 156.0f; // the centre group's width besides PRESET

    struct KeyInfo
    {
        const char* name;
        const char* tooltip;
    };

    // Table order sets the order of `keys` and of keyNames(). The names are the identifiers that
    // layout, painting and onKey use.
    const KeyInfo keyTable[] = {
        { "MENU", "Menu: reset, preset files, MIDI learn, updates, manual" },
        { "SAVE", "Save preset" },
        { "PRESET", "Presets" },
        { "PREV", "Previous preset" },
        { "NEXT", "Next preset" },
        { "A", "Edit setting A" },
        { "B", "Edit setting B" },
        { "COPY", "A>B: copy setting A over setting B" },
        { "UNDO", "Undo (Ctrl+Z)" },
        { "REDO", "Redo (Ctrl+Shift+Z)" },
        { "VIEW", "Show / hide the display and advanced controls" },
        { "MIDI", "MIDI: learn, clear all (or right-click any control)" },
        { "SETTINGS", "Settings: window size, MIDI, notices, about" },
        { "HELP", "Manual" },
    };

    /** COPY's label: A, a single right-pointing angle quotation mark, B. */
    juce::String copyLabel()
    {
        // fromUTF8 is used because the glyph is written as UTF-8 bytes, which the plain const
        // char* constructor would not read as UTF-8.
        return juce::String::fromUTF8 ("A\xe2\x80\xba") + "B";
    }

    // Angles run clockwise from straight up, because screen y grows downward. Angle 0 gives (cx,
    // cy − r) and π/2 gives (cx + r, cy).
    juce::Point<float> onCircle (float cx, float cy, float radius, float angle)
    {
        return { cx + radius * std::sin (angle), cy - radius * std::cos (angle) };
    }
} // namespace

MenuBar::MenuBar (const LookAndFeel& lf, juce::Image markImage, juce::String productText)
    : lookAndFeel (lf), mark (std::move (markImage)), product (std::move (productText))
{
    // Areas start empty, so no key is drawn or hit before the first resized().
    for (const auto& info : keyTable)
        keys.push_back ({ info.name, info.tooltip, {} });

    setMouseCursor (juce::MouseCursor::NormalCursor);
}

MenuBar::~MenuBar() = default;

const juce::StringArray& MenuBar::keyNames()
{
    // Built once, on first use, from the same table as the keys.
    static const juce::StringArray names = []
    {
        juce::StringArray n;
        for (const auto& info : keyTable)
            n.add (info.name);
        return n;
    }();
    return names;
}

// Linear search that returns nullptr for an unknown name. The layout functions dereference the
// result directly, so every slot name must be in keyTable.
MenuBar::Key* MenuBar::find (const juce::String& name)
{
    for (auto& key : keys)
        if (key.name == name)
            return &key;
    return nullptr;
}

juce::Rectangle<float> MenuBar::keyArea (const juce::String& name) const
{
    for (const auto& key : keys)
        if (key.name == name)
            return key.area;
    return {};
}

// Checked in key order, so the first match wins. Zero-size areas are skipped, so a hidden VIEW or
// an unlaid key never matches.
juce::String MenuBar::keyAt (juce::Point<float> p) const
{
    for (const auto& key : keys)
        if (key.area.getWidth() > 0.0f && key.area.getHeight() > 0.0f && key.area.contains (p))
            return key.name;
    return {};
}

juce::Font MenuBar::font (float height, bool bold, float kerning) const
{
    return lookAndFeel.theme.font (height, bold).withExtraKerningFactor (kerning);
}

//==============================================================================
void MenuBar::resized()
{
    const auto& theme = lookAndFeel.theme;
    const float W = (float) getWidth(), H = (float) getHeight();
    // The key height is capped so the bar keeps at least 5 px above and below it. For example, H
    // 52 with keyHeight 30 gives kh 30 and ky 11, while H 36 gives kh 26 and ky 5.
    const float kh = std::min (H - keyPad, theme.keyHeight);
    const float ky = (H - kh) / 2.0f;

    // x and width are reset to 0, so any key the group layouts skip stays zero-size and hidden.
    for (auto& key : keys)
        key.area = { 0.0f, ky, 0.0f, kh };

    // The mark is scaled to 10.5 px high at its own aspect; an 84 × 21 image becomes 42 px wide.
    // Without a valid image the width is 0, and the product text starts at sideMargin + 26.
    const float mw = mark.isValid() ? (float) mark.getWidth() * markHeight / (float) mark.getHeight() : 0.0f;
    markArea = { theme.sideMargin, (H - markHeight) / 2.0f, mw, markHeight };

    const float pw = font (18.5f, true, 0.075f).getStringWidthFloat (product.toUpperCase());
    const float cw = caption.isEmpty() ? 0.0f : font (7.4f, false, 0.3f).getStringWidthFloat (caption.toUpperCase());
    // Wide enough for the wider of the product text and caption at the fonts paint uses, plus 4
    // px, and 3 px taller than a key at each end.
    nameArea = { markArea.getRight() + markToName, ky - 3.0f, std::max (pw, cw) + 4.0f, kh + 6.0f };

    // Must run before the centre group, which reads A's x.
    layoutRightGroup (W - theme.sideMargin);

    const float xa = keyArea ("A").getX();
    const float nr = nameArea.getRight();
    // Example: product text ending at 300 and A at 800 give 800 − 300 − 206 = 294, clamped to 236,
    // so the group is 392 wide. It starts at max(324, 550 − 196) = 354.
    const float presetWidth = juce::jlimit (presetMin, presetMax, xa - nr - presetSlack);
    const float groupWidth = presetWidth + centreGroupExtra;
    // Centred between the product text and A, never closer than 24 px to the product text.
    layoutCentreGroup (std::max (nr + nameToCentreGroup, (nr + xa) / 2.0f - groupWidth / 2.0f), presetWidth);
}

void MenuBar::layoutRightGroup (float right)
{
    struct Slot
    {
        const char* name;
        float width, gapBefore; // gap to the key on its right
    };

    // Listed right to left, each gap being the space to the key on its right. For example, right
    // 1176 puts HELP at 1146 .. 1176 and SETTINGS at 1112 .. 1142.
    const Slot slots[] = {
        { "HELP", 30, 0 },
        { "SETTINGS", 30, 4 },
        { "MIDI", 64, 20 },
        { "VIEW", 36, 10 },
        { "REDO", 34, 20 },
        { "UNDO", 34, 4 },
        { "COPY", 46, 20 },
        { "B", 34, 4 },
        { "A", 34, 4 },
    };

    float x = right;
    float pendingGap = 0.0f;

    for (const auto& slot : slots)
    {
        auto* key = find (slot.name);

        if (juce::String (slot.name) == "VIEW" && ! hasDisplays)
        {
            // No room at all: REDO follows MIDI at MIDI's own 10 px gap.
            key->area = {};
            // The hidden key's gap is carried over and, being positive, replaces the next placed
            // key's own gap. max keeps the widest if several were skipped in a row.
            pendingGap = std::max (pendingGap, slot.gapBefore);
            continue;
        }

        // x is the running left edge; it steps left past the gap and then the key's width.
        x -= (pendingGap > 0.0f ? pendingGap : slot.gapBefore) + slot.width;
        key->area.setX (x);
        key->area.setWidth (slot.width);
        pendingGap = 0.0f;
    }
}

void MenuBar::layoutCentreGroup (float left, float presetWidth)
{
    struct Slot
    {
        const char* name;
        float width, gapAfter;
    };

    // Listed left to right, each gap being the space after the key.
    const Slot slots[] = {
        { "MENU", 34, 4 },
        { "SAVE", 34, 10 },
        { "PRESET", presetWidth, 10 },
        { "PREV", 30, 4 },
        { "NEXT", 30, 0 },
    };

    float x = left;
    for (const auto& slot : slots)
    {
        auto* key = find (slot.name);
        // y and height were already set by resized; only x and width change here.
        key->area.setX (x);
        key->area.setWidth (slot.width);
        x += slot.width + slot.gapAfter;
    }
}

//==============================================================================
void MenuBar::paint (juce::Graphics& g)
{
    const auto& theme = lookAndFeel.theme;
    const float W = (float) getWidth(), H = (float) getHeight();

    g.setGradientFill (juce::ColourGradient::vertical (theme.menuBar, 0.0f, theme.menuBar.darker (0.45f), H));
    g.fillAll();

    g.setColour (theme.menuBarEdge);
    g.fillRect (0.0f, H - 1.0f, W, 1.0f);

    if (mark.isValid())
    {
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (mark, markArea, juce::RectanglePlacement::centred);
    }

    g.setColour (juce::Colours::white.withAlpha (0.14f));
    // A 26 px divider centred vertically, 12.5 px right of the mark's area. It is drawn even
    // without a mark.
    g.fillRect (markArea.getRight() + markToDivider, H / 2.0f - 13.0f, 1.0f, 26.0f);

    g.setColour (theme.ink);
    g.setFont (font (18.5f, true, 0.075f));

    // With a caption, the product text sits bottom-aligned in the top 62 % and the caption starts
    // at 66 %. For example, a 36 px area puts the product text in 0 .. 22.3 and the caption from
    // 23.8.
    if (caption.isNotEmpty())
    {
        const float nh = nameArea.getHeight();
        g.drawText (product.toUpperCase(), nameArea.withHeight (std::max (nh * 0.62f, 0.0f)), juce::Justification::bottomLeft, true);
        g.setColour (theme.inkDim);
        g.setFont (font (7.4f, false, 0.3f));
        g.drawText (caption.toUpperCase(), nameArea.withTrimmedTop (nh * 0.66f), juce::Justification::topLeft, true);
    }
    else
    {
        g.drawText (product.toUpperCase(), nameArea, juce::Justification::centredLeft, true);
    }

    for (const auto& key : keys)
        if (key.area.getWidth() > 0.0f && key.area.getHeight() > 0.0f)
            paintKey (g, key);
}

void MenuBar::paintKey (juce::Graphics& g, const Key& key) const
{
    if (key.name == "PRESET")
        paintPresetField (g, key);
    else
        paintButtonKey (g, key);
}

void MenuBar::paintPresetField (juce::Graphics& g, const Key& key) const
{
    const auto& theme = lookAndFeel.theme;
    const auto area = key.area;
    // A non-empty banner takes over the field: the outline turns the learn colour, no hover tint
    // is shown, and neither the chevron nor the name is drawn.
    const juce::String banner = learnBanner ? learnBanner() : juce::String();

    g.setColour (fixedColour::presetField);
    g.fillRoundedRectangle (area, theme.corner);
    g.setColour (banner.isNotEmpty()   ? theme.learn
                 : key.name == hovered ? juce::Colours::white.withAlpha (0.18f)
                                       : juce::Colours::black);
    g.drawRoundedRectangle (outlineBox (area), theme.corner, 1.0f);

    // Text inset 12 px each side, with the width floored at 0 for very narrow fields.
    const juce::Rectangle<float> inner { area.getX() + 12.0f, area.getY(), std::max (0.0f, area.getWidth() - 24.0f), area.getHeight() };

    if (banner.isNotEmpty())
    {
        g.setColour (theme.learn);
        g.setFont (font (9.5f, true, 0.06f));
        g.drawFittedText (banner, inner.toNearestInt(), juce::Justification::centred, 1, 0.7f);
        return;
    }

    // The chevron sits in up to the last 10 px of the inner area. The plain name is trimmed by
    // that width so it stays clear of it.
    const float c = std::min (inner.getWidth(), 10.0f);
    const float cx = inner.getRight() - c / 2.0f, cy = inner.getCentreY();
    juce::Path chevron;
    chevron.startNewSubPath (cx - 3.5f, cy - 1.5f);
    chevron.lineTo (cx, cy + 2.0f);
    chevron.lineTo (cx + 3.5f, cy - 1.5f);
    g.setColour (theme.keyInk.withAlpha (0.7f));
    g.strokePath (chevron, juce::PathStrokeType (1.3f));

    const juce::String text = (presetName ? presetName() : juce::String()).toUpperCase();
    const auto nameFont = font (10.0f, true, 0.08f);
    // Only the first " / " splits. For example, "DRUMS / KICK" draws as "DRUMS", a dimmed " / ",
    // then "KICK", on one unwrapped line.
    const int split = text.indexOf (" / ");

    if (split >= 0)
    {
        // A grouped preset: the group and the item in ink, the separator dimmed.
        juce::AttributedString line;
        line.setJustification (juce::Justification::centredLeft);
        line.setWordWrap (juce::AttributedString::none);
        line.append (text.substring (0, split), nameFont, theme.ink);
        line.append (" / ", nameFont, theme.inkDim);
        line.append (text.substring (split + 3), nameFont, theme.ink);
        line.draw (g, inner);
        return;
    }

    g.setColour (theme.ink);
    g.setFont (nameFont);
    // One line, squeezed down to 80 % width before the text is cut short.
    g.drawFittedText (text, inner.withTrimmedRight (c).toNearestInt(), juce::Justification::centredLeft, 1, 0.8f);
}

void MenuBar::paintButtonKey (juce::Graphics& g, const Key& key) const
{
    const auto& theme = lookAndFeel.theme;
    const auto area = key.area;
    const auto& name = key.name;

    bool enabled = true;
    // UNDO and REDO are disabled only when their callback is set and returns false; without a
    // callback they stay enabled. Disabled keys get 30 % ink and no hover face.
    if (name == "UNDO" && canUndo)
        enabled = canUndo();
    else if (name == "REDO" && canRedo)
        enabled = canRedo();

    // Without compareSlot the slot counts as 0, so A is lit. Any slot other than 0 or 1 lights
    // neither A nor B.
    const int slot = compareSlot ? compareSlot() : 0;
    const bool lit = (name == "A" && slot == 0) || (name == "B" && slot == 1)
                     || (name == "VIEW" && displayOpen && displayOpen());

    g.setColour (juce::Colours::black.withAlpha (0.5f));
    // A soft shadow 2 px below the key gives it depth.
    g.fillRoundedRectangle (area.translated (0.0f, 2.0f), theme.corner);

    const auto face = (name == hovered && enabled) ? theme.keyHover : theme.key;
    g.setGradientFill (juce::ColourGradient::vertical (face, area.getY(), face.darker (0.3f), area.getBottom()));
    g.fillRoundedRectangle (area, theme.corner);

    g.setColour (juce::Colours::black);
    g.drawRoundedRectangle (outlineBox (area), theme.corner, 1.0f);

    g.setColour (juce::Colours::white.withAlpha (0.07f));
    g.drawHorizontalLine (juce::roundToInt (area.getY() + 1.0f), area.getX() + 4.0f, area.getRight() - 4.0f);

    auto ink = enabled ? theme.keyInk : theme.keyInk.withAlpha (0.3f);
    auto iconArea = area;

    if (name == "A" || name == "B" || name == "VIEW")
    {
        g.setColour (lit ? theme.accent : fixedColour::lampOff);
        // A 12 × 2.5 lamp centred near the key's top. The glyph area moves down 3 px to clear it.
        g.fillRoundedRectangle (juce::Rectangle<float> (12.0f, 2.5f).withCentre ({ area.getCentreX(), 0.0f }).withY (area.getY() + 3.75f), 1.2f);

        if (lit)
            ink = theme.ink;

        iconArea = { area.getX(), area.getY() + 3.0f, area.getWidth(), std::max (area.getHeight() - 3.0f, 0.0f) };
    }

    paintIcon (g, name, iconArea, ink);

    if (name == "MIDI")
    {
        const bool learning = learnMode && learnMode();
        // The alpha swings 0.3 to 1.0 on a millisecond sine, with a period of about 785 ms. It
        // only animates as often as something repaints the bar.
        const auto t = juce::Time::getMillisecondCounterHiRes();
        g.setColour (learning ? theme.accent.withAlpha ((float) (0.65 + 0.35 * std::sin (0.008 * t))) : fixedColour::lampOff);
        g.fillEllipse (juce::Rectangle<float> (6.0f, 6.0f).withCentre ({ area.getX() + 13.0f, area.getCentreY() }));
    }
}

void MenuBar::paintIcon (juce::Graphics& g, const juce::String& name, juce::Rectangle<float> area, juce::Colour colour) const
{
    const float cx = area.getCentreX(), cy = area.getCentreY();
    // Shared by the SAVE and UNDO/REDO glyphs.
    const juce::PathStrokeType stroke (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    g.setColour (colour);

    if (name == "SAVE")
    {
        juce::Path p;
        // SAVE: a downward arrow into an open tray.
        p.startNewSubPath (cx, cy - 6.9f);
        p.lineTo (cx, cy + 2.3f);
        p.startNewSubPath (cx - 4.14f, cy - 1.84f);
        p.lineTo (cx, cy + 2.3f);
        p.lineTo (cx + 4.14f, cy - 1.84f);
        p.startNewSubPath (cx - 6.9f, cy + 3.22f);
        p.lineTo (cx - 6.9f, cy + 6.44f);
        p.lineTo (cx + 6.9f, cy + 6.44f);
        p.lineTo (cx + 6.9f, cy + 3.22f);
        g.strokePath (p, stroke);
    }
    else if (name == "MENU")
    {
        for (const float dy : { -5.06f, 0.0f, 5.06f })
            g.fillRoundedRectangle (cx - 6.9f, cy + dy - 0.8f, 13.8f, 1.6f, 0.8f);
    }
    else if (name == "PREV" || name == "NEXT")
    {
        const float d = name == "PREV" ? 2.53f : -2.53f;
        juce::Path p;
        p.startNewSubPath (cx + d, cy - 5.06f);
        p.lineTo (cx - d, cy);
        p.lineTo (cx + d, cy + 5.06f);
        g.strokePath (p, juce::PathStrokeType (1.7f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
    else if (name == "UNDO" || name == "REDO")
    {
        const bool undo = name == "UNDO";
        const float pi = juce::MathConstants<float>::pi;
        const float ay = cy + 1.38f;
        juce::Path arc;
        // The arc's angles are clockwise from 12 o'clock. UNDO runs from 9 o'clock over the top to
        // about half past four; REDO is its mirror.
        arc.addCentredArc (cx, ay, 5.98f, 5.06f, 0.0f, undo ? -pi / 2.0f : pi / 2.0f, undo ? 3.0f * pi / 4.0f : -3.0f * pi / 4.0f, true);
        g.strokePath (arc, stroke);

        // The arrowhead sits on the arc's start at 9 o'clock (3 o'clock for REDO), pointing down.
        const float ax = undo ? cx - 5.98f : cx + 5.98f;
        juce::Path head;
        head.addTriangle (ax - 3.22f, ay - 1.84f, ax + 3.22f, ay - 1.84f, ax, ay + 2.76f);
        g.fillPath (head);
    }
    else if (name == "VIEW")
    {
        // VIEW: a small screen with a line graph inside and a stand bar below.
        const float rx = cx - 8.28f, ry = cy - 6.52f, m = ry + 5.52f;
        g.drawRoundedRectangle (rx, ry, 16.56f, 11.04f, 1.5f, 1.3f);

        juce::Path curve;
        curve.startNewSubPath (rx + 2.5f, m + 1.5f);
        curve.lineTo (rx + 6.624f, m - 1.5f);
        curve.lineTo (rx + 9.936f, m + 0.5f);
        curve.lineTo (rx + 14.06f, m - 2.0f);
        g.strokePath (curve, juce::PathStrokeType (1.1f));

        g.fillRect (cx - 3.22f, ry + 11.04f + 1.6f, 6.44f, 1.2f);
    }
    else if (name == "SETTINGS")
    {
        constexpr float outer = 7.13f, innerR = 5.29f, half = 0.18f;
        const float pi = juce::MathConstants<float>::pi;
        juce::Path gear;
        // The outline starts with a tooth at angle 0. Odd steps dip to the inner radius and even
        // steps return to the outer, giving 8 teeth, each spanning ±0.18 rad.
        gear.startNewSubPath (onCircle (cx, cy, outer, -half));
        gear.lineTo (onCircle (cx, cy, outer, half));

        for (int j = 1; j <= 15; ++j)
        {
            const float a = (float) j * pi / 8.0f;
            const float r = (j % 2 == 1) ? innerR : outer;
            gear.lineTo (onCircle (cx, cy, r, a - half));
            gear.lineTo (onCircle (cx, cy, r, a + half));
        }

        gear.closeSubPath();
        gear.addEllipse (juce::Rectangle<float> (5.06f, 5.06f).withCentre ({ cx, cy }));
        gear.setUsingNonZeroWinding (false); // the hub circle stays a hole
        g.fillPath (gear);
    }
    else
    {
        // Every other key (A, B, COPY, MIDI, HELP) is drawn as text.
        paintLabel (g, name, area);
    }
}

void MenuBar::paintLabel (juce::Graphics& g, const juce::String& name, juce::Rectangle<float> area) const
{
    const bool help = name == "HELP";
    // HELP shows "?" at a larger size, COPY shows copyLabel(), and every other key shows its own
    // name.
    const juce::String text = help ? juce::String ("?") : name == "COPY" ? copyLabel()
                                                                         : name;
    g.setFont (font (help ? 12.0f : 9.5f, true, 0.1f));

    // min keeps the trim from exceeding a very narrow key's width.
    if (name == "MIDI") // room for the learn dot on the left
        area = area.withTrimmedLeft (std::min (14.0f, area.getWidth()));

    g.drawText (text, area, juce::Justification::centred, true);
}

//==============================================================================
void MenuBar::mouseMove (const juce::MouseEvent& e)
{
    const auto key = keyAt (e.position);

    // Repaints only when the hovered key changes; the cursor is a pointing hand only over a key.
    if (key == hovered)
        return;

    hovered = key;
    setMouseCursor (key.isNotEmpty() ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void MenuBar::mouseExit (const juce::MouseEvent&)
{
    // Clearing the hovered key also empties the tooltip.
    hovered.clear();
    repaint();
}

void MenuBar::mouseDown (const juce::MouseEvent& e)
{
    const auto key = keyAt (e.position);

    // Fires for any mouse button and for disabled keys too; it does nothing without onKey.
    if (key.isNotEmpty() && onKey)
        onKey (key);
}

juce::String MenuBar::getTooltip()
{
    // The tooltip follows the hovered key, so it is empty between keys.
    for (const auto& key : keys)
        if (key.name == hovered)
            return key.tooltip;
    return {};
}

} // namespace tallowfen::hw
