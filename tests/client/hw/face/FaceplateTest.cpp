/*
 * Builds the unit's faceplate on a FaceBench and checks how controls are placed and coloured, when
 * learn rings show, how badges, zones and placeholder texts are laid out, and where meter labels
 * go. Plate makes a Faceplate from copies of the unit's face spec and the bench layout. A test can
 * drop the art or edit the layout before construction, and the plate's height follows its width
 * through the art's aspect. Several tests read pixels from createComponentSnapshot images, while
 * others call finishOf, badgeInkOf, zoneInkOf or badge::partsOf and badge::stack directly on small
 * synthetic inputs. The snapshot tests write PNG sheets into test::snapshotFolder and check only
 * that the files get written.
 */
#include "FaceBench.h"
#include "HwEditor.h"
#include "HwArtInk.h"
#include "HwBadge.h"
#include "Snapshot.h"

#include <cmath>

namespace tallowfen::hw
{
namespace
{
    using test::FaceBench;

    // Height over width of the unit's art, 295 by 3200. At 1432 px wide a plate is 1432 × 295 /
    // 3200 = 132.01, which rounds to 132 px high.
    constexpr float artAspect = 295.0f / 3200.0f;

    /** A faceplate of the unit as the editor builds it, at a width in pixels. */
    struct Plate
    {
        // face and layout are copies, so dropping the art or editing the layout leaves the bench's
        // own values untouched for other uses.
        explicit Plate (int width, bool withArt = true, std::function<void (FaceLayout&)> edit = {})
        {
            auto face = bench.processor.unit.face;
            if (! withArt)
                face.artData = {};
            auto layout = bench.layout;
            if (edit)
                edit (layout);
            // bench is declared before faceplate, so the faceplate is destroyed before the
            // processor, host and look-and-feel it was built from.
            faceplate = std::make_unique<Faceplate> (bench.processor, bench.host, bench.lookAndFeel, face, layout);
            faceplate->setSize (width, juce::roundToInt ((float) width * artAspect));
        }

        FaceBench bench;
        std::unique_ptr<Faceplate> faceplate;
    };

    juce::Image filled (int w, int h, juce::Colour c)
    {
        juce::Image image (juce::Image::ARGB, w, h, true);
        image.clear (image.getBounds(), c);
        return image;
    }

    /** Whether the learn colour shows on the ring around a control's bounds. */
    bool hasRing (const juce::Image& image, juce::Rectangle<int> bounds)
    {
        // The ring runs 5 px outside the control's bounds and is sampled once per degree on the
        // ellipse fitted to that expanded rectangle.
        const auto ring = bounds.toFloat().expanded (5.0f);
        int hits = 0;
        for (int i = 0; i < 360; ++i)
        {
            const float a = juce::degreesToRadians ((float) i);
            const int x = juce::roundToInt (ring.getCentreX() + ring.getWidth() / 2.0f * std::cos (a));
            const int y = juce::roundToInt (ring.getCentreY() + ring.getHeight() / 2.0f * std::sin (a));
            // Controls near the plate's edge have part of their ring off the image, and those
            // samples are skipped rather than read.
            if (! image.getBounds().contains (x, y))
                continue;
            const auto c = image.getPixelAt (x, y);
            // The learn orange over grey art: far more red than blue.
            hits += c.getRed() > 180 && c.getRed() - c.getBlue() > 90 ? 1 : 0;
        }
        // At least 8 of the 360 samples must match, so a few reddish art pixels alone do not count
        // as a ring.
        return hits >= 8;
    }

    /** Writes a sheet of drawn controls into the snapshot folder. */
    bool writeSheet (const juce::Image& sheet, const juce::String& fileName)
    {
        const auto file = tallowfen::test::snapshotFolder().getChildFile (fileName);
        // juce::FileOutputStream appends to an existing file, so the old sheet is deleted first to
        // keep a rerun from leaving stale bytes behind.
        file.deleteFile();
        juce::FileOutputStream out (file);
        // Returns false when the file cannot be opened or the PNG cannot be written.
        return out.openedOk() && juce::PNGImageFormat().writeImageToStream (sheet, out);
    }

    struct InkCase
    {
        const char* what;
        juce::Image art;
        juce::Rectangle<float> rect; // art pixels
        juce::Colour ink;
    };

    /** An output meter 200 x 110 art pixels whose pivot sits inside its window, near the bottom. */
    ControlSpec windowMeter()
    {
        // The pivot sits at y 104.5, inside the 110-high window, and the needle is 93.5 long.
        // ArtlessMeterWithItsPivotInTheWindowKeepsTheDrawnScale relies on these values to get a
        // reach of 1.
        ControlSpec vu;
        vu.kind = ControlSpec::vu;
        vu.source = "out";
        vu.minAngle = -48.0f;
        vu.maxAngle = 48.0f;
        vu.w = 200.0f;
        vu.h = 110.0f;
        vu.pivotX = 100.0f;
        vu.pivotY = 0.95f * 110.0f;
        vu.needle = 0.85f * 110.0f;
        return vu;
    }

