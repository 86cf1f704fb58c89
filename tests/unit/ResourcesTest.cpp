/*
 * Checks the resources embedded in the unit. Each name must resolve through kestrine::data with a
 * positive size and match its source-tree file byte for byte. Unknown names must give null and
 * leave the size alone, and kestrine::image must decode each PNG at the size its stacked frames
 * add up to and reuse one image on repeat requests. controls.json is parsed through parsedResource
 * and held to the face layout: fields, switch states and angles, strip sizes, and areas inside the
 * art. The pixel tests then use meanDirection to confirm that knob, selector, lever and meter
 * frames point where their angles say.
 */
#include "UnitImage.h"
#include "UnitResources.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Every name here must both resolve in the unit and exist as a file under TF_RESOURCES_DIR, so
// adding a resource means adding it here too.
const char* const resourceNames[] = { "controls.json", "art_bg.png", "attack.png", "comp_in.png", "knob.png", "meter_gr.png", "ratio.png", "release.png", "sc_in.png", "theme.json" };

// Gives an empty var when the name is unknown, so the callers' isObject assertion fails instead of
// parsing nothing; otherwise the text length comes from size rather than from a terminator.
juce::var parsedResource (const char* name)
{
    int size = 0;
    const auto* bytes = kestrine::data (name, size);
    if (bytes == nullptr)
        return {};
    return juce::JSON::parse (juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes), size));
}

// Layout entries may carry folder paths, but resources are looked up by bare file name, e.g.
// "strips/knob.png" becomes "knob.png"; a path without a slash comes back whole.
juce::String afterLastSlash (const juce::String& path)
{
    return path.fromLastOccurrenceOf ("/", false, false);
}
} // namespace

TEST (UnitResources, EveryNameResolves)
{
    for (const auto* name : resourceNames)
    {
        // Starting at -1 lets EXPECT_GT prove that data wrote the size.
        int size = -1;
        EXPECT_NE (kestrine::data (name, size), nullptr) << name;
        EXPECT_GT (size, 0) << name;
    }
}

TEST (UnitResources, EmbeddedBytesAreTheFilesInTheSourceTree)
{
    // A resource edited or redrawn after the last build must not leave the old bytes embedded.
    const juce::File folder (TF_RESOURCES_DIR);
    for (const auto* name : resourceNames)
    {
        juce::MemoryBlock onDisk;
        ASSERT_TRUE (folder.getChildFile (name).loadFileAsData (onDisk)) << name;
        int size = -1;
        const auto* bytes = kestrine::data (name, size);
        ASSERT_NE (bytes, nullptr) << name;
        // MemoryBlock equality compares length and every byte, so a file changed after the build
        // fails here.
        EXPECT_TRUE (juce::MemoryBlock (bytes, (size_t) size) == onDisk) << name;
    }
}

TEST (UnitResources, UnknownNamesReturnNullAndLeaveTheSize)
{
    // Each miss differs from a real name only by case, a trailing space, a missing or mangled
    // extension or a folder prefix, so this shows that lookup needs an exact match.
    const char* const misses[] = { "Knob.png", "KNOB.PNG", "Controls.json", "knob", "knob.png ", "art.png", "strips/knob.png", "knob_png", "", "theme.JSON" };
    for (const auto* name : misses)
    {
        // The 1234 sentinel shows that a miss leaves the out parameter untouched.
        int size = 1234;
        EXPECT_EQ (kestrine::data (name, size), nullptr) << name;
        EXPECT_EQ (size, 1234) << name;
        EXPECT_FALSE (kestrine::image (name).isValid()) << name;
    }
}

TEST (UnitResources, EveryImageDecodesAtItsExactSize)
{
    struct Row
    {
        const char* name;
        int width, height;
    };
    // Frames stack vertically: 64 knob frames of 112 x 113, 64 meter frames of 201 x 90, one
    // frame per selector position and two per switch.
    const Row rows[] = {
        { "art_bg.png", 3200, 295 },
        { "knob.png", 112, 64 * 113 },
        { "meter_gr.png", 201, 64 * 90 },
        { "attack.png", 110, 6 * 109 },
        { "ratio.png", 108, 6 * 109 },
        { "release.png", 109, 5 * 109 },
        { "comp_in.png", 95, 2 * 98 },
        { "sc_in.png", 95, 2 * 98 },
    };
    for (const auto& r : rows)
    {
        const auto img = kestrine::image (r.name);
        ASSERT_TRUE (img.isValid()) << r.name;
        EXPECT_EQ (img.getWidth(), r.width) << r.name;
        EXPECT_EQ (img.getHeight(), r.height) << r.name;
    }
}

