#include "JsonShape.h"
#include "UpdateJsonGuard.h"
#include "UpdateManifest.h"
#include "UpdateTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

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

std::string repeated (const std::string& piece, int times)
{
    std::string text;

    for (int i = 0; i < times; ++i)
        text += piece;

    return text;
}

// What the framework's parser makes of text on its own, on a stack that survives any depth
// these tests reach; no value when it fails.
std::optional<tallowfen::test::JsonShape> parsedAlone (const std::string& text)
{
    std::optional<tallowfen::test::JsonShape> shape;
    EXPECT_TRUE (tallowfen::update::test::runOnStack (256 * 1024 * 1024, [&]
                                                      {
                                                          juce::var parsed;

                                                          if (juce::JSON::parse (juce::String::fromUTF8 (text.data(), (int) text.size()), parsed).wasOk())
                                                              shape = tallowfen::test::shapeOf (parsed); }));
    return shape;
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
        { "[\"" + std::string (100, '{') + "\"]", true },
        // An escaped quote does not end the string; a single quote neither begins nor ends one.
        { "[\"\\\"" + std::string (100, '[') + "\"]", true },
        { "[\"'\",\"\\\"'[\"," + nested (JsonGuard::maxDepth - 1) + "]", true },
        { "[\"'\"," + nested (JsonGuard::maxDepth) + "]", false },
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
        // An empty array is an element, and holds none.
        { "[[]" + repeated (",[]", bound - 1) + "]", true },
        { "[[]" + repeated (",[]", bound) + "]", false },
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
        { "[-9223372036854775807]", true, -9223372036854775807.0 },
        { "[-9223372036854775809]", false, -9223372036854775809.0 },
        { "[18446744073709551617e0]", false, 18446744073709551617.0 },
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

// After "-" the parser reads the next character, whatever it is, as the number's first digit (and
// skips spaces to get there), so a quote or closing bracket there is no token to it. Each text
// below nests deeper or holds more items than its bound once the parser reads it that way; a scan
// that took the quote for a string or the bracket for a close saw far less.
TEST (JsonGuard, RefusesTextThatTheParserSplitsAfterAMinus)
{
    const auto members = [] (int n)
    {
        std::string m;
        for (int i = 0; i < n; ++i)
            m += ",\"k" + std::to_string (i) + "\":0";
        return m;
    };

    struct Case
    {
        const char* name;
        std::string text;
        int maxItems;
    };

    const Case cases[] = {
        { "-\" before nesting", "[-\"," + nested (40) + "]", JsonGuard::anyItems },
        { "-' before nesting", "[-'," + nested (40) + "]", JsonGuard::anyItems },
        { "- \" before nesting", "[- \"," + nested (40) + "]", JsonGuard::anyItems },
        { "a tab between - and \" before nesting", "[-\t\"," + nested (40) + "]", JsonGuard::anyItems },
        { "-] opening each level", repeated ("[-],", 40) + "0" + std::string (40, ']'), JsonGuard::anyItems },
        { "-} opening each level", repeated ("{\"a\":-},\"b\":", 40) + "0" + std::string (40, '}'), JsonGuard::anyItems },
        { "-\" before members", "{\"a\":-\"" + members (201) + "}", tallowfen::update::envelopeMaxItems },
        { "-' before elements", "[-'" + repeated (",0", 201) + "]", tallowfen::update::envelopeMaxItems },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto alone = parsedAlone (c.text);
        ASSERT_TRUE (alone.has_value()) << "the parser refuses it anyway";
        EXPECT_TRUE (alone->depth > JsonGuard::maxDepth || alone->items > c.maxItems) << alone->depth << " " << alone->items;

        EXPECT_TRUE (JsonGuard::parse (c.text.data(), c.text.size(), c.maxItems).isVoid());
    }
}

// A megabyte of brackets behind "-\"" would take the parser a recursion for each.
TEST (JsonGuard, RefusesAMegabyteOfBracketsAfterAMinusOnASmallStack)
{
    constexpr size_t smallStackBytes = 512 * 1024;
    const auto text = "[-\"," + std::string ((1 << 20) - 4, '[');

    bool refused = false;
    ASSERT_TRUE (tallowfen::update::test::runOnStack (smallStackBytes, [&]
                                                      { refused = parseBytes (text).isVoid(); }));
    EXPECT_TRUE (refused);
}

// Text outside the grammar is refused, also where the parser would take it (and read it in its
// own way): each is well within the bounds, so only its form decides.
TEST (JsonGuard, RefusesWhatTheGrammarDoesNotAllow)
{
    struct Case
    {
        const char* name;
        std::string text;
        bool parserTakesIt;
    };

    const Case cases[] = {
        { "a minus alone", "[-]", false },
        { "a minus before a comma", "[-,1]", true },
        { "a space after the minus", "[- 1]", true },
        { "a plus sign", "[+1]", false },
        { "a leading zero", "[01]", true },
        { "leading zeros on a negative number", "[-007]", true },
        { "many leading zeros", "[000000000000000000000000001]", true },
        { "a point without a fraction", "[1.]", true },
        { "a point before the exponent", "[1.e5]", true },
        { "a fraction without an integer", "[.5]", false },
        { "an exponent without digits", "[1e]", false },
        { "an exponent with a sign alone", "[1e+]", false },
        { "an exponent the parser cannot add up", "[1e2147483648]", true },
        { "an exponent that with the mantissa's digits passes 32 bits", "[10e2147483646]", true },
        { "a hexadecimal number", "[0x1]", false },
        { "NaN", "[NaN]", false },
        { "Infinity", "[-Infinity]", false },
        { "true cut short", "[tru]", false },
        { "null cut short", "{\"a\":nul}", false },
        { "a capital literal", "[True]", false },
        { "two literals run together", "[truefalse]", false },
        { "a literal with a letter after it", "[nullx]", false },
        { "an unquoted name", "{a:1}", false },
        { "a single-quoted name", "{'a':1}", false },
        { "a single-quoted string", "['a']", true },
        { "an empty name", "{\"\":1}", false },
        { "a trailing comma in an array", "[1,]", true },
        { "a trailing comma in an object", "{\"a\":1,}", true },
        { "a leading comma", "[,1]", false },
        { "two commas", "[1,,2]", false },
        { "no comma", "[1 2]", false },
        { "no colon", "{\"a\" 1}", false },
        { "a colon in an array", "[1:2]", false },
        { "an array closed by a brace", "[1}", false },
        { "an object closed by a bracket", "{\"a\":1]", false },
        { "text after the value", "[1] x", true },
        { "a second value", "{}{}", true },
        { "a number as the whole text", "1", false },
        { "a string as the whole text", "\"a\"", false },
        { "an unclosed array", "[1", false },
        { "an unclosed string", "[\"abc", false },
        { "a tab in a string", "[\"a\tb\"]", true },
        { "a line feed in a string", "[\"a\nb\"]", true },
        { "U+001F in a string", "[\"\x1f\"]", true },
        { "a vertical tab as space", "[1,\v2]", true },
        { "a form feed as space", "[\f1]", true },
        { "an escaped x", "[\"\\x\"]", true },
        { "an escaped bell", "[\"\\a\"]", true },
        { "an escaped single quote", "[\"\\'\"]", true },
        { "a capital U escape", "[\"\\U0041\"]", true },
        { "a short code unit escape", "[\"\\u12\"]", false },
        { "a code unit escape with a letter past F", "[\"\\u12G4\"]", false },
        { "a backslash at the end", "[\"\\", false },
        { "an escaped NUL", "[\"\\u0000\"]", false },
        { "a lone high surrogate", "[\"\\ud800\"]", true },
        { "a lone low surrogate", "[\"\\udc00\"]", true },
        { "a high surrogate before a letter", "[\"\\uD800\\u0041\"]", true },
        { "a surrogate pair in the wrong order", "[\"\\udc00\\ud800\"]", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (parsedAlone (c.text).has_value(), c.parserTakesIt) << c.text;
        EXPECT_TRUE (parseBytes (c.text).isVoid()) << c.text;
    }
}

// What the grammar allows reads as it means, escapes and numbers of every form included.
TEST (JsonGuard, ReadsTheWholeGrammar)
{
    const std::string text = " \t\r\n{ \"a\" :\n[ 0 , -0 , 12 , -3.25 , 0.5e1 , 25E-2 , 1e+2 , 1E2 , true , false , null , [ ] , { } ] ,"
                             "\"\\\"\\\\\\/\\b\\f\\n\\r\\t\" : \"\\u0041\\u00e9\\u20AC\\uD83D\\uDE00\\ud83c\\udf9a\" , \"big\" : [1e2147483646, -1e2147483646, 1e-2147483646] } \r\n";
    const auto v = parseBytes (text);
    ASSERT_TRUE (v.isObject());

    const auto* a = v["a"].getArray();
    ASSERT_NE (a, nullptr);
    ASSERT_EQ (a->size(), 13);

    const double numbers[] = { 0.0, 0.0, 12.0, -3.25, 5.0, 0.25, 100.0, 100.0 };

    for (int i = 0; i < 8; ++i)
        EXPECT_DOUBLE_EQ ((double) (*a)[i], numbers[i]) << i;

    EXPECT_TRUE ((*a)[8].isBool() && (bool) (*a)[8]);
    EXPECT_TRUE ((*a)[9].isBool() && ! (bool) (*a)[9]);
    EXPECT_TRUE ((*a)[10].isVoid());
    EXPECT_TRUE ((*a)[11].isArray() && (*a)[11].getArray()->isEmpty());
    EXPECT_TRUE ((*a)[12].isObject());

    // U+0041, U+00E9, U+20AC, U+1F600 and U+1F39A, written out in UTF-8 by hand.
    EXPECT_EQ (v.getProperty ("\"\\/\b\f\n\r\t", {}).toString(),
               juce::String (juce::CharPointer_UTF8 ("A\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xf0\x9f\x8e\x9a")));

    const auto* big = v["big"].getArray();
    ASSERT_NE (big, nullptr);
    EXPECT_EQ ((double) (*big)[0], std::numeric_limits<double>::infinity());
    EXPECT_EQ ((double) (*big)[1], -std::numeric_limits<double>::infinity());
    EXPECT_EQ ((double) (*big)[2], 0.0);
}
