#include "UpdateVersion.h"

#include <gtest/gtest.h>

using tallowfen::update::Version;

TEST (Version, ParsesOrRefusesTexts)
{
    struct Case
    {
        const char* text;
        std::vector<int> parts; // empty: refused
    };

    const Case cases[] = {
        { " v1.2 ", { 1, 2 } },
        { "V1.2", { 1, 2 } },
        { "1.0.1", { 1, 0, 1 } },
        { "1.2.3.4", { 1, 2, 3, 4 } },
        { "000123", { 123 } },
        { "999999", { 999999 } },
        { "vv1.2", {} },
        { "1..2", {} },
        { ".1", {} },
        { "1.", {} },
        { "1.2.3.4.5", {} },
        { "1234567", {} },
        { "1.2a", {} },
        { "", {} },
        { "v", {} },
        { "-1", {} },
        { "1 .2", {} },
    };

    for (const auto& c : cases)
    {
        const auto v = Version::parse (c.text);
        EXPECT_EQ (v.has_value(), ! c.parts.empty()) << c.text;

        if (v.has_value())
            EXPECT_EQ (v->parts, c.parts) << c.text;
    }
}

TEST (Version, ComparesPartByPartWithMissingPartsAsZero)
{
    struct Case
    {
        const char* a;
        const char* b;
        int expected;
    };

    const Case cases[] = {
        { "1.0", "1", 0 },
        { "1.10", "1.9", 1 },
        { "1.0.1", "1.0", 1 },
        { "1.0.1", "1.0.2", -1 },
        { "2", "1.999999.999999.999999", 1 },
    };

    for (const auto& c : cases)
    {
        const auto a = Version::parse (c.a), b = Version::parse (c.b);
        ASSERT_TRUE (a.has_value() && b.has_value());
        EXPECT_EQ (a->compare (*b), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ (b->compare (*a), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST (Version, WritesDottedTextWithoutLeadingZeros)
{
    EXPECT_EQ (Version::parse ("v01.000.1")->toString(), "1.0.1");
    EXPECT_EQ (Version().toString(), "");
}