    juce::StringArray ringed (Plate& plate)
    {
        auto& f = *plate.faceplate;
        // The whole plate is captured at scale 1, so control bounds index the image directly. Ids
        // come back in control order.
        const auto image = f.createComponentSnapshot (f.getLocalBounds(), true, 1.0f);
        juce::StringArray ids;
        for (int i = 0; i < f.numControls(); ++i)
            if (hasRing (image, f.getControl (i)->getBounds()))
                ids.add (f.getControl (i)->getSpec().id);
        return ids;
    }
} // namespace

TEST (Faceplate, ControlBoundsFollowTheArtScale)
{
    struct Case
    {
        int width;
        const char* id;
        juce::Rectangle<int> bounds;
    };
    const Case cases[] {
        { 800, "threshold", { 185, 20, 39, 38 } },
        { 1432, "threshold", { 332, 36, 68, 68 } },
        { 1432, "makeup", { 788, 36, 68, 68 } },
        { 1432, "attack", { 443, 33, 65, 65 } },
        { 1432, "gr", { 126, 13, 121, 55 } },
    };

    for (const auto& k : cases)
    {
        SCOPED_TRACE (juce::String (k.width) + " px, " + k.id);
        Plate plate (k.width);
        auto* c = plate.faceplate->control (k.id);
        ASSERT_NE (c, nullptr);
        EXPECT_EQ (c->getBounds(), k.bounds);
        EXPECT_FLOAT_EQ (c->scale, (float) k.width / 3200.0f);
    }
}

TEST (Faceplate, MakesNoControlForADisplayAndPlacesAWidthlessLayoutUnscaled)
{
    // Adds a display-kind control and sets the width to 0, to check both cases on one plate.
    Plate plate (1432, true, [] (FaceLayout& l)
                 {
                     ControlSpec display;
                     display.id = "glass";
                     display.kind = ControlSpec::display;
                     display.w = display.h = 50.0f;
                     l.controls.add (display);
                     l.width = 0.0f; });

    // The display gets no component, so the count stays at the unit's eight. With a width of 0 the
    // scale factor is 1, and attack keeps its art rectangle as its bounds.
    EXPECT_EQ (plate.faceplate->numControls(), 8);
    EXPECT_EQ (plate.faceplate->control ("glass"), nullptr);
    EXPECT_EQ (plate.faceplate->scaleFactor(), 1.0f);
    EXPECT_EQ (plate.faceplate->control ("attack")->getBounds(), juce::Rectangle<int> (990, 74, 145, 144));
}

TEST (Faceplate, FinishIsTheMedianOfTheOpaqueTopBand)
{
    const juce::Colour panel (0xffb9bcbf);

    // 64 x 160: the band is rows 8, 10 .. 18 and columns 8 .. 55.
    auto four = filled (64, 160, juce::Colours::transparentBlack);
    four.setPixelAt (8, 8, juce::Colour::greyLevel (0.9f));
    four.setPixelAt (9, 8, juce::Colour::greyLevel (0.2f));
    four.setPixelAt (10, 10, juce::Colour::greyLevel (0.6f));
    four.setPixelAt (11, 18, juce::Colour::greyLevel (0.4f));
    four.setPixelAt (12, 8, juce::Colours::white.withAlpha ((juce::uint8) 200)); // too transparent
    four.setPixelAt (8, 20, juce::Colours::white); // below the band
    four.setPixelAt (56, 8, juce::Colours::white); // in the right eighth

    auto translucent = filled (64, 160, juce::Colours::transparentBlack);
    translucent.setPixelAt (8, 8, juce::Colour (0xc9ff0000));

    struct Case
    {
        const char* what;
        juce::Image art;
        juce::Colour finish;
    };
    // With no art, or a band with no opaque pixel, the panel colour passed in comes back. In the
    // four-sample image the qualifying greys sort as 0.2, 0.4, 0.6, 0.9, and the expected finish
    // is 0.6, the one at index size / 2.
    const Case cases[] {
        { "no art", {}, panel },
        { "a transparent upper band", filled (64, 160, juce::Colours::transparentBlack), panel },
        { "four samples: the third darkest", four, juce::Colour::greyLevel (0.6f) },
        { "a plain panel", filled (3200, 295, juce::Colour (0xff8090a0)), juce::Colour (0xff8090a0) },
    };

    for (const auto& k : cases)
        EXPECT_EQ (finishOf (k.art, panel), k.finish) << k.what;

    // Alpha 201 counts and is made opaque (the stored pixel is premultiplied, so red comes back near 255).
    const auto opaque = finishOf (translucent, panel);
    EXPECT_EQ (opaque.getAlpha(), 255);
    EXPECT_GT (opaque.getRed(), 250);
    EXPECT_EQ (opaque.getGreen(), 0);

    // The unit's brushed aluminium, and the theme's panel without art.
    const auto metal = Plate (1432).faceplate->finish();
    EXPECT_TRUE (metal.isOpaque());
    EXPECT_GT (metal.getPerceivedBrightness(), 0.6f);
    EXPECT_EQ (Plate (1432, false).faceplate->finish(), panel);
}

TEST (Faceplate, AutoInkReadsTheRingAroundTheBadgeMiddle)
{
    // A white middle inside a black ring: the middle does not count.
    auto ringed = filled (100, 100, juce::Colours::black);
    ringed.clear ({ 30, 30, 40, 40 }, juce::Colours::white);

    // Light art gets dark badge ink and dark art light ink. Both no art and a rectangle off the
    // art fall back to dark. The ringed image reads light ink, so its white middle is not sampled.
    const InkCase cases[] {
        { "no art", {}, { 0, 0, 100, 100 }, artInk::badgeDark },
        { "light art", filled (100, 100, juce::Colours::white), { 0, 0, 100, 100 }, artInk::badgeDark },
        { "dark art", filled (100, 100, juce::Colour (0xff202020)), { 0, 0, 100, 100 }, artInk::badgeLight },
        { "dark ring, light middle", ringed, { 0, 0, 100, 100 }, artInk::badgeLight },
        { "off the art", filled (100, 100, juce::Colours::black), { 300, 300, 50, 50 }, artInk::badgeDark },
    };
    for (const auto& k : cases)
        EXPECT_EQ (badgeInkOf (k.art, k.rect), k.ink) << k.what;

    // The faceplate resolves "auto" once, from its own art (the light plate on the right ear).
    Plate plate (1432, true, [] (FaceLayout& l)
                 { l.badges.getReference (1).inkAuto = true; });
    EXPECT_EQ (plate.faceplate->getLayout().badges[1].ink, artInk::badgeDark);
}

TEST (Faceplate, ZoneInkDependsOnTheArtUnderTheZone)
{
    const Plate plate (1432);

    // Zone ink follows the art under the rectangle. Transparent art and a rectangle off the art
    // both give dark ink.
    const InkCase cases[] {
        { "light art", filled (100, 100, juce::Colours::white), { 10, 10, 50, 50 }, artInk::dark },
        { "dark art", filled (100, 100, juce::Colours::black), { 10, 10, 50, 50 }, artInk::light },
        { "transparent art", filled (100, 100, juce::Colours::transparentBlack), { 10, 10, 50, 50 }, artInk::dark },
        { "off the art", filled (100, 100, juce::Colours::black), { 200, 10, 50, 50 }, artInk::dark },
    };
    for (const auto& k : cases)
        EXPECT_EQ (zoneInkOf (k.art, k.rect), k.ink) << k.what;

    // This rectangle is logo zone 0 of the unit's layout in art pixels.
    EXPECT_EQ (plate.faceplate->inkFor ({ 59.7f, 79.6f, 122.7f, 129.3f }), artInk::dark); // over the light ear
    // Without art, zone ink is the theme's panel ink.
    EXPECT_EQ (Plate (1432, false).faceplate->inkFor ({ 0, 0, 10, 10 }), plate.bench.lookAndFeel.theme.panelInk);
}

TEST (Faceplate, LearnRingsGoOnlyOnControlsWithAParameter)
{
    Plate plate (1432);
    // Outside learn mode with nothing armed, no control shows a ring.
    EXPECT_TRUE (ringed (plate).isEmpty());

    plate.bench.host.learnMode = true;
    // "sc_in" has no param and "gr" is a meter, so learn mode rings only these six, in control
    // order.
    const juce::StringArray six { "threshold", "makeup", "attack", "ratio", "release", "comp_in" };
    EXPECT_EQ (ringed (plate), six);
    tallowfen::test::writeSnapshot (*plate.faceplate, "faceplate-learn", 1.0f);

    plate.bench.host.learnMode = false;
    // With learn mode off, only the armed control is ringed.
    plate.bench.host.armed = "ratio";
    EXPECT_EQ (ringed (plate), juce::StringArray { "ratio" });

    plate.bench.host.armed = "mix"; // on no face control
    EXPECT_TRUE (ringed (plate).isEmpty());
}

TEST (Faceplate, MeterFaceMarkComesFromAZoneOnlyWithoutOtherBadges)
{
    const auto withZone = [] (bool keepBadges)
    {
        return [keepBadges] (FaceLayout& l)
        {
            // The zone's fields are its id, its description and its rectangle in art pixels.
            l.zones.add ({ "meter_face", "maker's name on the meter", { 300.0f, 40.0f, 200.0f, 80.0f } });
            if (! keepBadges)
                l.badges.clear();
        };
    };

    Plate bare (1432, true, withZone (false));
    // With no badges left, the meter takes its face mark from the "meter_face" zone, in the zone's
    // art rectangle.
    EXPECT_TRUE (bare.faceplate->control ("gr")->faceMark.isValid());
    EXPECT_EQ (bare.faceplate->control ("gr")->faceMarkArea, juce::Rectangle<float> (300.0f, 40.0f, 200.0f, 80.0f));
    tallowfen::test::writeSnapshot (*bare.faceplate, "faceplate-zones", 1.0f);

    Plate badged (1432, true, withZone (true));
    // Once any badge is present, the zone gives the meter no face mark.
    EXPECT_FALSE (badged.faceplate->control ("gr")->faceMark.isValid());
}

TEST (Faceplate, BadgesHideTheZonesAndTheMeterFaceBadgeIsLeftToTheMeter)
{
    const auto drawn = [] (std::function<void (FaceLayout&)> edit)
    {
        // Each image comes from a fresh 800 px plate, so the three snapshots differ only by the
        // layout edit.
        Plate plate (800, true, edit);
        return plate.faceplate->createComponentSnapshot (plate.faceplate->getLocalBounds(), true, 1.0f);
    };

    const auto bare = drawn ([] (FaceLayout& l)
                             {
                                 l.badges.clear();
                                 l.zones.clear(); });
    const auto meterBadgeOnly = drawn ([] (FaceLayout& l)
                                       {
                                           FaceLayout::Badge b;
                                           b.id = "meter_face";
                                           b.kind = "text";
                                           b.text = "MAKER";
                                           b.ink = juce::Colours::red;
                                           b.rect = { 300.0f, 40.0f, 200.0f, 80.0f };
                                           // The logo and badge zones are kept, and only the
                                           // meter-face badge is added.
                                           l.badges = { b }; // the logo and badge zones stay
                                       });
    const auto zonesOnly = drawn ([] (FaceLayout& l)
                                  { l.badges.clear(); });

    // Counts every differing pixel of the whole snapshot. The badge-only image must match the bare
    // one exactly, while the zones-only image must differ in more than 100 pixels.
    int differing = 0, differingFromZones = 0;
    for (int y = 0; y < bare.getHeight(); ++y)
    {
        for (int x = 0; x < bare.getWidth(); ++x)
        {
            differing += bare.getPixelAt (x, y) != meterBadgeOnly.getPixelAt (x, y) ? 1 : 0;
            differingFromZones += bare.getPixelAt (x, y) != zonesOnly.getPixelAt (x, y) ? 1 : 0;
        }
    }
    EXPECT_EQ (differing, 0);
    EXPECT_GT (differingFromZones, 100); // the zones do draw when there is no badge
}

TEST (Faceplate, BadgeLinesSizeAndStack)
{
    const FaceBench bench;
    const auto& theme = bench.lookAndFeel.theme;
    FaceLayout::Badge name;
    name.kind = "name";
    name.tagline = "auto";

    const auto heights = [&] (const FaceLayout::Badge& b, float h)
    {
        std::vector<float> out;
        for (const auto& part : badge::partsOf (b, h, theme, "TF-RK", "Console Bus Compressor"))
            out.push_back (part.height);
        return out;
    };

    // With tagline "auto" the tagline appears from a box of 28 upward but not at 27. At 27 the
    // name fills 0.8 × 27 = 21.6. At 28 the name is 9.52 and the tagline max(3.43, 5.6) = 5.6. At
    // 200 the name is capped at 26 and the tagline is 0.36 × 26.
    EXPECT_EQ (heights (name, 27.0f), std::vector<float> { 0.8f * 27.0f });
    EXPECT_EQ (heights (name, 28.0f), (std::vector<float> { 0.34f * 28.0f, std::max (0.36f * 0.34f * 28.0f, 5.6f) }));
    EXPECT_EQ (heights (name, 200.0f), (std::vector<float> { 26.0f, 0.36f * 26.0f }));
    name.tagline = "false";
    EXPECT_EQ (heights (name, 200.0f), std::vector<float> { 26.0f });

    auto plate = name;
    plate.kind = "nameplate";
    // A nameplate at 28 gives lines of 4.48 and 8.4, the second taller than the first.
    EXPECT_EQ (heights (plate, 28.0f), (std::vector<float> { 0.16f * 28.0f, 0.3f * 28.0f }));

    auto wordmark = name;
    wordmark.kind = "wordmark";
    // A wordmark stays a single line of 13 even in a 500-high box.
    EXPECT_EQ (heights (wordmark, 500.0f), std::vector<float> { 13.0f });

    // The unit's name plate at 1432 px: 122.7 art px high at 0.4475, name at 0.3, centred.
    const FaceLayout layout = unitFaceLayout();
    const auto& unitBadge = layout.badges[1];
    const float s = 1432.0f / 3200.0f;
    const juce::Rectangle<float> r (unitBadge.rect.getX() * s, unitBadge.rect.getY() * s, unitBadge.rect.getWidth() * s, unitBadge.rect.getHeight() * s);
    // The model is passed in lower case and comes back as "TF-RK", and the second line is the
    // badge's tagline text, not the description.
    const auto parts = badge::partsOf (unitBadge, r.getHeight(), theme, "tf-rk", "Console Bus Compressor");
    ASSERT_EQ (parts.size(), 2u);
    EXPECT_EQ (parts[0].text, "TF-RK");
    EXPECT_EQ (parts[1].text, "COMPRESSOR");

    // At scale 0.4475 the name line is 0.3 × 122.7 × 0.4475 ≈ 16.47 and the tagline ≈ 5.93. The
    // gap between them is 0.7 × 5.93 ≈ 4.15, so the stack totals ≈ 26.55 and is centred in the
    // rectangle.
    const float zn = 0.3f * 122.7f * s, zt = 0.36f * zn, total = zn + 0.7f * zt + zt;
    const auto lines = badge::stack (parts, r, unitBadge.valign);
    EXPECT_NEAR (lines[0].getY(), r.getCentreY() - total / 2.0f, 1.0e-3f);
    EXPECT_NEAR (lines[0].getHeight(), zn, 1.0e-3f);
    EXPECT_NEAR (lines[1].getY(), r.getCentreY() - total / 2.0f + zn + 0.7f * zt, 1.0e-3f);

    EXPECT_NEAR (badge::stack (parts, r, "top")[0].getY(), r.getY(), 1.0e-4f);
    EXPECT_NEAR (badge::stack (parts, r, "bottom")[1].getBottom(), r.getBottom() - 2.0f, 1.0e-3f);
}

TEST (Faceplate, Snapshots)
{
    FaceBench bench;
    // The editor's look-and-feel carries the typefaces the badges and captions use.
    const std::unique_ptr<Editor> editor (dynamic_cast<Editor*> (bench.processor.createEditor()));
    ASSERT_NE (editor, nullptr);
    // Moves the threshold knob off its default so the snapshots show a turned knob.
    bench.setNormalised ("threshold", 0.5f);

    for (const bool withArt : { true, false })
    {
        auto face = bench.processor.unit.face;
        if (! withArt)
            face.artData = {};
        // This Faceplate uses the editor's look-and-feel rather than the bench's, for the
        // typefaces noted above.
        Faceplate plate (bench.processor, bench.host, editor->getLookAndFeel(), face, bench.layout);
        plate.setSize (1432, 132);
        for (const float scale : { 1.0f, 2.0f })
            EXPECT_TRUE (tallowfen::test::writeSnapshot (plate, withArt ? "faceplate" : "faceplate-placeholder", scale).existsAsFile());
    }
}

TEST (Faceplate, SnapshotOfEveryKnobAndSelectorPosition)
{
    // Each row of the sheet is one control and each 80 px column one value, up to 11 columns for
    // the knobs.
    Plate plate (1432);
    const int cell = 80;
    struct Row
    {
        const char* id;
        std::vector<float> values; // normalised
    };
    std::vector<Row> rows {
        { "threshold", {} },
        { "makeup", {} },
        { "attack", { 0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f } },
        { "ratio", { 0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f } },
        { "release", { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f } },
    };
    for (int i = 0; i <= 10; ++i)
    {
        rows[0].values.push_back ((float) i / 10.0f);
        rows[1].values.push_back ((float) i / 10.0f);
    }

    juce::Image sheet (juce::Image::ARGB, cell * 11, cell * (int) rows.size(), true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xffb9bcbf));

