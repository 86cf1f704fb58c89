/*
 * These tests cover Theme's lookup of colour and size tokens by name, its reading of JSON text
 * through Theme::fromJson, and its choice of font from a named family or from loaded typefaces.
 * The two name tables drive expectSameTokens, which compares every token of two themes, so a token
 * missing from the tables goes unchecked. fromJson leaves the default value wherever it can't use
 * the text and lists unknown token names in problems. The tests check both what lands in each
 * member and what problems holds. The last test checks that the unit's own theme JSON changes only
 * accent and traceA.
 */
#include "HwTheme.h"
#include "Unit.h"

#include <gtest/gtest.h>

#include <set>

namespace tallowfen::hw
{
namespace
{
    // These are the exact names colour() and fromJson accept. Lookup is case-sensitive, as the
    // checks for "Accent" show.
    const char* const colourNames[] = { "window", "menuBar", "menuBarEdge", "ink", "inkDim", "keyInk", "key", "keyHover",
                                        "accent", "onAccent", "card", "cardEdge", "cardInk", "cardInkDim", "rule",
                                        "displayBezel", "displayGlass", "displayGrid", "displayInk", "displayValue",
                                        "traceA", "traceB", "traceC", "overRed", "learn", "panel", "panelInk",
                                        "knobCap", "knobPointer" };

    const char* const sizeNames[] = { "windowWidth", "sideMargin", "menuBarHeight", "gapBarUnit", "gapUnitDisplay",
                                      "displayHeight", "advancedHeight", "unitHeader", "earWidth", "infoBarHeight",
                                      "infoBarGap", "gutter", "corner", "keyHeight", "fontSize", "smallFontSize" };

    // Every colour and size of two themes, by name.
    void expectSameTokens (const Theme& a, const Theme& b)
    {
        // The result of colour() is dereferenced without a check, so this relies on every listed
        // name resolving, which EveryNamedTokenResolvesToItsOwnMember asserts.
        for (const auto* name : colourNames)
            EXPECT_EQ (a.colour (name)->getARGB(), b.colour (name)->getARGB()) << name;
        for (const auto* name : sizeNames)
            EXPECT_EQ (*a.size (name), *b.size (name)) << name;
    }

    // This gives a typeface that the font test assigns to regularTypeface or boldTypeface. The
    // 12-point height only serves to build the Font.
    juce::Typeface::Ptr systemTypeface (const char* family)
    {
        return juce::Font (family, 12.0f, juce::Font::plain).getTypefacePtr();
    }
} // namespace

TEST (Theme, EveryNamedTokenResolvesToItsOwnMember)
{
    Theme theme;
    // One set holds the addresses from both lookups, so two names that resolve to the same member
    // fail the insert, whether both are colours, both are sizes, or one of each.
    std::set<const void*> seen;
    for (const auto* name : colourNames)
    {
        ASSERT_NE (theme.colour (name), nullptr) << name;
        EXPECT_TRUE (seen.insert (theme.colour (name)).second) << name;
    }
    for (const auto* name : sizeNames)
    {
        ASSERT_NE (theme.size (name), nullptr) << name;
        EXPECT_TRUE (seen.insert (theme.size (name)).second) << name;
    }
    // Wrong case misses. Each lookup also knows only its own kind, so a size name given to
    // colour(), or a colour name given to size(), returns null.
    EXPECT_EQ (theme.colour ("Accent"), nullptr);
    EXPECT_EQ (theme.colour ("corner"), nullptr);
    EXPECT_EQ (theme.size ("accent"), nullptr);
}

TEST (Theme, TextWithoutValuesGivesTheDefaults)
{
    const Theme defaults;
    // Each text is empty, not JSON, not an object, or has sections of the wrong type: "colours" as
    // a string, "sizes" as an array, "font" as a string. All of these are passed over without a
    // problem being listed.
    for (const auto* json : { "", "  \n\t ", "not json {", "[1, 2]", "{\"note\": \"anything\", \"other\": 3}",
                              "{\"colours\": \"accent\", \"sizes\": [1], \"font\": \"Serif\"}" })
    {
        SCOPED_TRACE (json);
        const auto theme = Theme::fromJson (json);
        expectSameTokens (theme, defaults);
        EXPECT_TRUE (theme.problems.isEmpty());
        EXPECT_TRUE (theme.family.isEmpty());
        // bold defaults to true, so these texts leave it on.
        EXPECT_TRUE (theme.bold);
    }
}

// Any number of leading '#' is skipped. Six digits get an opaque ff alpha, eight digits keep their
// own alpha, and three digits read as the plain value 0xfff with zero alpha. A JSON number is
// taken as the hex text of its decimal digits, so 123456 gives 0x123456.
TEST (Theme, ColourTexts)
{
    const struct
    {
        const char* value; // JSON value of "accent"
        juce::uint32 argb;
    } cases[] = {
        { "\"#19B0E8\"", 0xff19b0e8 },
        { "\"19B0E8\"", 0xff19b0e8 },
        { "\"##19B0E8\"", 0xff19b0e8 },
        { "\"8019B0E8\"", 0x8019b0e8 }, // eight digits keep their alpha
        { "\"FFF\"", 0x00000fff }, // no short form: transparent, not white
        { "123456", 0xff123456 }, // a number is read as its digits
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        // This builds {"colours": {"accent": <value>}} around each case.
        const auto theme = Theme::fromJson (juce::String ("{\"colours\": {\"accent\": ") + c.value + "}}");
        EXPECT_EQ (theme.accent.getARGB(), c.argb);
        EXPECT_TRUE (theme.problems.isEmpty());
    }
}

TEST (Theme, UnknownNamesAreListedAndSkipped)
{
    // The unknown top-level key "note" is not listed. Only unknown names inside "colours" and
    // "sizes" are listed, while the known names beside them still apply.
    const auto theme = Theme::fromJson (R"({"note": "x", "colours": {"Accent": "#19B0E8", "card": "#010203"},
                                            "sizes": {"Corner": 9, "gutter": 12, "margin": 3}})");
    // Each entry is section.name, in the order the text gives them.
    EXPECT_EQ (theme.problems, juce::StringArray ({ "colours.Accent", "sizes.Corner", "sizes.margin" }));
    EXPECT_EQ (theme.accent, Theme().accent);
    EXPECT_EQ (theme.card.getARGB(), 0xff010203u);
    EXPECT_EQ (theme.corner, Theme().corner);
    EXPECT_EQ (theme.gutter, 12.0f);
}

