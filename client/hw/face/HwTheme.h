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

} // namespace tallowfen::hw
