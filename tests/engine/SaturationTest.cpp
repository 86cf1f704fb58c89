/*
 * Checks the saturation table T and the saturate() lookup built on it. Quoted entries must match
 * exactly, the table must move one way between them, peak at entry 89 and fall steadily to entry
 * 199. saturate() is expected to scale its input by luttab::scale to a fractional index and
 * interpolate linearly. It must also clamp from the last entry on, map NaN to 0 and keep odd
 * symmetry.
 */
#include "LutTab.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using quenfold::luttab::T;

namespace
{
struct Entry
{
    int index;
    float value;
};

// The measured points of the curve, as written down.
const Entry quoted[] = {
    { 0, 0.0f },
    { 1, 0.0020053312f },
    { 2, 0.0077734366f },
    { 5, 0.04123728f },
    { 10, 0.1292491f },
    { 15, 0.2402426f },
    { 20, 0.3672237f },
    { 25, 0.5070719f },
    { 30, 0.655829f },
    { 31, 0.6859145f },
    { 32, 0.7157552f },
    { 33, 0.7431172f },
    { 34, 0.7486323f },
    { 35, 0.7392052f },
    { 36, 0.7333223f },
    { 37, 0.7290848f },
    { 38, 0.727007f },
    { 39, 0.7263772f },
    { 40, 0.7271844f },
    { 45, 0.7441922f },
    { 50, 0.7703813f },
    { 55, 0.7957698f },
    { 60, 0.816022f },
    { 65, 0.8298912f },
    { 70, 0.8380479f },
    { 75, 0.8422007f },
    { 80, 0.8440598f },
    { 85, 0.8447509f },
    { 89, 0.8448719f },
    { 95, 0.8446862f },
    { 150, 0.8390365f },
    { 199, 0.8333333f },
};

// The float entry 0.8333333f widened to double; the clamp must return exactly this value.
constexpr double clampValue = 0.8333333134651184;
} // namespace

TEST (Saturation, QuotedEntriesAreExact)
{
    for (const auto& e : quoted)
        EXPECT_EQ (T[e.index], e.value) << "entry " << e.index;
}

TEST (Saturation, EntriesBetweenQuotedOnesStayBetweenTheirNeighbours)
{
    // No overshoot: between two quoted entries the curve moves one way only.
    for (size_t k = 0; k + 1 < std::size (quoted); ++k)
    {
        const int from = quoted[k].index, to = quoted[k + 1].index;
        // Each span's direction comes from its two quoted ends; equal ends count as rising.
        const bool rising = quoted[k + 1].value >= quoted[k].value;

        for (int i = from; i < to; ++i)
        {
            if (rising)
                EXPECT_LE (T[i], T[i + 1]) << "entry " << i;
            else
                EXPECT_GE (T[i], T[i + 1]) << "entry " << i;
        }
    }
}

TEST (Saturation, PeaksAtEightyNineAndFallsEvenlyToTheEnd)
{
    for (int i = 0; i < quenfold::luttab::size; ++i)
        EXPECT_LE (T[i], T[89]) << "entry " << i;

    // From entry 95 to entry 199, each step down must lie between 0.00003 and 0.00013.
    for (int i = 95; i < 199; ++i)
    {
        const double fall = (double) T[i] - (double) T[i + 1];
        EXPECT_GT (fall, 0.00003) << "entry " << i;
        EXPECT_LT (fall, 0.00013) << "entry " << i;
    }
}

TEST (Saturation, InterpolatesBetweenEntries)
{
    // Index 30.25 lies a quarter of the way from entry 30 to entry 31, so the result is 0.75 ×
    // T[30] + 0.25 × T[31].
    const double u = 30.25 / quenfold::luttab::scale;
    EXPECT_NEAR (quenfold::luttab::saturate (u), 0.75 * 0.655829f + 0.25 * 0.6859145f, 1e-12);
    EXPECT_NEAR (quenfold::luttab::saturate (1.0 / quenfold::luttab::scale), 0.0020053312f, 1e-12);
}

TEST (Saturation, ClampsFromTheLastEntryOn)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Inputs just past index 199, far beyond it and at infinity must all give the clamp value,
    // with the sign of the input.
    for (double u : { 199.0 / quenfold::luttab::scale + 1e-12, 199.5 / quenfold::luttab::scale, 1.5, 2.0, 1e3, 3e7, 1e12, 1e300, inf })
    {
        EXPECT_EQ (quenfold::luttab::saturate (u), clampValue) << u;
        EXPECT_EQ (quenfold::luttab::saturate (-u), -clampValue) << u;
    }
}

TEST (Saturation, NanGivesZero)
{
    EXPECT_EQ (quenfold::luttab::saturate (std::numeric_limits<double>::quiet_NaN()), 0.0);
}

TEST (Saturation, IsOddSymmetric)
{
    for (double u : { 0.0, 1e-9, 0.001, 0.05, 0.2, 0.2391, 0.5, 0.9, 1.3, 1.39 })
        EXPECT_EQ (quenfold::luttab::saturate (-u), -quenfold::luttab::saturate (u)) << u;
}
