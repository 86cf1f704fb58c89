/*
 * Pins the default values of ParamSpec, FaceSpec and UnitSpec and the bypass parameter id, so
 * changing any of these defaults fails here first.
 */
#include "HwUnitSpec.h"

#include <gtest/gtest.h>

using namespace tallowfen::hw;

TEST (UnitSpec, DefaultsMatchTheFrameworkContract)
{
    ParamSpec p;
    EXPECT_EQ (p.kind, ParamSpec::continuous);
    EXPECT_EQ (p.min, 0.0f);
    EXPECT_EQ (p.max, 1.0f);
    EXPECT_EQ (p.decimals, 1);
    EXPECT_EQ (p.skew, 1.0f);
    EXPECT_TRUE (p.taper.empty());

    FaceSpec f;
    EXPECT_EQ (f.meterSource, "gr");
    EXPECT_EQ (f.curveRangeDb, 18.0f);

    UnitSpec u;
    EXPECT_TRUE (u.monoSilentRight);
    EXPECT_FALSE (u.portTakesMono);
    EXPECT_EQ (bypassId, "bypass");
}
