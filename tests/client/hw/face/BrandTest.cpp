/*
 * Checks the branding assets built into the binary. Each embedded resource is found by its symbol
 * name with a positive size and maps back to its file name. Unknown names give null and a size of
 * zero. The embedded fonts load as typefaces with the expected family and style and can measure
 * text. The brand images have fixed sizes, and every fully opaque pixel is one ink colour over a
 * mostly clear background.
 */
#include "HwBrand.h"
#include "TallowHwBrand.h"

#include <gtest/gtest.h>

// A symbol name is the file name with its dashes dropped and its dot turned into an underscore,
// and the lookup must give the original file name back.
TEST (Brand, ResourcesCarryTheirFileNames)
{
    struct Row
    {
        const char* resource;
        const char* file;
    };
    const Row rows[] = {
        { "tallowfenwordmarkwhite_png", "tallowfen-wordmark-white.png" },
        { "tallowfenwordmarkblack_png", "tallowfen-wordmark-black.png" },
        { "tallowfenmark_png", "tallowfen-mark.png" },
        { "DMSansRegular_ttf", "DMSans-Regular.ttf" },
        { "DMSansBold_ttf", "DMSans-Bold.ttf" },
        { "RobotoCondensedRegular_ttf", "RobotoCondensed-Regular.ttf" },
        { "RobotoCondensedBold_ttf", "RobotoCondensed-Bold.ttf" },
    };
    for (const auto& r : rows)
    {
        // Starts at -1 so that a lookup which never writes the size fails the positive-size check.
        int size = -1;
        EXPECT_NE (TallowHwBrand::getNamedResource (r.resource, size), nullptr) << r.resource;
        EXPECT_GT (size, 0) << r.resource;
        EXPECT_STREQ (TallowHwBrand::getNamedResourceOriginalFilename (r.resource), r.file);
    }
}

// A failed lookup must still write its size out, and the file-name lookup must fail the same way.
TEST (Brand, UnknownResourceIsNullWithSizeZero)
{
    // Near misses: the file name itself, a change of case, a shortened name and the empty string
    // must all miss.
    for (const auto* name : { "tallowfen-mark.png", "TallowfenMark_png", "DMSans_ttf", "" })
    {
        // Starts non-zero so that the check proves a miss writes zero rather than leaving the
        // value alone.
        int size = 1234;
        EXPECT_EQ (TallowHwBrand::getNamedResource (name, size), nullptr) << name;
        EXPECT_EQ (size, 0) << name;
        EXPECT_EQ (TallowHwBrand::getNamedResourceOriginalFilename (name), nullptr) << name;
    }
}

TEST (Brand, TypefacesLoadUnderTheirFamilyNames)
{
    struct Row
    {
        const void* data;
        int size;
        const char* family;
        const char* style;
    };
    const Row rows[] = {
        { TallowHwBrand::DMSansRegular_ttf, TallowHwBrand::DMSansRegular_ttfSize, "DM Sans", "Regular" },
        { TallowHwBrand::DMSansBold_ttf, TallowHwBrand::DMSansBold_ttfSize, "DM Sans", "Bold" },
        { TallowHwBrand::RobotoCondensedRegular_ttf, TallowHwBrand::RobotoCondensedRegular_ttfSize, "Roboto Condensed", "Regular" },
        { TallowHwBrand::RobotoCondensedBold_ttf, TallowHwBrand::RobotoCondensedBold_ttfSize, "Roboto Condensed", "Bold" },
    };
    for (const auto& r : rows)
    {
        // Builds the typeface straight from the embedded bytes, so the family and style checked
        // next are read from the font data, not taken from the symbol name.
        const auto typeface = juce::Typeface::createSystemTypefaceFor (r.data, (size_t) r.size);
        ASSERT_NE (typeface, nullptr) << r.family << " " << r.style;
        EXPECT_EQ (typeface->getName(), r.family);
        EXPECT_EQ (typeface->getStyle(), r.style);
        // A face that loads but maps no glyphs would draw nothing.
        EXPECT_GT (juce::Font (typeface).withHeight (20.0f).getStringWidthFloat ("TF-RK"), 20.0f) << r.family;
    }
}

TEST (Brand, MarksAreInkOnTransparency)
{
    struct Row
    {
        const char* name;
        juce::Image image;
        int width, height;
        juce::Colour ink;
    };
    // The two word marks share one size and differ only in ink; the square mark is drawn in a
    // single fixed colour.
    const Row rows[] = {
        { "white word mark", tallowfen::hw::brandWordmark(), 987, 101, juce::Colours::white },
        { "black word mark", tallowfen::hw::brandWordmarkInk(), 987, 101, juce::Colours::black },
        { "mark", tallowfen::hw::brandMark(), 512, 512, juce::Colour (0xfff4f1ea) },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        ASSERT_TRUE (r.image.isValid());
        EXPECT_EQ (r.image.getWidth(), r.width);
        EXPECT_EQ (r.image.getHeight(), r.height);
        EXPECT_TRUE (r.image.hasAlphaChannel());

        // Only fully opaque pixels must match the ink; partly transparent edge pixels count toward
        // neither total.
        int opaque = 0, clear = 0;
        for (int y = 0; y < r.height; ++y)
            for (int x = 0; x < r.width; ++x)
            {
                const auto c = r.image.getPixelAt (x, y);
                if (c.getAlpha() == 255)
                {
                    ++opaque;
                    EXPECT_EQ (c, r.ink) << x << "," << y;
                }
                clear += c.getAlpha() == 0 ? 1 : 0;
            }
        // Neither a blank image nor a filled box: the ink covers a fair part, the rest is clear.
        const int area = r.width * r.height;
        // For a word mark the area is 987 x 101 = 99687, so more than 9968 pixels must be solid
        // ink and more than 24921 fully clear.
        EXPECT_GT (opaque, area / 10);
        EXPECT_GT (clear, area / 4);
    }
    // Repeated calls share the cached image.
    EXPECT_EQ (tallowfen::hw::brandMark(), tallowfen::hw::brandMark());
}
