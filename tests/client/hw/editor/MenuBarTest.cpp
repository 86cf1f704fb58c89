#include "DisplayFeed.h"
#include "HwMenuBar.h"

#include <gtest/gtest.h>

#include <functional>

namespace tallowfen::hw
{
namespace
{
    using R = juce::Rectangle<float>;

    constexpr int barHeight = 52;

    juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> p)
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), p, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, p, now, 1, false };
    }
} // namespace

TEST (MenuBar, RightGroupAt1480Pixels)
{
    const LookAndFeel lf (Theme {});

    struct Case
    {
        const char* key;
        R withView, withoutView;
    };

    // From the right edge less the 24 px margin, each key's width and the gap to its right neighbour.
    const Case cases[] = {
        { "HELP", { 1426, 12, 30, 28 }, { 1426, 12, 30, 28 } },
        { "SETTINGS", { 1392, 12, 30, 28 }, { 1392, 12, 30, 28 } },
        { "MIDI", { 1308, 12, 64, 28 }, { 1308, 12, 64, 28 } },
        { "VIEW", { 1262, 12, 36, 28 }, {} },
        { "REDO", { 1208, 12, 34, 28 }, { 1264, 12, 34, 28 } }, // without VIEW: 10 px left of MIDI
        { "UNDO", { 1170, 12, 34, 28 }, { 1226, 12, 34, 28 } },
        { "COPY", { 1104, 12, 46, 28 }, { 1160, 12, 46, 28 } },
        { "B", { 1066, 12, 34, 28 }, { 1122, 12, 34, 28 } },
        { "A", { 1028, 12, 34, 28 }, { 1084, 12, 34, 28 } },
    };

    for (const bool view : { true, false })
    {
        MenuBar bar (lf, {}, "TF-RK");
        bar.hasDisplays = view;
        bar.setSize (1480, barHeight);

        for (const auto& c : cases)
            EXPECT_EQ (bar.keyArea (c.key), view ? c.withView : c.withoutView) << c.key << (view ? " with VIEW" : " without VIEW");

        if (! view)
        {
            // The hidden key is never hit: REDO has moved into its place.
            EXPECT_EQ (bar.keyAt (R { 1262, 12, 36, 28 }.getCentre()), "REDO");
            for (float x = 0.0f; x < 1480.0f; x += 1.0f)
                ASSERT_NE (bar.keyAt ({ x, 26.0f }), "VIEW") << x;
        }
    }
}

TEST (MenuBar, CentreGroupCentresOrBacksOffFromTheProductText)
{
    const LookAndFeel lf (Theme {});
    MenuBar probe (lf, {}, "TF-RK");
    probe.setSize (1480, barHeight);
    const float nr = probe.nameBounds().getRight();
    const float aFromRight = 1480.0f - probe.keyArea ("A").getX();

    struct Case
    {
        float space; // between the product text and A
        float presetWidth;
        bool centred; // else 24 px right of the product text
    };

    const Case cases[] = {
        { 500, 236, true }, // above 442: the widest PRESET
        { 400, 194, true },
        { 355, 150, true }, // below 356: the narrowest PRESET, still centred
        { 340, 150, false }, // below 354: backs off to 24 px from the product text
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.space);
        MenuBar bar (lf, {}, "TF-RK");
        bar.setSize (juce::roundToInt (nr + c.space + aFromRight), barHeight);
        // The bar is a whole number of pixels wide, so the space is only near the asked one;
        // the exact sizes follow from the space the bar really has.
        const float space = bar.keyArea ("A").getX() - bar.nameBounds().getRight();
        ASSERT_NEAR (space, c.space, 0.5f);

        const auto preset = bar.keyArea ("PRESET");
        EXPECT_NEAR (preset.getWidth(), c.presetWidth, 0.5f);
        EXPECT_FLOAT_EQ (preset.getWidth(), juce::jlimit (150.0f, 236.0f, space - 206.0f));

        const auto menu = bar.keyArea ("MENU");
        const float groupWidth = bar.keyArea ("NEXT").getRight() - menu.getX();
        EXPECT_NEAR (groupWidth, preset.getWidth() + 156.0f, 0.01f);
        const float left = c.centred ? nr + (space - groupWidth) / 2.0f : nr + 24.0f;
        EXPECT_NEAR (menu.getX(), left, 0.01f);
    }
}