// juce::Image equality holds only when both refer to the same pixel data, so a second decode of
// knob.png would fail this.
TEST (UnitResources, RepeatedImageRequestsShareOneDecodedImage)
{
    const auto a = kestrine::image ("knob.png");
    const auto b = kestrine::image ("knob.png");
    ASSERT_TRUE (a.isValid());
    EXPECT_EQ (a, b);
}

TEST (UnitResources, BackgroundIsAnOpaquePanel)
{
    const auto bg = kestrine::image ("art_bg.png");
    ASSERT_TRUE (bg.isValid());
    // A grid with steps of 97 by 29 samples the panel rather than every pixel: 3200 wide gives 33
    // columns (0 to 3104), 295 high gives 11 rows (0 to 290).
    for (int x = 0; x < bg.getWidth(); x += 97)
        for (int y = 0; y < bg.getHeight(); y += 29)
            EXPECT_EQ (bg.getPixelAt (x, y).getAlpha(), 255) << x << "," << y;
}

TEST (UnitResources, ControlsJsonIsTheTaggedFaceLayout)
{
    const auto root = parsedResource ("controls.json");
    ASSERT_TRUE (root.isObject());
    EXPECT_EQ (root["format"].toString(), "tf.hw.controls/1");
    EXPECT_EQ (root["art"].toString(), "art.png");
    EXPECT_EQ (root["image"]["files"]["background"].toString(), "art_bg.png");
    EXPECT_EQ ((int) root["image"]["width"], 3200);
    EXPECT_EQ ((int) root["image"]["height"], 295);
    EXPECT_EQ (root["image"]["scale"].toString(), "2x");
    EXPECT_EQ ((double) root["panel_mm"][0], 482.6);
    EXPECT_EQ ((double) root["panel_mm"][1], 44.45);

    // Switches: "rotate" makes a selector, anything else a lever; a lever without angles gets
    // 0 and 180 from the reader, so the file gives none.
    struct Row
    {
        const char* id;
        const char* type;
        const char* mech;
        const char* label;
        const char* param;
        juce::StringArray states;
        int defaultState;
        std::vector<double> angles;
    };
    // Attack and ratio share these six detent angles; release has its own five.
    const std::vector<double> sixWay { -74.3, -43.0, -13.2, 13.2, 43.0, 74.3 };
    const Row rows[] = {
        { "threshold", "knob", "", "THRESHOLD", "threshold", {}, 0, {} },
        { "makeup", "knob", "", "MAKE-UP", "makeup", {}, 0, {} },
        { "attack", "switch", "rotate", "ATTACK - mS", "attack", { ".1", ".3", "1", "3", "10", "30" }, 3, sixWay },
        { "ratio", "switch", "rotate", "RATIO", "ratio", { "1.5", "2", "3", "4", "5", "10" }, 3, sixWay },
        { "release", "switch", "rotate", "RELEASE - S", "release", { ".1", ".3", ".6", "1.2", "Auto" }, 2, { -60.0, -30.0, 0.0, 30.0, 60.0 } },
        { "comp_in", "switch", "custom", "COMPRESSOR IN", "bypass", { "out", "in" }, 1, {} },
        { "sc_in", "switch", "custom", "EXTERNAL SIDE-CHAIN IN", "ext_sidechain", { "out", "in" }, 0, {} },
        { "gr", "meter", "", "dB COMPRESSION", "gain_reduction", {}, 0, {} },
    };

    const auto* controls = root["controls"].getArray();
    ASSERT_NE (controls, nullptr);
    // Rows are matched to controls by index, so the JSON's control order is part of what is
    // checked.
    ASSERT_EQ (controls->size(), (int) std::size (rows));
    for (int i = 0; i < controls->size(); ++i)
    {
        const auto& c = (*controls)[i];
        const auto& r = rows[i];
        SCOPED_TRACE (r.id);
        EXPECT_EQ (c["id"].toString(), r.id);
        EXPECT_EQ (c["type"].toString(), r.type);
        EXPECT_EQ (c["mech"].toString(), r.mech);
        EXPECT_EQ (c["label"].toString(), r.label);
        EXPECT_EQ (c["param"].toString(), r.param);

        juce::StringArray states;
        if (const auto* a = c["states"].getArray())
            for (const auto& s : *a)
                states.add (s.toString());
        EXPECT_EQ (states, r.states);

        std::vector<double> angles;
        if (const auto* a = c["angles"].getArray())
            for (const auto& v : *a)
                angles.push_back ((double) v);
        EXPECT_EQ (angles, r.angles);

        // Controls without states must carry no "default" key; the 0 in their rows is never
        // compared.
        if (r.states.isEmpty())
            EXPECT_FALSE (c.hasProperty ("default"));
        else
            EXPECT_EQ ((int) c["default"], r.defaultState);
    }
}

