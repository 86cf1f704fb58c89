/*
 * Implements the editor's look-and-feel. The constructor copies theme colours onto the framework's
 * colour ids so stock components pick them up. The overrides then draw buttons, alert boxes, popup
 * menus and tooltips straight from the theme. Every size passed through scaled() is multiplied by
 * uiScale at the moment it is drawn, so uiScale must be current before a menu, alert or tooltip
 * opens. isPrimary is shared by the button background and text so that fill and ink agree.
 * tooltipLayout serves both getTooltipBounds and drawTooltip, so the measured size matches the
 * drawn text, and headerFont plays the same role for menu headers.
 */
#include "HwLookAndFeel.h"
#include "HwOutlineBox.h"

#include <cmath>

namespace tallowfen::hw
{
namespace
{
    // Sizes in unscaled pixels; the ones marked "scaled" are multiplied by uiScale.
    constexpr float buttonFontShare = 0.55f; // text-button font height as a share of the button's height
    constexpr float buttonFontCap = 15.0f; // scaled
    constexpr float alertCorner = 8.0f;
    // The alert's accent bar sits 20 px from the left and 6 px above the text area. It is 28 by 2
    // px and is not scaled.
    constexpr float alertBarX = 20.0f, alertBarAbove = 6.0f, alertBarWidth = 28.0f, alertBarHeight = 2.0f;
    constexpr float alertTitleFont = 17.0f, alertMessageFont = 15.0f, alertOtherFont = 14.0f; // scaled
    constexpr float menuBorder = 6.0f; // scaled
    constexpr float menuFont = 15.0f; // scaled
    constexpr float menuSeparatorHeight = 9.0f; // scaled
    // The separator width is a fixed integer and is not scaled.
    constexpr int menuSeparatorWidth = 50;
    constexpr float menuHeaderHeight = 24.0f; // scaled; the framework adds half again to a header
    constexpr float menuHeaderPadding = 30.0f; // scaled
    constexpr float menuHeaderFont = 11.5f; // scaled
    constexpr float menuHeaderKerning = 0.12f;
    constexpr float menuItemPadding = 71.0f; // scaled, room for the tick column, margins and a submenu arrow
    constexpr float menuShortcutFont = 13.0f; // scaled
    constexpr float tickColumn = 22.0f, tickDot = 7.0f; // scaled
    constexpr float arrowColumn = 24.0f; // scaled
    constexpr float tooltipTitleFont = 13.0f, tooltipBodyFont = 12.5f, tooltipWrap = 300.0f; // scaled
    // Tooltip padding and corner are not scaled. At uiScale 2 the text doubles in size while the
    // 10 by 7 px margins stay the same.
    constexpr float tooltipPadX = 10.0f, tooltipPadY = 7.0f, tooltipCorner = 4.0f;
} // namespace

LookAndFeel::LookAndFeel (const Theme& t) : theme (t)
{
    const std::pair<int, juce::Colour> colours[] = {
        { juce::PopupMenu::backgroundColourId, theme.card },
        { juce::PopupMenu::textColourId, theme.cardInk },
        { juce::PopupMenu::highlightedBackgroundColourId, theme.accent },
        { juce::PopupMenu::highlightedTextColourId, theme.onAccent },
        { juce::AlertWindow::backgroundColourId, theme.card },
        { juce::AlertWindow::textColourId, theme.cardInk },
        { juce::AlertWindow::outlineColourId, theme.cardEdge },
        { juce::TooltipWindow::backgroundColourId, theme.card },
        { juce::TooltipWindow::textColourId, theme.cardInk },
        { juce::TooltipWindow::outlineColourId, theme.cardEdge },
        { juce::TextButton::buttonColourId, theme.key },
        { juce::TextButton::textColourOffId, theme.cardInk },
        { juce::ResizableWindow::backgroundColourId, theme.window },
    };
    // The ids are registered on this look-and-feel, so any component that uses it and sets no
    // colour of its own falls back to these.
    for (const auto& [id, colour] : colours)
        setColour (id, colour);
}

LookAndFeel::~LookAndFeel() = default;

// Both text tests are exact and case-sensitive, so a button labelled "Ok" or "save" is not primary
// unless its ID is "primary".
bool LookAndFeel::isPrimary (const juce::Button& button)
{
    const auto text = button.getButtonText();
    return button.getComponentID() == "primary" || text == "OK" || text == "Save";
}

juce::MouseCursor LookAndFeel::getMouseCursorFor (juce::Component& component)
{
    // Any Button subclass gets the pointing hand; all other components keep the stock cursor.
    if (dynamic_cast<juce::Button*> (&component) != nullptr)
        return juce::MouseCursor::PointingHandCursor;
    return juce::LookAndFeel_V4::getMouseCursorFor (component);
}

//==============================================================================
void LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool highlighted, bool down)
{
    // The fill comes only from the theme; the colour argument is not read. A pressed button
    // darkens its base by 15 %. Hovering brightens the accent for a primary button and uses
    // keyHover for the others. The outline is a darker accent or cardEdge.
    const bool primary = isPrimary (button);
    const auto base = primary ? theme.accent : theme.key;
    auto fill = base;
    if (down)
        fill = base.darker (0.15f);
    else if (highlighted)
        fill = primary ? theme.accent.brighter (0.1f) : theme.keyHover;

    // The rect is inset by one pixel so the 1 px outline stays inside the button's bounds.
    const auto r = button.getLocalBounds().toFloat().reduced (1.0f);
    g.setColour (fill);
    g.fillRoundedRectangle (r, theme.corner);
    g.setColour (primary ? theme.accent.darker (0.25f) : theme.cardEdge);
    g.drawRoundedRectangle (r, theme.corner, 1.0f);
}

