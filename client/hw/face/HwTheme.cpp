/*
 * Maps theme document names to Theme members through two tables of pointer-to-member entries, one
 * for colours and one for sizes. colour() and size() search these tables, and fromJson uses them
 * to overlay a parsed document onto the defaults. Any name found in neither table is recorded in
 * problems rather than rejected. font() chooses between the document's family, the loaded
 * typefaces and the framework's default.
 */
#include "HwTheme.h"

namespace tallowfen::hw
{
namespace
{
    // Each entry pairs a document name with a pointer-to-member, so one static table can reach the
    // field of any Theme instance.
    struct NamedColour
    {
        const char* name;
        juce::Colour Theme::*member;
    };

    struct NamedSize
    {
        const char* name;
        float Theme::*member;
    };

// The macro turns the member name into its text, so an entry's document name always equals its
// member name.
#define TF_THEME_ENTRY(n) { #n, &Theme::n }

    // A colour member without an entry here can never be set from a document; its name is recorded
    // in problems instead.
    const NamedColour colourTable[] = {
        TF_THEME_ENTRY (window), TF_THEME_ENTRY (menuBar), TF_THEME_ENTRY (menuBarEdge), TF_THEME_ENTRY (ink),
        TF_THEME_ENTRY (inkDim), TF_THEME_ENTRY (keyInk), TF_THEME_ENTRY (key), TF_THEME_ENTRY (keyHover),
        TF_THEME_ENTRY (accent), TF_THEME_ENTRY (onAccent), TF_THEME_ENTRY (card), TF_THEME_ENTRY (cardEdge),
        TF_THEME_ENTRY (cardInk), TF_THEME_ENTRY (cardInkDim), TF_THEME_ENTRY (rule), TF_THEME_ENTRY (displayBezel),
        TF_THEME_ENTRY (displayGlass), TF_THEME_ENTRY (displayGrid), TF_THEME_ENTRY (displayInk),
        TF_THEME_ENTRY (displayValue), TF_THEME_ENTRY (traceA), TF_THEME_ENTRY (traceB), TF_THEME_ENTRY (traceC),
        TF_THEME_ENTRY (overRed), TF_THEME_ENTRY (learn), TF_THEME_ENTRY (panel), TF_THEME_ENTRY (panelInk),
        TF_THEME_ENTRY (knobCap), TF_THEME_ENTRY (knobPointer)
    };

    const NamedSize sizeTable[] = {
        TF_THEME_ENTRY (windowWidth), TF_THEME_ENTRY (sideMargin), TF_THEME_ENTRY (menuBarHeight),
        TF_THEME_ENTRY (gapBarUnit), TF_THEME_ENTRY (gapUnitDisplay), TF_THEME_ENTRY (displayHeight),
        TF_THEME_ENTRY (advancedHeight), TF_THEME_ENTRY (unitHeader), TF_THEME_ENTRY (earWidth),
        TF_THEME_ENTRY (infoBarHeight), TF_THEME_ENTRY (infoBarGap), TF_THEME_ENTRY (gutter), TF_THEME_ENTRY (corner),
        TF_THEME_ENTRY (keyHeight), TF_THEME_ENTRY (fontSize), TF_THEME_ENTRY (smallFontSize)
    };

#undef TF_THEME_ENTRY

    // This is a linear, exact and case-sensitive search that returns the first match. It returns
    // null when nothing matches, for example "Accent" instead of "accent".
    template <typename Entry, size_t N>
    const Entry* lookUp (const Entry (&table)[N], const juce::String& name)
    {
        for (const auto& e : table)
            if (name == e.name)
                return &e;
        return nullptr;
    }

    // Six digits mean an opaque colour; anything else is read as the framework reads hex
    // (non-hex characters skipped, the last eight digits count), so "FFF" stays transparent.
    juce::Colour parseColour (const juce::var& value)
    {
        auto text = value.toString().trimCharactersAtStart ("#");
        // Only leading '#' characters are trimmed. For example, "#1a2b3c" becomes "1a2b3c" and
        // then "ff1a2b3c", an opaque colour.
        if (text.length() == 6)
            text = "ff" + text;
        return juce::Colour::fromString (text);
    }

    // Visits each property of `value` when it is an object; anything else is ignored.
    template <typename Visit>
    void forEachProperty (const juce::var& value, Visit&& visit)
    {
        // Values that are not objects, such as a missing key, an array or a number, have no
        // dynamic object and are passed over silently.
        if (auto* object = value.getDynamicObject())
            for (const auto& property : object->getProperties())
                visit (property.name.toString(), property.value);
    }
} // namespace

Theme Theme::fromJson (const juce::String& json)
{
    Theme theme;
    // Blank text returns the defaults with problems left empty.
    if (json.trim().isEmpty())
        return theme;

    // Unparsable text gives a value with no object properties, so all three overlays below are
    // skipped and the defaults stand.
    const auto root = juce::JSON::parse (json);

    forEachProperty (root["colours"], [&theme] (const juce::String& name, const juce::var& value) {
        if (auto* c = theme.colour (name))
            *c = parseColour (value);
        else
            theme.problems.add ("colours." + name);
    });

    forEachProperty (root["sizes"], [&theme] (const juce::String& name, const juce::var& value) {
        if (auto* s = theme.size (name))
            *s = (float) (double) value;
        else
            theme.problems.add ("sizes." + name);
    });

    const auto fontChoice = root["font"];
    if (auto* object = fontChoice.getDynamicObject())
    {
        // A font object always replaces family, even with empty text when the key is missing;
        // font() then falls back past the family. bold changes only when the key is present.
        theme.family = object->getProperty ("family").toString();
        if (object->hasProperty ("bold"))
            theme.bold = (bool) object->getProperty ("bold");
    }

    return theme;
}

juce::Colour* Theme::colour (const juce::String& name)
{
    const auto* e = lookUp (colourTable, name);
    // The entry's member pointer is applied to this instance, so the returned pointer writes into
    // this Theme's field.
    return e != nullptr ? &(this->*(e->member)) : nullptr;
}

const juce::Colour* Theme::colour (const juce::String& name) const
{
    // This forwards to the non-const lookup, which only reads the table, and returns its result as
    // const.
    return const_cast<Theme*> (this)->colour (name);
}

float* Theme::size (const juce::String& name)
{
    const auto* e = lookUp (sizeTable, name);
    return e != nullptr ? &(this->*(e->member)) : nullptr;
}

const float* Theme::size (const juce::String& name) const
{
    return const_cast<Theme*> (this)->size (name);
}

juce::Font Theme::font (float height, bool wantBold) const
{
    // A family named by the document takes precedence over the loaded typefaces. Bold is added
    // with boldened() to a plain font of that family.
    if (family.isNotEmpty())
    {
        juce::Font f (family, height, juce::Font::plain);
        return wantBold ? f.boldened() : f;
    }

    // The loaded typefaces are used only when both the regular and the bold one are present, so a
    // single loaded typeface is ignored.
    if (regularTypeface != nullptr && boldTypeface != nullptr)
        return juce::Font (wantBold ? boldTypeface : regularTypeface).withHeight (height);

    return juce::Font (height, wantBold ? juce::Font::bold : juce::Font::plain);
}

} // namespace tallowfen::hw
