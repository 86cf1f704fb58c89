/*
 * These tests check the look-and-feel against drawn pixels and returned metrics: button
 * backgrounds, popup menu sizes and drawing, tooltip layout and placement, alert window flags and
 * fonts, and theme colours. Each test builds a LookAndFeel from a Theme and sometimes sets its
 * public uiScale first. Drawing tests pass a lambda to render and sample pixels with argb. Metric
 * tests compare returned sizes, fonts, flags and rectangles with numbers that double when the
 * scale goes from 1 to 2.
 */
#include "HwLookAndFeel.h"

#include <gtest/gtest.h>

namespace tallowfen::hw
{
namespace
{
    // Renders onto an opaque image of the theme's card colour and reads one pixel back.
    template <typename Draw>
    juce::Image render (const Theme& theme, int w, int h, Draw&& draw)
    {
        // Filling with theme.card means any pixel the draw call leaves untouched reads back as the
        // card colour, which the tests use as their background value.
        juce::Image image (juce::Image::ARGB, w, h, true);
        juce::Graphics g (image);
        g.fillAll (theme.card);
        draw (g);
        return image;
    }

    // The packed ARGB value lets EXPECT_EQ compare the whole colour, alpha included, as one
    // integer.
    juce::uint32 argb (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getARGB(); }
} // namespace

TEST (LookAndFeel, PrimaryButtonsDrawOnTheAccent)
{
    // A button counts as primary when its text is exactly "OK" or "Save", or its component ID is
    // "primary". Case and trailing spaces matter, so "Ok", "save" and "OK " stay plain.
    const struct
    {
        const char* text;
        const char* id;
        bool primary;
    } cases[] = {
        { "OK", "", true }, { "Save", "", true }, { "Cancel", "primary", true },
        { "Ok", "", false }, { "save", "", false }, { "OK ", "", false }, { "Cancel", "", false },
    };

    LookAndFeel lf (Theme {});
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.text) + " / " + c.id);
        juce::TextButton button (c.text);
        button.setComponentID (c.id);
        button.setSize (80, 28);
        // The static check and the drawn fill must agree, so both are tested for each case.
        EXPECT_EQ (LookAndFeel::isPrimary (button), c.primary);

        const auto image = render (lf.theme, 80, 28, [&] (juce::Graphics& g) {
            // Red is passed as the background colour, but the expected pixel is accent or key. The
            // colour argument is therefore not used for the fill.
            lf.drawButtonBackground (g, button, juce::Colours::red, false, false);
        });
        // Left of the text, inside the outline.
        EXPECT_EQ (argb (image, 5, 14), (c.primary ? lf.theme.accent : lf.theme.key).getARGB());
    }
}

TEST (LookAndFeel, MenuMetricsFollowTheUiScale)
{
    // At scale 1 the metrics are border 6, item 28, separator 9, header 16 and font 15. Every
    // value doubles at scale 2.
    const struct
    {
        float scale;
        int border, itemHeight, separatorHeight, headerHeight;
        float font;
    } cases[] = { { 1.0f, 6, 28, 9, 16, 15.0f }, { 2.0f, 12, 56, 18, 32, 30.0f } };

    LookAndFeel lf (Theme {});
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scale);
        lf.uiScale = c.scale;
        EXPECT_EQ (lf.getPopupMenuBorderSize(), c.border);
        EXPECT_FLOAT_EQ (lf.getPopupMenuFont().getHeight(), c.font);

        int w = 0, h = 0;
        lf.getIdealPopupMenuItemSize ("Undo", false, 0, w, h);
        EXPECT_EQ (h, c.itemHeight);
        // The editor passes the scaled standard height itself: the same answer.
        lf.getIdealPopupMenuItemSize ("Undo", false, c.itemHeight, w, h);
        EXPECT_EQ (h, c.itemHeight);

        // A separator is always 50 wide at both scales. Only its height follows the scale.
        lf.getIdealPopupMenuItemSize ({}, true, 0, w, h);
        EXPECT_EQ (w, 50);
        EXPECT_EQ (h, c.separatorHeight);

        // A standard height of -1 makes the item size come back at header height, 16 or 32.
        lf.getIdealPopupMenuItemSize ("Presets", false, -1, w, h);
        EXPECT_EQ (h, c.headerHeight);
    }
}

