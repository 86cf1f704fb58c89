/*
 * Tests the display factory and the behaviour all displays share: which kinds make a display,
 * titles, glass geometry, trace defaults and a painted placeholder.
 */
#include "HwDisplayFactory.h"
#include "Snapshot.h"

#include <gtest/gtest.h>

using namespace tallowfen::hw;

namespace
{

TEST (Displays, MakeDisplayMakesEveryKindAndRefusesOthers)
{
    const LookAndFeel lf (Theme {});
    const FaceSpec face;

    // Kinds outside 0 to 12 give null, each kind in that range makes a display, and Waveshaper
    // shares the Transfer title.
    EXPECT_EQ (makeDisplay ((DisplayKind) -1, lf, face), nullptr);
    EXPECT_EQ (makeDisplay ((DisplayKind) 13, lf, face), nullptr);

    for (int kind = 0; kind <= 12; ++kind)
        EXPECT_NE (makeDisplay ((DisplayKind) kind, lf, face), nullptr) << kind;

    EXPECT_EQ (makeDisplay (DisplayKind::Transfer, lf, face)->title, "Transfer");
    EXPECT_EQ (makeDisplay (DisplayKind::Waveshaper, lf, face)->title, "Transfer");
    EXPECT_EQ (makeDisplay (DisplayKind::Readouts, lf, face)->title, "Gain reduction");
}

TEST (Displays, GlassSitsBelowTheTitleRowAndIsNeverNegative)
{
    const LookAndFeel lf (Theme {});
    auto d = makeDisplay (DisplayKind::Transfer, lf, FaceSpec {});

    struct Row
    {
        bool titleRow;
        int w, h;
        juce::Rectangle<float> expected;
    };

    // The glass is inset 2 px at the sides and 4 px at the bottom, and starts at y 24 under a
    // title row or at y 8 without one: 100 − 24 − 4 = 72. Sizes that are too small clamp to 0
    // instead of going negative.
    const Row rows[] = {
        { true, 200, 100, { 2, 24, 196, 72 } },
        { false, 200, 100, { 2, 8, 196, 88 } },
        { true, 3, 100, { 2, 24, 0, 72 } },
        { true, 200, 15, { 2, 24, 196, 0 } },
    };

    for (const auto& row : rows)
    {
        d->titleRow = row.titleRow;
        d->setSize (row.w, row.h);
        EXPECT_EQ (d->glass(), row.expected) << row.w << " x " << row.h;
    }

    // The last row left the display 15 px high, so the glass is empty.
    EXPECT_TRUE (d->glass().isEmpty());
}

TEST (Displays, TracesAreOnUntilAViewSaysOtherwise)
{
    const LookAndFeel lf (Theme {});
    auto d = makeDisplay (DisplayKind::Transfer, lf, FaceSpec {});
    EXPECT_TRUE (d->traceOn ("anything"));

    // traceOn's default of on shows through whenever the view returns the fallback.
    d->getView = [] (const juce::String& key, const juce::var& fallback)
    { return key == "off" ? juce::var (false) : fallback; };
    EXPECT_FALSE (d->traceOn ("off"));
    EXPECT_TRUE (d->traceOn ("other"));
}

// The title row in upper case over the glass; look at build/snapshots/display-placeholder@200.png.
TEST (Displays, PlaceholderPaintsItsTitleAndGlass)
{
    const LookAndFeel lf (Theme {});
    auto d = makeDisplay (DisplayKind::Envelope, lf, FaceSpec {});
    d->setSize (200, 100);
    const auto file = tallowfen::test::writeSnapshot (*d, "display-placeholder", 2.0f);
    EXPECT_TRUE (file.existsAsFile());

    const auto image = d->createComponentSnapshot (d->getLocalBounds());
    // The pixel at 100, 60 lies inside the glass and carries the theme's glass colour.
    EXPECT_EQ (image.getPixelAt (100, 60), lf.theme.displayGlass);
}

} // namespace