    for (size_t row = 0; row < rows.size(); ++row)
    {
        auto* c = plate.faceplate->control (rows[row].id);
        for (size_t col = 0; col < rows[row].values.size(); ++col)
        {
            // The parameter is moved before each capture, and the capture reads the control's
            // current drawing.
            plate.bench.setNormalised (rows[row].id, rows[row].values[col]);
            const auto image = c->createComponentSnapshot (c->getLocalBounds(), true, 1.0f);
            // Each capture is centred in its 80 px cell.
            g.drawImageAt (image, (int) col * cell + (cell - image.getWidth()) / 2, (int) row * cell + (cell - image.getHeight()) / 2);
        }
    }

    EXPECT_TRUE (writeSheet (sheet, "face-positions@100.png"));
}

} // namespace tallowfen::hw

namespace tallowfen::hw
{

TEST (Faceplate, SnapshotOfTheVectorBodiesAndStripKeys)
{
    FaceBench bench;
    const std::unique_ptr<Editor> editor (dynamic_cast<Editor*> (bench.processor.createEditor()));
    ASSERT_NE (editor, nullptr);

    const auto specOf = [] (const char* param, ControlSpec::Kind kind, float size)
    {
        ControlSpec s;
        s.id = param;
        s.param = param;
        s.kind = kind;
        s.bounds = { 0.0f, 0.0f, size, size };
        return s;
    };

    struct Cell
    {
        ControlSpec spec;
        int stripMode = 0;
        bool onDisplay = false;
        juce::String caption;
        int w = 80, h = 80;
    };

    // The knob is given empty bounds, while most other specs get square bounds of 80 or 40 px.
    auto knob = specOf ("mix", ControlSpec::knob, 0.0f);
    knob.bounds = {};
    auto selector = specOf ("attack", ControlSpec::selector, 80.0f);
    selector.angles = { -74.3f, -43.0f, -13.2f, 13.2f, 43.0f, 74.3f };
    auto lever = specOf ("bypass", ControlSpec::lever, 80.0f);
    auto toggle = specOf ("xformer", ControlSpec::toggle, 80.0f);
    auto lamp = specOf ("", ControlSpec::lamp, 40.0f);
    lamp.source = "power";
    auto key = specOf ("turbo", ControlSpec::toggle, 0.0f);
    auto segments = specOf ("quality", ControlSpec::selector, 0.0f);
    segments.labels = { "1x", "2x" };
    const auto vu = windowMeter();

    // The cells after the spec are strip mode, on-display, caption, and the component width and
    // height, 80 by 80 unless given.
    const std::vector<Cell> cells {
        { knob }, { knob, 0, true }, { selector }, { lever }, { toggle }, { lamp, 0, false, {}, 40, 40 },
        { key, 1, false, "Turbo", 110, 26 }, { segments, 2, false, {}, 110, 26 }, { vu, 0, false, {}, 200, 110 },
    };

    const int cellW = 220, cellH = 130;
    // Nine cells of 220 × 130, in two rows.
    juce::Image sheet (juce::Image::ARGB, cellW * (int) cells.size(), cellH * 2, true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xffb9bcbf));

