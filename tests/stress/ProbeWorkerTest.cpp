#include "HwProbe.h"
#include "ProbeTestUnit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <future>

using namespace tallowfen::hw;
using namespace tallowfen::hw::test;
using namespace std::chrono_literals;

namespace
{

// A low rate keeps a transfer measurement at 63 blocks of 256 samples.
constexpr double quickRate = 2000.0;
constexpr auto deadline = 30s;

// A transfer probe on a unit whose port scales by its value and holds each block at a gate.
class GatedProbe : public testing::Test
{
protected:
    GatedProbe()
        : unit ([this]
                { return std::make_unique<GatedPort> (gate, firstValues, firstValuesLock); }),
          probe (std::make_unique<TransferProbe> (unit.spec))
    {
    }

    ~GatedProbe() override
    {
        gate.openFully();
        probe.reset();
        EXPECT_EQ (gate.timeoutCount(), 0);
    }

    void request (float gain) { probe->request ({ gain }, quickRate, false); }

    std::vector<float> measuredValues()
    {
        const std::lock_guard<std::mutex> lk (firstValuesLock);
        return firstValues;
    }

    bool idle() const
    {
        const auto s = probe->status();
        return ! s.pending && ! s.busy;
    }

    Gate gate;
    std::vector<float> firstValues; // the value each port was first given, in the order made
    std::mutex firstValuesLock;
    FakeUnit unit;
    std::unique_ptr<TransferProbe> probe;
};

// Requests that arrive while a measurement runs cancel it; of the waiting ones only the newest
// is measured, and only its result is ever published.
TEST_F (GatedProbe, OnlyTheNewestRequestIsMeasuredAndPublished)
{
    request (0.25f);
    ASSERT_TRUE (gate.waitForEntered (1, deadline));
    request (0.5f);
    request (0.75f);
    gate.openFully();

    ProbeCurve curve;
    ASSERT_TRUE (takeWithin (*probe, curve, deadline));
    ASSERT_EQ (curve.size(), 21u);
    for (const auto& [in, out] : curve)
        EXPECT_NEAR (out - in, gainDb (0.75), 1e-3);

    EXPECT_EQ (unit.factoryCalls.load(), 2);
    EXPECT_EQ (measuredValues(), (std::vector<float> { 0.25f, 0.75f }));

    // The cancelled measurement never became a result.
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (! idle() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for (1ms);
    ASSERT_TRUE (idle());
    EXPECT_FALSE (probe->take (curve));
}

// A finished result waits through the worker's idle wake-ups until it is taken, exactly once;
// a take with nothing ready leaves its argument alone.
TEST_F (GatedProbe, AResultStaysReadyUntilTakenOnce)
{
    gate.openFully();
    request (0.5f);

    const auto until = std::chrono::steady_clock::now() + deadline;
    while (! probe->status().ready && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for (1ms);
    ASSERT_TRUE (probe->status().ready);

    std::this_thread::sleep_for (700ms); // past one idle wait of the worker
    ProbeCurve curve;
    ASSERT_TRUE (probe->take (curve));
    EXPECT_EQ (curve.size(), 21u);

    const auto kept = curve;
    EXPECT_FALSE (probe->take (curve));
    EXPECT_EQ (curve, kept);
}

// A request to a worker that sleeps between requests wakes it at once.
TEST_F (GatedProbe, ARequestToAnIdleWorkerStartsAtOnce)
{
    gate.openFully();
    request (0.5f);
    ProbeCurve curve;
    ASSERT_TRUE (takeWithin (*probe, curve, deadline));
    std::this_thread::sleep_for (150ms);

    const auto blocks = gate.enteredCount();
    request (0.25f);
    EXPECT_TRUE (gate.waitForEntered (blocks + 1, 100ms));
}

// The thread calls a virtual measurement, so the final class stops it before its own part
// goes: destroying a worker in the middle of a block waits for that block and no other.
TEST_F (GatedProbe, DestructionMidMeasurementWaitsForOneBlock)
{
    request (0.5f);
    ASSERT_TRUE (gate.waitForEntered (1, deadline));

    auto destroyed = std::async (std::launch::async, [this]
                                 { probe.reset(); });
    EXPECT_EQ (destroyed.wait_for (50ms), std::future_status::timeout);

    const auto blocks = gate.enteredCount();
    gate.openFully();
    ASSERT_EQ (destroyed.wait_for (deadline), std::future_status::ready);
    EXPECT_EQ (gate.enteredCount(), blocks);
}

// A rate that is not a positive finite number is measured at 48 kHz.
TEST (ProbeWorker, UnusableRatesAreMeasuredAt48k)
{
    for (const auto rate : { 0.0, -44100.0, std::nan (""), HUGE_VAL, -HUGE_VAL })
    {
        SCOPED_TRACE (rate);
        CallLog log;
        FakeUnit unit ([&]
                       { return std::make_unique<CountingPort> (log, false); });
        TransferProbe probe (unit.spec);
        probe.request ({ 0.5f }, rate, false);

        ProbeCurve curve;
        ASSERT_TRUE (takeWithin (probe, curve, deadline));
        EXPECT_EQ (curve.size(), 21u);
        EXPECT_EQ (log.preparedRates, std::vector<double> { 48000.0 });
        EXPECT_EQ (log.count (CallLog::process), 21 * 66);
    }
}

} // namespace
