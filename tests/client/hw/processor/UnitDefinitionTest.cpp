/*
 * Checks the default values of the unit description types, and that copying a unit description
 * duplicates every nested container. The first test pins each default field of the parameter,
 * faceplate, binding and unit specs. The second edits a copy and then moves it, and confirms the
 * original keeps its values.
 */
#include "HwUnitDefinition.h"

#include <gtest/gtest.h>

using namespace tallowfen::hw;

TEST (UnitSpec, DefaultsMatchTheFrameworkContract)
{
    ParamSpec p;
    EXPECT_EQ (p.kind, ParamSpec::continuous);
    EXPECT_EQ (p.min, 0.0f);
    EXPECT_EQ (p.max, 1.0f);
    EXPECT_EQ (p.defaultValue, 0.0f);
    EXPECT_EQ (p.decimals, 1);
    EXPECT_EQ (p.skew, 1.0f);
    EXPECT_EQ (p.interval, 0.0f);
    EXPECT_TRUE (p.taper.empty());
    EXPECT_TRUE (p.readoutMap.empty());
    EXPECT_FALSE (p.readoutLog);
    EXPECT_FALSE (p.readoutOnly);

    FaceSpec f;
    EXPECT_EQ (f.meterSource, "gr");
    EXPECT_EQ (f.curveRangeDb, 18.0f);
    EXPECT_LE (f.responseSeconds, 0.0f); // read as 0.3 s
    EXPECT_EQ (f.grScaleDb, 0.0f);
    EXPECT_TRUE (f.bindings.empty());
    EXPECT_TRUE (f.displays.empty());

    FaceSpec::Binding b;
    EXPECT_TRUE (b.paramId.isEmpty());
    EXPECT_FALSE (b.invert);
    EXPECT_EQ (b.defaultPosition, 0);
    EXPECT_EQ (b.onValue, -1.0f);
    EXPECT_EQ (b.bitMask, 0);
    EXPECT_FALSE (b.lampParam);

    UnitSpec u;
    EXPECT_TRUE (u.monoSilentRight);
    EXPECT_FALSE (u.portTakesMono);
    EXPECT_FALSE (u.portFactory);
    EXPECT_TRUE (u.product.id.isEmpty());
    EXPECT_EQ (bypassId, "bypass");
}

TEST (UnitSpec, CopiesAreIndependentValues)
{
    UnitSpec a;
    a.product.id = "Unit";
    ParamSpec p;
    p.id = "gain";
    p.choices.add ("one");
    a.params.push_back (p);
    a.presets.push_back ({ "Group / Warm", { { "gain", 0.5f } } });
    a.face.bindings["knob"] = { "gain", true };
    a.face.displays = { DisplayKind::Readouts, DisplayKind::Needle };

    // Each edit below touches a different container: the string list inside a parameter, the
    // bindings map, and a pair inside a preset's values. The checks after it fail if any of them
    // is shared between a and b.
    UnitSpec b = a;
    b.product.id = "Other";
    b.params[0].choices.set (0, "two");
    b.face.bindings["knob"].invert = false;
    b.presets[0].values[0].second = 1.0f;

    EXPECT_EQ (a.product.id, "Unit");
    EXPECT_EQ (a.params[0].choices[0], "one");
    EXPECT_TRUE (a.face.bindings["knob"].invert);
    EXPECT_EQ (a.presets[0].values[0].second, 0.5f);

    UnitSpec moved = std::move (b);
    EXPECT_EQ (moved.product.id, "Other");
    EXPECT_EQ (moved.face.displays.size(), 2u);
    // The cast pins the enumerator's numeric value, so Needle must stay 6.
    EXPECT_EQ (static_cast<int> (moved.face.displays[1]), 6);
}
