/*
 * Checks makeLayout, which turns a list of ParamSpec into a JUCE parameter layout. Each test
 * builds specs with small helpers and hands the layout to a ParameterHolder so the parameters
 * exist in a real tree. It then inspects the resulting parameter classes, ids, defaults, ranges
 * and taper conversions. Specs with no usable range or an unknown kind are expected to leave no
 * parameter behind, and every test expects a bypass parameter after the specs.
 */
#include "HwParameterLayout.h"
#include "ParameterHolder.h"
#include "Unit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tallowfen::hw
{
namespace
{
    ParamSpec spec (const juce::String& id, int kind)
    {
        ParamSpec s;
        s.id = id;
        // The display name is the id upper-cased, so spec "a" is expected to be named "A".
        s.name = id.toUpperCase();
        s.kind = kind;
        return s;
    }

    ParamSpec continuous (const juce::String& id, float min, float max, float def)
    {
        auto s = spec (id, ParamSpec::continuous);
        s.min = min;
        s.max = max;
        s.defaultValue = def;
        return s;
    }

    ParamSpec tapered (const juce::String& id, std::vector<std::pair<float, float>> taper)
    {
        auto s = spec (id, ParamSpec::continuous);
        s.taper = std::move (taper);
        s.decimals = 0;
        return s;
    }

    ParamSpec choice (const juce::String& id, juce::StringArray labels, float def)
    {
        auto s = spec (id, ParamSpec::choice);
        // The maximum is the last label index, which becomes -1 for an empty list; that spec is
        // one of the rejected ones.
        s.max = (float) labels.size() - 1.0f;
        s.choices = std::move (labels);
        s.defaultValue = def;
        return s;
    }

    std::unique_ptr<test::ParameterHolder> hold (const std::vector<ParamSpec>& specs)
    {
        return std::make_unique<test::ParameterHolder> (makeLayout (specs));
    }

    juce::StringArray ids (const juce::AudioProcessor& p)
    {
        juce::StringArray out;
        // The unchecked cast relies on the float, choice and bool parameter classes all deriving
        // from RangedAudioParameter.
        for (auto* param : p.getParameters())
            out.add (dynamic_cast<juce::RangedAudioParameter*> (param)->getParameterID());
        return out;
    }
} // namespace

TEST (ParameterLayout, OneParameterPerSpecInOrderThenBypass)
{
    auto toggle = spec ("t", ParamSpec::toggle);
    // A toggle default of exactly 0.5 counts as on.
    toggle.defaultValue = 0.5f;
    // Kind 7 matches none of the known kinds, so it yields no parameter and t follows b directly.
    auto unknown = spec ("u", 7);

    auto h = hold ({ continuous ("a", -1.0f, 1.0f, 0.25f), choice ("b", { "x", "y", "z" }, 1.0f), unknown, toggle });

    EXPECT_EQ (ids (*h), juce::StringArray ({ "a", "b", "t", "bypass" }));

    auto* a = dynamic_cast<juce::AudioParameterFloat*> (h->tree.getParameter ("a"));
    auto* b = dynamic_cast<juce::AudioParameterChoice*> (h->tree.getParameter ("b"));
    auto* t = dynamic_cast<juce::AudioParameterBool*> (h->tree.getParameter ("t"));
    auto* bypass = dynamic_cast<juce::AudioParameterBool*> (h->tree.getParameter ("bypass"));
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    ASSERT_NE (t, nullptr);
    ASSERT_NE (bypass, nullptr);

    EXPECT_FLOAT_EQ (a->get(), 0.25f);
    EXPECT_EQ (b->getIndex(), 1);
    EXPECT_TRUE (t->get());
    EXPECT_FALSE (bypass->get());
    EXPECT_EQ (bypass->getName (64), "Bypass");
    EXPECT_EQ (a->getParameterID(), "a");
    EXPECT_EQ (a->getName (64), "A");
}

TEST (ParameterLayout, ContinuousRangeAndLabel)
{
    auto s = continuous ("hz", 20.0f, 500.0f, 20.0f);
    s.unit = "Hz";
    // The interval and skew pass straight into the range, and the skew is not symmetric.
    s.interval = 10.0f;
    s.skew = 0.5f;
    auto h = hold ({ s });
    auto* p = dynamic_cast<juce::AudioParameterFloat*> (h->tree.getParameter ("hz"));
    ASSERT_NE (p, nullptr);

    EXPECT_EQ (p->getLabel(), "Hz");
    EXPECT_FLOAT_EQ (p->range.start, 20.0f);
    EXPECT_FLOAT_EQ (p->range.end, 500.0f);
    EXPECT_FLOAT_EQ (p->range.interval, 10.0f);
    EXPECT_FLOAT_EQ (p->range.skew, 0.5f);
    EXPECT_FALSE (p->range.symmetricSkew);
}

TEST (ParameterLayout, ChoiceDefaultTruncatesTowardsZero)
{
    // A default of 2.9 truncates to index 2 rather than rounding to 3.
    auto h = hold ({ choice ("c", { "a", "b", "c", "d" }, 2.9f) });
    auto* c = dynamic_cast<juce::AudioParameterChoice*> (h->tree.getParameter ("c"));
    ASSERT_NE (c, nullptr);
    EXPECT_EQ (c->getIndex(), 2);
}

TEST (ParameterLayout, ToggleDefaultsOnFromHalf)
{
    auto below = spec ("below", ParamSpec::toggle);
    below.defaultValue = 0.49f;
    auto at = spec ("at", ParamSpec::toggle);
    at.defaultValue = 0.5f;
    auto h = hold ({ below, at });

    EXPECT_FALSE (dynamic_cast<juce::AudioParameterBool*> (h->tree.getParameter ("below"))->get());
    EXPECT_TRUE (dynamic_cast<juce::AudioParameterBool*> (h->tree.getParameter ("at"))->get());
}

TEST (ParameterLayout, RisingTaperRoundTrips)
{
    auto h = hold ({ tapered ("f", { { 0.0f, 20.0f }, { 1.0f, 20000.0f } }) });
    auto* p = h->tree.getParameter ("f");
    ASSERT_NE (p, nullptr);

    // With two points the taper is linear: 20 + 0.5 × (20000 - 20) = 10010, and the inverse maps
    // 10010 back to 0.5. Values beyond the last point snap to 20000.
    EXPECT_FLOAT_EQ (p->convertFrom0to1 (0.5f), 10010.0f);
    EXPECT_FLOAT_EQ (p->convertTo0to1 (10010.0f), 0.5f);
    EXPECT_FLOAT_EQ (p->getNormalisableRange().snapToLegalValue (30000.0f), 20000.0f);
    EXPECT_FLOAT_EQ (p->getNormalisableRange().start, 20.0f);
    EXPECT_FLOAT_EQ (p->getNormalisableRange().end, 20000.0f);
    EXPECT_FLOAT_EQ (p->convertFrom0to1 (2.0f), 20000.0f); // positions are limited to 0..1
}

TEST (ParameterLayout, FallingTaperRoundTrips)
{
    // A falling taper maps position 0 to 10 and 1 to 0, so 2.5 sits at 1 - 2.5 / 10 = 0.75. Values
    // outside 0..10 go to the nearer end, and the range still runs from the smaller value to the
    // larger.
    auto h = hold ({ tapered ("g", { { 0.0f, 10.0f }, { 1.0f, 0.0f } }) });
    auto* p = h->tree.getParameter ("g");
    ASSERT_NE (p, nullptr);

    EXPECT_FLOAT_EQ (p->convertTo0to1 (2.5f), 0.75f);
    EXPECT_FLOAT_EQ (p->convertFrom0to1 (0.75f), 2.5f);
    EXPECT_FLOAT_EQ (p->convertTo0to1 (11.0f), 0.0f);
    EXPECT_FLOAT_EQ (p->convertTo0to1 (-1.0f), 1.0f);
    EXPECT_FLOAT_EQ (p->getNormalisableRange().start, 0.0f);
    EXPECT_FLOAT_EQ (p->getNormalisableRange().end, 10.0f);
}

TEST (ParameterLayout, MultiPointTaperRoundTripsEverySegment)
{
    // Values and positions chosen so every segment has its own slope.
    auto h = hold ({ tapered ("m", { { 0.0f, 0.0f }, { 0.25f, 1.0f }, { 0.5f, 10.0f }, { 1.0f, 100.0f } }) });
    auto* p = h->tree.getParameter ("m");
    ASSERT_NE (p, nullptr);

    struct Point
    {
        float position, value;
    };
    // Midpoints land on each segment's own line: 0.375 is halfway between 1 and 10, giving 5.5,
    // and 0.75 is halfway between 10 and 100, giving 55.
    const Point points[] = { { 0.0f, 0.0f }, { 0.125f, 0.5f }, { 0.25f, 1.0f }, { 0.375f, 5.5f }, { 0.5f, 10.0f }, { 0.75f, 55.0f }, { 1.0f, 100.0f } };

    for (const auto& pt : points)
    {
        EXPECT_NEAR (p->convertFrom0to1 (pt.position), pt.value, 1.0e-4f) << pt.position;
        EXPECT_NEAR (p->convertTo0to1 (pt.value), pt.position, 1.0e-6f) << pt.value;
    }
}

TEST (ParameterLayout, RejectsEmptyRangesAndShortChoices)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();

    // Rejected here: a range with min equal to max, a reversed range, a NaN minimum, a taper whose
    // values do not change, and choices with fewer than two labels. Only good and oneTaperPoint
    // survive, followed by bypass.
    const std::vector<ParamSpec> specs {
        continuous ("equal", 1.0f, 1.0f, 1.0f),
        continuous ("reversed", 2.0f, 1.0f, 1.5f),
        continuous ("nanMin", nan, 1.0f, 0.0f),
        tapered ("flatTaper", { { 0.0f, 5.0f }, { 1.0f, 5.0f } }),
        choice ("oneLabel", { "only" }, 0.0f),
        choice ("noLabels", {}, 0.0f),
        continuous ("good", 0.0f, 1.0f, 0.0f),
        tapered ("oneTaperPoint", { { 0.0f, 5.0f } }), // a single point is no taper: min/max rule
    };

    auto h = hold (specs);
    EXPECT_EQ (ids (*h), juce::StringArray ({ "good", "oneTaperPoint", "bypass" }));
}