TEST (LookAndFeel, ItemWidthIsMeasuredBoldSoTickingDoesNotWidenIt)
{
    LookAndFeel lf (Theme {});
    int plainWidth = 0, h = 0;
    lf.getIdealPopupMenuItemSize ("Check for updates", false, 0, plainWidth, h);
    const auto boldText = lf.theme.font (15.0f, true).getStringWidthFloat ("Check for updates");
    // The width is the bold 15-px text width plus 71, rounded. For example, a text width of 129.4
    // gives 200.
    EXPECT_EQ (plainWidth, juce::roundToInt (boldText + 71.0f));
}

TEST (LookAndFeel, SeparatorIsOneRuleLineInsetByTenScaled)
{
    LookAndFeel lf (Theme {});
    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        lf.uiScale = scale;
        // An odd height puts the 1-px line on a whole row: (h - 1) / 2.
        const int h = scale == 1.0f ? 9 : 19, row = (h - 1) / 2, inset = juce::roundToInt (10.0f * scale);
        const auto image = render (lf.theme, 200, h, [&] (juce::Graphics& g) {
            lf.drawPopupMenuItem (g, { 0, 0, 200, h }, true, true, false, false, false, {}, {}, nullptr, nullptr);
        });
        const auto rule = lf.theme.rule.getARGB(), card = lf.theme.card.getARGB();
        EXPECT_EQ (argb (image, inset, row), rule);
        EXPECT_EQ (argb (image, 200 - inset - 1, row), rule);
        EXPECT_EQ (argb (image, inset - 1, row), card);
        EXPECT_EQ (argb (image, 200 - inset, row), card);
        EXPECT_EQ (argb (image, 100, row - 1), card);
        EXPECT_EQ (argb (image, 100, row + 1), card);
    }
}

TEST (LookAndFeel, TickDotAndHighlightOfMenuItems)
{
    const struct
    {
        // The fill appears only when the item is both active and highlighted. The tick dot then
        // turns onAccent so it stays visible on the accent.
        bool active, highlighted;
        bool filled; // highlight drawn behind the item
        bool dotOnAccent;
    } cases[] = {
        { true, true, true, true },
        { true, false, false, false },
        { false, true, false, false }, // a disabled item is never highlighted
        { false, false, false, false },
    };

    LookAndFeel lf (Theme {});
    const auto& t = lf.theme;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("active ") + (c.active ? "1" : "0") + " highlighted " + (c.highlighted ? "1" : "0"));
        const auto image = render (t, 240, 28, [&] (juce::Graphics& g) {
            // The ticked flag is true in every case, so the dot is always drawn. Row 14 is the
            // vertical middle of the 28-px item.
            lf.drawPopupMenuItem (g, { 0, 0, 240, 28 }, false, c.active, c.highlighted, true, false, "Item", {},
                                  nullptr, nullptr);
        });
        // The dot sits in the middle of the 22-px tick column that starts 3 px in.
        EXPECT_EQ (argb (image, 14, 14), (c.dotOnAccent ? t.onAccent : t.accent).getARGB());
        // Right of the label, inside the item rectangle.
        EXPECT_EQ (argb (image, 230, 14), (c.filled ? t.accent : t.card).getARGB());
    }
}

TEST (LookAndFeel, TooltipHasABoldTitleAndAnOptionalBody)
{
    LookAndFeel lf (Theme {});
    EXPECT_EQ (lf.tooltipLayout ("Threshold").getNumLines(), 1);
    // A trailing newline with an empty body does not add a second line.
    EXPECT_EQ (lf.tooltipLayout ("Threshold\n").getNumLines(), 1);
    EXPECT_EQ (lf.tooltipLayout ("Threshold\nLevel above which the unit compresses.").getNumLines(), 2);

    // A long body wraps at 300 px (times the scale).
    const juce::String longText ("Title\n" + juce::String::repeatedString ("wrapping words ", 40));
    // Forty repeats of the phrase are far wider than 300 px, so the width here is bounded by the
    // wrap width. At scale 2 the bound becomes 600.
    EXPECT_LE (lf.tooltipLayout (longText).getWidth(), 300.0f);
    lf.uiScale = 2.0f;
    EXPECT_GT (lf.tooltipLayout (longText).getWidth(), 300.0f);
    EXPECT_LE (lf.tooltipLayout (longText).getWidth(), 600.0f);
}

