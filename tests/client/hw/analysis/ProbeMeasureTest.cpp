#include "AllocationCounter.h"
#include "HwProbe.h"
#include "ProbeTestUnit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

using namespace tallowfen::hw;
using namespace tallowfen::hw::test;
using namespace std::chrono_literals;

namespace
{

constexpr double rate = 48000.0;
constexpr auto deadline = 60s;
const std::vector<float> values { 0.5f };
const std::function<bool()> never = []
{ return false; };

double averageGainDb (double hz) { return gainDb (std::cos (juce::MathConstants<double>::pi * hz / rate)); }

// Mean output power of x + 0.1 x^2 for a sine whose input power is p: the odd moment vanishes
// and the mean of sin^4 is 3/8.
double squareLawOutDb (double inDb)
{
    const auto p = std::pow (10.0, inDb / 10.0);
    const auto a2 = 2.0 * p;
    return 10.0 * std::log10 (p + 0.01 * 3.0 / 8.0 * a2 * a2);
}

struct KnownAnswer
{
    const char* name;
    std::function<std::unique_ptr<Port>()> make; // null: the request is bypassed
    std::function<double (double inDb)> transferOutDb; // expected output level of each transfer point
    double transferTolerance;
    std::function<double (double hz)> responseDb;
    double responseTolerance;
    double fundamentalDb; // of the captured sine
    double thdPercent;
    float h2Db; // -140 when absent
};

// gtest's messages name the case, not the struct's bytes.
void PrintTo (const KnownAnswer& answer, std::ostream* os) { *os << answer.name; }

std::unique_ptr<Port> curve (std::function<float (float)> f) { return std::make_unique<CurvePort> (std::move (f)); }

const KnownAnswer knownAnswers[] = {
    { "bypassed", nullptr, [] (double x)
      { return x; },
      0.0,
      [] (double)
      { return 0.0; },
      0.0,
      gainDb (0.5),
      0.0,
      -140.0f },
    { "identity", []
      { return curve ([] (float x)
                      { return x; }); },
      [] (double x)
      { return x; },
      0.0,
      [] (double)
      { return 0.0; },
      1e-4,
      gainDb (0.5),
      0.0,
      -140.0f },
    { "gain 0.5", []
      { return curve ([] (float x)
                      { return 0.5f * x; }); },
      [] (double x)
      { return x + gainDb (0.5); },
      1e-3,
      [] (double)
      { return gainDb (0.5); },
      1e-3,
      gainDb (0.25),
      0.0,
      -140.0f },
    { "2-tap average", []
      { return std::make_unique<AveragePort>(); },
      [] (double x)
      { return x + averageGainDb (1000.0); },
      0.02,
      averageGainDb,
      0.05,
      gainDb (0.5) + averageGainDb (1000.0),
      0.0,
      -140.0f },
    { "x + 0.1x^2", []
      { return curve ([] (float x)
                      { return x + 0.1f * x * x; }); },
      squareLawOutDb,
      0.02,
      [] (double)
      { return gainDb (1.005); },
      1e-3,
      gainDb (0.5),
      2.5,
      -32.04f },
    { "64-sample delay", []
      { return std::make_unique<DelayPort>(); },
      [] (double x)
      { return x; },
      0.02,
      [] (double)
      { return 0.0; },
      1e-3,
      gainDb (0.5),
      0.0,
      -140.0f },
};

class ProbeKnownAnswers : public testing::TestWithParam<KnownAnswer>
{
};

// Each port measured by all three probes through their workers, as the displays use them.
TEST_P (ProbeKnownAnswers, TransferResponseAndSineMatchThePortsModel)
{
    const auto& c = GetParam();
    const bool bypassed = c.make == nullptr;
    FakeUnit unit (bypassed ? []
                       { return curve ([] (float)
                                       { return 0.0f; }); }
                            : c.make);

    ProbeCurve transfer, response;
    SineCapture sine;
    {
        TransferProbe transferProbe (unit.spec);
        ResponseProbe responseProbe (unit.spec);
        SineProbe sineProbe (unit.spec);
        transferProbe.request (values, rate, bypassed);
        responseProbe.request (values, rate, bypassed);
        sineProbe.request (values, rate, bypassed);
        ASSERT_TRUE (takeWithin (transferProbe, transfer, deadline));
        ASSERT_TRUE (takeWithin (responseProbe, response, deadline));
        ASSERT_TRUE (takeWithin (sineProbe, sine, deadline));
    }

    EXPECT_EQ (unit.factoryCalls.load(), bypassed ? 0 : 3);

    ASSERT_EQ (transfer.size(), 21u);
    for (size_t i = 0; i < transfer.size(); ++i)
    {
        const auto nominal = -60.0 + 3.0 * (double) i;
        SCOPED_TRACE (nominal);
        if (bypassed)
            EXPECT_EQ (transfer[i].first, (float) nominal);
        else
            EXPECT_NEAR (transfer[i].first, nominal, 0.02);

        if (c.transferTolerance == 0.0)
            EXPECT_EQ (transfer[i].second, transfer[i].first);
        else
            EXPECT_NEAR (transfer[i].second, c.transferOutDb (transfer[i].first), c.transferTolerance);
    }

    ASSERT_EQ (response.size(), 241u);
    EXPECT_NEAR (response.front().first, 20.0, 1e-3);
    EXPECT_NEAR (response[80].first, 200.0, 1e-2);
    EXPECT_NEAR (response.back().first, 20000.0, 1.0);
    for (const auto& [hz, level] : response)
    {
        SCOPED_TRACE (hz);
        EXPECT_NEAR (level, c.responseDb (hz), c.responseTolerance);
    }

    EXPECT_EQ (sine.sampleRate, rate);
    EXPECT_EQ (sine.frequency, 1000.0);
    EXPECT_EQ (sine.amplitude, 0.5f);
    ASSERT_EQ (sine.input.size(), 96u);
    EXPECT_NEAR (sine.fundamentalDb, c.fundamentalDb, 0.01);
    EXPECT_NEAR (sine.thdPercent, c.thdPercent, 0.01);
    EXPECT_EQ (sine.harmonicsDb[0], 0.0f);
    EXPECT_NEAR (sine.harmonicsDb[1], c.h2Db, 0.01);
    for (size_t h = 2; h < 10; ++h)
        EXPECT_EQ (sine.harmonicsDb[h], -140.0f) << "harmonic " << h + 1;

    if (c.transferTolerance == 0.0 || std::string (c.name) == "64-sample delay")
        EXPECT_EQ (sine.output, sine.input);
}

INSTANTIATE_TEST_SUITE_P (Ports, ProbeKnownAnswers, testing::ValuesIn (knownAnswers), [] (const auto& info)
                          {
                              std::string name;
                              for (const char* p = info.param.name; *p != 0; ++p)
                                  if (std::isalnum ((unsigned char) *p))
                                      name += *p;
                              return name; });

// Transfer and sine at the rates hosts use: the sine period is a whole number of samples, so
// the frequency moves off 1 kHz at 44.1 kHz; settling is more than 0.4 s of whole periods.
TEST (SineProbe, PeriodFrequencyAndSettlingFollowTheRate)
{
    struct Row
    {
        double rate;
        int period;
        double frequency;
        int64_t settle, analysed;
    };

    const Row rows[] = {
        { 48000.0, 48, 1000.0, 19248, 768 },
        { 44100.0, 44, 1002.27, 17644, 704 },
        { 96000.0, 96, 1000.0, 38496, 1536 },
        { 44500.0, 44, 1011.36, 17820, 704 }, // 44.5 samples: halves go to the even neighbour
        { 4000.0, 8, 500.0, 1608, 128 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.rate);
        CallLog log;
        FakeUnit unit ([&]
                       { return std::make_unique<CountingPort> (log, false); });
        const auto capture = SineProbe::measure (unit.spec, values, row.rate, false, never);

        EXPECT_EQ ((int) capture.input.size(), 2 * row.period);
        EXPECT_EQ ((int) capture.output.size(), 2 * row.period);
        EXPECT_NEAR (capture.frequency, row.frequency, 0.005);
        EXPECT_EQ (log.processedSamples, row.settle + row.analysed);
        EXPECT_EQ (row.analysed, 16 * row.period);
    }
}

// At 8 kHz a 1 kHz tone's fourth harmonic sits at half the rate: from there on nothing can be
// told apart from aliases, so the capture reports them absent even for a port rich in them.
TEST (SineProbe, HarmonicsAtOrAboveHalfTheRateReadAbsent)
{
    FakeUnit unit ([]
                   { return curve ([] (float x)
                                   { return std::min (x, 0.3f); }); });

    const auto at48k = SineProbe::measure (unit.spec, values, 48000.0, false, never);
    for (size_t h = 1; h < 10; ++h)
        EXPECT_GT (at48k.harmonicsDb[h], -100.0f) << "harmonic " << h + 1;

    const auto at8k = SineProbe::measure (unit.spec, values, 8000.0, false, never);
    EXPECT_GT (at8k.harmonicsDb[1], -100.0f);
    EXPECT_GT (at8k.harmonicsDb[2], -100.0f);
    for (size_t h = 3; h < 10; ++h)
        EXPECT_EQ (at8k.harmonicsDb[h], -140.0f) << "harmonic " << h + 1;
}

// Every probe applies the request's values before each block it processes and before it
// prepares the port (the response probe only when the port asks for it), and processes a fixed
// number of 256-sample blocks at 48 kHz.
TEST (Probes, CallThePortInTheAgreedOrder)
{
    using C = CallLog;

    struct Row
    {
        const char* probe;
        bool portAsksForApply;
        std::function<void (const UnitSpec&)> measure;
        std::vector<C::Call> beforeBlocks;
        int blocks;
    };

    const Row rows[] = {
        { "transfer", false, [] (const UnitSpec& u)
          { TransferProbe::measure (u, values, rate, never); },
          { C::apply, C::prepare },
          21 * 66 },
        { "response", false, [] (const UnitSpec& u)
          { ResponseProbe::measure (u, values, rate, never, 0.3); },
          { C::askApplyBeforePrepare, C::prepare },
          57 + 1 + 127 },
        { "response, port asks", true, [] (const UnitSpec& u)
          { ResponseProbe::measure (u, values, rate, never, 0.3); },
          { C::askApplyBeforePrepare, C::apply, C::prepare },
          57 + 1 + 127 },
        { "sine", false, [] (const UnitSpec& u)
          { SineProbe::measure (u, values, rate, false, never); },
          { C::apply, C::prepare, C::latency },
          79 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.probe);
        CallLog log;
        FakeUnit unit ([&]
                       { return std::make_unique<CountingPort> (log, row.portAsksForApply); });
        row.measure (unit.spec);

        EXPECT_EQ (unit.factoryCalls.load(), 1);
        EXPECT_EQ (log.count (C::process), row.blocks);
        ASSERT_EQ (log.calls.size(), row.beforeBlocks.size() + 2 * (size_t) row.blocks);
        EXPECT_TRUE (std::equal (row.beforeBlocks.begin(), row.beforeBlocks.end(), log.calls.begin()));

        for (auto i = row.beforeBlocks.size(); i < log.calls.size(); i += 2)
            ASSERT_TRUE (log.calls[i] == C::apply && log.calls[i + 1] == C::process) << "call " << i;
    }
}

// Input and output power are averaged over whole blocks, from the first that ends in a level's
// last 0.1 s: 104.67 periods of the tone, which puts the input a little under nominal.
// Golden values: tests/client/hw/analysis/probe_goldens.py.
TEST (TransferProbe, AveragesTheBlocksThatEndInTheLastTenthOfEachLevel)
{
    FakeUnit unit ([]
                   { return curve ([] (float x)
                                   { return x; }); });
    const auto points = TransferProbe::measure (unit.spec, values, rate, never);

    ASSERT_EQ (points.size(), 21u);
    EXPECT_NEAR (points[0].first, -60.002195f, 2e-5f);
    EXPECT_NEAR (points[10].first, -30.002195f, 2e-5f);
    EXPECT_NEAR (points[20].first, -0.002195f, 2e-5f);
}

// Below 10 Hz a level is too short to have a block that ends in its measured tail.
TEST (TransferProbe, RatesBelowTenHertzMeasureNothing)
{
    FakeUnit unit ([]
                   { return curve ([] (float x)
                                   { return x; }); });
    EXPECT_TRUE (TransferProbe::measure (unit.spec, values, 9.9, never).empty());
    EXPECT_EQ (TransferProbe::measure (unit.spec, values, 10.0, never).size(), 21u);
}

// A longer measurement (a higher rate, a longer settling) costs no extra allocations.
TEST (Probes, AllocateAFixedNumberOfTimesWhateverTheLength)
{
    if (! tallowfen::test::AllocationCounter::isAvailable())
        GTEST_SKIP() << tallowfen::test::AllocationCounter::whyUnavailable();

    FakeUnit unit ([]
                   { return curve ([] (float x)
                                   { return 0.5f * x; }); });

    const auto allocations = [] (const std::function<void()>& measure)
    {
        tallowfen::test::AllocationCounter counter;
        measure();
        return counter.count();
    };

    EXPECT_EQ (allocations ([&]
                            { TransferProbe::measure (unit.spec, values, 24000.0, never); }),
               allocations ([&]
                            { TransferProbe::measure (unit.spec, values, 96000.0, never); }));
    EXPECT_EQ (allocations ([&]
                            { ResponseProbe::measure (unit.spec, values, rate, never, 0.1); }),
               allocations ([&]
                            { ResponseProbe::measure (unit.spec, values, rate, never, 1.0); }));
    EXPECT_EQ (allocations ([&]
                            { SineProbe::measure (unit.spec, values, 24000.0, false, never); }),
               allocations ([&]
                            { SineProbe::measure (unit.spec, values, 96000.0, false, never); }));
}

} // namespace