    // Row 0 at the parameters' defaults, row 1 with every one moved.
    for (int row = 0; row < 2; ++row)
    {
        if (row == 1)
        {
            // Row 1 sets every parameter to its top, except "mix", which goes to 0.35.
            for (const auto* id : { "mix", "attack", "bypass", "xformer", "turbo", "quality" })
                bench.setNormalised (id, juce::String (id) == "mix" ? 0.35f : 1.0f);
        }

        for (size_t i = 0; i < cells.size(); ++i)
        {
            const auto& cell = cells[i];
            // A fresh FaceControl is built for every cell in each row, so row 1 does not inherit
            // any drawn state, such as a meter position, from row 0.
            FaceControl c (bench.processor, bench.host, editor->getLookAndFeel(), cell.spec, false, {});
            c.scale = 1.0f;
            c.stripMode = cell.stripMode;
            c.onDisplay = cell.onDisplay;
            c.caption = cell.caption;
            c.setSize (cell.w, cell.h);
            if (row == 1 && cell.spec.kind == ControlSpec::vu)
            {
                MeterFrame loud;
                loud.numSamples = 512;
                loud.outMeanSquare = 0.02f; // -17 dBFS: just above 0 VU at -18 dBFS
                UiFeed feed;
                feed.frames = &loud;
                feed.frameCount = 1;
                // The same frame is fed 60 times before the capture.
                for (int t = 0; t < 60; ++t)
                    c.feed (feed);
            }
            const auto image = c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
            g.drawImageAt (image, (int) i * cellW + (cellW - cell.w) / 2, row * cellH + (cellH - cell.h) / 2);
        }
    }

