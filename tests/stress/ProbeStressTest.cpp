#include "AudioThread.h"
#include "HwProbe.h"
#include "HwProcessor.h"
#include "KestrinePort.h"
#include "Unit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <tuple>

using namespace tallowfen;
using namespace std::chrono_literals;

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr auto deadline = 300s; // sanitizer builds run the unit many times slower

const std::function<bool()> never = []
{ return false; };

bool same (const hw::SineCapture& a, const hw::SineCapture& b)
{
    return a.sampleRate == b.sampleRate && a.frequency == b.frequency && a.amplitude == b.amplitude
           && a.input == b.input && a.output == b.output && a.harmonicsDb == b.harmonicsDb
           && a.fundamentalDb == b.fundamentalDb && a.thdPercent == b.thdPercent;
}

// Takes every result a probe publishes until it is idle with nothing left to take.
template <typename Probe, typename Result>
bool drain (Probe& probe, std::vector<Result>& taken, std::chrono::steady_clock::time_point until)
{
    while (std::chrono::steady_clock::now() < until)
    {
        Result r;
        if (probe.take (r))
            taken.push_back (std::move (r));

        const auto s = probe.status();
        if (! s.pending && ! s.busy && ! s.ready)
            return true;

        std::this_thread::sleep_for (2ms);
    }

    return false;
}

// Two probes measure private ports of the real unit on their own threads while the processor
// runs its port on an audio thread and the requests keep changing. Whatever the probes publish
// is bit for bit what the same request gives when measured alone, so nothing leaks between
// the ports (shared tables, statics) and the threads; ThreadSanitizer builds report any race.
TEST (ProbeStress, ProbesMeasureTheRealUnitWhileTheProcessorRuns)
{
    hw::Processor proc (kestrine::makeUnit());
    proc.prepareToPlay (sampleRate, blockSize);

    std::vector<float> defaults;
    for (auto* p : proc.unitParameters())
        defaults.push_back (p->getValue());

    // Threshold down and ratio up compress the tone; the last request runs oversampled.
    std::vector<std::vector<float>> requests;
    const std::tuple<float, float, float> settings[] = { { 0.2f, 0.6f, 0.0f }, { 0.5f, 1.0f, 0.0f }, { 0.3f, 0.2f, 1.0f } };
    for (const auto& [threshold, ratio, quality] : settings)
    {
        auto v = defaults;
        v[(size_t) kestrine::KestrinePort::threshold] = threshold;
        v[(size_t) kestrine::KestrinePort::ratio] = ratio;
        v[(size_t) kestrine::KestrinePort::quality] = quality;
        requests.push_back (v);
    }

    test::AudioThread audio (proc, blockSize, 0.5f);

    std::vector<hw::ProbeCurve> curves;
    std::vector<hw::SineCapture> captures;
    bool drained = false;
    {
        hw::TransferProbe transfer (proc.unit);
        hw::SineProbe sine (proc.unit);

        for (const auto& v : requests)
        {
            transfer.request (v, sampleRate, false);
            sine.request (v, sampleRate, false);
            std::this_thread::sleep_for (30ms);

            hw::ProbeCurve curve;
            if (transfer.take (curve))
                curves.push_back (curve);
            hw::SineCapture capture;
            if (sine.take (capture))
                captures.push_back (capture);
        }

        const auto until = std::chrono::steady_clock::now() + deadline;
        drained = drain (transfer, curves, until) && drain (sine, captures, until);
    }

    audio.stop();

    ASSERT_TRUE (drained);
    EXPECT_GT (audio.blocks(), 0);

    std::vector<hw::ProbeCurve> aloneCurves;
    std::vector<hw::SineCapture> aloneCaptures;
    for (const auto& v : requests)
    {
        aloneCurves.push_back (hw::TransferProbe::measure (proc.unit, v, sampleRate, never));
        aloneCaptures.push_back (hw::SineProbe::measure (proc.unit, v, sampleRate, false, never));
    }

    ASSERT_FALSE (curves.empty());
    EXPECT_EQ (curves.back(), aloneCurves.back());
    for (const auto& c : curves)
        EXPECT_NE (std::find (aloneCurves.begin(), aloneCurves.end(), c), aloneCurves.end());

    ASSERT_FALSE (captures.empty());
    EXPECT_TRUE (same (captures.back(), aloneCaptures.back()));
    for (const auto& c : captures)
        EXPECT_TRUE (std::any_of (aloneCaptures.begin(), aloneCaptures.end(), [&] (const auto& a)
                                  { return same (a, c); }));

    for (const auto& curve : aloneCurves)
    {
        ASSERT_EQ (curve.size(), 21u);
        for (size_t i = 0; i < curve.size(); ++i)
            EXPECT_NEAR (curve[i].first, -60.0 + 3.0 * (double) i, 0.02);
    }

    // The settings really differ: compression at -30 dBFS input is not the same everywhere.
    EXPECT_NE (aloneCurves[0][10].second, aloneCurves[1][10].second);
}

} // namespace