TEST (UnitResources, EveryImageTheLayoutNamesResolves)
{
    const auto root = parsedResource ("controls.json");
    ASSERT_TRUE (root.isObject());

    // The names gather in a fixed order (background, then each strip's image, then each control's
    // frames), and the expected list pins that order, so reordering the JSON fails too.
    juce::StringArray named { root["image"]["files"]["background"].toString() };
    if (auto* strips = root["strips"].getDynamicObject())
        for (const auto& s : strips->getProperties())
            named.add (afterLastSlash (s.value["image"].toString()));
    for (const auto& c : *root["controls"].getArray())
        if (c.hasProperty ("frames"))
            named.add (afterLastSlash (c["frames"]["image"].toString()));

    const juce::StringArray expected { "art_bg.png", "knob.png", "attack.png", "ratio.png", "release.png", "comp_in.png", "sc_in.png", "meter_gr.png" };
    EXPECT_EQ (named, expected);
    for (const auto& name : named)
        EXPECT_TRUE (kestrine::image (name).isValid()) << name;
}

TEST (UnitResources, StripFramesMatchTheirImages)
{
    const auto root = parsedResource ("controls.json");
    ASSERT_TRUE (root.isObject());

    juce::Array<juce::var> strips;
    // The knob strip is shared through "strips", while switches and the meter carry their own
    // frames, so both sources are checked.
    strips.add (root["strips"]["knob"]);
    for (const auto& c : *root["controls"].getArray())
        if (c.hasProperty ("frames"))
            strips.add (c["frames"]);

    for (const auto& s : strips)
    {
        const auto name = afterLastSlash (s["image"].toString());
        SCOPED_TRACE (name);
        const auto img = kestrine::image (name);
        ASSERT_TRUE (img.isValid());
        const int count = s["count"];
        EXPECT_EQ (s["layout"].toString(), "vertical");
        EXPECT_EQ (img.getWidth(), (int) s["frame_size"][0]);
        // Frames stack vertically, so the image height must be exactly count frame heights.
        EXPECT_EQ (img.getHeight(), count * (int) s["frame_size"][1]);
    }
}

TEST (UnitResources, ThemeSetsTheAccentColours)
{
    const auto root = parsedResource ("theme.json");
    ASSERT_TRUE (root.isObject());
    EXPECT_EQ (root["colours"]["accent"].toString(), "#19B0E8");
    EXPECT_EQ (root["colours"]["traceA"].toString(), "#19B0E8");
    // Counting the properties pins the colours to just these two keys.
    EXPECT_EQ (root["colours"].getDynamicObject()->getProperties().size(), 2);
    EXPECT_TRUE (root["note"].isString());
}