    EXPECT_TRUE (writeSheet (sheet, "face-vectors@100.png"));
}

} // namespace tallowfen::hw

namespace tallowfen::hw
{

TEST (Faceplate, SnapshotOfNameZonesWithoutBadges)
{
    FaceBench bench;
    const std::unique_ptr<Editor> editor (dynamic_cast<Editor*> (bench.processor.createEditor()));
    ASSERT_NE (editor, nullptr);

    // A word-mark plate under the printed name, a model number and a plate beside it on the
    // right ear: the model zone gives way to the word mark, the plate beside a model shows the
    // description.
    auto layout = bench.layout;
    layout.badges.clear();
    layout.zones.clear();
    layout.zones.add ({ "wordmark", "maker's plate", { 2440.0f, 178.0f, 540.0f, 110.0f } });
    layout.zones.add ({ "model", "model number", { 40.0f, 90.0f, 150.0f, 110.0f } });
    layout.zones.add ({ "nameplate", "series name", { 2990.0f, 110.0f, 190.0f, 70.0f } });

    Faceplate plate (bench.processor, bench.host, editor->getLookAndFeel(), bench.processor.unit.face, layout);
    plate.setSize (1432, 132);
    // Drawn at twice the plate's size.
    EXPECT_TRUE (tallowfen::test::writeSnapshot (plate, "faceplate-name-zones", 2.0f).existsAsFile());
}

} // namespace tallowfen::hw

