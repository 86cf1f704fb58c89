#include "UpdateJsonGuard.h"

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
