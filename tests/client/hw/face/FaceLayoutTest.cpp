/*
 * Checks that FaceLayout::parse reads both JSON forms of a faceplate layout and reports problems
 * as expected. The tagged form carries a "format" string and an "image" block, and the legacy form
 * carries a "version" and an "art" block. Most layouts go through the parse helper, so every
 * control is judged against the same two parameters and the bindings from testBindings.
 * BindingsDecideParamAndDefault passes its own map instead, and TheUnitsOwnLayout reads
 * unitFaceLayout. Problems are compared as newline-joined text, so a change to a sentence's
 * wording or to the order problems are reported in fails here. The other tests look controls up
 * with find and check individual ControlSpec fields.
 */
#include "HwFaceLayout.h"
#include "UnitFaceLayout.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using tallowfen::hw::ControlSpec;
using tallowfen::hw::FaceLayout;
using tallowfen::hw::FaceSpec;

namespace
{
// Parameter ids the parse helper hands over as the unit's parameters. A JSON param naming anything
// else needs a binding, or the "view:" prefix, to avoid the "not a parameter" problem.
const juce::StringArray testParams { "gain", "bypass" };

// "trim" is bound to nothing on purpose; "level" is renamed to a parameter of the test unit.
std::map<juce::String, FaceSpec::Binding> testBindings()
{
    std::map<juce::String, FaceSpec::Binding> b;
    // An empty paramId leaves "trim" bound to nothing. The "bound to nothing" row expects no
    // problem, even though "trim" is not in testParams.
    b["trim"].paramId = "";
    // Maps the "level" id to "gain", so the "renamed by its binding" row passes with a JSON param
    // of "volume" that alone would be rejected.
    b["level"].paramId = "gain";
    return b;
}

// A tagged layout of a 100 x 50 art holding the given controls.
juce::String tagged (const juce::String& controls)
{
    // No "scale" is given, yet rows built on this report no art problem. A missing scale is
    // therefore filled in, while a missing "image" is reported.
    return R"({"format": "tf.hw.controls/1", "image": {"width": 100, "height": 50}, "controls": [)" + controls + "]}";
}

// Same 100 x 50 art in the legacy form, where controls use cx/cy/r or x/y/w/h keys instead of
// "centre", "radius" and "bounds".
juce::String legacy (const juce::String& controls)
{
    return R"({"version": 1, "art": {"width": 100, "height": 50}, "controls": [)" + controls + "]}";
}

// Shared by every test that does not need bindings of its own.
FaceLayout parse (const juce::String& json)
{
    return FaceLayout::parse (json, testParams, testBindings());
}

using Points = juce::Array<std::pair<float, float>>;

// juce::Array cannot deduce pairs from nested braces.
Points points (std::initializer_list<std::pair<float, float>> list)
{
    return Points (list);
}

// A knob fragment without an id and without braces, so rows can prepend an "id" or wrap it as they
// need. At centre 50, 25 with radius 5 it lies well inside the 100 x 50 art.
const char* const knobAt = R"("type": "knob", "param": "gain", "centre": [50, 25], "radius": 5)";
} // namespace