TEST (UnitResources, EveryControlSitsInsideTheArtWithOneFramePerState)
{
    const auto root = parsedResource ("controls.json");
    ASSERT_TRUE (root.isObject());
    const float artW = root["image"]["width"], artH = root["image"]["height"];
    const auto knobStrip = root["strips"]["knob"];

    for (const auto& c : *root["controls"].getArray())
    {
        const auto id = c["id"].toString();
        SCOPED_TRACE (id);
        juce::Rectangle<float> area;
        if (c["type"].toString() == "knob")
        {
            // A knob strip is drawn centred on the knob's own centre.
            const auto s = knobStrip;
            // The strip is drawn at rect's width, so frame coordinates are scaled by rect width
            // over frame width before centre_in_frame is subtracted from the control's centre.
            const float scale = (float) s["rect"][2] / (float) s["frame_size"][0];
            area = { (float) c["centre"][0] - scale * (float) s["centre_in_frame"][0],
                     (float) c["centre"][1] - scale * (float) s["centre_in_frame"][1],
                     (float) s["rect"][2],
                     (float) s["rect"][3] };
            // The knob sweep range in the strip must equal the control's own angle range, or the
            // frames would not match the values.
            EXPECT_EQ ((int) s["count"], 64);
            EXPECT_EQ ((float) s["angle_first"], (float) c["angle_min"]);
            EXPECT_EQ ((float) s["angle_last"], (float) c["angle_max"]);
        }
        else
        {
            const auto f = c["frames"];
            area = { (float) f["position"][0], (float) f["position"][1], (float) f["rect"][2], (float) f["rect"][3] };
            // A switch needs one frame per state and the meter 64; a mismatch would leave states
            // without art or frames unused.
            if (c["type"].toString() == "switch")
                EXPECT_EQ ((int) f["count"], c["states"].size());
            else
                EXPECT_EQ ((int) f["count"], 64);
        }
        // Half a pixel of slack allows for fractional positions that round to the edge.
        EXPECT_GE (area.getX(), -0.5f);
        EXPECT_GE (area.getY(), -0.5f);
        EXPECT_LE (area.getRight(), artW + 0.5f);
        EXPECT_LE (area.getBottom(), artH + 0.5f);

        if (id == "threshold")
        {
            // The threshold knob's placement is pinned as a fixed point of reference for the
            // layout maths above.
            EXPECT_NEAR (area.getX(), 743.7f, 0.05f);
            EXPECT_NEAR (area.getY(), 81.7f, 0.05f);
        }
    }
}

namespace
{
// Direction (degrees clockwise from 12 o'clock, seen from centre) of the mean offset of the
// pixels a predicate picks in one vertically stacked frame.
template <typename Pick>
double meanDirection (const juce::Image& strip, int frame, int frameH, juce::Point<double> centre, Pick pick)
{
    // x is frame-local already, while y is made frame-local by measuring from the frame's top;
    // pick itself receives strip coordinates.
    double sx = 0, sy = 0;
    int n = 0;
    for (int y = 0; y < frameH; ++y)
        for (int x = 0; x < strip.getWidth(); ++x)
            if (pick (x, frame * frameH + y))
            {
                sx += x + 0.5 - centre.x;
                sy += y + 0.5 - centre.y;
                ++n;
            }
    // Fewer than 21 picked pixels leaves too little to average, so the direction would mean
    // nothing.
    EXPECT_GT (n, 20) << "frame " << frame;
    // Image y grows downward, so -sy makes up positive and atan2(sx, -sy) gives 0 for up, 90 for
    // right and ±180 for down; e.g. pixels only to the right (sx > 0, sy = 0) give 90.
    return juce::radiansToDegrees (std::atan2 (sx, -sy));
}

// Pointer lines are painted near white (about 250); the brushed knob caps stay below 240.
bool isPointerWhite (juce::Colour c)
{
    // The blue bound sits a little lower than red and green, but all three stay above the knob
    // caps' level.
    return c.getAlpha() > 200 && c.getRed() > 242 && c.getGreen() > 242 && c.getBlue() > 240;
}
} // namespace

TEST (UnitResources, KnobFramesPointAtTheirAngles)
{
    const auto strip = kestrine::image ("knob.png");
    ASSERT_TRUE (strip.isValid());
    // The pivot is a measured point, not the middle of the 112 x 113 frame.
    const juce::Point<double> centre { 45.23, 45.67 };
    for (int i = 0; i < 64; ++i)
    {
        // 64 frames sweep 300 degrees in steps of 300/63, about 4.76: frame 0 is -150, frame 63 is
        // +150.
        const double expected = -150.0 + 300.0 * i / 63.0;
        const double got = meanDirection (strip, i, 113, centre, [&] (int x, int y)
                                          { return isPointerWhite (strip.getPixelAt (x, y)); });
        EXPECT_NEAR (got, expected, 1.5) << "frame " << i;
    }
}

