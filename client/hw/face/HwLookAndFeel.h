#pragma once

#include "HwTheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tallowfen::hw
{

/** The editor's one look-and-feel: the framework's stock look recoloured from a theme, with
    its own text buttons, alert boxes, popup menus and tooltips.

    It also carries the theme to every part that draws. What the framework draws outside the
    editor's scaled content (menus, alert windows, tooltips) scales with uiScale; the editor
    keeps uiScale at its window scale. Message thread only.
*/
class LookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** Copies the theme and registers its colours for the framework's own components. */
    explicit LookAndFeel (const Theme& theme);
    ~LookAndFeel() override;

    /** True for a button drawn as the dialog's main action: component ID "primary", or text
        exactly "OK" or "Save". */
    static bool isPrimary (const juce::Button& button);

    /** Tooltip text laid out: the first line bold, the rest (after the first line break)
        dimmed, wrapped at 300 px times uiScale. */
    juce::TextLayout tooltipLayout (const juce::String& text) const;

    juce::MouseCursor getMouseCursorFor (juce::Component& component) override;

    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour, bool highlighted, bool down) override;
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down) override;

    void drawAlertBox (juce::Graphics& g, juce::AlertWindow& window, const juce::Rectangle<int>& textArea, juce::TextLayout& layout) override;
    int getAlertBoxWindowFlags() override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

    void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText, const juce::Drawable* icon, const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area, const juce::String& sectionName) override;
    juce::Font getPopupMenuFont() override;
    void drawPopupMenuUpDownArrow (juce::Graphics& g, int width, int height, bool isScrollUpArrow) override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight, int& idealWidth, int& idealHeight) override;
    int getPopupMenuBorderSize() override;

    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos, juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height) override;

    static constexpr float menuItemHeight = 28.0f; // popup menu row height at 100 %, px; rows scale with uiScale

    const Theme theme; // the theme every drawing part reads; fixed for the editor's life
    float uiScale = 1.0f; // window scale for what is drawn outside the content, 0.5..3; message thread

private:
    float scaled (float px) const noexcept { return px * uiScale; }
    juce::Font headerFont() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookAndFeel)
};

} // namespace tallowfen::hw