// A size is converted to a number: "8" parses as 8, true gives 1, and a non-numeric string gives
// 0.
TEST (Theme, SizeValuesAreReadAsNumbers)
{
    const struct
    {
        const char* value;
        float corner;
    } cases[] = { { "8", 8.0f }, { "\"8\"", 8.0f }, { "2.5", 2.5f }, { "true", 1.0f }, { "\"wide\"", 0.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        EXPECT_EQ (Theme::fromJson (juce::String ("{\"sizes\": {\"corner\": ") + c.value + "}}").corner, c.corner);
    }
}

// An empty font object still empties family. bold changes only when it is given, and an unknown
// key such as "size" is ignored without a problem.
TEST (Theme, FontChoice)
{
    const struct
    {
        const char* json;
        const char* family;
        bool bold;
    } cases[] = {
        { R"({"font": {}})", "", true }, // family emptied, bold untouched
        { R"({"font": {"bold": false}})", "", false },
        { R"({"font": {"family": "DejaVu Serif", "size": 20}})", "DejaVu Serif", true },
        { R"({"font": {"family": "DejaVu Serif", "bold": false}})", "DejaVu Serif", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.json);
        const auto theme = Theme::fromJson (c.json);
        EXPECT_EQ (theme.family, c.family);
        EXPECT_EQ (theme.bold, c.bold);
        EXPECT_TRUE (theme.problems.isEmpty());
    }
}

// A named family wins even when typefaces are set. Otherwise both typefaces must be set for either
// to be used; with only one set, the default sans-serif font is made bold on request.
TEST (Theme, FontPrefersTheFamilyThenBothTypefacesThenTheDefault)
{
    const auto regular = systemTypeface ("DejaVu Sans");
    const auto bold = systemTypeface ("DejaVu Sans Mono");

    auto named = Theme::fromJson (R"({"font": {"family": "DejaVu Serif"}})");
    named.regularTypeface = regular;
    named.boldTypeface = bold;
    const auto fromFamily = named.font (15.0f, true);
    EXPECT_EQ (fromFamily.getTypefaceName(), "DejaVu Serif");
    EXPECT_TRUE (fromFamily.isBold());
    EXPECT_FALSE (named.font (15.0f, false).isBold());

    Theme loaded;
    loaded.regularTypeface = regular;
    loaded.boldTypeface = bold;
    // Pointer equality shows that the loaded typeface object itself is used, not a font looked up
    // by its name.
    EXPECT_EQ (loaded.font (15.0f, true).getTypefacePtr(), bold);
    EXPECT_EQ (loaded.font (15.0f, false).getTypefacePtr(), regular);
    EXPECT_FLOAT_EQ (loaded.font (15.0f, false).getHeight(), 15.0f);

    // Half loaded: the default font, boldened on request.
    Theme half;
    half.regularTypeface = regular;
    // boldTypeface is still null here, so the fallback applies even for a bold request.
    const auto fallback = half.font (15.0f, true);
    EXPECT_EQ (fallback.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    EXPECT_TRUE (fallback.isBold());
    EXPECT_FLOAT_EQ (fallback.getHeight(), 15.0f);
}

TEST (Theme, UnitThemeSetsItsBlueAndNothingElse)
{
    // This is the theme text carried in the unit spec from kestrine::makeUnit.
    const auto theme = Theme::fromJson (kestrine::makeUnit().face.themeJson);
    EXPECT_TRUE (theme.problems.isEmpty()) << theme.problems.joinIntoString (", ");
    EXPECT_EQ (theme.accent.getARGB(), 0xff19b0e8u);
    EXPECT_EQ (theme.traceA.getARGB(), 0xff19b0e8u);

    // The copy has its two expected changes reset to the defaults, so any other token that differs
    // from a default Theme fails.
    auto expected = theme;
    expected.accent = Theme().accent;
    expected.traceA = Theme().traceA;
    expectSameTokens (expected, Theme());
}

} // namespace tallowfen::hw
