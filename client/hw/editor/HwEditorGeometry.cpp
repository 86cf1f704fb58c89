/*
 * Derives the editor's layout in unscaled pixels from the panel's millimetre size, the artwork's
 * pixel size and the sizing values in Inputs. The constructor classifies the panel into a shape,
 * computes the ear crop for rack-width oneU panels, and then fixes the base width. Every area,
 * height and limit is then computed on demand from these three values. unitArea and trayArea call
 * each other but for different shapes, so the calls never loop. The open or closed state of the
 * display strip is passed in each time and never stored.
 */
#include "HwEditorGeometry.h"

#include <cmath>

namespace tallowfen::hw
{
namespace
{
    // Example: 100 by 128 mm gives 0.78, so the panel is portrait.
    constexpr float portraitRatio = 1.2f; // below this width-to-height ratio a panel is portrait
    constexpr float narrowPanelMm = 300.0f;
    constexpr float oneUPanelMm = 60.0f;
    constexpr float defaultAspect = 0.3f; // art height over width when the art has no size
    constexpr float defaultPortraitAspect = 3.5f;
    constexpr float defaultOneUAspect = 0.1f;
    constexpr float portraitTrayPad = 40.0f; // rail room above and below a portrait unit, px
    constexpr float portraitTrayInset = 20.0f; // tray edge to a portrait unit, px
    constexpr float displayBesideGap = 16.0f; // portrait tray to the strip beside it, px
    constexpr float narrowChrome = 28.0f; // the narrow tray's padding above and below, px
} // namespace

// Initializers run in member declaration order; computeCrop reads layoutShape and computeBaseWidth
// reads crop, so that order must be kept.
EditorGeometry::EditorGeometry (Inputs inputs)
    : in (std::move (inputs)),
      layoutShape (shapeFor (in.panelMm)),
      crop (computeCrop()),
      width (computeBaseWidth())
{
}

EditorGeometry::Shape EditorGeometry::shapeFor (juce::Point<float> mm) noexcept
{
    // A missing or non-positive size falls back to normal, which also keeps the division below
    // away from zero.
    if (mm.x <= 0.0f || mm.y <= 0.0f)
        return Shape::normal;
    // The tests run in order, so a panel that is both narrow and short counts as narrow. For
    // example, 482 by 44 mm has a ratio of 10.95, is at least 300 mm wide and under 60 mm high, so
    // it is oneU.
    if (mm.x / mm.y < portraitRatio)
        return Shape::portrait;
    if (mm.x < narrowPanelMm)
        return Shape::narrow;
    if (mm.y < oneUPanelMm)
        return Shape::oneU;
    return Shape::normal;
}

float EditorGeometry::computeCrop() const noexcept
{
    // Only oneU panels wider than cropMinPanelMm, with artwork of known width, are cropped.
    if (layoutShape != Shape::oneU || in.panelMm.x <= cropMinPanelMm || in.artWidth <= 0.0f)
        return 0.0f;

    // 17 mm of ear at the art's pixels per millimetre; kept when brand artwork sits on an ear.
    const float e = std::round (earMm * in.artWidth / in.panelMm.x);

    // A brand zone that reaches into either ear cancels the crop.
    for (const auto& zone : in.brandZones)
        if (e > zone.getX() || zone.getRight() > in.artWidth - e)
            return 0.0f;

    return e;
}

int EditorGeometry::computeBaseWidth() const noexcept
{
    const int b = juce::roundToInt (in.sizes.windowWidth);

    // Shapes other than oneU, and artwork without a height, use the configured window width.
    if (layoutShape != Shape::oneU || in.artHeight <= 0.0f)
        return b;

    // Wide enough that the cropped art is at least 132 px high.
    const float u = std::max ((in.artWidth - 2.0f * crop) * minUnitHeight / in.artHeight,
                              in.sizes.windowWidth - 2.0f * in.sizes.sideMargin);
    // Margins are added back to the unit width, and the result is never narrower than the
    // configured window width.
    return std::max (b, juce::roundToInt (u + 2.0f * in.sizes.sideMargin));
}

float EditorGeometry::top() const noexcept
{
    return in.sizes.menuBarHeight + in.sizes.gapBarUnit;
}

float EditorGeometry::innerWidth() const noexcept
{
    return (float) width - 2.0f * in.sizes.sideMargin;
}

float EditorGeometry::portraitTrayHeight() const noexcept
{
    return portraitHeight - top() - in.sizes.gapUnitDisplay - in.sizes.infoBarHeight - in.sizes.infoBarGap;
}

juce::Rectangle<float> EditorGeometry::unitArea (bool displayShown) const noexcept
{
    const float m = in.sizes.sideMargin;
    const float innerW = innerWidth();
    const float aspect = in.artWidth > 0.0f ? in.artHeight / in.artWidth : defaultAspect;

    switch (layoutShape)
    {
        case Shape::portrait:
        {
            const auto t = trayArea (displayShown);
            const float h = t.getHeight() - 2.0f * portraitTrayPad;
            // A zero aspect falls back to a square unit.
            const float w = aspect > 0.0f ? h / aspect : h;
            return { t.getX() + portraitTrayInset, t.getY() + portraitTrayPad, w, h };
        }

        case Shape::narrow:
        {
            const auto& s = in.sizes;
            const float chrome = s.gapUnitDisplay + top() + in.displayHeight + s.infoBarGap + s.infoBarHeight + s.infoBarGap;
            // Fits the panel's height into the space left in the narrow window height, but never
            // above narrowMaxPxPerMm; the width is then capped at the inner width and centred.
            const float pxPerMm = std::min ((narrowWindowHeight - chrome - narrowChrome) / in.panelMm.y, narrowMaxPxPerMm);
            const float w = std::min (pxPerMm * in.panelMm.x, innerW);
            return { m + (innerW - w) / 2.0f, top() + narrowTrayPad, w, aspect * w };
        }

        case Shape::oneU:
        {
            const float croppedW = in.artWidth - 2.0f * crop;
            const float a = croppedW > 0.0f ? in.artHeight / croppedW : defaultOneUAspect;
            // Because computeBaseWidth used the same formula, this width matches innerW up to
            // rounding, and the centring offset absorbs the difference.
            const float w = std::max (minUnitHeight / a, in.sizes.windowWidth - 2.0f * m);
            return { m + (innerW - w) / 2.0f, top(), w, a * w };
        }

        case Shape::normal:
            break;
    }

    return { m, top(), innerW, aspect * innerW };
}

juce::Rectangle<float> EditorGeometry::trayArea (bool displayShown) const noexcept
{
    const float m = in.sizes.sideMargin;

    if (layoutShape == Shape::portrait)
    {
        const float h = portraitTrayHeight();
        const float ta = in.artWidth > 0.0f ? in.artHeight / in.artWidth : defaultPortraitAspect;
        // The tray is the unit's width plus an inset on each side; the unit's height leaves
        // portraitTrayPad above and below.
        const float w = (h - 2.0f * portraitTrayPad) / ta + 2.0f * portraitTrayInset;
        // Centred while the strip is closed; it moves to the left margin when the strip opens.
        const float x = displayShown ? m : ((float) width - w) / 2.0f;
        return { x, top(), w, h };
    }

    if (layoutShape == Shape::narrow)
    {
        const auto u = unitArea (displayShown);
        return { m, u.getY() - narrowTrayPad, (float) width - 2.0f * m, u.getHeight() + narrowChrome };
    }

    // Other shapes have no tray and return an empty rectangle.
    return {};
}

float EditorGeometry::faceHeight() const noexcept
{
    switch (layoutShape)
    {
        case Shape::portrait: return portraitTrayHeight();
        // The flag only moves a portrait tray sideways, so the unit's height does not depend on
        // it.
        case Shape::narrow: return unitArea (true).getHeight() + narrowChrome;
        case Shape::oneU:
        case Shape::normal: break;
    }

    return unitArea (true).getHeight();
}

juce::Rectangle<float> EditorGeometry::displayArea (bool displayShown) const noexcept
{
    const float m = in.sizes.sideMargin;

    if (layoutShape == Shape::portrait)
    {
        const auto t = trayArea (displayShown);
        const float x = t.getRight() + displayBesideGap;
        // The portrait strip sits beside the tray and runs to the right margin at the tray's
        // height.
        return { x, top(), (float) width - m - x, t.getHeight() };
    }

    // For other shapes, the strip sits below the face after the unit-to-display gap.
    return { m, top() + faceHeight() + in.sizes.gapUnitDisplay, (float) width - 2.0f * m, in.displayHeight };
}

int EditorGeometry::baseHeightFor (bool open) const noexcept
{
    if (layoutShape == Shape::portrait)
        return juce::roundToInt (portraitHeight);

    const auto& s = in.sizes;
    const float strip = open ? s.gapUnitDisplay + in.displayHeight : 0.0f;
    // Menu bar, gap, face, the strip when open, and the info bar with a gap above and below it.
    return juce::roundToInt (top() + faceHeight() + strip + s.infoBarGap + s.infoBarHeight + s.infoBarGap);
}

EditorGeometry::FacePlacement EditorGeometry::facePlacement (bool displayShown) const noexcept
{
    FacePlacement placement;
    const auto u = unitArea (displayShown);

    if (crop > 0.0f && in.artWidth > 0.0f)
    {
        // The faceplate keeps its full art width, shifted left by one ear; the clip hides both ears.
        const float k = u.getWidth() / (in.artWidth - 2.0f * crop);
        placement.clipped = true;
        placement.clip = u.toNearestInt();
        // Example: artwork 1000 px wide, crop 40 and a unit 920 px wide give k = 1, so the face
        // sits at x = -40 with width 1000 inside the clip.
        placement.face = { juce::roundToInt (-crop * k), 0, juce::roundToInt (k * in.artWidth), juce::roundToInt (u.getHeight()) };
    }
    else
    {
        placement.face = u.toNearestInt();
    }

    return placement;
}

juce::Rectangle<int> EditorGeometry::menuBarArea() const noexcept
{
    return { 0, 0, width, juce::roundToInt (in.sizes.menuBarHeight) };
}

juce::Rectangle<int> EditorGeometry::infoBarArea (int contentHeight) const noexcept
{
    const auto& s = in.sizes;
    return { juce::roundToInt (s.sideMargin),
             juce::roundToInt ((float) contentHeight - s.infoBarGap - s.infoBarHeight),
             juce::roundToInt ((float) width - 2.0f * s.sideMargin),
             juce::roundToInt (s.infoBarHeight) };
}

EditorGeometry::Limits EditorGeometry::limitsFor (bool open) const noexcept
{
    const int h = baseHeightFor (open);
    // Minimum and maximum are the base size scaled by minScale and maxScale, and the final value
    // is the width-to-height ratio, so the window keeps its proportions when resized.
    return { juce::roundToInt (minScale * (float) width), juce::roundToInt (minScale * (float) h),
             juce::roundToInt (maxScale * (float) width), juce::roundToInt (maxScale * (float) h),
             (double) width / (double) h };
}

float EditorGeometry::contentScale (int editorWidth) const noexcept
{
    return (float) editorWidth / (float) width;
}

float EditorGeometry::uiScaleFor (float s) noexcept
{
    // Clamps the scale to the range from minUiScale to maxUiScale.
    return s < minUiScale ? minUiScale : std::min (s, maxUiScale);
}

juce::Point<int> EditorGeometry::windowSizeFor (bool open, int currentWidth) const noexcept
{
    // Keeps the current scale when the strip opens or closes; a non-positive width means scale 1.
    // Example: base width 800 at 1200 px gives 1.5, so a base height of 500 becomes 750.
    const float scale = currentWidth > 0 ? contentScale (currentWidth) : 1.0f;
    return { juce::roundToInt ((float) width * scale), juce::roundToInt ((float) baseHeightFor (open) * scale) };
}

} // namespace tallowfen::hw
