#include "UpdateJsonGuard.h"
#include "UpdateTestSupport.h"

#include <gtest/gtest.h>

using tallowfen::update::JsonGuard;

namespace
{

juce::var parseBytes (const std::string& bytes)
{
    return JsonGuard::parse (bytes.data(), bytes.size());
}

std::string nested (int depth)
{
    return std::string ((size_t) depth, '[') + std::string ((size_t) depth, ']');
}

} // namespace

TEST (JsonGuard, BoundsNestingOutsideStringsOnly)
{
    struct Case
    {
        std::string text;
        bool accepted;
    };

    const Case cases[] = {
        { nested (JsonGuard::maxDepth), true },
        { nested (JsonGuard::maxDepth + 1), false },
        { "{\"a\":" + nested (JsonGuard::maxDepth - 1) + "}", true },
        { "{\"a\":" + nested (JsonGuard::maxDepth) + "}", false },
        { "[\"" + std::string (100, '[') + "\"]", true },
        { "['" + std::string (100, '{') + "']", true },
        // An escaped quote does not end the string; a quote of the other kind neither.
        { "[\"\\\"" + std::string (100, '[') + "\"]", true },
        { "['\"',\"'\"," + nested (JsonGuard::maxDepth - 1) + "]", true },
        { "['\"'," + nested (JsonGuard::maxDepth) + "]", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (parseBytes (c.text).isArray() || parseBytes (c.text).isObject(), c.accepted) << c.text.substr (0, 80);
}

TEST (JsonGuard, TakesOnlyCleanUtf8)
{
    const std::string cases[] = {
        "[\"\xe2\x82\"]", // a character cut short inside a string
        "[\"a\"]\xe2", // text ending mid-character after the value
        std::string ("[\"a\0b\"]", 7),
        "[\"\xff\"]",
    };

    for (const auto& c : cases)
    {
        EXPECT_TRUE (parseBytes (c).isVoid());
        EXPECT_FALSE (JsonGuard::utf8Text (c.data(), c.size()).has_value());
    }

    const std::string euro = "[\"\xe2\x82\xac\"]";
    EXPECT_EQ (parseBytes (euro)[0].toString(), juce::String (juce::CharPointer_UTF8 ("\xe2\x82\xac")));
    EXPECT_EQ (JsonGuard::utf8Text (euro.data(), euro.size()), juce::String::fromUTF8 (euro.data(), (int) euro.size()));
}

// Byte sequences outside the Unicode standard's table of well-formed UTF-8. Each would parse:
// the framework decodes them (the overlong ones as the characters they spell), so only the guard
// stands between them and the parser.
TEST (JsonGuard, RefusesIllFormedUtf8BeforeParsing)
{
    struct Case
    {
        const char* name;
        std::string bytes;
    };

    const Case illFormed[] = {
        { "overlong [ in two bytes", "\xc1\x9b" },
        { "overlong { in two bytes", "\xc1\xbb" },
        { "overlong [ in three bytes", "\xe0\x81\x9b" },
        { "overlong { in four bytes", "\xf0\x80\x81\xbb" },
        { "overlong digit 1", "\xc0\xb1" },
        { "overlong digit 9 in three bytes", "\xe0\x80\xb9" },
        { "overlong U+0800 in three bytes", "\xe0\x9f\xbf" },
        { "overlong U+10000 in four bytes", "\xf0\x8f\xbf\xbf" },
        { "high surrogate half U+D800", "\xed\xa0\x80" },
        { "low surrogate half U+DFFF", "\xed\xbf\xbf" },
        { "U+110000, above U+10FFFF", "\xf4\x90\x80\x80" },
        { "lead byte F5", "\xf5\x80\x80\x80" },
        { "a continuation byte alone", "\x80" },
        { "a two-byte character cut short", "\xc3" },
        { "a four-byte character cut short", "\xf0\x9f\x98" },
        { "a lead byte where a continuation belongs", "\xe2\x28\xa1" },
    };

    for (const auto& c : illFormed)
    {
        SCOPED_TRACE (c.name);

        // Inside a string, and where the framework would read an overlong form as the JSON it spells.
        for (const auto& text : { "[\"" + c.bytes + "\"]", "[" + c.bytes + "]", c.bytes + "]" })
        {
            EXPECT_TRUE (parseBytes (text).isVoid());
            EXPECT_FALSE (JsonGuard::utf8Text (text.data(), text.size()).has_value());
        }
    }

    // The first and last code points of each row of the table, written out by hand.
    const struct
    {
        juce::juce_wchar codePoint;
        std::string bytes;
    } wellFormed[] = {
        { 0x7f, "\x7f" },
        { 0x80, "\xc2\x80" },
        { 0x7ff, "\xdf\xbf" },
        { 0x800, "\xe0\xa0\x80" },
        { 0xfff, "\xe0\xbf\xbf" },
        { 0x1000, "\xe1\x80\x80" },
        { 0xcfff, "\xec\xbf\xbf" },
        { 0xd000, "\xed\x80\x80" },
        { 0xd7ff, "\xed\x9f\xbf" },
        { 0xe000, "\xee\x80\x80" },
        { 0xffff, "\xef\xbf\xbf" },
        { 0x10000, "\xf0\x90\x80\x80" },
        { 0x3ffff, "\xf0\xbf\xbf\xbf" },
        { 0x40000, "\xf1\x80\x80\x80" },
        { 0xfffff, "\xf3\xbf\xbf\xbf" },
        { 0x100000, "\xf4\x80\x80\x80" },
        { 0x10ffff, "\xf4\x8f\xbf\xbf" },
    };

    for (const auto& c : wellFormed)
    {
        SCOPED_TRACE (testing::Message() << "U+" << std::hex << c.codePoint);
        const auto text = "[\"" + c.bytes + "\"]";
        EXPECT_EQ (parseBytes (text)[0].toString(), juce::String::charToString (c.codePoint));
        EXPECT_TRUE (JsonGuard::utf8Text (text.data(), text.size()).has_value());
    }
}

// The framework decodes each C1 9B as "[": unguarded, 60,000 of them overflow an 8 MiB stack.
TEST (JsonGuard, RefusesOverlongBracketsNestedBeyondASmallStack)
{
    constexpr size_t smallStackBytes = 512 * 1024;
    std::string text;

    for (int i = 0; i < 200000; ++i)
        text += "\xc1\x9b";

    bool refused = false;
    ASSERT_TRUE (tallowfen::update::test::runOnStack (smallStackBytes, [&]
                                                      { refused = parseBytes (text).isVoid() && ! JsonGuard::utf8Text (text.data(), text.size()).has_value(); }));
    EXPECT_TRUE (refused);
}

// Items are array elements and object members outside strings: maxItems of them pass, one more
// is refused before the parser spends anything on them.
TEST (JsonGuard, BoundsTheItemsOutsideStrings)
{
    constexpr int bound = 10;

    const auto members = [] (int n)
    {
        juce::StringArray m;
        for (int i = 0; i < n; ++i)
            m.add ("\"k" + juce::String (i) + "\":" + juce::String (i));
        return ("{" + m.joinIntoString (",") + "}").toStdString();
    };

    const auto elements = [] (int n)
    {
        juce::StringArray e;
        for (int i = 0; i < n; ++i)
            e.add ("\"a,b,[c]\"");
        return ("[" + e.joinIntoString (",") + "]").toStdString();
    };

    struct Case
    {
        std::string text;
        bool accepted;
    };

    const Case cases[] = {
        { members (bound), true },
        { members (bound + 1), false },
        { elements (bound), true },
        { elements (bound + 1), false },
        // Items in nested containers count too: two members, four elements and four or five members.
        { "{\"a\":[1,2,3,4],\"b\":{\"c\":1,\"d\":2,\"e\":3,\"f\":4}}", true },
        { "{\"a\":[1,2,3,4],\"b\":{\"c\":1,\"d\":2,\"e\":3,\"f\":4,\"g\":5}}", false },
    };

    for (const auto& c : cases)
    {
        const auto parsed = JsonGuard::parse (c.text.data(), c.text.size(), bound);
        EXPECT_EQ (parsed.isArray() || parsed.isObject(), c.accepted) << c.text;
        EXPECT_FALSE (parseBytes (c.text).isVoid()) << "refused without a bound: " << c.text;
    }
}

TEST (JsonGuard, ReadsIntegersBeyondSixtyFourBitsAsFractional)
{
    struct Case
    {
        const char* text;
        bool integer;
        double value;
    };

    const Case cases[] = {
        { "[4294967296]", true, 4294967296.0 },
        { "[9223372036854775807]", true, 9223372036854775807.0 },
        { "[9223372036854775808]", false, 9223372036854775808.0 },
        { "[18446744073709551617]", false, 18446744073709551617.0 },
        { "[-18446744073709551617]", false, -18446744073709551617.0 },
        { "[000000000000000000000000001]", true, 1.0 },
        { "[\"18446744073709551617\"]", false, 0.0 },
    };

    for (const auto& c : cases)
    {
        const auto v = parseBytes (c.text);
        ASSERT_TRUE (v.isArray()) << c.text;
        EXPECT_EQ (v[0].isInt() || v[0].isInt64(), c.integer) << c.text;

        if (! v[0].isString())
            EXPECT_DOUBLE_EQ ((double) v[0], c.value) << c.text;
    }
}