namespace tallowfen::hw
{

TEST (Faceplate, ClosingTheWindowMidDragLeavesNoGestureOpen)
{
    FaceBench bench;
    // Counts the gesture begin and end calls the processor sees. It outlives the editor's scope,
    // so the ends sent during teardown are counted too.
    test::GestureCounter counter (bench.processor);
    {
        const std::unique_ptr<Editor> editor (dynamic_cast<Editor*> (bench.processor.createEditor()));
        ASSERT_NE (editor, nullptr);
        auto* knob = editor->getFaceplate()->control ("makeup");
        ASSERT_NE (knob, nullptr);
        const auto at = knob->getLocalBounds().toFloat().getCentre();
        // Mouse-down and drag open one gesture, and the wheel notch opens a second, so two begins
        // and no ends are counted while the editor lives.
        knob->mouseDown (test::mouseAt (*knob, at));
        knob->mouseDrag (test::mouseAt (*knob, at.translated (0.0f, -30.0f)));
        knob->mouseWheelMove (test::mouseAt (*knob, at, {}), test::notch (1.0f));
        EXPECT_EQ (counter.begins, 2);
        EXPECT_EQ (counter.ends, 0);
    }
    // Destroying the editor at the end of the inner scope ends both open gestures, and the value
    // changed by the drag and the wheel is kept.
    EXPECT_EQ (counter.ends, 2);
    EXPECT_GT (bench.normalised ("makeup"), 0.0f);
}

} // namespace tallowfen::hw

