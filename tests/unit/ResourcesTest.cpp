#include "UnitResources.h"

#include <gtest/gtest.h>

namespace
{
const char* const resourceNames[] = { "controls.json", "art_bg.png", "attack.png", "comp_in.png", "knob.png", "meter_gr.png", "ratio.png", "release.png", "sc_in.png", "theme.json" };

juce::var parsedResource (const char* name)
{
    int size = 0;
    const auto* bytes = kestrine::data (name, size);
    if (bytes == nullptr)
        return {};
    return juce::JSON::parse (juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes), size));
}

juce::String afterLastSlash (const juce::String& path)
{
    return path.fromLastOccurrenceOf ("/", false, false);
}
} // namespace

TEST (UnitResources, AllTenNamesResolve)
{
    for (const auto* name : resourceNames)
    {
        int size = -1;
        EXPECT_NE (kestrine::data (name, size), nullptr) << name;
        EXPECT_GT (size, 0) << name;
    }
}

TEST (UnitResources, UnknownNamesReturnNullAndLeaveTheSize)
{
    const char* const misses[] = { "Knob.png", "KNOB.PNG", "Controls.json", "knob", "knob.png ", "art.png", "strips/knob.png", "knob_png", "", "theme.JSON" };
    for (const auto* name : misses)
    {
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
    for (int x = 0; x < bg.getWidth(); x += 97)
        for (int y = 0; y < bg.getHeight(); y += 29)
            EXPECT_EQ (bg.getPixelAt (x, y).getAlpha(), 255) << x << "," << y;
}

TEST (UnitResources, ControlsJsonIsTheTaggedFaceLayout)
{
    const auto root = parsedResource ("controls.json");
    ASSERT_TRUE (root.isObject());
    EXPECT_EQ (root["format"].toString(), "tf.hw.controls/1");
    EXPECT_EQ ((int) root["image"]["width"], 3200);
    EXPECT_EQ ((int) root["image"]["height"], 295);
    EXPECT_EQ (root["image"]["scale"].toString(), "2x");

    const auto* controls = root["controls"].getArray();
    ASSERT_NE (controls, nullptr);
    const char* const ids[] = { "threshold", "makeup", "attack", "ratio", "release", "comp_in", "sc_in", "gr" };
    const char* const types[] = { "knob", "knob", "switch", "switch", "switch", "switch", "switch", "meter" };
    ASSERT_EQ (controls->size(), (int) std::size (ids));
    for (int i = 0; i < controls->size(); ++i)
    {
        EXPECT_EQ ((*controls)[i]["id"].toString(), ids[i]);
        EXPECT_EQ ((*controls)[i]["type"].toString(), types[i]);
    }
}

TEST (UnitResources, EveryImageTheLayoutNamesResolves)
{
    const auto root = parsedResource ("controls.json");
    ASSERT_TRUE (root.isObject());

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
        EXPECT_EQ (img.getHeight(), count * (int) s["frame_size"][1]);
    }
}

TEST (UnitResources, ThemeSetsTheAccentColours)
{
    const auto root = parsedResource ("theme.json");
    ASSERT_TRUE (root.isObject());
    EXPECT_EQ (root["colours"]["accent"].toString(), "#19B0E8");
    EXPECT_EQ (root["colours"]["traceA"].toString(), "#19B0E8");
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
            const float scale = (float) s["rect"][2] / (float) s["frame_size"][0];
            area = { (float) c["centre"][0] - scale * (float) s["centre_in_frame"][0],
                     (float) c["centre"][1] - scale * (float) s["centre_in_frame"][1],
                     (float) s["rect"][2],
                     (float) s["rect"][3] };
            EXPECT_EQ ((int) s["count"], 64);
            EXPECT_EQ ((float) s["angle_first"], (float) c["angle_min"]);
            EXPECT_EQ ((float) s["angle_last"], (float) c["angle_max"]);
        }
        else
        {
            const auto f = c["frames"];
            area = { (float) f["position"][0], (float) f["position"][1], (float) f["rect"][2], (float) f["rect"][3] };
            if (c["type"].toString() == "switch")
                EXPECT_EQ ((int) f["count"], c["states"].size());
            else
                EXPECT_EQ ((int) f["count"], 64);
        }
        EXPECT_GE (area.getX(), -0.5f);
        EXPECT_GE (area.getY(), -0.5f);
        EXPECT_LE (area.getRight(), artW + 0.5f);
        EXPECT_LE (area.getBottom(), artH + 0.5f);

        if (id == "threshold")
        {
            EXPECT_NEAR (area.getX(), 743.7f, 0.05f);
            EXPECT_NEAR (area.getY(), 81.7f, 0.05f);
        }
    }
}