// Each row is parsed on its own, and its problem list must match in wording and in order.
TEST (FaceLayout, ProblemSentences)
{
    const juce::String knob (knobAt);
    struct Row
    {
        const char* name;
        juce::String json;
        juce::StringArray problems;
    };
    // The edge rows trace the bounds tolerance. A knob at x 4.6 with radius 5 reaches -0.4 and
    // passes, while x 4.4 reaches -0.6 and is reported. A meter at y 10 with h 40.6 ends at 50.6,
    // 0.6 past the 50-pixel height. In "no ids twice", each missing id gives its own problem, and
    // the two empty ids then also count as one duplicate. A legacy knob must name a param, but a
    // tagged one need not.
    const Row rows[] = {
        { "empty text", "", { "controls.json is not a JSON object: " } },
        { "valid JSON, not an object", "[]", { "controls.json is not a JSON object: " } },
        { "a later format", R"({"format": "tf.hw.controls/2", "controls": 3})", { "format is tf.hw.controls/2; this layer reads tf.hw.controls/1" } },
        { "tagged, nothing else", R"({"format": "tf.hw.controls/1"})", { "no controls array", "art needs a width, a height and a scale" } },
        { "tagged without image", R"({"format": "tf.hw.controls/1", "controls": []})", { "art needs a width, a height and a scale" } },
        { "legacy version 2 without controls", R"({"version": 2})", { "version is 2; this layer reads version 1", "no controls array" } },
        { "legacy without version", R"({"art": {"width": 10, "height": 10}, "controls": []})", { "version is 0; this layer reads version 1" } },
        { "legacy scale 0", R"({"version": 1, "art": {"width": 10, "height": 10, "scale": 0}, "controls": []})", { "art needs a width, a height and a scale" } },
        { "tagged unknown type", tagged (R"({"id": "x", "type": "fader"})"), { R"(control "x": unknown type "fader")" } },
        { "legacy unknown type", legacy (R"({"id": "x", "type": "fader"})"), { R"(control "x": unknown type "fader")" } },
        { "no ids twice", tagged ("{" + knob + "}, {" + knob + "}"), { "a control has no id", "a control has no id", R"(control "": id used twice)" } },
        { "an id twice", tagged (R"({"id": "a", )" + knob + R"(}, {"id": "a", )" + knob + "}"), { R"(control "a": id used twice)" } },
        { "knob without radius", tagged (R"({"id": "k", "type": "knob", "param": "gain", "centre": [50, 25]})"), { R"(control "k": needs r > 0)" } },
        { "switch sized by its bounds", tagged (R"({"id": "s", "type": "switch", "param": "gain", "bounds": [10, 10, 20, 20], "radius": 0})"), {} },
        { "meter without a rectangle", tagged (R"({"id": "m", "type": "meter", "param": "gain"})"), { R"(control "m": needs w and h > 0)" } },
        { "meter drawn by its strip", tagged (R"({"id": "m", "type": "meter", "param": "gain", "frames": {"image": "m.png", "count": 2, "frame_size": [10, 10]}})"), {} },
        { "at x = -0.4", tagged (R"({"id": "k", "type": "knob", "param": "gain", "centre": [4.6, 25], "radius": 5})"), {} },
        { "at x = -0.6", tagged (R"({"id": "k", "type": "knob", "param": "gain", "centre": [4.4, 25], "radius": 5})"), { R"(control "k": lies outside the art)" } },
        { "beyond the bottom", legacy (R"({"id": "v", "type": "vu", "source": "gr", "x": 10, "y": 10, "w": 20, "h": 40.6})"), { R"(control "v": lies outside the art)" } },
        { "legacy knob without param", legacy (R"({"id": "k", "type": "knob", "cx": 50, "cy": 25, "r": 5})"), { R"(control "k": names no param)" } },
        { "tagged knob without param", tagged (R"({"id": "k", "type": "knob", "centre": [50, 25], "radius": 5})"), {} },
        { "bound to nothing", tagged (R"({"id": "trim", "type": "knob", "param": "trim", "centre": [50, 25], "radius": 5})"), {} },
        { "renamed by its binding", tagged (R"({"id": "level", "type": "knob", "param": "volume", "centre": [50, 25], "radius": 5})"), {} },
        { "not a parameter", tagged (R"({"id": "k", "type": "knob", "param": "volume", "centre": [50, 25], "radius": 5})"),
          { R"(control "k": param "volume" is not a parameter of this unit (bind it in FaceSpec::bindings))" } },
        { "a view property", tagged (R"({"id": "k", "type": "knob", "param": "view:displayOpen", "centre": [50, 25], "radius": 5})"), {} },
        { "legacy lever of one position", legacy (R"({"id": "l", "type": "lever", "param": "gain", "cx": 50, "cy": 25, "r": 5, "positions": 1})"),
          { R"(control "l": a lever or selector needs two or more positions)" } },
        { "switch of one state", tagged (R"({"id": "s", "type": "switch", "param": "gain", "centre": [50, 25], "radius": 5, "states": ["on"]})"), {} },
        { "meter without source", tagged (R"({"id": "m", "type": "meter", "bounds": [10, 10, 20, 20]})"), { R"(control "m": a meter needs a source (bind it))" } },
        { "lamp without param", tagged (R"({"id": "p", "type": "lamp", "bounds": [10, 10, 8, 8]})"), {} },
    };

    // The row name is streamed into the failure message, so a mismatch says which row broke.
    for (const auto& row : rows)
        EXPECT_EQ (parse (row.json).problems.joinIntoString ("\n"), row.problems.joinIntoString ("\n")) << row.name;
}