TEST (MenuBar, KeysAreEmptyBeforeLayoutAndMarkTakesNoRoomWhenInvalid)
{
    const LookAndFeel lf (Theme {});
    MenuBar bar (lf, {}, "TF-RK");

    for (const auto& name : MenuBar::keyNames())
        EXPECT_EQ (bar.keyArea (name), R()) << name;
    EXPECT_EQ (bar.keyArea ("NOPE"), R());
    EXPECT_EQ (MenuBar::keyNames().size(), 14);

    bar.setSize (1480, barHeight);
    EXPECT_EQ (bar.keyArea ("NOPE"), R());
    EXPECT_EQ (bar.markBounds().getWidth(), 0.0f);
    EXPECT_EQ (bar.nameBounds().getX(), 24.0f + 26.0f);

    juce::Image mark (juce::Image::ARGB, 987, 101, true);
    MenuBar marked (lf, mark, "TF-RK");
    marked.setSize (1480, barHeight);
    EXPECT_NEAR (marked.markBounds().getWidth(), 987.0f * 10.5f / 101.0f, 1.0e-3f);
    EXPECT_NEAR (marked.nameBounds().getX(), 24.0f + 987.0f * 10.5f / 101.0f + 26.0f, 1.0e-3f);
}

TEST (MenuBar, EveryKeyReportsItsClickDisabledOnesToo)
{
    const LookAndFeel lf (Theme {});
    MenuBar bar (lf, {}, "TF-RK");
    bar.setSize (1480, barHeight);
    bar.canUndo = []
    { return false; };
    bar.canRedo = []
    { return false; };

    juce::StringArray pressed;
    bar.onKey = [&] (const juce::String& key)
    { pressed.add (key); };

    for (const auto& name : MenuBar::keyNames())
        bar.mouseDown (mouseAt (bar, bar.keyArea (name).getCentre()));
    bar.mouseDown (mouseAt (bar, { 5.0f, 5.0f })); // outside every key

    EXPECT_EQ (pressed, MenuBar::keyNames());
}

TEST (MenuBar, TooltipFollowsTheHoveredKey)
{
    const LookAndFeel lf (Theme {});
    MenuBar bar (lf, {}, "TF-RK");
    bar.setSize (1480, barHeight);

    bar.mouseMove (mouseAt (bar, bar.keyArea ("MIDI").getCentre()));
    EXPECT_EQ (bar.getTooltip(), "MIDI: learn, clear all (or right-click any control)");
    bar.mouseMove (mouseAt (bar, bar.keyArea ("COPY").getCentre()));
    EXPECT_EQ (bar.getTooltip(), "A>B: copy setting A over setting B");
    bar.mouseExit (mouseAt (bar, { -1.0f, -1.0f }));
    EXPECT_EQ (bar.getTooltip(), "");
}

TEST (MenuBar, HoverRepaintsOnlyWhenTheKeyChanges)
{
    // The repaints the bar asks for, not the paints a window would get: on a shared display the
    // window system also repaints whatever another program's window uncovers, at any moment.
    const LookAndFeel lf (Theme {});
    MenuBar bar (lf, {}, "TF-RK");
    bar.setSize (1480, barHeight);
    const auto* repaints = new test::RepaintCounter (bar); // owned by the bar

    const auto a = bar.keyArea ("A"), b = bar.keyArea ("B");
    const auto moveTo = [&] (juce::Point<float> p)
    { bar.mouseMove (mouseAt (bar, p)); };

    moveTo (a.getCentre());
    const int afterEnter = repaints->count;
    EXPECT_GT (afterEnter, 0);
    EXPECT_EQ (bar.hoveredKey(), "A");

    for (float dx = -5.0f; dx <= 5.0f; dx += 2.5f)
        moveTo (a.getCentre().translated (dx, 0.0f));
    EXPECT_EQ (repaints->count, afterEnter); // still on A: nothing to redraw

    moveTo (b.getCentre());
    EXPECT_GT (repaints->count, afterEnter);
    EXPECT_EQ (bar.hoveredKey(), "B");
}

TEST (MenuBar, CompareLampsFollowTheSlot)
{
    const LookAndFeel lf (Theme {});
    const auto off = juce::Colour (0xff3a3e44);

    struct Case
    {
        const char* name;
        std::function<int()> slot; // empty: unset
        bool aLit, bLit;
    };

    const Case cases[] = {
        { "unset", {}, true, false },
        { "A", []
          { return 0; },
          true,
          false },
        { "B", []
          { return 1; },
          false,
          true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MenuBar bar (lf, {}, "TF-RK");
        bar.compareSlot = c.slot;
        bar.setSize (1480, barHeight);
        const auto image = bar.createComponentSnapshot (bar.getLocalBounds());

        // The lamp is 2.5 px high from 3.75 px below the key's top: the row 4 px below is fully inside.
        const auto lamp = [&] (const char* key)
        {
            const auto area = bar.keyArea (key);
            return image.getPixelAt ((int) area.getCentreX(), (int) area.getY() + 4);
        };

        EXPECT_EQ (lamp ("A"), c.aLit ? lf.theme.accent : off);
        EXPECT_EQ (lamp ("B"), c.bLit ? lf.theme.accent : off);
        EXPECT_EQ (lamp ("VIEW"), off); // displayOpen unset
    }
}

} // namespace tallowfen::hw
