#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tallowfen::hw
{

/** The editor's design tokens: named colours, named sizes and the font choice.

    Starts from built-in defaults and is overlaid from a unit's theme document. Drawing parts
    look colours and sizes up by the same names the document uses, so a unit restyles the
    framework without code. A plain value: copies share only the typefaces. Message thread.
*/
struct Theme
{
    // Colours, 32-bit ARGB. The member names are the document's names.
    juce::Colour window { 0xff16181b }; // window background
    juce::Colour menuBar { 0xff191b1f }; // menu-bar gradient, top
    juce::Colour menuBarEdge { 0xff0b0c0e }; // line under the menu bar
    juce::Colour ink { 0xfff4f6f8 }; // main text on dark surfaces
    juce::Colour inkDim { 0xff8a929c }; // secondary text on dark surfaces
    juce::Colour keyInk { 0xffcdd3d9 }; // key icons and labels
    juce::Colour key { 0xff26292e }; // key and text-button face
    juce::Colour keyHover { 0xff30343a }; // key and text-button face under the mouse
    juce::Colour accent { 0xffe9b44c }; // primary buttons, highlights, lamps
    juce::Colour onAccent { 0xff15171a }; // text on accent
    juce::Colour card { 0xff1d1f23 }; // popup menu, alert and tooltip background
    juce::Colour cardEdge { 0xff3a3d44 }; // their outlines
    juce::Colour cardInk { 0xffeceae4 }; // their text
    juce::Colour cardInkDim { 0xff8f8c85 }; // headers, disabled items, tooltip body
    juce::Colour rule { 0xff34363c }; // popup menu separators
    juce::Colour displayBezel { 0xff050607 }; // analysis strip glass
    juce::Colour displayGlass { 0xff0d1013 }; // analysis displays
    juce::Colour displayGrid { 0x21ffffff }; // analysis display grids
    juce::Colour displayInk { 0xff7d8690 }; // analysis display labels and marks
    juce::Colour displayValue { 0xffe8ecef }; // analysis display values
    juce::Colour traceA { 0xffe9b44c }; // first trace
    juce::Colour traceB { 0xff7e93a8 }; // second trace
    juce::Colour traceC { 0xffe8ecef }; // third trace
    juce::Colour overRed { 0xffff5a4f }; // needle meter red zone
    juce::Colour learn { 0xffffa726 }; // MIDI-learn marks and banner
    juce::Colour panel { 0xffb9bcbf }; // faceplate finish without art
    juce::Colour panelInk { 0xff1d1e20 }; // ink on the art-less faceplate
    juce::Colour knobCap { 0xff1b1b1c }; // knob cap
    juce::Colour knobPointer { 0xfff2f0ea }; // knob pointer

    // Sizes in unscaled editor pixels (font sizes in points at that scale).
    float windowWidth = 1200.0f;
    float sideMargin = 24.0f;
    float menuBarHeight = 52.0f;
    float gapBarUnit = 18.0f;
    float gapUnitDisplay = 14.0f;
    float displayHeight = 212.0f;
    float advancedHeight = 64.0f;
    float unitHeader = 30.0f;
    float earWidth = 40.0f;
    float infoBarHeight = 26.0f;
    float infoBarGap = 14.0f;
    float gutter = 10.0f;
    float corner = 6.0f;
    float keyHeight = 28.0f;
    float fontSize = 13.0f;
    float smallFontSize = 9.5f;

    juce::String family; // font family from the document; when set, every font uses it
    bool bold = true; // the document's bold choice, kept; callers of font() choose boldness
    juce::Typeface::Ptr regularTypeface; // the editor's regular typeface, null until loaded
    juce::Typeface::Ptr boldTypeface; // the editor's bold typeface, null until loaded
    juce::Typeface::Ptr condensedTypeface; // condensed regular, for badges only
    juce::Typeface::Ptr condensedBoldTypeface; // condensed bold, for badges only
    juce::String condensedFamily; // badge font name that selects the condensed typefaces
    juce::StringArray problems; // "colours.<name>" or "sizes.<name>" per unknown name met

    /** The defaults overlaid from a theme document. Never fails: empty or unparsable text gives
        the defaults, unknown names land in problems, wrong value types are read leniently. */
    static Theme fromJson (const juce::String& json);

    /** The colour member called exactly `name` (case-sensitive), or null. */
    juce::Colour* colour (const juce::String& name);
    const juce::Colour* colour (const juce::String& name) const;

    /** The size member called exactly `name` (case-sensitive), or null. */
    float* size (const juce::String& name);
    const float* size (const juce::String& name) const;

    /** A font of `height` points: the document's family when it names one, else the loaded
        typefaces when both are there, else the framework's default font. */
    juce::Font font (float height, bool wantBold) const;
};

/** The colours no theme document sets: the finishes of the hardware the framework draws itself
    when a unit's art does not (generic control bodies, the meter face, lamps, the strip's keys,
    screws, the tray, the brand emblems) and a few fixed shades of the editor's own surfaces. */
namespace fixedColour
{
    inline const juce::Colour bushing { 0xffc9ccd0 }; // lever bushing
    inline const juce::Colour handleEdge { 0xff2b2c2e }; // lever handle's rim
    inline const juce::Colour handle { 0xffe9eaec }; // lever handle
    inline const juce::Colour meterBezel { 0xff2a2a2a }; // VU meter bezel
    inline const juce::Colour meterFaceTop { 0xfff6e7b8 }; // VU meter face, top of its gradient
    inline const juce::Colour meterFaceBottom { 0xffe2c98a }; // VU meter face, bottom of its gradient
    inline const juce::Colour meterRed { 0xffc0261d }; // VU scale above 0 and its red arc
    inline const juce::Colour meterInk { 0xff1a1a1a }; // VU scale marks and texts
    inline const juce::Colour needleInk { 0xff141414 }; // VU needle
    inline const juce::Colour lampLens { 0xff3a0d0b }; // lamp lens
    inline const juce::Colour lampGlow { 0xffff5a3c }; // lit lamp's glow
    inline const juce::Colour lampCore { 0xffffc2a8 }; // lit lamp's core
    inline const juce::Colour lampOff { 0xff3a3e44 }; // unlit key lamp, menu-bar lamp and trace-chip dot
    inline const juce::Colour stripKeyTop { 0xff1e1f23 }; // strip key, top of its gradient
    inline const juce::Colour stripKeyBottom { 0xff0b0c0d }; // strip key, bottom of its gradient; segment ground
    inline const juce::Colour stripKeyText { 0xffd9dde1 }; // strip key caption
    inline const juce::Colour segmentText { 0xffb8bec5 }; // segment label
    inline const juce::Colour segmentTextOn { 0xff111214 }; // selected segment's label
    inline const juce::Colour screwLight { 0xffd9dde1 }; // screw head, lit side
    inline const juce::Colour screwDark { 0xff3a3d42 }; // screw head, shaded side
    inline const juce::Colour screwSlot { 0xff2a2c2f }; // screw slot
    inline const juce::Colour railTop { 0xff2a2c30 }; // tray rail, top of its gradient
    inline const juce::Colour railBottom { 0xff1a1b1e }; // tray rail, bottom of its gradient
    inline const juce::Colour trayEnd { 0xff141518 }; // narrow tray's left and right ends
    inline const juce::Colour trayBody { 0xff1d1f23 }; // narrow tray between its ends
    inline const juce::Colour trayTop { 0xff26282c }; // wide tray, top of its gradient
    inline const juce::Colour trayBottom { 0xff121315 }; // wide tray, bottom of its gradient
    inline const juce::Colour trayDepth { 0xff050506 }; // narrow tray's outline and the handle slots
    inline const juce::Colour emblemTop { 0xff1b1c1f }; // badge emblem, top of its gradient
    inline const juce::Colour emblemBottom { 0xff0b0c0d }; // badge emblem, bottom of its gradient
    inline const juce::Colour brandTile { 0xff101113 }; // the maker's tile on the faceplate
    inline const juce::Colour headerInkOnLight { 0xff1f2124 }; // analysis strip captions on a bright finish
    inline const juce::Colour headerInkOnDark { 0xffe4e7ea }; // analysis strip captions on a dark finish
    inline const juce::Colour stripPill { 0xff07080a }; // value pill under an advanced knob
    inline const juce::Colour presetField { 0xff0a0b0d }; // menu bar's preset name field
    inline const juce::Colour infoBarGround { 0xff0d0e10 }; // info bar
    inline const juce::Colour eqNode { 0xff0b0d10 }; // EQ display's band nodes
    inline const juce::Colour curvePill { 0xff0a0c0e }; // process curve display's value pills
} // namespace fixedColour

} // namespace tallowfen::hw