// The JSON is cut off mid-object, so the reader's own error text follows the fixed prefix. Only
// the prefix and the presence of more text are checked, since that message comes from the JSON
// parser.
TEST (FaceLayout, SyntaxErrorCarriesTheParsersMessage)
{
    const auto layout = parse (R"({"format": )");
    ASSERT_EQ (layout.problems.size(), 1);
    const juce::String prefix ("controls.json is not a JSON object: ");
    EXPECT_TRUE (layout.problems[0].startsWith (prefix));
    EXPECT_GT (layout.problems[0].length(), prefix.length());
    EXPECT_TRUE (layout.controls.isEmpty());
    EXPECT_TRUE (layout.art.isEmpty());
}

// The knob with the unknown param "volume" keeps its place even though it has a problem. The
// control of unknown type "fader" is dropped, so only one control is left.
TEST (FaceLayout, ControlsThatFailAChecksStayAndUnknownTypesGo)
{
    const auto layout = parse (tagged (R"({"id": "x", "type": "fader"}, {"id": "k", "type": "knob", "param": "volume", "centre": [50, 25], "radius": 5})"));
    ASSERT_EQ (layout.controls.size(), 1);
    // find is expected to return the address of the stored element itself, not of a copy.
    EXPECT_EQ (layout.find ("k"), &layout.controls.getReference (0));
    EXPECT_EQ (layout.find ("x"), nullptr);
}