TEST (ParameterLayout, TheUnitsParametersInOrderWithTheirClasses)
{
    enum Class
    {
        Float,
        Choice,
        Bool
    };
    struct Expected
    {
        const char* id;
        Class cls;
    };
    const Expected expected[] = {
        { "threshold", Float },
        { "attack", Choice },
        { "ratio", Choice },
        { "release", Choice },
        { "makeup", Float },
        { "mix", Float },
        { "scHpf", Float },
        { "boost", Float },
        { "mid", Float },
        { "high", Float },
        { "transMix", Float },
        { "transTilt", Float },
        { "turbo", Bool },
        { "xformer", Bool },
        { "quality", Choice },
        { "bypass", Bool },
    };

    auto h = hold (kestrine::makeUnit().params);
    const auto& params = h->getParameters();
    // The fifteen unit parameters plus the appended bypass make sixteen.
    ASSERT_EQ (params.size(), (int) std::size (expected));

    for (int i = 0; i < params.size(); ++i)
    {
        const auto& e = expected[i];
        auto* p = params[i];
        EXPECT_EQ (dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID(), e.id) << i;
        // Each parameter must be exactly one of the three classes, so all three casts are compared
        // with the expected class.
        EXPECT_EQ (dynamic_cast<juce::AudioParameterFloat*> (p) != nullptr, e.cls == Float) << e.id;
        EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice*> (p) != nullptr, e.cls == Choice) << e.id;
        EXPECT_EQ (dynamic_cast<juce::AudioParameterBool*> (p) != nullptr, e.cls == Bool) << e.id;
    }
}

} // namespace tallowfen::hw