TEST (LookAndFeel, TooltipOpensAwayFromTheNearerEdges)
{
    LookAndFeel lf (Theme {});
    const juce::String tip ("Ratio\nCompression ratio.");
    const auto layout = lf.tooltipLayout (tip);
    // The tooltip is the text layout plus 20 px across and 14 px down, rounded up.
    const int w = (int) std::ceil (layout.getWidth() + 20.0f), h = (int) std::ceil (layout.getHeight() + 14.0f);
    const juce::Rectangle<int> area (0, 0, 800, 600);

    const struct
    {
        juce::Point<int> mouse;
        juce::Point<int> topLeft;
    } cases[] = {
        { { 100, 100 }, { 112, 118 } }, // top left: right of and below the mouse
        { { 400, 300 }, { 412, 318 } }, // on the centre counts as the top-left half
        { { 700, 100 }, { 700 - w - 12, 118 } },
        { { 100, 500 }, { 112, 500 - h - 6 } },
        { { 700, 500 }, { 700 - w - 12, 500 - h - 6 } },
        { { 795, 598 }, { 795 - w - 12, 598 - h - 6 } }, // bottom-right corner: above left
        { { 2, 598 }, { 14, 598 - h - 6 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mouse.toString());
        EXPECT_EQ (lf.getTooltipBounds (tip, c.mouse, area), juce::Rectangle<int> (c.topLeft.x, c.topLeft.y, w, h));
    }

    // Kept inside an area whose origin is not zero, and shrunk to one too small for it.
    const juce::Rectangle<int> shifted (1000, 200, 800, 600);
    // The halves are measured within the area: x 1790 lies right of the centre at 1400, so the
    // tooltip opens leftward, while y 210 lies above 500.
    EXPECT_EQ (lf.getTooltipBounds (tip, { 1790, 210 }, shifted), juce::Rectangle<int> (1790 - w - 12, 228, w, h));
    const juce::Rectangle<int> tiny (10, 10, 40, 12);
    // When the area cannot hold the tooltip, the whole area itself is returned.
    EXPECT_EQ (lf.getTooltipBounds (tip, { 20, 12 }, tiny), tiny);
}

TEST (LookAndFeel, AlertWindowsAskForATaskbarEntryAndNoShadow)
{
    LookAndFeel lf (Theme {});
    // Equality shows that the taskbar flag is the only bit set. The drop-shadow check below
    // restates that the shadow flag is absent.
    EXPECT_EQ (lf.getAlertBoxWindowFlags(), juce::ComponentPeer::windowAppearsOnTaskbar);
    EXPECT_EQ (lf.getAlertBoxWindowFlags() & juce::ComponentPeer::windowHasDropShadow, 0);

    lf.uiScale = 2.0f;
    // At scale 2 the title font is 34, the message font 30 and the general font 28.
    EXPECT_FLOAT_EQ (lf.getAlertWindowTitleFont().getHeight(), 34.0f);
    EXPECT_TRUE (lf.getAlertWindowTitleFont().isBold());
    EXPECT_FLOAT_EQ (lf.getAlertWindowMessageFont().getHeight(), 30.0f);
    EXPECT_FLOAT_EQ (lf.getAlertWindowFont().getHeight(), 28.0f);
}

TEST (LookAndFeel, FrameworkComponentsTakeTheThemeColours)
{
    // Hex colours from the JSON come back fully opaque (0xff alpha). Card backs both popup menus
    // and tooltips, accent is the menu highlight, and window fills resizable windows.
    auto theme = Theme::fromJson (R"({"colours": {"card": "#102030", "accent": "#19B0E8", "window": "#010101"}})");
    LookAndFeel lf (theme);
    EXPECT_EQ (lf.findColour (juce::PopupMenu::backgroundColourId).getARGB(), 0xff102030u);
    EXPECT_EQ (lf.findColour (juce::PopupMenu::highlightedBackgroundColourId).getARGB(), 0xff19b0e8u);
    EXPECT_EQ (lf.findColour (juce::TooltipWindow::backgroundColourId).getARGB(), 0xff102030u);
    EXPECT_EQ (lf.findColour (juce::ResizableWindow::backgroundColourId).getARGB(), 0xff010101u);

    juce::TextButton button ("Apply");
    // The button gets the pointing-hand cursor.
    EXPECT_EQ (lf.getMouseCursorFor (button), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
}

} // namespace tallowfen::hw
