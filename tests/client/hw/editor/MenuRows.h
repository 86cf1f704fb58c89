#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <ostream>
#include <vector>

namespace tallowfen::test
{

/** One line of a popup menu as a table row. A submenu shows as a row "Name>" followed by its
    items with the prefix "Name>"; separators read "---" and section headers "# Text". */
struct MenuRow
{
    juce::String path;
    int id = 0;
    bool enabled = false;
    bool ticked = false;

    bool operator== (const MenuRow& o) const { return path == o.path && id == o.id && enabled == o.enabled && ticked == o.ticked; }
};

inline void PrintTo (const MenuRow& r, std::ostream* os)
{
    *os << "{ \"" << r.path << "\", " << r.id << (r.enabled ? ", on" : ", off") << (r.ticked ? ", ticked }" : " }");
}

inline void appendRows (const juce::PopupMenu& menu, const juce::String& prefix, std::vector<MenuRow>& rows)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();

        if (item.isSeparator)
            rows.push_back ({ prefix + "---", 0, false, false });
        else if (item.isSectionHeader)
            rows.push_back ({ prefix + "# " + item.text, 0, false, false });
        else if (item.subMenu != nullptr)
        {
            rows.push_back ({ prefix + item.text + ">", item.itemID, item.isEnabled, item.isTicked });
            appendRows (*item.subMenu, prefix + item.text + ">", rows);
        }
        else
            rows.push_back ({ prefix + item.text, item.itemID, item.isEnabled, item.isTicked });
    }
}

/** The whole menu, submenus included, as rows. */
inline std::vector<MenuRow> rowsOf (const juce::PopupMenu& menu)
{
    std::vector<MenuRow> rows;
    appendRows (menu, {}, rows);
    return rows;
}

/** Draws a menu's top level the way the framework's menu window does, with the same
    look-and-feel calls, but into an image: a menu window cannot be put on a desktop without a
    window manager. The row at `highlighted` (an index into the top level, -1 for none) is drawn
    as under the mouse. */
inline juce::Image menuImage (const juce::PopupMenu& menu, juce::LookAndFeel& lnf, int standardItemHeight, int highlighted = -1)
{
    struct Line
    {
        const juce::PopupMenu::Item* item;
        int height;
    };

    std::vector<Line> lines;
    int width = 0, height = 0;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        int w = 0, h = 0;
        lnf.getIdealPopupMenuItemSize (item.text, item.isSeparator, standardItemHeight, w, h);
        width = juce::jmax (width, w);
        height += h;
        lines.push_back ({ &item, h });
    }

    const int border = lnf.getPopupMenuBorderSize();
    juce::Image image (juce::Image::ARGB, width + 2 * border, height + 2 * border, true);
    juce::Graphics g (image);
    lnf.drawPopupMenuBackground (g, image.getWidth(), image.getHeight());

    int y = border;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        const auto& item = *lines[i].item;
        const juce::Rectangle<int> area (border, y, width, lines[i].height);

        if (item.isSectionHeader)
            lnf.drawPopupMenuSectionHeader (g, area, item.text);
        else
            lnf.drawPopupMenuItem (g, area, item.isSeparator, item.isEnabled, (int) i == highlighted && item.isEnabled,
                                   item.isTicked, item.subMenu != nullptr, item.text, item.shortcutKeyDescription,
                                   item.image.get(), item.colour.isTransparent() ? nullptr : &item.colour);
        y += lines[i].height;
    }

    return image;
}

} // namespace tallowfen::test
