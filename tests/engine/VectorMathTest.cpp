#include "BlockPath.h"
#include "BusTanh.h"
#include "LutTab.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using quenfold::BlockPath;
using quenfold::Engine;

namespace
{
constexpr double inf = std::numeric_limits<double>::infinity();

/** Zeros, subnormals, the series edge, the saturation edge, huge values, infinities, NaN and a
    dense sweep between, each with both signs. */
std::vector<double> arguments()
{
    std::vector<double> v { 0.0, 5e-324, 1e-310, std::numeric_limits<double>::min(), 1e-300, 0x1p-29, 0x1p-27, 1e-6, 0.0624999, 0.0625, 0.5, 1.0, 19.999, 20.0, 20.001, 700.0, 709.7, 745.0, 1e14, 1e300, inf, std::numeric_limits<double>::quiet_NaN() };
    for (double x = 1e-4; x < 40.0; x *= 1.0137)
        v.push_back (x);
    const size_t n = v.size();
    for (size_t i = 0; i < n; ++i)
        v.push_back (-v[i]);
    while (v.size() % 4 != 0)
        v.push_back (0.0);
    return v;
}

/** Distance in units in the last place of the wanted value (0 for the same value, infinity
    for a NaN on one side only or a different infinity). */
double ulps (double got, double want)
{
    if (std::isnan (want) || std::isnan (got))
        return std::isnan (want) && std::isnan (got) ? 0.0 : inf;
    if (got == want)
        return 0.0;
    if (std::isinf (want) || std::isinf (got))
        return inf;
    const double a = std::fabs (want);
    return std::fabs (got - want) / (std::nextafter (a, inf) - a);
}

struct Case
{
    const char* name;
    BlockPath::Function function;
    std::function<double (double)> reference;
    double maxUlps;
};

bool sameBits (double a, double b) { return std::memcmp (&a, &b, sizeof a) == 0; }

class VectorMath : public testing::TestWithParam<Engine::Isa>
{
protected:
    void SetUp() override
    {
        if (! BlockPath::supports (GetParam()))
            GTEST_SKIP() << "this processor lacks the instruction set";
    }

    static std::vector<double> through (BlockPath::Function f, const std::vector<double>& x)
    {
        std::vector<double> y (x.size());
        BlockPath::lanes (GetParam(), f, x.data(), y.data(), (int) x.size());
        return y;
    }
};
} // namespace

TEST_P (VectorMath, StaysWithinTwoUlpsOfTheStandardLibrary)
{
    // The library is within 1 ulp of the true value and so is the standard library.
    const Case cases[] = {
        { "tanh", BlockPath::Function::tanh, [] (double x) { return std::tanh (x); }, 2.0 },
        { "sin", BlockPath::Function::sin, [] (double x) { return std::sin (x); }, 2.0 },
        { "atan", BlockPath::Function::atan, [] (double x) { return std::atan (x); }, 2.0 },
        { "exp", BlockPath::Function::exp, [] (double x) { return std::exp (x); }, 2.0 },
        { "log", BlockPath::Function::log, [] (double x) { return std::log (x); }, 2.0 },
    };

    const auto x = arguments();
    for (const auto& c : cases)
    {
        const auto y = through (c.function, x);
        for (size_t i = 0; i < x.size(); ++i)
        {
            const double want = c.reference (x[i]);
            // Far out the standard sine is as arbitrary as any: only its range is checked.
            if (c.function == BlockPath::Function::sin && std::fabs (x[i]) > 1e14 && std::isfinite (x[i]))
                EXPECT_LE (std::fabs (y[i]), 1.0) << c.name << " (" << x[i] << ")";
            else
                EXPECT_LE (ulps (y[i], want), c.maxUlps) << c.name << " (" << x[i] << ") = " << y[i] << ", want " << want;
        }
    }
}

TEST_P (VectorMath, KeepsTheShapersTanhCases)
{
    const auto x = arguments();
    const auto y = through (BlockPath::Function::tanh, x);
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double ax = std::fabs (x[i]);
        if (std::isnan (x[i]))
            EXPECT_TRUE (std::isnan (y[i]));
        else if (ax > 20.0)
            EXPECT_EQ (y[i], std::copysign (1.0, x[i])) << x[i];
        else if (ax < 0x1p-28)
            EXPECT_TRUE (sameBits (y[i], x[i])) << x[i]; // zeros keep their sign, subnormals pass
        else if (ax < 0.0625)
            EXPECT_TRUE (sameBits (y[i], quenfold::bus_tanh (x[i]))) << x[i]; // the shapers' own series
    }
}

TEST_P (VectorMath, LogAndExpKeepTheGainComputersEnds)
{
    const std::vector<double> x { 0.0, -0.0, inf, -inf };
    const auto logs = through (BlockPath::Function::log, x);
    EXPECT_EQ (logs[0], -inf); // silence is -inf dB: no gain reduction
    EXPECT_EQ (logs[1], -inf);
    EXPECT_EQ (logs[2], inf);
    EXPECT_TRUE (std::isnan (logs[3]));

    const auto exps = through (BlockPath::Function::exp, x);
    EXPECT_EQ (exps[0], 1.0);
    EXPECT_EQ (exps[1], 1.0);
    EXPECT_EQ (exps[2], inf);
    EXPECT_EQ (exps[3], 0.0);
}

TEST_P (VectorMath, SaturationGivesTheTablesValues)
{
    // Positions across the table, its last entries, beyond it, beyond 32-bit integers, NaN.
    auto x = arguments();
    for (double p : { 197.5, 198.0, 198.999, 199.0, 199.5, 3e9 })
        for (double sign : { 1.0, -1.0 })
            x.push_back (sign * p / quenfold::luttab::scale);
    while (x.size() % 4 != 0)
        x.push_back (0.0);

    const auto y = through (BlockPath::Function::saturate, x);
    for (size_t i = 0; i < x.size(); ++i)
        EXPECT_TRUE (sameBits (y[i], quenfold::luttab::saturate (x[i]))) << x[i] << ": " << y[i];
}

INSTANTIATE_TEST_SUITE_P (BothInstructionSets, VectorMath, testing::Values (Engine::Isa::baseline, Engine::Isa::avx2),
                          [] (const auto& info) { return std::string (info.param == Engine::Isa::avx2 ? "avx2" : "baseline"); });
