#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tallowfen::hw
{

/** The editor's window geometry at 100 %, worked out from the unit's panel and art sizes and the
    theme's layout sizes: the layout shape, the rack-ear crop, every area of the content, the
    base size for each display state and the window's size limits. Pure arithmetic on values
    fixed when the editor is built; any thread.
*/
class EditorGeometry
{
public:
    /** How the unit is presented. The values are stable: normal 0, narrow 1, oneU 2, portrait 3. */
    enum class Shape
    {
        normal = 0, // a wide unit, or one without a panel size
        narrow = 1, // a narrow module on a rack tray
        oneU = 2, // a one-unit rack strip
        portrait = 3 // a tall module on a tray with rails, the strip beside it
    };

    /** The theme's layout sizes, in unscaled pixels. */
    struct Sizes
    {
        float windowWidth = 1200.0f;
        float sideMargin = 24.0f;
        float menuBarHeight = 52.0f;
        float gapBarUnit = 18.0f;
        float gapUnitDisplay = 14.0f;
        float earWidth = 40.0f;
        float infoBarHeight = 26.0f;
        float infoBarGap = 14.0f;
    };

    /** What the layout is built from. */
    struct Inputs
    {
        juce::Point<float> panelMm; // panel width and height in mm; <= 0 when not given
        float artWidth = 0.0f; // art pixels; <= 0 when not given
        float artHeight = 0.0f; // art pixels
        juce::Array<juce::Rectangle<float>> brandZones; // art pixels
        Sizes sizes;
        float displayHeight = 0.0f; // the display unit's preferred height, px; 0 without displays
    };

    /** Placement of the faceplate: inside a clipping component when the ears are cropped. */
    struct FacePlacement
    {
        bool clipped = false; // the faceplate sits in `clip`, shifted left by one ear
        juce::Rectangle<int> clip; // content coordinates; empty when not clipped
        juce::Rectangle<int> face; // inside `clip` when clipped, else content coordinates
    };

    /** The window's size limits and aspect for one display state. */
    struct Limits
    {
        int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0; // px
        double aspect = 1.0; // width over height
    };

    static constexpr float earMm = 17.0f; // a 19-inch rack ear
    static constexpr float cropMinPanelMm = 470.0f; // narrower 1U panels have no ears to crop
    static constexpr float minUnitHeight = 132.0f; // a 1U strip is drawn at least this high, px
    static constexpr float portraitHeight = 760.0f; // fixed window height of a portrait unit, px
    static constexpr float narrowWindowHeight = 920.0f; // a narrow unit fits a window this high, px
    static constexpr float narrowMaxPxPerMm = 3.6f;
    static constexpr float narrowTrayPad = 14.0f; // tray above and below a narrow unit, px
    static constexpr float minScale = 0.75f, maxScale = 2.0f; // window scale limits
    static constexpr float minUiScale = 0.5f, maxUiScale = 3.0f; // look-and-feel scale limits

    explicit EditorGeometry (Inputs inputs);

    Shape shape() const noexcept { return layoutShape; }

    /** Art pixels cut off each side of a 1U panel's art, or 0 when the ears stay. */
    float earCrop() const noexcept { return crop; }

    /** The window width at 100 %, px. */
    int baseWidth() const noexcept { return width; }

    /** The window height at 100 % with the strip open or closed, px. */
    int baseHeightFor (bool open) const noexcept;

    /** The faceplate's rectangle (display state matters only for the portrait tray). */
    juce::Rectangle<float> unitArea (bool displayShown) const noexcept;
    juce::Rectangle<float> trayArea (bool displayShown) const noexcept;
    juce::Rectangle<float> displayArea (bool displayShown) const noexcept;
    float faceHeight() const noexcept;

    /** Where the faceplate goes, with or without the ear crop. */
    FacePlacement facePlacement (bool displayShown) const noexcept;

    /** The menu bar's and the info bar's rectangles for a content height. */
    juce::Rectangle<int> menuBarArea() const noexcept;
    juce::Rectangle<int> infoBarArea (int contentHeight) const noexcept;

    /** 75 % to 200 % of the base size, at the base aspect ratio. */
    Limits limitsFor (bool open) const noexcept;

    /** Content scale for an editor width: the plain width ratio. */
    float contentScale (int editorWidth) const noexcept;

    /** The look-and-feel's scale for a content scale: clamped to 0.5 .. 3. */
    static float uiScaleFor (float contentScale) noexcept;

    /** The window size for a display state, keeping the scale of the current width (scale 1 while it is 0). */
    juce::Point<int> windowSizeFor (bool open, int currentWidth) const noexcept;

    /** True for the shapes that draw a tray behind the unit. */
    bool hasTray() const noexcept { return layoutShape == Shape::portrait || layoutShape == Shape::narrow; }

private:
    static Shape shapeFor (juce::Point<float> panelMm) noexcept;
    float computeCrop() const noexcept;
    int computeBaseWidth() const noexcept;
    float top() const noexcept;
    float innerWidth() const noexcept;
    float portraitTrayHeight() const noexcept;

    Inputs in;
    Shape layoutShape;
    float crop;
    int width;
};

} // namespace tallowfen::hw
