#include "HwEditorGeometry.h"

#include <gtest/gtest.h>

namespace tallowfen::hw
{
namespace
{
    using Shape = EditorGeometry::Shape;
    using R = juce::Rectangle<float>;

    constexpr float stripHeight = 306.0f; // 212 display + 30 header + 64 advanced, default theme

    const R logoZone { 59.7f, 79.6f, 122.7f, 129.3f }; // this unit's emblem on the left ear
    const R badgeZone { 3007.0f, 82.9f, 175.7f, 122.7f }; // its name plate on the right ear

    EditorGeometry::Inputs inputs (juce::Point<float> mm, float artW, float artH,
                                   juce::Array<R> zones = {}, float displayHeight = stripHeight)
    {
        EditorGeometry::Inputs in;
        in.panelMm = mm;
        in.artWidth = artW;
        in.artHeight = artH;
        in.brandZones = std::move (zones);
        in.displayHeight = displayHeight;
        return in;
    }

    void expectRect (R actual, R expected, const char* what)
    {
        EXPECT_NEAR (actual.getX(), expected.getX(), 0.01f) << what;
        EXPECT_NEAR (actual.getY(), expected.getY(), 0.01f) << what;
        EXPECT_NEAR (actual.getWidth(), expected.getWidth(), 0.01f) << what;
        EXPECT_NEAR (actual.getHeight(), expected.getHeight(), 0.01f) << what;
    }
} // namespace

TEST (EditorGeometry, ShapesCropsAndBaseSizes)
{
    struct Case
    {
        const char* name;
        EditorGeometry::Inputs in;
        Shape shape;
        float crop;
        int baseWidth, closedHeight, openHeight;
        R unit, tray; // tray with the strip open
    };

    const Case cases[] = {
        // This unit: a 19-inch 1U panel whose brand zones sit on the ears, so nothing is cropped.
        { "this unit", inputs ({ 482.6f, 44.45f }, 3200, 295, { logoZone, badgeZone }), Shape::oneU, 0.0f,
          1480, 256, 576, { 24.07f, 70, 1431.86f, 132 }, {} },
        // The same art without brand zones loses 113 art pixels per ear.
        { "cropped 1U", inputs ({ 482.6f, 44.45f }, 3200, 295), Shape::oneU, 113.0f,
          1379, 256, 576, { 24.13f, 70, 1330.74f, 132 }, {} },
        // A zone reaching into the right ear keeps the ears.
        { "zone on the right ear", inputs ({ 482.6f, 44.45f }, 3200, 295, { R (3100, 10, 50, 50) }), Shape::oneU, 0.0f,
          1480, 256, 576, { 24.07f, 70, 1431.86f, 132 }, {} },
        // 470 mm and narrower 1U panels have no ears to crop.
        { "470 mm 1U", inputs ({ 470.0f, 44.45f }, 3200, 295), Shape::oneU, 0.0f,
          1480, 256, 576, { 24.07f, 70, 1431.86f, 132 }, {} },
        { "narrow", inputs ({ 200.0f, 100.0f }, 800, 400), Shape::narrow, 0.0f,
          1200, 512, 832, { 240, 84, 720, 360 }, { 24, 70, 1152, 388 } },
        { "portrait", inputs ({ 100.0f, 200.0f }, 600, 1200), Shape::portrait, 0.0f,
          1200, 760, 760, { 44, 110, 278, 556 }, { 24, 70, 318, 636 } },
        { "3U normal", inputs ({ 482.6f, 132.5f }, 1000, 275), Shape::normal, 0.0f,
          1200, 441, 761, { 24, 70, 1152, 316.8f }, {} },
        // Without a panel size: the normal layout at the art's aspect.
        { "no panel size", inputs ({ 0.0f, 0.0f }, 1000, 500), Shape::normal, 0.0f,
          1200, 700, 1020, { 24, 70, 1152, 576 }, {} },
        // Without an art size: 0.3 for the normal layout.
        { "no art size", inputs ({ 0.0f, 0.0f }, 0, 0), Shape::normal, 0.0f,
          1200, 470, 790, { 24, 70, 1152, 345.6f }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const EditorGeometry g (c.in);
        EXPECT_EQ (g.shape(), c.shape);
        EXPECT_EQ (g.earCrop(), c.crop);
        EXPECT_EQ (g.baseWidth(), c.baseWidth);
        EXPECT_EQ (g.baseHeightFor (false), c.closedHeight);
        EXPECT_EQ (g.baseHeightFor (true), c.openHeight);
        expectRect (g.unitArea (true), c.unit, "unit");
        expectRect (g.trayArea (true), c.tray, "tray");
        EXPECT_EQ (g.hasTray(), c.shape == Shape::narrow || c.shape == Shape::portrait);
    }
}

TEST (EditorGeometry, CroppedFaceplateIsShiftedLeftByOneEarInsideItsClip)
{
    const EditorGeometry cropped (inputs ({ 482.6f, 44.45f }, 3200, 295));
    const auto p = cropped.facePlacement (true);
    EXPECT_TRUE (p.clipped);
    EXPECT_EQ (p.clip, juce::Rectangle<int> (24, 70, 1331, 132));
    EXPECT_EQ (p.face, juce::Rectangle<int> (-51, 0, 1432, 132));

    const EditorGeometry kept (inputs ({ 482.6f, 44.45f }, 3200, 295, { logoZone, badgeZone }));
    const auto q = kept.facePlacement (true);
    EXPECT_FALSE (q.clipped);
    EXPECT_EQ (q.face, juce::Rectangle<int> (24, 70, 1432, 132));
}

TEST (EditorGeometry, StripSitsUnderTheFaceOrBesideThePortraitTray)
{
    const EditorGeometry unit (inputs ({ 482.6f, 44.45f }, 3200, 295, { logoZone, badgeZone }));
    expectRect (unit.displayArea (true), { 24, 216, 1432, stripHeight }, "1U strip");
    EXPECT_EQ (unit.infoBarArea (256), juce::Rectangle<int> (24, 216, 1432, 26));
    EXPECT_EQ (unit.menuBarArea(), juce::Rectangle<int> (0, 0, 1480, 52));

    const EditorGeometry portrait (inputs ({ 100.0f, 200.0f }, 600, 1200));
    expectRect (portrait.displayArea (true), { 358, 70, 818, 636 }, "portrait strip");
    // With the strip closed the tray and the unit are centred.
    expectRect (portrait.trayArea (false), { 441, 70, 318, 636 }, "centred tray");
    expectRect (portrait.unitArea (false), { 461, 110, 278, 556 }, "centred unit");
}

TEST (EditorGeometry, WindowScalesBetween75And200PercentAtAFixedAspect)
{
    const EditorGeometry g (inputs ({ 482.6f, 44.45f }, 3200, 295, { logoZone, badgeZone }));

    struct Case
    {
        int width;
        float content, ui;
    };

    const Case resize[] = {
        { 1480, 1.0f, 1.0f },
        { 1110, 0.75f, 0.75f },
        { 2960, 2.0f, 2.0f },
        { 500, 0.3378f, 0.5f }, // the look-and-feel never goes below 0.5
        { 5920, 4.0f, 3.0f }, // nor above 3
    };

    for (const auto& c : resize)
    {
        EXPECT_NEAR (g.contentScale (c.width), c.content, 1.0e-4f) << c.width;
        EXPECT_NEAR (EditorGeometry::uiScaleFor (g.contentScale (c.width)), c.ui, 1.0e-4f) << c.width;
    }

    const auto closed = g.limitsFor (false);
    EXPECT_EQ (closed.minWidth, 1110);
    EXPECT_EQ (closed.minHeight, 192);
    EXPECT_EQ (closed.maxWidth, 2960);
    EXPECT_EQ (closed.maxHeight, 512);
    EXPECT_DOUBLE_EQ (closed.aspect, 1480.0 / 256.0);

    const auto open = g.limitsFor (true);
    EXPECT_EQ (open.minHeight, 432);
    EXPECT_EQ (open.maxHeight, 1152);
    EXPECT_DOUBLE_EQ (open.aspect, 1480.0 / 576.0);

    // Opening and closing keeps the scale and changes only the height; no width yet means 100 %.
    EXPECT_EQ (g.windowSizeFor (false, 0), juce::Point<int> (1480, 256));
    EXPECT_EQ (g.windowSizeFor (true, 2220), juce::Point<int> (2220, 864));
    EXPECT_EQ (g.windowSizeFor (false, 2220), juce::Point<int> (2220, 384));
}

} // namespace tallowfen::hw