namespace tallowfen::hw
{
namespace
{
    /** The line drawText puts a text on: what the framework lays out, independent of the faceplate. */
    juce::Rectangle<float> drawnLine (const juce::String& text, const juce::Font& font, juce::Rectangle<float> box,
                                      juce::Justification justification = juce::Justification::centred)
    {
        // Lays the text out as one line with curtailing, as drawText would, and returns the
        // glyphs' own bounding box rather than the box passed in.
        juce::GlyphArrangement glyphs;
        glyphs.addCurtailedLineOfText (font, text, 0.0f, 0.0f, box.getWidth(), true);
        glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), box.getX(), box.getY(), box.getWidth(), box.getHeight(), justification);
        return glyphs.getBoundingBox (0, -1, false);
    }

    /** Whether a rectangle comes nearer than radius to a point. */
    bool reaches (juce::Rectangle<float> r, juce::Point<float> c, float radius)
    {
        // Each axis distance is zero when the point lies within the rectangle's span on that axis.
        // For r = (0, 0, 10, 10) and c = (13, 14), dx is 3 and dy is 4, so the distance is 5.
        const float dx = std::max ({ r.getX() - c.x, 0.0f, c.x - r.getRight() });
        const float dy = std::max ({ r.getY() - c.y, 0.0f, c.y - r.getBottom() });
        return std::hypot (dx, dy) < radius;
    }

    // The editor at 75 %, 100 % and 200 %.
    constexpr int plateWidths[] = { 1074, 1432, 2864 };

    /** The unit's faceplate without art, as the editor draws it (with its typefaces), at each width. */
    struct ArtlessPlates
    {
        ArtlessPlates()
        {
            // The face copy is taken from the bench when the member is initialised, and its art is
            // cleared here before any plate is built from it.
            face.artData = {};
            for (const int width : plateWidths)
            {
                // Each plate is sized to its width through the art aspect: 1074, 1432 and 2864 px
                // give 99, 132 and 264 px high.
                auto& plate = *plates.add (std::make_unique<Faceplate> (bench.processor, bench.host, editor->getLookAndFeel(), face, bench.layout));
                plate.setSize (width, juce::roundToInt ((float) width * artAspect));
            }
        }

        FaceBench bench;
        // Declared after bench, so the editor is built from its processor and destroyed before it.
        // plates are declared last, so they are destroyed first of all.
        const std::unique_ptr<Editor> editor { dynamic_cast<Editor*> (bench.processor.createEditor()) };
        FaceSpec face = bench.processor.unit.face;
        juce::OwnedArray<Faceplate> plates;
    };
} // namespace

TEST (Faceplate, PlaceholderTextsStayApartOnThePanelAndOffTheBodies)
{
    ArtlessPlates artless;
    const auto& bench = artless.bench;

    for (auto* p : artless.plates)
    {
        auto& plate = *p;
        SCOPED_TRACE (plate.getWidth());
        // The checks below apply to placeholder texts, which are tested only on plates without
        // art.
        ASSERT_FALSE (plate.hasArt());

        const auto texts = plate.placeholderTexts();
        juce::Array<juce::Rectangle<float>> lines;
        for (const auto& t : texts)
            lines.add (drawnLine (t.text, t.font, t.box, t.justification));

        int names = 0;
        for (int i = 0; i < texts.size(); ++i)
        {
            const auto& t = texts.getReference (i);
            SCOPED_TRACE (t.text);
            names += t.role == PanelText::positionName ? 1 : 0;
            EXPECT_TRUE (plate.getLocalBounds().toFloat().contains (lines[i])) << lines[i].toString();
            for (int j = i + 1; j < texts.size(); ++j)
                EXPECT_FALSE (lines[i].intersects (lines[j])) << texts[j].text;
            for (const auto& screw : plate.placeholderScrews())
                EXPECT_FALSE (lines[i].intersects (screw));
            // A control index of -1 marks a text tied to no control. Captions are left out of this
            // check because they stand above their control.
            if (t.control >= 0 && t.role != PanelText::caption)
            {
                // Names and scale labels sit outside the drawn body, which fills the control's width.
                const auto r = plate.areaOf (bench.layout.controls[t.control]);
                // The control's body is taken as a circle of half the area's width around its
                // centre, and no name or scale label may come inside it.
                EXPECT_FALSE (reaches (lines[i], r.getCentre(), r.getWidth() / 2.0f));
            }
        }
        // 6 + 6 + 5 position names for the selectors and 2 + 2 for the two levers add up to 21.
        EXPECT_EQ (names, 6 + 6 + 5 + 2 + 2); // every position of attack, ratio, release and both toggles

        // Where nothing crowds them, captions keep their place above the control.
        for (const auto& t : texts)
            if (t.role == PanelText::caption && (t.text == "THRESHOLD" || t.text == "MAKE-UP"))
                EXPECT_NEAR (t.box.getCentreY(), plate.areaOf (bench.layout.controls[t.control]).getY() - 25.5f * plate.scaleFactor(), 1.0e-3f);
    }
}