TEST (FaceLayout, ReaderRules)
{
    // Builds a tagged 1 x 1 layout whose "scale" value is the raw JSON text passed in, quoted or
    // not.
    auto scaleOf = [] (const char* scale)
    { return parse (R"({"format": "tf.hw.controls/1", "image": {"width": 1, "height": 1, "scale": )" + juce::String (scale) + "}, \"controls\": []}").scale; };
    // A quoted "2x" reads as 2 and a bare 3 as 3, but "0.5x" comes back as 1.
    EXPECT_EQ (scaleOf ("\"0.5x\""), 1.0f);
    EXPECT_EQ (scaleOf ("3"), 3.0f);
    EXPECT_EQ (scaleOf ("\"2x\""), 2.0f);

    // The five controls cover switch mechanics, fractional defaults, partial scale tables,
    // unsorted scale tables and meter marks in one parse.
    const auto layout = parse (tagged (R"(
        {"id": "lever", "type": "switch", "param": "gain", "centre": [50, 25], "radius": 5, "states": ["up", "down"]},
        {"id": "sel", "type": "switch", "mech": "rotate", "param": "gain", "centre": [50, 25], "radius": 5, "states": ["a", "b", "c"], "default": 2.9},
        {"id": "knob", "type": "knob", "param": "gain", "centre": [50, 25], "radius": 5, "bounds": [1, 1, 5, 5],
         "scale": [{"label": "lo", "value": 1}, {"label": "hi", "value": "7", "angle": 40}]},
        {"id": "knob2", "type": "knob", "param": "gain", "centre": [50, 25], "radius": 5, "angle_default": 30,
         "scale": [{"label": "b", "value": 5, "angle": 90}, {"label": "a", "value": -5, "angle": -90}, {"label": "c", "value": 5, "angle": 80}]},
        {"id": "meter", "type": "meter", "param": "gain", "bounds": [10, 10, 20, 20], "pivot": [20, 40],
         "marks": [{"label": "50%", "angle": 1}, {"label": " ", "angle": 2}, {"label": "+3", "angle": 30}, {"label": "-2 dB", "angle": -20}]}
    )"));
    EXPECT_TRUE (layout.problems.isEmpty()) << layout.problems.joinIntoString ("\n");

    const auto* lever = layout.find ("lever");
    ASSERT_NE (lever, nullptr);
    // A two-state "switch" without a "mech" becomes a lever with fixed angles 0 and 180.
    EXPECT_EQ (lever->kind, ControlSpec::lever);
    EXPECT_EQ (lever->angles, (juce::Array<float> { 0.0f, 180.0f }));

    const auto* sel = layout.find ("sel");
    ASSERT_NE (sel, nullptr);
    // With "mech": "rotate" the switch becomes a selector whose positions come from its three
    // states. It has no angles, and the default 2.9 is taken as 2, not rounded up to 3.
    EXPECT_EQ (sel->kind, ControlSpec::selector);
    EXPECT_TRUE (sel->angles.isEmpty());
    EXPECT_EQ (sel->positions, 3);
    EXPECT_EQ (sel->defaultPosition, 2);

    // Only the last entry has both a value and an angle: one point is no scale, but the labels stay.
    const auto* knob = layout.find ("knob");
    ASSERT_NE (knob, nullptr);
    EXPECT_TRUE (knob->scalePoints.isEmpty());
    EXPECT_EQ (knob->labels, (juce::StringArray { "lo", "hi" }));
    // The bounds given in the JSON are not kept for this knob, and without "angle_default" no
    // angle default is set.
    EXPECT_TRUE (knob->bounds.isEmpty());
    EXPECT_FALSE (knob->hasAngleDefault);

    const auto* knob2 = layout.find ("knob2");
    ASSERT_NE (knob2, nullptr);
    // The points are expected to be sorted by value, with the tie at value 5 broken by angle, 80
    // before 90. The labels come out as "b" and "c" only.
    EXPECT_EQ (knob2->scalePoints, points ({ { -5.0f, -90.0f }, { 5.0f, 80.0f }, { 5.0f, 90.0f } }));
    EXPECT_EQ (knob2->labels, (juce::StringArray { "b", "c" }));
    EXPECT_TRUE (knob2->hasAngleDefault);
    EXPECT_EQ (knob2->angleDefault, 30.0f);

    const auto* meter = layout.find ("meter");
    ASSERT_NE (meter, nullptr);
    // "50%" and the blank label give no mark, while "+3" and "-2 dB" are read as numbers. The
    // marks are sorted by value, -2 before 3.
    EXPECT_EQ (meter->marks, points ({ { -2.0f, -20.0f }, { 3.0f, 30.0f } }));
    // A meter's JSON "param" ends up as its source, and its param is left empty.
    EXPECT_EQ (meter->source, "gain");
    EXPECT_TRUE (meter->param.isEmpty());
    // The needle is 0.97 of the distance from the top of the bounds, y 10, down to the pivot at y
    // 40. That distance is 30, giving 29.1.
    EXPECT_NEAR (meter->needle, 30.0f * 0.97f, 1e-4f);
    // The tagged meter gets ±42 degrees here, while the legacy vu in LegacyForm gets ±48.
    EXPECT_EQ (meter->minAngle, -42.0f);
    EXPECT_EQ (meter->maxAngle, 42.0f);
    EXPECT_EQ (meter->artRect(), (juce::Rectangle<float> (10, 10, 20, 20)));
}

TEST (FaceLayout, BindingsDecideParamAndDefault)
{
    std::map<juce::String, FaceSpec::Binding> bindings;
    bindings["a"].paramId = "gain";
    bindings["a"].invert = true;
    bindings["a"].defaultPosition = 1;
    bindings["b"].paramId = "gain";
    bindings["b"].defaultPosition = 1;
    bindings["b"].onValue = 0.5f;
    bindings["lamp"].paramId = "bypass";
    bindings["keeper"].paramId = "gain";
    bindings["keeper"].lampParam = true;
    // This map replaces testBindings. Here "a" and "b" are bound by id, "c" only through its JSON
    // param naming "a", and the lamps by their own ids.
    const auto layout = FaceLayout::parse (tagged (R"(
        {"id": "a", "type": "switch", "param": "x", "centre": [50, 25], "radius": 5},
        {"id": "b", "type": "switch", "param": "x", "centre": [50, 25], "radius": 5, "default": 0},
        {"id": "c", "type": "switch", "param": "a", "centre": [50, 25], "radius": 5, "default": 0},
        {"id": "lamp", "type": "lamp", "param": "x", "bounds": [10, 10, 8, 8], "colour": "#19B0E8"},
        {"id": "keeper", "type": "lamp", "param": "x", "centre": [50, 25], "radius": 3}
    )"), testParams, bindings);
    EXPECT_TRUE (layout.problems.isEmpty()) << layout.problems.joinIntoString ("\n");

    // The binding's default position stands in for a missing "default" ...
    EXPECT_EQ (layout.find ("a")->param, "gain");
    EXPECT_TRUE (layout.find ("a")->invert);
    EXPECT_EQ (layout.find ("a")->defaultPosition, 1);
    // ... and wins over a given one when the control has an on-value.
    EXPECT_EQ (layout.find ("b")->defaultPosition, 1);
    EXPECT_EQ (layout.find ("b")->onValue, 0.5f);
    // Without a binding for its id, the JSON param is looked up.
    EXPECT_EQ (layout.find ("c")->param, "gain");
    EXPECT_TRUE (layout.find ("c")->invert);
    // "c" takes the param and invert of binding "a" through its JSON param, but keeps its own
    // "default" of 0 rather than the binding's 1.
    EXPECT_EQ (layout.find ("c")->defaultPosition, 0);

    const auto* lamp = layout.find ("lamp");
    // A lamp bound to "bypass" reads "power" as its source, keeps no param, and does not count as
    // unbound.
    EXPECT_EQ (lamp->source, "power");
    EXPECT_TRUE (lamp->param.isEmpty());
    EXPECT_FALSE (lamp->unbound);
    // The radius of 4 is half of the lamp's 8-wide bounds, and the hex "colour" string is read as
    // an opaque colour.
    EXPECT_EQ (lamp->r, 4.0f);
    EXPECT_EQ (lamp->colour, juce::Colour (0xff19b0e8));
    // With lampParam set, the lamp keeps the bound param and also uses it as its source.
    EXPECT_EQ (layout.find ("keeper")->param, "gain");
    EXPECT_EQ (layout.find ("keeper")->source, "gain");
}

TEST (FaceLayout, LegacyForm)
{
    const auto layout = parse (legacy (R"(
        {"id": "v", "type": "vu", "source": "out+6", "x": 10, "y": 5, "w": 20, "h": 40, "modes": ["in", "out"]},
        {"id": "s", "type": "selector", "param": "gain", "cx": 50, "cy": 25, "r": 5, "angles": [-30, 0, 30], "invert": true, "default": 1.7, "frames": 1e12}
    )"));
    EXPECT_TRUE (layout.problems.isEmpty()) << layout.problems.joinIntoString ("\n");
    // A layout without a file name or scale is expected to get "art.png" and a scale of 2.
    EXPECT_EQ (layout.version, 1);
    EXPECT_EQ (layout.art, "art.png");
    EXPECT_EQ (layout.scale, 2.0f);

    const auto* v = layout.find ("v");
    EXPECT_EQ (v->kind, ControlSpec::vu);
    // The legacy vu defaults trace from its box x 10, y 5, w 20, h 40. The pivot x is 10 + 20 / 2
    // = 20 and the pivot y is 5 + 0.95 × 40 = 43. The needle is 0.85 × 40 = 34.
    EXPECT_EQ (v->minAngle, -48.0f);
    EXPECT_EQ (v->maxAngle, 48.0f);
    EXPECT_EQ (v->pivotX, 20.0f);
    EXPECT_EQ (v->pivotY, 5.0f + 0.95f * 40.0f);
    EXPECT_EQ (v->needle, 0.85f * 40.0f);
    EXPECT_EQ (v->modes, (juce::StringArray { "in", "out" }));

    const auto* s = layout.find ("s");
    EXPECT_EQ (s->kind, ControlSpec::selector);
    // Three angles give three positions, and the default 1.7 is taken as 1.
    EXPECT_EQ (s->positions, 3);
    EXPECT_TRUE (s->invert);
    EXPECT_EQ (s->defaultPosition, 1);
    EXPECT_EQ (s->minAngle, -135.0f);
    // A whole number beyond the integer range is held at its edge.
    EXPECT_EQ (s->frames, std::numeric_limits<int32_t>::max());
}

TEST (FaceLayout, TheUnitsOwnLayout)
{
    // The shipped layout must parse without problems, so any edit to it that breaks a rule fails
    // here first.
    const auto layout = unitFaceLayout();

    EXPECT_TRUE (layout.problems.isEmpty()) << layout.problems.joinIntoString ("\n");
    EXPECT_EQ (layout.version, 1);
    EXPECT_EQ (layout.art, "art_bg.png");
    EXPECT_EQ (layout.width, 3200.0f);
    EXPECT_EQ (layout.height, 295.0f);
    EXPECT_EQ (layout.scale, 2.0f);
    EXPECT_EQ (layout.panelMm, (juce::Point<float> (482.6f, 44.45f)));

    ASSERT_EQ (layout.zones.size(), 2);
    EXPECT_EQ (layout.zones[0].id, "logo");
    EXPECT_EQ (layout.zones[0].rect, (juce::Rectangle<float> (59.7f, 79.6f, 122.7f, 129.3f)));
    EXPECT_EQ (layout.zones[1].id, "badge");
    EXPECT_EQ (layout.zones[1].rect, (juce::Rectangle<float> (3007.0f, 82.9f, 175.7f, 122.7f)));

    ASSERT_EQ (layout.badges.size(), 2);
    const auto& emblem = layout.badges.getReference (0);
    const auto& name = layout.badges.getReference (1);
    EXPECT_EQ (emblem.kind, "emblem");
    // Each badge is expected to take the rectangle of its zone, logo for the emblem and badge for
    // the name.
    EXPECT_EQ (emblem.rect, layout.zones[0].rect);
    EXPECT_EQ (name.kind, "name");
    EXPECT_EQ (name.rect, layout.zones[1].rect);
    EXPECT_EQ (name.tagline, "true");
    EXPECT_EQ (name.taglineText, "COMPRESSOR");
    EXPECT_EQ (name.nameFrac, 0.3f);
    EXPECT_EQ (name.spacing, 0.1f);
    EXPECT_EQ (name.opacity, -1.0f);
    EXPECT_EQ (name.direction, "down");
    for (const auto& b : layout.badges)
    {
        EXPECT_EQ (b.align, "center");
        EXPECT_EQ (b.font, "Roboto Condensed");
        EXPECT_EQ (b.ink, juce::Colour (0xff222326));
        EXPECT_FALSE (b.inkAuto);
    }

    struct Row
    {
        const char* id;
        ControlSpec::Kind kind;
        const char* label;
        const char* param;
        juce::Rectangle<float> area;
        juce::StringArray labels;
        std::vector<float> angles;
        int defaultPosition;
        const char* strip;
        int frames;
    };
    // The six attack and ratio positions share these angles, symmetric about zero.
    const std::vector<float> sixWay { -74.3f, -43.0f, -13.2f, 13.2f, 43.0f, 74.3f };
    // Knob strips are centred on the knob: 804.3 - 150 / 112 * 45.23 = 743.7.
    const float s = 150.0f / 112.0f;
    // Rows follow the order of layout.controls, since they are matched by index below. "sc_in" and
    // "gr" have no param.
    const Row rows[] = {
        { "threshold", ControlSpec::knob, "THRESHOLD", "threshold", { 804.3f - s * 45.23f, 142.9f - s * 45.67f, 150, 150 }, { "-15", "+15" }, {}, 0, "strips/knob.png", 64 },
        { "makeup", ControlSpec::knob, "MAKE-UP", "makeup", { 1822.8f - s * 45.23f, 142.9f - s * 45.67f, 150, 150 }, { "-5", "+15" }, {}, 0, "strips/knob.png", 64 },
        { "attack", ControlSpec::selector, "ATTACK - mS", "attack", { 990, 74, 145, 144 }, { ".1", ".3", "1", "3", "10", "30" }, sixWay, 3, "states/attack.png", 6 },
        { "ratio", ControlSpec::selector, "RATIO", "ratio", { 1244, 74, 144, 144 }, { "1.5", "2", "3", "4", "5", "10" }, sixWay, 3, "states/ratio.png", 6 },
        { "release", ControlSpec::selector, "RELEASE - S", "release", { 1498, 74, 145, 144 }, { ".1", ".3", ".6", "1.2", "Auto" }, { -60, -30, 0, 30, 60 }, 2, "states/release.png", 5 },
        { "comp_in", ControlSpec::lever, "COMPRESSOR IN", "bypass", { 2015, 78, 127, 131 }, { "out", "in" }, { 0, 180 }, 1, "states/comp_in.png", 2 },
        { "sc_in", ControlSpec::lever, "EXTERNAL SIDE-CHAIN IN", "", { 2270, 78, 127, 131 }, { "out", "in" }, { 0, 180 }, 0, "states/sc_in.png", 2 },
        { "gr", ControlSpec::vu, "dB COMPRESSION", "", { 283, 30, 268, 120 }, {}, {}, 0, "strips/meter_gr.png", 64 },
    };
    // Checks the count first, so the indexed loop cannot read past the rows table.
    ASSERT_EQ (layout.controls.size(), (int) std::size (rows));
    for (int i = 0; i < layout.controls.size(); ++i)
    {
        const auto& c = layout.controls.getReference (i);
        const auto& r = rows[i];
        SCOPED_TRACE (r.id);
        EXPECT_EQ (c.id, r.id);
        EXPECT_EQ (c.kind, r.kind);
        EXPECT_EQ (c.label, r.label);
        EXPECT_EQ (c.param, r.param);
        // X and Y come from products with s and carry float rounding, so they are compared within
        // 1e-3, while width and height must match exactly.
        EXPECT_NEAR (c.artRect().getX(), r.area.getX(), 1e-3f);
        EXPECT_NEAR (c.artRect().getY(), r.area.getY(), 1e-3f);
        EXPECT_EQ (c.artRect().getWidth(), r.area.getWidth());
        EXPECT_EQ (c.artRect().getHeight(), r.area.getHeight());
        EXPECT_EQ (c.labels, r.labels);
        EXPECT_EQ (std::vector<float> (c.angles.begin(), c.angles.end()), r.angles);
        EXPECT_EQ (c.defaultPosition, r.defaultPosition);
        EXPECT_EQ (c.strip.image, r.strip);
        EXPECT_EQ (c.strip.count, r.frames);
        EXPECT_FALSE (c.strip.horizontal);
        // Among the unit's controls only "comp_in" is inverted and only "sc_in" is unbound.
        EXPECT_EQ (c.invert, c.id == "comp_in");
        EXPECT_EQ (c.unbound, c.id == "sc_in");
    }

    const auto* threshold = layout.find ("threshold");
    EXPECT_EQ (threshold->minAngle, -150.0f);
    EXPECT_EQ (threshold->maxAngle, 150.0f);
    EXPECT_EQ (threshold->r, 53.0f);
    EXPECT_TRUE (threshold->hasAngleDefault);
    EXPECT_EQ (threshold->angleDefault, 0.0f);
    // The -15 and +15 end labels span ±150 degrees with 0 at the middle. Makeup's five points, at
    // 0, 5 and 10, step 75 degrees for every 5 units.
    EXPECT_EQ (threshold->scalePoints, points ({ { -15, -150 }, { 0, 0 }, { 15, 150 } }));
    EXPECT_EQ (threshold->strip.angleFirst, -150.0f);
    EXPECT_EQ (threshold->strip.angleLast, 150.0f);
    EXPECT_EQ (layout.find ("makeup")->scalePoints, points ({ { -5, -150 }, { 0, -75 }, { 5, 0 }, { 10, 75 }, { 15, 150 } }));
    EXPECT_NEAR (layout.find ("attack")->r, 71.9f, 1e-4f);

    const auto* gr = layout.find ("gr");
    EXPECT_EQ (gr->source, "gr");
    EXPECT_EQ (gr->minAngle, -48.5f);
    EXPECT_EQ (gr->maxAngle, 46.0f);
    EXPECT_EQ (gr->angleDefault, -48.5f);
    EXPECT_EQ (gr->pivotX, 427.7f);
    EXPECT_EQ (gr->pivotY, 192.3f);
    EXPECT_NEAR (gr->needle, 156.95f, 0.01f);
    // These raw fields are expected to differ from the artRect checked in the table, 283, 30, 268,
    // 120, so the two are kept separately.
    EXPECT_EQ ((juce::Rectangle<float> (gr->x, gr->y, gr->w, gr->h)), (juce::Rectangle<float> (283.8f, 30.5f, 266.6f, 118.7f)));
    EXPECT_EQ (gr->marks, points ({ { 0, -47 }, { 4, -30.1f }, { 8, -10.7f }, { 12, 9.7f }, { 16, 28.8f }, { 20, 44 } }));
    EXPECT_EQ (gr->strip.angleFirst, -48.5f);
    EXPECT_EQ (gr->strip.angleLast, 46.0f);
}