juce::Font LookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // The font height is 55 % of the button height, capped at 15 px times uiScale. A 28 px button
    // at scale 1 gets min(15.4, 15) = 15. A 56 px button at scale 2 gets min(30.8, 30) = 30.
    return theme.font (juce::jmin (buttonFontShare * (float) buttonHeight, scaled (buttonFontCap)), true);
}

void LookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setFont (getTextButtonFont (button, button.getHeight()));
    g.setColour (isPrimary (button) ? theme.onAccent : theme.cardInk);
    // The label is inset 6 by 2 px and kept to one line; drawFittedText squeezes it if it is too
    // long.
    g.drawFittedText (button.getButtonText(), button.getLocalBounds().reduced (6, 2), juce::Justification::centred, 1);
}

//==============================================================================
void LookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& window, const juce::Rectangle<int>& textArea, juce::TextLayout& layout)
{
    const auto bounds = window.getLocalBounds().toFloat();
    g.setColour (theme.card);
    g.fillRoundedRectangle (bounds, alertCorner);
    g.setColour (theme.cardEdge);
    // outlineBox insets the stroke by half a pixel so the 1 px edge lands on whole pixels inside
    // the filled card.
    g.drawRoundedRectangle (outlineBox (bounds), alertCorner, 1.0f);

    g.setColour (theme.accent);
    // The bar is placed relative to the framework's text area, so it follows the text when the
    // window adds a title or buttons.
    g.fillRect (alertBarX, (float) textArea.getY() - alertBarAbove, alertBarWidth, alertBarHeight);

    g.setColour (theme.cardInk);
    layout.draw (g, textArea.toFloat());
}

int LookAndFeel::getAlertBoxWindowFlags()
{
    // No drop shadow: the rounded card draws its own edge.
    return juce::ComponentPeer::windowAppearsOnTaskbar;
}

juce::Font LookAndFeel::getAlertWindowTitleFont() { return theme.font (scaled (alertTitleFont), true); }
juce::Font LookAndFeel::getAlertWindowMessageFont() { return theme.font (scaled (alertMessageFont), false); }
juce::Font LookAndFeel::getAlertWindowFont() { return theme.font (scaled (alertOtherFont), false); }

//==============================================================================
void LookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (theme.card);
    g.setColour (theme.cardEdge);
    g.drawRect (0, 0, width, height, 1);
}

// The result is rounded to whole pixels; for example, uiScale 1.5 gives a border of 9.
int LookAndFeel::getPopupMenuBorderSize() { return juce::roundToInt (scaled (menuBorder)); }

juce::Font LookAndFeel::getPopupMenuFont() { return theme.font (scaled (menuFont), false); }

juce::Font LookAndFeel::headerFont() const
{
    // The same font is used to measure headers in getIdealPopupMenuItemSize and to draw them, so
    // the measured width fits the drawn text.
    return theme.font (scaled (menuHeaderFont), true).withExtraKerningFactor (menuHeaderKerning);
}

void LookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        // Separators report a fixed width of 50 and a height of 9 px times uiScale.
        idealWidth = menuSeparatorWidth;
        idealHeight = juce::roundToInt (scaled (menuSeparatorHeight));
        return;
    }

    if (standardMenuItemHeight < 0)
    {
        // A section header: the framework then adds half the height and a quarter of the width.
        const auto w = headerFont().getStringWidthFloat (text.toUpperCase());
        // These values undo the framework's additions to headers. A height of 24 × 2/3 = 16 at
        // scale 1 becomes 24 once half is added. The width 0.8 × (w + 30) grows by a quarter to
        // exactly w + 30.
        idealHeight = juce::roundToInt (scaled (menuHeaderHeight) * 2.0f / 3.0f);
        idealWidth = juce::roundToInt (0.8f * (w + scaled (menuHeaderPadding)));
        return;
    }

    // A standard height of zero means the menu set none, so rows use menuItemHeight times uiScale,
    // which is 28 at scale 1.
    idealHeight = standardMenuItemHeight != 0 ? standardMenuItemHeight : juce::roundToInt (scaled (menuItemHeight));
    // Measured bold so a row does not grow when it becomes ticked.
    const auto w = theme.font (scaled (menuFont), true).getStringWidthFloat (text);
    idealWidth = juce::roundToInt (w + scaled (menuItemPadding));
}

void LookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText, const juce::Drawable*, const juce::Colour*)
{
    const auto x = (float) area.getX(), y = (float) area.getY();
    const auto w = (float) area.getWidth(), h = (float) area.getHeight();

    if (isSeparator)
    {
        g.setColour (theme.rule);
        // The separator is a 1 px line, vertically centred, inset 10 px times uiScale at each end.
        // The jmax calls keep very small areas from giving negative sizes.
        g.fillRect (x + scaled (10.0f), y + (juce::jmax (0.0f, h) - 1.0f) / 2.0f, juce::jmax (0.0f, w - scaled (20.0f)), 1.0f);
        return;
    }

    // Each row is inset 3 px times uiScale at the sides and 1 px at the top and bottom. This
    // leaves gaps between highlighted rows.
    const juce::Rectangle<float> r (x + scaled (3.0f), y + 1.0f, juce::jmax (0.0f, w - scaled (6.0f)), juce::jmax (0.0f, h - 2.0f));
    // Disabled items are never highlighted, even under the mouse.
    const bool lit = isActive && isHighlighted;
    if (lit)
    {
        g.setColour (theme.accent);
        g.fillRoundedRectangle (r, scaled (4.0f));
    }

    const auto ink = ! isActive ? theme.cardInkDim : (lit ? theme.onAccent : theme.cardInk);

    // The tick column is clipped to the row width. A ticked item shows a dot centred in that
    // column, in onAccent when the row is lit so it stays visible on the accent fill.
    const auto t = juce::jmin (r.getWidth(), scaled (tickColumn));
    if (isTicked)
    {
        const auto d = scaled (tickDot);
        g.setColour (lit ? theme.onAccent : theme.accent);
        g.fillEllipse (juce::Rectangle<float> (d, d).withCentre ({ r.getX() + t / 2.0f, r.getCentreY() }));
    }

    const auto labelLeft = r.getX() + t;
    // a is the width left for the label, shortcut and arrow once the tick column is taken off.
    auto a = r.getWidth() - t;

    if (hasSubMenu)
    {
        const auto b = juce::jmin (a, scaled (arrowColumn));
        // The arrow column is the rightmost b of the remaining width. The chevron is centred in
        // that column without its last 6 px times uiScale, giving it a right margin. It spans 5 by
        // 9 px times uiScale and points right.
        const auto cx = (labelLeft + a - b) + juce::jmax (0.0f, b - scaled (6.0f)) / 2.0f;
        const auto cy = r.getCentreY();
        juce::Path chevron;
        chevron.startNewSubPath (cx - scaled (2.5f), cy - scaled (4.5f));
        chevron.lineTo (cx + scaled (2.5f), cy);
        chevron.lineTo (cx - scaled (2.5f), cy + scaled (4.5f));
        g.setColour (ink);
        g.strokePath (chevron, juce::PathStrokeType (scaled (1.6f), juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        // Removing the arrow column from a keeps the label and shortcut to its left.
        a -= b;
    }

    g.setColour (ink);
    // Ticked items are drawn bold, which is why getIdealPopupMenuItemSize measures every label in
    // bold.
    g.setFont (theme.font (scaled (menuFont), isTicked));
    // The label box starts 2 px times uiScale after the tick column and ends 2 px times uiScale
    // short of the remaining width. It holds one line, squeezed to no less than 90 % width.
    const auto labelWidth = juce::jmax (0.0f, juce::jmax (0.0f, a - scaled (2.0f)) - scaled (2.0f));
    g.drawFittedText (text,
                      juce::Rectangle<float> (labelLeft + scaled (2.0f), r.getY(), labelWidth, r.getHeight())
                          .toNearestInt(),
                      juce::Justification::centredLeft,
                      1,
                      0.9f);

    if (shortcutKeyText.isNotEmpty())
    {
        g.setFont (theme.font (scaled (menuShortcutFont), false));
        g.setColour (ink.withMultipliedAlpha (0.7f));
        // The shortcut shares the label's row and is right-justified with a 6 px times uiScale
        // margin. It is drawn at 70 % of the ink's alpha and shortened with an ellipsis if it is
        // too wide.
        g.drawText (shortcutKeyText,
                    juce::Rectangle<float> (labelLeft + scaled (6.0f), r.getY(), juce::jmax (0.0f, a - scaled (12.0f)), r.getHeight()),
                    juce::Justification::centredRight,
                    true);
    }
}

void LookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area, const juce::String& sectionName)
{
    const auto a = area.toFloat();
    const auto left = a.getX() + scaled (21.0f), top = a.getY() + scaled (6.0f);
    // The header text box is inset 21 px on the left, 6 px on top, 3 px on the right and 2 px at
    // the bottom, all times uiScale. The jmax calls stop small areas from going negative.
    const juce::Rectangle<float> box (left, top, juce::jmax (0.0f, a.getRight() - scaled (3.0f) - left), juce::jmax (0.0f, a.getBottom() - scaled (2.0f) - top));
    g.setColour (theme.cardInkDim);
    g.setFont (headerFont());
    g.drawFittedText (sectionName.toUpperCase(), box.toNearestInt(), juce::Justification::centredLeft, 1);
}

void LookAndFeel::drawPopupMenuUpDownArrow (juce::Graphics& g, int width, int height, bool isScrollUpArrow)
{
    g.fillAll (theme.card);
    const auto cx = (float) width / 2.0f, cy = (float) height / 2.0f;
    // The triangle is 10 by 5 px and not scaled. For the up arrow d is negative, so the base sits
    // at cy + 2.5 and the apex at cy - 2.5; for the down arrow they swap.
    const auto d = isScrollUpArrow ? -2.5f : 2.5f;
    juce::Path triangle;
    triangle.addTriangle (cx - 5.0f, cy - d, cx + 5.0f, cy - d, cx, cy + d);
    g.setColour (theme.cardInkDim);
    g.fillPath (triangle);
}

//==============================================================================
juce::TextLayout LookAndFeel::tooltipLayout (const juce::String& text) const
{
    juce::AttributedString s;
    s.setWordWrap (juce::AttributedString::byWord);
    // Everything before the first line break becomes the bold title. Text with no line break is
    // all title and has no body.
    s.append (text.upToFirstOccurrenceOf ("\n", false, false), theme.font (scaled (tooltipTitleFont), true), theme.cardInk);
    const auto rest = text.fromFirstOccurrenceOf ("\n", false, false);
    if (rest.isNotEmpty())
        s.append ("\n" + rest, theme.font (scaled (tooltipBodyFont), false), theme.cardInkDim);

    juce::TextLayout layout;
    layout.createLayout (s, scaled (tooltipWrap));
    return layout;
}

juce::Rectangle<int> LookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos, juce::Rectangle<int> parentArea)
{
    const auto layout = tooltipLayout (tipText);
    // The size comes from the same layout that drawTooltip draws, plus the unscaled padding.
    // Rounding up to whole pixels keeps the last line from being clipped.
    const auto w = (int) std::ceil (layout.getWidth() + 2.0f * tooltipPadX);
    const auto h = (int) std::ceil (layout.getHeight() + 2.0f * tooltipPadY);

    // Open away from the nearer edges so the tip stays beside the mouse, not under it.
    const auto x = screenPos.x > parentArea.getCentreX() ? screenPos.x - w - 12 : screenPos.x + 12;
    // A tip below the mouse starts 18 px down to clear the cursor; a tip above it ends 6 px up.
    const auto y = screenPos.y > parentArea.getCentreY() ? screenPos.y - h - 6 : screenPos.y + 18;
    // constrainedWithin shifts the box back inside the parent area. For a tip larger than the free
    // space, this can move it over the mouse.
    return juce::Rectangle<int> (x, y, w, h).constrainedWithin (parentArea);
}

void LookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const auto w = (float) width, h = (float) height;
    g.setColour (theme.card);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, tooltipCorner);
    g.setColour (theme.cardEdge);
    // The outline runs at a half-pixel inset so its 1 px stroke covers whole pixels inside the
    // rounded fill.
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), tooltipCorner, 1.0f);
    // The layout is rebuilt from the text on every paint and drawn inside the same padding that
    // getTooltipBounds added.
    tooltipLayout (text).draw (g, { tooltipPadX, tooltipPadY, juce::jmax (0.0f, w - 2.0f * tooltipPadX), juce::jmax (0.0f, h - 2.0f * tooltipPadY) });
}

} // namespace tallowfen::hw