TEST (Faceplate, ArtlessMeterKeepsItsScaleAndCaptionOnItsFace)
{
    ArtlessPlates artless;
    const auto& theme = artless.editor->getLookAndFeel().theme;

    for (auto* plate : artless.plates)
    {
        SCOPED_TRACE (plate->getWidth());
        auto* meter = plate->control ("gr");
        ASSERT_NE (meter, nullptr);

        const auto f = meter->vuFaceLayout();
        const float L = f.length;
        // A reach under 1 draws the scale at a shorter radius than the full needle length L.
        EXPECT_LT (f.reach, 1.0f); // this meter's pivot sits below its window

        juce::Array<juce::Rectangle<float>> lines;
        juce::StringArray shown;
        for (size_t i = 0; i < FaceControl::vuMarksDb.size(); ++i)
        {
            // An empty label rectangle means that mark is not drawn, so it is not checked.
            if (f.labels[(int) i].isEmpty())
                continue;
            const auto text = FaceControl::vuMarkText (FaceControl::vuMarksDb[i]);
            shown.add (text);
            lines.add (drawnLine (text, f.labelFont, f.labels[(int) i]));
        }
        for (const auto* needed : { "-20", "0", "+3" })
            EXPECT_TRUE (shown.contains (needed)) << shown.joinIntoString (" ");

        // The caption font is 0.06 × L tall but no smaller than 7.
        const auto caption = drawnLine (meter->vuCaption(), theme.font (std::max (0.06f * L, 7.0f), true), f.captionBox);
        EXPECT_EQ (meter->vuCaption(), "GAIN REDUCTION");
        lines.add (caption);
        if (! f.vuBox.isEmpty())
        {
            // "VU" sits inside the tick arc, clear of the ticks.
            const auto vu = drawnLine ("VU", theme.font (std::max (0.11f * L, 9.0f), true), f.vuBox);
            for (const auto corner : { vu.getTopLeft(), vu.getTopRight() })
                EXPECT_LT (corner.getDistanceFrom (f.pivot), 0.86f * f.reach * L);
            lines.add (vu);
        }

        // The needle at rest reads -20 without striking through any label.
        const float restAngle = juce::degreesToRadians (meter->getSpec().minAngle);
        // Angles count from straight up, so x uses sin and y uses -cos. At minAngle the needle
        // rests on the -20 mark.
        const juce::Line<float> needle (f.pivot, f.pivot + juce::Point<float> (std::sin (restAngle), -std::cos (restAngle)) * (f.reach * L));

        for (int i = 0; i < lines.size(); ++i)
        {
            EXPECT_TRUE (f.face.contains (lines[i])) << lines[i].toString() << " in " << f.face.toString();
            for (int j = i + 1; j < lines.size(); ++j)
                EXPECT_FALSE (lines[i].intersects (lines[j])) << lines[i].toString() << " / " << lines[j].toString();
            // The first shown.size() lines are the mark labels, and only those are checked against
            // the needle, not the caption or "VU".
            if (i < shown.size())
                EXPECT_FALSE (lines[i].intersects (needle)) << shown[i];
        }
    }
}

TEST (Faceplate, ArtlessMeterWithItsPivotInTheWindowKeepsTheDrawnScale)
{
    FaceBench bench;
    const auto vu = windowMeter();
    FaceControl c (bench.processor, bench.host, bench.lookAndFeel, vu, false, {});
    c.scale = 1.0f;
    c.setSize (200, 110);

    const auto f = c.vuFaceLayout();
    const float L = vu.needle;
    // With the pivot inside the window the reach is 1, and all 11 marks get labels.
    EXPECT_EQ (f.reach, 1.0f);
    ASSERT_EQ (f.labels.size(), 11);
    for (size_t i = 0; i < FaceControl::vuMarksDb.size(); ++i)
    {
        const float db = (float) FaceControl::vuMarksDb[i];
        // The dB to angle mapping is linear in amplitude from 0.1 (-20 dB) to 1.4125 (+3 dB)
        // across 96 degrees. For 0 dB, (1 - 0.1) / 1.3125 = 0.686 gives -48 + 65.8 = 17.8 degrees,
        // and +3 dB lands on 48.
        const float a = juce::degreesToRadians (-48.0f + 96.0f * (std::pow (10.0f, db / 20.0f) - 0.1f) / 1.3125f);
        // Labels are centred just outside the needle's reach, at 1.01 × L from the pivot (100,
        // 104.5), and each is 0.2 × L wide.
        EXPECT_NEAR (f.labels[(int) i].getCentreX(), 100.0f + 1.01f * L * std::sin (a), 1.0e-3f);
        EXPECT_NEAR (f.labels[(int) i].getCentreY(), 104.5f - 1.01f * L * std::cos (a), 1.0e-3f);
        EXPECT_NEAR (f.labels[(int) i].getWidth(), 0.2f * L, 1.0e-3f);
    }
    // With L = 93.5 the caption box is one L wide, centred on the pivot, and starts 0.32 × L above
    // it. The "VU" box is 0.4 × L wide and starts 0.5 × L above the pivot.
    EXPECT_EQ (f.captionBox, juce::Rectangle<float> (100.0f - 0.5f * L, 104.5f - 0.32f * L, L, 0.1f * L));
    EXPECT_EQ (f.vuBox, juce::Rectangle<float> (100.0f - 0.2f * L, 104.5f - 0.5f * L, 0.4f * L, 0.16f * L));
}

} // namespace tallowfen::hw
