#pragma once

#include "HwUnitDefinition.h"
#include "StateTestUnit.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tallowfen::hw::test
{

/** A port with nothing of its own: settings ignored, no latency, no gain reduction. The test
    ports below override what they model. */
using TestPort = tallowfen::test::QuietPort;

/** A gain in dB. */
inline double gainDb (double gain) { return 20.0 * std::log10 (std::abs (gain)); }

/** A memoryless curve applied to every sample of both channels. */
class CurvePort : public TestPort
{
public:
    explicit CurvePort (std::function<float (float)> f) : curve (std::move (f)) {}

    void process (float* left, float* right, int n) override
    {
        for (int i = 0; i < n; ++i)
        {
            left[i] = curve (left[i]);
            right[i] = curve (right[i]);
        }
    }

private:
    std::function<float (float)> curve;
};

/** The mean of each sample and the one before it, per channel, across blocks. */
class AveragePort : public TestPort
{
public:
    void prepare (double, int) override { last = {}; }

    void process (float* left, float* right, int n) override
    {
        float* channels[] = { left, right };

        for (size_t c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
            {
                const auto x = channels[c][i];
                channels[c][i] = (x + last[c]) * 0.5f;
                last[c] = x;
            }
    }

private:
    std::array<float, 2> last {};
};

/** Delays both channels by latency samples and says so. */
class DelayPort : public TestPort
{
public:
    static constexpr int latency = 64;

    void prepare (double, int) override
    {
        for (auto& line : lines)
            line.fill (0.0f);
        position = 0;
    }

    void process (float* left, float* right, int n) override
    {
        for (int i = 0; i < n; ++i)
        {
            std::swap (left[i], lines[0][(size_t) position]);
            std::swap (right[i], lines[1][(size_t) position]);
            position = (position + 1) % latency;
        }
    }

    int latencySamples() const override { return latency; }

private:
    std::array<std::array<float, latency>, 2> lines {};
    int position = 0;
};

/** Every call a probe makes, in order. */
struct CallLog
{
    enum Call
    {
        askApplyBeforePrepare,
        apply,
        prepare,
        latency,
        process
    };

    std::vector<Call> calls;
    std::vector<double> preparedRates;
    int64_t processedSamples = 0;

    int count (Call c) const { return (int) std::count (calls.begin(), calls.end(), c); }
};

/** Passes the signal unchanged and writes every call into a log. */
class CountingPort : public TestPort
{
public:
    CountingPort (CallLog& callLog, bool wantsApplyBeforePrepare)
        : log (callLog), applyFirst (wantsApplyBeforePrepare)
    {
    }

    bool applyBeforePrepare() const override
    {
        log.calls.push_back (CallLog::askApplyBeforePrepare);
        return applyFirst;
    }

    void prepare (double sampleRate, int) override
    {
        log.calls.push_back (CallLog::prepare);
        log.preparedRates.push_back (sampleRate);
    }

    void apply (const float*) override { log.calls.push_back (CallLog::apply); }
    void process (float*, float*, int n) override
    {
        log.calls.push_back (CallLog::process);
        log.processedSamples += n;
    }

    int latencySamples() const override
    {
        log.calls.push_back (CallLog::latency);
        return 0;
    }

private:
    CallLog& log;
    bool applyFirst;
};

/** Holds each processed block until the test lets it through. Every wait has a deadline: a
    block held for longer passes anyway and is counted as a timeout. */
class Gate
{
public:
    static constexpr std::chrono::seconds holdLimit { 20 };

    /** Called by the port for each block. */
    void pass()
    {
        std::unique_lock<std::mutex> lk (m);
        ++entered;
        changed.notify_all();

        if (! changed.wait_for (lk, holdLimit, [this] { return open || credit > 0; }))
            ++timeouts;
        else if (! open)
            --credit;
    }

    /** Lets every block through from now on. */
    void openFully()
    {
        const std::lock_guard<std::mutex> lk (m);
        open = true;
        changed.notify_all();
    }

    /** True once at least n blocks have reached the gate, false after the deadline. */
    bool waitForEntered (int64_t n, std::chrono::milliseconds deadline)
    {
        std::unique_lock<std::mutex> lk (m);
        return changed.wait_for (lk, deadline, [&] { return entered >= n; });
    }

    int64_t enteredCount() const
    {
        const std::lock_guard<std::mutex> lk (m);
        return entered;
    }

    int timeoutCount() const
    {
        const std::lock_guard<std::mutex> lk (m);
        return timeouts;
    }

private:
    mutable std::mutex m;
    std::condition_variable changed;
    bool open = false;
    int64_t credit = 0;
    int64_t entered = 0;
    int timeouts = 0;
};

/** Scales by the first parameter value, one block at a time through a gate, and notes the
    value of its first apply so a test can tell which request made it. */
class GatedPort : public TestPort
{
public:
    GatedPort (Gate& g, std::vector<float>& firstValues, std::mutex& valuesLock)
        : gate (g), seen (firstValues), seenLock (valuesLock)
    {
    }

    void apply (const float* values) override
    {
        if (! applied)
        {
            const std::lock_guard<std::mutex> lk (seenLock);
            seen.push_back (values[0]);
        }

        applied = true;
        gain = values[0];
    }

    void process (float* left, float* right, int n) override
    {
        gate.pass();

        for (int i = 0; i < n; ++i)
        {
            left[i] *= gain;
            right[i] *= gain;
        }
    }

private:
    Gate& gate;
    std::vector<float>& seen;
    std::mutex& seenLock;
    bool applied = false;
    float gain = 1.0f;
};

/** A unit with one parameter whose port factory makes what make returns and counts its calls. */
struct FakeUnit
{
    explicit FakeUnit (std::function<std::unique_ptr<Port>()> make)
    {
        ParamSpec p;
        p.id = "level";
        p.name = "Level";
        spec.params.push_back (p);
        spec.portFactory = [this, make = std::move (make)]
        {
            ++factoryCalls;
            return make();
        };
    }

    FakeUnit (const FakeUnit&) = delete;

    UnitSpec spec;
    std::atomic<int> factoryCalls { 0 };
};

/** Polls a probe until it hands over a result; false when none came before the deadline. */
template <typename Probe, typename Result>
bool takeWithin (Probe& probe, Result& out, std::chrono::milliseconds deadline)
{
    const auto until = std::chrono::steady_clock::now() + deadline;

    while (! probe.take (out))
    {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    return true;
}

} // namespace tallowfen::hw::test