TEST (UnitResources, SelectorFramesPointAtTheirPositions)
{
    struct Row
    {
        const char* name;
        int frameW, frameH;
        std::vector<double> angles;
    };
    const Row rows[] = {
        { "attack.png", 110, 109, { -74.3, -43.0, -13.2, 13.2, 43.0, 74.3 } },
        { "ratio.png", 108, 109, { -74.3, -43.0, -13.2, 13.2, 43.0, 74.3 } },
        { "release.png", 109, 109, { -60.0, -30.0, 0.0, 30.0, 60.0 } },
    };
    for (const auto& r : rows)
    {
        const auto strip = kestrine::image (r.name);
        ASSERT_TRUE (strip.isValid()) << r.name;
        // Selector knobs pivot at the middle of their frame, unlike the knob strip.
        const juce::Point<double> centre { r.frameW / 2.0, r.frameH / 2.0 };
        for (size_t i = 0; i < r.angles.size(); ++i)
        {
            const double got = meanDirection (strip, (int) i, r.frameH, centre, [&] (int x, int y)
                                              { return isPointerWhite (strip.getPixelAt (x, y)); });
            EXPECT_NEAR (got, r.angles[i], 1.5) << r.name << " frame " << i;
        }
    }
}

TEST (UnitResources, LeverHandlesAreUpForTheFirstStateAndDownForTheSecond)
{
    for (const auto* name : { "comp_in.png", "sc_in.png" })
    {
        const auto strip = kestrine::image (name);
        ASSERT_TRUE (strip.isValid()) << name;
        const juce::Point<double> centre { 95 / 2.0, 98 / 2.0 };
        // The handle is the only bright, opaque part beyond the nut.
        auto handle = [&] (int x, int y)
        {
            const auto c = strip.getPixelAt (x, y);
            // y % 98 turns the strip row into a row within one 98-high frame, so the distance is
            // measured from that frame's centre.
            const auto local = juce::Point<double> (x + 0.5, (y % 98) + 0.5);
            // The radius bound is 0.36 × 95 = 34.2 pixels, which keeps the nut and body out of the
            // sample.
            return c.getAlpha() > 200 && local.getDistanceFrom (centre) > 0.36 * 95;
        };
        EXPECT_NEAR (meanDirection (strip, 0, 98, centre, handle), 0.0, 10.0) << name;
        // A handle pointing down can come out as +180 or -180 from atan2, so the absolute value is
        // compared.
        EXPECT_NEAR (std::abs (meanDirection (strip, 1, 98, centre, handle)), 180.0, 10.0) << name;
    }
}

TEST (UnitResources, MeterNeedleFollowsItsFrameAngles)
{
    const auto strip = kestrine::image ("meter_gr.png");
    ASSERT_TRUE (strip.isValid());
    constexpr int frameW = 201, frameH = 90, count = 64;

    // The face without the needle: at every pixel the brightest of all frames.
    std::vector<int> face (frameW * frameH, 0);
    auto brightness = [&] (int x, int y)
    {
        const auto c = strip.getPixelAt (x, y);
        return c.getRed() + c.getGreen() + c.getBlue();
    };
    // The needle is darker than the face, so the per-pixel maximum over all 64 frames leaves the
    // face without it, as long as the needle moves off each pixel in some frame.
    for (int f = 0; f < count; ++f)
        for (int y = 0; y < frameH; ++y)
            for (int x = 0; x < frameW; ++x)
                face[(size_t) (y * frameW + x)] = std::max (face[(size_t) (y * frameW + x)],
                                                            brightness (x, f * frameH + y));

    // The pivot lies below the window: (427.7 - 283, 192.3 - 30) art pixels at 0.75.
    const juce::Point<double> pivot { 108.525, 121.725 };
    // Stepping by 7 checks frames 0, 7, …, 63: ten frames including both ends.
    for (int f = 0; f < count; f += 7)
    {
        // The sweep runs from -48.5 at frame 0 to -48.5 + 94.5 = 46 at frame 63, so it is not
        // symmetric about upright.
        const double expected = -48.5 + 94.5 * f / (count - 1);
        const double got = meanDirection (strip, f, frameH, pivot, [&] (int x, int y)
                                          { return face[(size_t) ((y % frameH) * frameW + x)] - brightness (x, y) > 240; });
        EXPECT_NEAR (got, expected, 1.0) << "frame " << f;
    }
}
