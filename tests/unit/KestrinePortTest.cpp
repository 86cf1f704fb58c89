/*
 * Tests KestrinePort, the adapter between normalised parameter values and the quenfold engine.
 * They cover how apply() maps each value onto engine settings, that prepare, reconfigure, stop and
 * refused rates keep settings and output together, and that output does not change with host block
 * size, prepared block size, thread or a missing channel. The helpers below share one call order:
 * apply() the values, prepare() the rate and block size, then apply() and process() per host
 * block. Reference mode is checked against a copy of the engine driven by hand, and an allocation
 * counter watches apply and process.
 */
#include "KestrinePort.h"
#include "AllocationCounter.h"
#include "Parameters.h"
#include "Unit.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using kestrine::KestrinePort;

namespace
{
// The rate every port is prepared at unless a test names another; the refused-rate test expects
// the engine to stay at it.
constexpr double rate = 48000.0;

using K = KestrinePort;
using Values = std::array<float, KestrinePort::numParameters>;

// Every parameter at its default, normalised.
constexpr Values defaults { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.5f, 1.0f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f };

// Settings that make the engine work hard: deep threshold, fast attack, detector colouring,
// transient blend, turbo, transformers and 2x.
Values busy()
{
    auto v = defaults;
    v[K::threshold] = 0.1f;
    v[K::attack] = 0.2f;
    v[K::ratio] = 0.6f;
    v[K::release] = 0.25f;
    v[K::makeup] = 0.3f;
    v[K::mix] = 0.8f;
    v[K::scHpf] = 0.2f;
    v[K::boost] = 0.5f;
    v[K::mid] = 0.7f;
    v[K::high] = 0.6f;
    v[K::transMix] = 0.4f;
    v[K::transTilt] = 0.8f;
    // Turbo, xformer and quality at 1 all lie at or above the 0.5 switch point the mapping cases
    // show, so busy() runs at 2x with 64 samples of latency.
    v[K::turbo] = 1.0f;
    v[K::xformer] = 1.0f;
    v[K::quality] = 1.0f;
    return v;
}

// Drums-like test signal: a decaying low tone with bursts of noise, different per channel.
std::pair<std::vector<float>, std::vector<float>> program (int n)
{
    // A fixed seed makes every call with the same n return the same samples, which lets tests
    // compare outputs of separate runs bit for bit.
    std::mt19937 gen (7);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> l ((size_t) n), r ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        // t restarts every 6000 samples (125 ms at 48 kHz), so each hit decays to exp(-12 × 0.125)
        // ≈ 0.22 of its start before the next one begins.
        const auto t = (double) (i % 6000) / rate;
        const auto env = std::exp (-t * 12.0);
        // Left and right differ in tone (70 Hz against 90 Hz), in mix, and in noise, because they
        // draw alternately from the one generator.
        l[(size_t) i] = (float) (0.8 * env * std::sin (2.0 * juce::MathConstants<double>::pi * 70.0 * t) + 0.2 * env * dist (gen));
        r[(size_t) i] = (float) (0.6 * env * std::sin (2.0 * juce::MathConstants<double>::pi * 90.0 * t) + 0.3 * env * dist (gen));
    }
    return { l, r };
}

std::unique_ptr<KestrinePort> preparedPort (const Values& v, int maxBlock)
{
    // Values are applied before prepare, as the tests expect the prepared engine to carry them
    // already.
    auto port = std::make_unique<KestrinePort>();
    port->apply (v.data());
    port->prepare (rate, maxBlock);
    return port;
}

// Processes a signal in host blocks of the given size, applying the values before each one.
void run (KestrinePort& port, const Values& v, std::vector<float>& l, std::vector<float>& r, int hostBlock)
{
    // The last host block can be short: 1000 samples in blocks of 512 run as 512 and then 488.
    for (size_t start = 0; start < l.size(); start += (size_t) hostBlock)
    {
        const auto n = (int) std::min ((size_t) hostBlock, l.size() - start);
        // Applying the same values before every block mirrors a host that sends parameters per
        // block; tests that need unchanged settings rely on repeated applies changing nothing.
        port.apply (v.data());
        port.process (l.data() + start, r.data() + start, n);
    }
}

// A copy of a signal as a fresh port prepared for maxBlock samples returns it.
std::pair<std::vector<float>, std::vector<float>> processed (const Values& v, int maxBlock, std::vector<float> l, std::vector<float> r, int hostBlock)
{
    // l and r arrive by value, so the caller's input stays untouched for comparison.
    auto port = preparedPort (v, maxBlock);
    run (*port, v, l, r, hostBlock);
    return { std::move (l), std::move (r) };
}
} // namespace

TEST (KestrinePort, ApplyMapsNormalisedValuesOntoTheEngine)
{
    using Engine = quenfold::Engine;
    using Read = double (*) (const Engine&);

    // One mapping check: the steps to apply, whether the port is in reference mode, which engine
    // field to read and the value it must hold.
    struct Case
    {
        const char* what;
        std::vector<std::pair<int, float>> steps; // one apply() per step, on top of the defaults
        // Set with setReference() before any apply, so the trims are skipped from the first
        // mapping on.
        bool reference;
        Read read;
        // Expected values are in the engine's own units: gains as linear factors, so boost at +10
        // dB is 10^(10/20) ≈ 3.1623 and makeup at +15 dB ≈ 5.6234; times in ms; switches as 0 or
        // 1.
        double expected;
    };

    // The attack cases imply six positions over 0..1: 0.29 × 5 = 1.45 rounds to position 1 (0.3
    // ms), 0.3 × 5 = 1.5 rounds up to position 2 (10 ms), and 0.6 and 0.8 give 30 and 100 ms.
    const Read attackMs = [] (const Engine& e)
    { return e.attackMs; };
    // Ratio positions go the same way: 0.3 × 5 = 1.5 becomes position 2 (3:1, knee 0.8), 0.6
    // becomes 4:1 (knee 0.7), 1 becomes 10:1 (knee 0.3).
    const Read ratioValue = [] (const Engine& e)
    { return e.ratio; };
    const Read knee = [] (const Engine& e)
    { return e.kneeFactor; };
    // Release uses five positions: 0.25 × 4 = 1 gives 300 ms, 0.375 × 4 = 1.5 rounds up to 600 ms,
    // and the top position reads as 2000 ms.
    const Read releaseMs = [] (const Engine& e)
    { return e.releaseMs; };
    // oversampling reads 0 at 1x and 2 at 2x; the switch point is 0.5, so 0.49 falls back to 1x.
    const Read oversampling = [] (const Engine& e)
    { return (double) e.oversampling; };
    const Read latency = [] (const Engine& e)
    { return e.latency; };
    // The dial spans -15..15; without reference mode a trim lifts the low end (0 gives -14.8997
    // instead of -15) and 0.5 gives 0.1003 instead of 0, while the top stays at 15.
    const Read dial = [] (const Engine& e)
    { return e.thresholdDial; };
    // The sidechain filter spans 20..500; the trim pulls the top down to 494.43 and leaves the
    // bottom at 20.
    const Read hpf = [] (const Engine& e)
    { return e.scHpf; };
    // 0.49999997 is the float just below 0.5, so the turbo cases pin the switch point to exactly
    // 0.5, inclusive.
    const Read turboFilters = [] (const Engine& e)
    { return (double) e.turboFilters; };
    const Read stereoLink = [] (const Engine& e)
    { return (double) e.stereoLink; };
    const Read inXf = [] (const Engine& e)
    { return (double) e.inputTransformer; };
    const Read outXf = [] (const Engine& e)
    { return (double) e.outputTransformer; };

    // Rounded threshold and sidechain values come from evaluating the mapping offline with
    // 32-bit roundings; the ranges, times and ratios are the unit's own.
    const Case cases[] = {
        { "attack 0.3 rounds 1.5 up to position 2", { { K::attack, 0.3f } }, false, attackMs, 10.0 },
        { "attack 0.29 is position 1", { { K::attack, 0.29f } }, false, attackMs, 0.3 },
        { "attack 0 is the fastest", { { K::attack, 0.0f } }, false, attackMs, 0.1 },
        { "attack 1 reads 30 but runs 300 ms", { { K::attack, 1.0f } }, false, attackMs, 300.0 },
        { "attack out of range keeps the previous time", { { K::attack, 0.3f }, { K::attack, 1.2f } }, false, attackMs, 10.0 },
        { "attack below range keeps the previous time", { { K::attack, 0.8f }, { K::attack, -0.2f } }, false, attackMs, 100.0 },
        { "attack NaN keeps the previous time", { { K::attack, 0.6f }, { K::attack, NAN } }, false, attackMs, 30.0 },
        { "ratio 0.3 is 3:1", { { K::ratio, 0.3f } }, false, ratioValue, 3.0 },
        { "ratio 0.3 knee", { { K::ratio, 0.3f } }, false, knee, 0.8 },
        { "ratio 1 is 10:1", { { K::ratio, 1.0f } }, false, ratioValue, 10.0 },
        { "ratio 1 knee", { { K::ratio, 1.0f } }, false, knee, 0.3 },
        { "ratio out of range keeps ratio", { { K::ratio, 0.6f }, { K::ratio, 1.2f } }, false, ratioValue, 4.0 },
        { "ratio out of range keeps knee", { { K::ratio, 0.6f }, { K::ratio, 1.2f } }, false, knee, 0.7 },
        { "release 0.375 rounds 1.5 up to .6 s", { { K::release, 0.375f } }, false, releaseMs, 600.0 },
        { "release Auto is 2 s", { { K::release, 1.0f } }, false, releaseMs, 2000.0 },
        { "release out of range keeps the time", { { K::release, 0.25f }, { K::release, 1.2f } }, false, releaseMs, 300.0 },
        { "quality 0.5 is 2x", { { K::quality, 0.5f } }, false, oversampling, 2.0 },
        { "quality 0.5 latency", { { K::quality, 0.5f } }, false, latency, 64.0 },
        { "quality 0.49 is 1x", { { K::quality, 1.0f }, { K::quality, 0.49f } }, false, oversampling, 0.0 },
        { "quality 0.49 latency", { { K::quality, 1.0f }, { K::quality, 0.49f } }, false, latency, 0.0 },
        { "quality out of range keeps 2x", { { K::quality, 1.0f }, { K::quality, 2.0f } }, false, oversampling, 2.0 },
        { "threshold 1 is held at the top", { { K::threshold, 1.0f } }, false, dial, 15.0 },
        { "threshold 0 is raised by the trim", { { K::threshold, 0.0f } }, false, dial, -14.89971428643912 },
        { "threshold 0.5 with the trim", { { K::threshold, 0.5f } }, false, dial, 0.10028600692749023 },
        { "reference threshold 0", { { K::threshold, 0.0f } }, true, dial, -15.0 },
        { "reference threshold 0.5", { { K::threshold, 0.5f } }, true, dial, 0.0 },
        { "scHpf 1 is lowered by the trim", { { K::scHpf, 1.0f } }, false, hpf, 494.4349956512451 },
        { "scHpf 0.5 with the trim", { { K::scHpf, 0.5f } }, false, hpf, 257.10620403289795 },
        { "scHpf 0 is held at the bottom", { { K::scHpf, 0.0f } }, false, hpf, 20.0 },
        { "reference scHpf 1", { { K::scHpf, 1.0f } }, true, hpf, 500.0 },
        { "boost 1 is +10 dB", { { K::boost, 1.0f } }, false, [] (const Engine& e)
          { return e.boost; },
          3.1622776601683795 },
        { "makeup 1 is +15 dB", { { K::makeup, 1.0f } }, false, [] (const Engine& e)
          { return e.makeup; },
          5.623413251903491 },
        { "mid 0.3", { { K::mid, 0.3f } }, false, [] (const Engine& e)
          { return e.midDb; },
          -2.3999998569488525 },
        { "high 0.3", { { K::high, 0.3f } }, false, [] (const Engine& e)
          { return e.high; },
          30.000001192092896 },
        { "mix 0.3", { { K::mix, 0.3f } }, false, [] (const Engine& e)
          { return e.mix; },
          0.30000001192092896 },
        { "transMix 0.3", { { K::transMix, 0.3f } }, false, [] (const Engine& e)
          { return e.transMix; },
          0.30000001192092896 },
        { "transTilt 1", { { K::transTilt, 1.0f } }, false, [] (const Engine& e)
          { return e.tiltDb; },
          6.0 },
        { "turbo at 0.5 sets the filters", { { K::turbo, 0.5f } }, false, turboFilters, 1.0 },
        { "turbo at 0.5 links", { { K::turbo, 0.5f } }, false, stereoLink, 1.0 },
        { "turbo just under 0.5 is off", { { K::turbo, 1.0f }, { K::turbo, 0.49999997f } }, false, turboFilters, 0.0 },
        { "turbo just under 0.5 unlinks", { { K::turbo, 1.0f }, { K::turbo, 0.49999997f } }, false, stereoLink, 0.0 },
        { "xformer at 0.5 sets the input", { { K::xformer, 0.5f } }, false, inXf, 1.0 },
        { "xformer at 0.5 sets the output", { { K::xformer, 0.5f } }, false, outXf, 1.0 },
        { "xformer just under 0.5 input off", { { K::xformer, 1.0f }, { K::xformer, 0.49999997f } }, false, inXf, 0.0 },
        { "xformer just under 0.5 output off", { { K::xformer, 1.0f }, { K::xformer, 0.49999997f } }, false, outXf, 0.0 },
    };

    // Each case gets a fresh port, so no case inherits settings from the one before it.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        KestrinePort port;
        port.setReference (c.reference);
        EXPECT_EQ (port.isReference(), c.reference);

        // Steps build on each other: "attack out of range" first applies 0.3 (10 ms), then 1.2,
        // and the engine must still read 10 ms.
        auto v = defaults;
        for (const auto& [index, value] : c.steps)
        {
            v[(size_t) index] = value;
            port.apply (v.data());
        }

        EXPECT_DOUBLE_EQ (c.read (port.getEngine()), c.expected);
        // Whatever is applied, the engine stays enabled and keeps its external sidechain off.
        EXPECT_EQ (port.getEngine().enabled, 1);
        EXPECT_EQ (port.getEngine().externalSidechain, 0);
    }
}

TEST (KestrinePort, ReadsLatencyAndGainReduction)
{
    auto v = defaults;
    auto port = preparedPort (v, 512);
    // Defaults run at 1x, so there is no latency; with no signal yet there is no gain reduction
    // either.
    EXPECT_EQ (port->latencySamples(), 0);
    EXPECT_EQ (port->gainReductionDb(), 0.0f);

    v[K::quality] = 0.5f;
    port->apply (v.data());
    // Latency follows the quality switch on apply() alone, without a new prepare.
    EXPECT_EQ (port->latencySamples(), 64);

    // A hot signal far over a deep threshold pulls the gain down, never below -120 dB.
    v = busy();
    // One second at 48 kHz, then raised by 12 dB (×4) so it sits far over busy()'s threshold.
    auto [l, r] = program (48000);
    for (auto* ch : { &l, &r })
        for (auto& x : *ch)
            x *= 4.0f;
    run (*port, v, l, r, 512);
    EXPECT_LT (port->gainReductionDb(), -1.0f);
    EXPECT_GE (port->gainReductionDb(), -120.0f);
    // The reading is 20·log10 of the engine's gainState clamped to [1e-6, 1]: 1e-6 sets the -120
    // dB floor, a state above 1 reads 0 dB, and a state of 0.5 reads about -6.02 dB.
    EXPECT_FLOAT_EQ (port->gainReductionDb(),
                     (float) (20.0 * std::log10 (std::max (std::min (port->getEngine().gainState, 1.0), 1e-6))));
}

TEST (KestrinePort, ReconfigureAndStopKeepTheSettings)
{
    const auto v = busy();
    auto port = preparedPort (v, 512);
    // busy()'s attack 0.2 × 5 = 1 is position 1, 0.3 ms; it and the 2x latency must survive the
    // new rate and block size.
    port->reconfigure (96000.0, 128);
    EXPECT_EQ (port->getEngine().sampleRate, 96000.0);
    EXPECT_EQ (port->getEngine().attackMs, 0.3);
    EXPECT_EQ (port->latencySamples(), 64);

    port->stop();
    EXPECT_EQ (port->getEngine().sampleRate, 96000.0);
    // busy()'s ratio 0.6 is 4:1, still set after stop().
    EXPECT_EQ (port->getEngine().ratio, 4.0);

    // After a stop the port runs the same block the same way again.
    const auto [inL, inR] = program (1024);
    // A fresh port set up the same way, to show that the stopped port starts over from the same
    // state.
    auto fresh = preparedPort (v, 512);
    fresh->reconfigure (96000.0, 128);
    auto l1 = inL, r1 = inR, l2 = inL, r2 = inR;
    run (*fresh, v, l1, r1, 1024);
    run (*port, v, l2, r2, 1024);
    EXPECT_EQ (l1, l2);
    EXPECT_EQ (r1, r2);
}

TEST (KestrinePort, RefusedRateKeepsEngineAndOutputStageTogether)
{
    // A rate the engine refuses must not reach the output coupling filters either: the port
    // keeps running at the last good rate as a whole.
    const auto v = busy();
    const auto [inL, inR] = program (2048);
    // Output of a port that never saw the bad rate, used as the standard every refused call must
    // match bit for bit.
    auto expected = processed (v, 512, inL, inR, 512);

    for (double bad : { std::numeric_limits<double>::quiet_NaN(), 0.0, -48000.0, std::numeric_limits<double>::infinity() })
    {
        SCOPED_TRACE (bad);
        // Both entry points that take a rate must refuse it in the same way.
        for (bool reconfigure : { false, true })
        {
            auto port = preparedPort (v, 512);
            if (reconfigure)
                port->reconfigure (bad, 512);
            else
                port->prepare (bad, 512);
            // The engine keeps the 48 kHz it was prepared at before the refused call.
            EXPECT_EQ (port->getEngine().sampleRate, rate);

            auto l = inL, r = inR;
            run (*port, v, l, r, 512);
            EXPECT_EQ (l, expected.first);
            EXPECT_EQ (r, expected.second);
        }
    }
}

TEST (KestrinePort, ChunkSizeDoesNotChangeTheOutput)
{
    const auto v = busy();
    const auto [inL, inR] = program (4096);

    // One 4096-sample call on a port prepared for 4096 serves as the baseline.
    const auto reference = processed (v, 4096, inL, inR, 4096);
    // The baseline must differ from the input, or the comparisons below would pass with a port
    // that does nothing.
    EXPECT_NE (reference.first, inL);

    // 300 does not divide 4096 (13 × 300 + 196), and 1 forces the smallest chunks; every one must
    // still match the baseline exactly, though each host block exceeds the prepared size.
    for (int prepared : { 256, 300, 1 })
    {
        SCOPED_TRACE (prepared);
        EXPECT_EQ (processed (v, prepared, inL, inR, 4096), reference);
    }
}

TEST (KestrinePort, ProcessBeforePrepareLeavesTheBlock)
{
    KestrinePort port;
    const auto v = busy();
    port.apply (v.data());

    const auto [inL, inR] = program (1000);
    auto l = inL, r = inR;
    // Without prepare, process() must leave the samples as they came in, even after apply().
    port.process (l.data(), r.data(), (int) l.size());
    EXPECT_EQ (l, inL);
    EXPECT_EQ (r, inR);
}

TEST (KestrinePort, MissingChannelIsSilenceAndStaysUnwritten)
{
    const auto v = busy();
    const auto [inL, inR] = program (2048);
    const std::vector<float> silence (inL.size(), 0.0f);

    // With one channel missing, the other comes out as it does next to a silent channel.
    for (const bool leftMissing : { false, true })
    {
        SCOPED_TRACE (leftMissing ? "left missing" : "right missing");
        // The standard: a normal stereo run in which the missing side is replaced by silence.
        const auto [expectedL, expectedR] =
            processed (v, 512, leftMissing ? silence : inL, leftMissing ? inR : silence, 512);

        auto present = leftMissing ? inR : inL;
        auto missing = preparedPort (v, 512);
        // 2048 samples give exactly four blocks of 512, so every call passes 512.
        for (size_t start = 0; start < present.size(); start += 512)
        {
            missing->apply (v.data());
            auto* block = present.data() + start;
            // The absent side is passed as nullptr; the present block is processed in place.
            missing->process (leftMissing ? nullptr : block, leftMissing ? block : nullptr, 512);
        }
        EXPECT_EQ (present, leftMissing ? expectedR : expectedL);
    }
}

TEST (KestrinePort, ReferenceModeSkipsEveryTrim)
{
    auto v = busy();
    // Threshold 0 and sidechain filter 1 are where the trims show, as the mapping cases list:
    // -14.8997 against -15 and 494.43 against 500.
    v[K::threshold] = 0.0f;
    v[K::scHpf] = 1.0f;

    auto trimmed = preparedPort (v, 512);
    KestrinePort reference;
    // Reference mode is set before the first apply, so the engine is never set with the trims.
    reference.setReference (true);
    reference.apply (v.data());
    reference.prepare (rate, 512);

    EXPECT_EQ (reference.getEngine().thresholdDial, -15.0);
    EXPECT_EQ (reference.getEngine().scHpf, 500.0);

    // The reference port's output is the engine's own: a copy of its engine, driven by hand
    // over the same chunks, gives the same samples.
    auto engine = reference.getEngine();
    auto [l, r] = program (2048);
    auto refL = l, refR = r;
    run (reference, v, refL, refR, 512);

    std::vector<float> bareL (l.size()), bareR (r.size());
    for (size_t start = 0; start < l.size(); start += 512)
    {
        // Equality below requires the port to run prologue() once per 512-sample block and then
        // sample() for each sample, with the two extra inputs at zero.
        engine.prologue();
        for (size_t j = start; j < start + 512; ++j)
        {
            double outL = 0.0, outR = 0.0;
            engine.sample (l[j], r[j], 0.0, 0.0, outL, outR);
            // The engine computes in double; the samples are narrowed to float as the port's
            // buffers hold them.
            bareL[j] = (float) outL;
            bareR[j] = (float) outR;
        }
    }
    EXPECT_EQ (refL, bareL);
    EXPECT_EQ (refR, bareR);

    // With the trims the same input comes out differently.
    auto tl = l, tr = r;
    run (*trimmed, v, tl, tr, 512);
    // Both channels must change, or the trims would not reach the signal.
    EXPECT_NE (tl, refL);
    EXPECT_NE (tr, refR);
}

TEST (KestrinePort, PortsMadeOnSeveralThreadsAreIndependent)
{
    const auto v = busy();
    const auto [inL, inR] = program (8192);

    // A single-threaded run serves as the standard for every thread.
    const auto [refL, refR] = processed (v, 512, inL, inR, 512);

    constexpr int numThreads = 4;
    std::vector<std::vector<float>> outL (numThreads), outR (numThreads);
    // Each thread counts itself in and then spins until all have arrived, so the ports are built
    // and run at the same time.
    std::atomic<int> ready { 0 };
    std::vector<std::thread> threads;

    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back ([&, t]
                              {
            ++ready;
            while (ready.load() < numThreads)
                std::this_thread::yield();

            auto port = std::make_unique<KestrinePort>();
            port->apply (v.data());
            port->prepare (rate, 512);
            outL[(size_t) t] = inL;
            outR[(size_t) t] = inR;
            // Different host block sizes per thread: the same output regardless.
            run (*port, v, outL[(size_t) t], outR[(size_t) t], 128 << (t % 3)); });

    for (auto& th : threads)
        th.join();

    for (int t = 0; t < numThreads; ++t)
    {
        SCOPED_TRACE (t);
        // Each thread wrote only its own slot, and the slots are read only after every join.
        EXPECT_EQ (outL[(size_t) t], refL);
        EXPECT_EQ (outR[(size_t) t], refR);
    }
}

TEST (KestrinePort, ApplyAndProcessAllocateNothing)
{
    using tallowfen::test::AllocationCounter;
    // Skips rather than fails where the counter cannot hook allocation.
    if (! AllocationCounter::isAvailable())
        GTEST_SKIP() << AllocationCounter::whyUnavailable();

    auto v = busy();
    auto port = preparedPort (v, 256);
    auto [l, r] = program (1000); // four chunks per block

    // The counter is made after the port and the signal, so only allocations made inside the loops
    // below count.
    AllocationCounter counter;

    const auto block = [&]
    {
        port->apply (v.data());
        port->process (l.data(), r.data(), (int) l.size());
        // The same buffer goes through again with no right channel, which covers the
        // missing-channel path too.
        port->process (l.data(), nullptr, (int) l.size());
        (void) port->gainReductionDb();
        (void) port->latencySamples();
    };

    for (int i = 0; i <= 5; ++i)
    {
        // Attack climbs and ratio falls across all six positions, 0, 0.2, …, 1, so each block
        // changes both.
        v[K::attack] = (float) i / 5.0f;
        v[K::ratio] = (float) (5 - i) / 5.0f;
        block();
    }
    for (int i = 0; i <= 4; ++i)
    {
        // Release visits every position, 0, 0.25, …, 1, including the top one.
        v[K::release] = (float) i / 4.0f;
        block();
    }
    // Quality goes 0 → 1 → 0, switching oversampling on and back off, under each of the four turbo
    // and xformer pairs: 12 blocks.
    for (float q : { 0.0f, 1.0f, 0.0f })
        for (float t : { 0.0f, 1.0f })
            for (float x : { 0.0f, 1.0f })
            {
                v[K::quality] = q;
                v[K::turbo] = t;
                v[K::xformer] = x;
                block();
            }

    // Switching reference mode on and off between blocks must not allocate either.
    port->setReference (true);
    block();
    port->setReference (false);
    block();

    EXPECT_EQ (counter.count(), 0);
}

namespace
{
using Settings = std::map<std::string, double>;

// Every engine setting that apply() writes, by name.
Settings settingsOf (const quenfold::Engine& e)
{
    // Bools and ints become doubles so that every setting compares the same way by name.
    return { { "thresholdDial", e.thresholdDial },
             { "scHpf", e.scHpf },
             { "boost", e.boost },
             { "high", e.high },
             { "makeup", e.makeup },
             { "midDb", e.midDb },
             { "mix", e.mix },
             { "transMix", e.transMix },
             { "tiltDb", e.tiltDb },
             { "attackMs", e.attackMs },
             { "ratio", e.ratio },
             { "kneeFactor", e.kneeFactor },
             { "releaseMs", e.releaseMs },
             { "turboFilters", e.turboFilters },
             { "stereoLink", e.stereoLink },
             { "inputTransformer", e.inputTransformer },
             { "outputTransformer", e.outputTransformer },
             { "oversampling", e.oversampling },
             { "latency", e.latency } };
}

void expectSettings (const Settings& actual, const Settings& expected)
{
    // With equal sizes, every expected name that at() finds means the two maps hold the same
    // names; at() throws for a name actual lacks.
    ASSERT_EQ (actual.size(), expected.size());
    for (const auto& [name, value] : expected)
        EXPECT_DOUBLE_EQ (actual.at (name), value) << name;
}
} // namespace

TEST (KestrinePort, EachParameterOfTheUnitSetsItsOwnEngineSettings)
{
    // The unit's parameters, found by id in the order the host sees them, each moved away from
    // its default: exactly the engine settings it stands for change, to the values
    // port_goldens.py computes. A parameter list and a port that disagree on the order fail here.
    const auto unit = kestrine::makeUnit();
    const auto& params = unit.params;
    // The port indexes values by position, so the unit must list exactly as many parameters as the
    // port reads.
    ASSERT_EQ (params.size(), (size_t) KestrinePort::numParameters);

    // Maps a display value into 0..1 by the parameter's own range: (value - min) / (max - min).
    const auto normalise = [] (const tallowfen::hw::ParamSpec& p, float value)
    { return (value - p.min) / (p.max - p.min); };
    // An id the unit lacks yields -1, which the ASSERT_GE below turns into a failure.
    const auto indexOf = [&params] (const char* id)
    {
        for (size_t i = 0; i < params.size(); ++i)
            if (params[i].id == id)
                return (int) i;
        return -1;
    };

    std::vector<float> atDefaults;
    for (const auto& p : params)
        atDefaults.push_back (normalise (p, p.defaultValue));

    // The engine settings at every parameter's default, e.g. 0.1 ms attack, 1.5:1 ratio, 100 ms
    // release and every switch off.
    const Settings defaultSettings { { "thresholdDial", 15 }, { "scHpf", 20 }, { "boost", 1 }, { "high", 100 }, { "makeup", 1 }, { "midDb", 0 }, { "mix", 1 }, { "transMix", 0 }, { "tiltDb", 0 }, { "attackMs", 0.1 }, { "ratio", 1.5 }, { "kneeFactor", 0.95 }, { "releaseMs", 100 }, { "turboFilters", 0 }, { "stereoLink", 0 }, { "inputTransformer", 0 }, { "outputTransformer", 0 }, { "oversampling", 0 }, { "latency", 0 } };

    struct Row
    {
        const char* id;
        // Listed in unit order, these match this file's defaults array entry by entry, which ties
        // that array to the definitions.
        float normalisedDefault;
        float value; // display units
        // Only these settings may differ from defaultSettings; all others must stay at their
        // defaults.
        Settings moved;
    };
    const Row rows[] = {
        { "threshold", 1.0f, -15, { { "thresholdDial", -14.899714286439121 } } },
        { "attack", 0.0f, 2, { { "attackMs", 10 } } },
        { "ratio", 0.0f, 5, { { "ratio", 10 }, { "kneeFactor", 0.3 } } },
        { "release", 0.0f, 3, { { "releaseMs", 1200 } } },
        { "makeup", 0.0f, 15, { { "makeup", 5.6234132519034912 } } },
        { "mix", 1.0f, 25, { { "mix", 0.25 } } },
        { "scHpf", 0.0f, 500, { { "scHpf", 494.43499565124512 } } },
        { "boost", 0.0f, 5, { { "boost", 1.7782794100389228 } } },
        { "mid", 0.5f, -3, { { "midDb", -3 } } },
        { "high", 1.0f, 25, { { "high", 25 } } },
        { "transMix", 0.0f, 75, { { "transMix", 0.75 } } },
        { "transTilt", 0.5f, 3, { { "tiltDb", 3 } } },
        { "turbo", 0.0f, 1, { { "turboFilters", 1 }, { "stereoLink", 1 } } },
        { "xformer", 0.0f, 1, { { "inputTransformer", 1 }, { "outputTransformer", 1 } } },
        { "quality", 0.0f, 1, { { "oversampling", 2 }, { "latency", 64 } } },
    };

    {
        // A port from the unit's factory; dynamic_cast on a reference throws std::bad_cast if it
        // is not a KestrinePort.
        auto port = unit.portFactory();
        port->apply (atDefaults.data());
        expectSettings (settingsOf (dynamic_cast<KestrinePort&> (*port).getEngine()), defaultSettings);
    }

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id);
        const auto index = indexOf (row.id);
        ASSERT_GE (index, 0);
        EXPECT_EQ (atDefaults[(size_t) index], row.normalisedDefault);

        auto values = atDefaults;
        // Only this one parameter leaves its default, so any other setting that changes fails the
        // comparison.
        values[(size_t) index] = normalise (params[(size_t) index], row.value);
        auto port = unit.portFactory();
        port->apply (values.data());

        auto expected = defaultSettings;
        for (const auto& [name, value] : row.moved)
            expected[name] = value;
        expectSettings (settingsOf (dynamic_cast<KestrinePort&> (*port).getEngine()), expected);
    }
}

TEST (KestrinePort, RangesComeFromTheParameterDefinitions)
{
    // A range changed in the definitions reaches the engine without touching the port.
    auto params = kestrine::makeParameters();
    // With makeup raised to a 24 dB top, a value of 1 gives 10^(24/20) ≈ 15.849.
    params[K::makeup].max = 24.0f;
    // Over -12..12 a value of 0.25 is -12 + 0.25 × 24 = -6 dB.
    params[K::mid].min = -12.0f;
    params[K::mid].max = 12.0f;
    params[K::ratio].max = 4.0f; // a selector with one position fewer

    // The port is built from the edited definitions rather than from its defaults.
    KestrinePort port (params);
    auto v = defaults;
    v[K::makeup] = 1.0f;
    v[K::mid] = 0.25f;
    // 0.75 × 4 = 3 is position 3, which on the shortened selector is still 4:1.
    v[K::ratio] = 0.75f; // position 3 of 0..4
    port.apply (v.data());

    EXPECT_DOUBLE_EQ (port.getEngine().makeup, 15.848931924611133); // 24 dB
    EXPECT_DOUBLE_EQ (port.getEngine().midDb, -6.0);
    EXPECT_DOUBLE_EQ (port.getEngine().ratio, 4.0);
}

TEST (KestrinePort, EveryHostRateGivesFiniteOutputAndRecoversAfterAReset)
{
    // Rates a host may offer, with the defaults and with every setting at an extreme. The
    // detector's sections sit at fixed frequencies that low rates put near or past Nyquist.
    auto extreme = busy();
    extreme[K::threshold] = 0.0f;
    extreme[K::ratio] = 1.0f;
    extreme[K::scHpf] = 1.0f;
    extreme[K::boost] = 1.0f;
    extreme[K::mid] = 1.0f;
    extreme[K::high] = 0.0f;
    extreme[K::transMix] = 1.0f;
    extreme[K::transTilt] = 1.0f;
    extreme[K::makeup] = 1.0f;

    // Every sample must be finite; one NaN or infinity fails the whole buffer.
    const auto finite = [] (const std::vector<float>& x)
    { return std::all_of (x.begin(), x.end(), [] (float s)
                          { return std::isfinite (s); }); };

    // Half a second of loud programme, then half a second of silence, at a rate.
    const auto playAt = [&finite] (KestrinePort& port, const Values& v, double hostRate)
    {
        port.apply (v.data());
        port.prepare (hostRate, 512);
        // Half a second at the host rate, e.g. 4000 samples at 8 kHz; program() times its hits at
        // 48 kHz, so at 8 kHz its 70 Hz tone plays near 11.7 Hz.
        const auto n = (int) (hostRate / 2);
        auto [l, r] = program (n);
        for (auto* ch : { &l, &r })
            for (auto& x : *ch)
                x *= 2.0f;
        run (port, v, l, r, 512);
        EXPECT_TRUE (finite (l) && finite (r));
        EXPECT_TRUE (std::isfinite (port.gainReductionDb()));
        // The loud half must produce real gain reduction at every rate, not merely a finite
        // reading.
        EXPECT_LT (port.gainReductionDb(), 0.0f);

        // Silence afterwards shows that a decaying state stays finite as well.
        std::vector<float> sl ((size_t) n, 0.0f), sr ((size_t) n, 0.0f);
        run (port, v, sl, sr, 512);
        EXPECT_TRUE (finite (sl) && finite (sr));
    };

    // Then back at 48 kHz: the gain reduction a programme gets.
    const auto recovered = [&finite] (KestrinePort& port, const Values& v)
    {
        // A new prepare without a new apply: the settings carry over and only the rate changes.
        port.prepare (rate, 512);
        auto [l, r] = program (4800);
        run (port, v, l, r, 512);
        EXPECT_TRUE (finite (l) && finite (r));
        // The gain reduction after 0.1 s (4800 samples) of programme at 48 kHz.
        return port.gainReductionDb();
    };

    for (const Values* v : { &defaults, static_cast<const Values*> (&extreme) })
    {
        // The reference port goes through the same sequence at 48 kHz, so the only difference from
        // the others is the first rate.
        KestrinePort reference;
        playAt (reference, *v, rate);
        const auto expected = recovered (reference, *v);
        ASSERT_TRUE (std::isfinite (expected));

        for (double hostRate : { 8000.0, 11025.0, 22050.0, 44100.0, 96000.0, 192000.0, 384000.0, 768000.0 })
        {
            SCOPED_TRACE (testing::Message() << hostRate << " Hz, " << (v == &defaults ? "defaults" : "extreme"));
            KestrinePort port;
            playAt (port, *v, hostRate);
            // Within 0.1 dB of the reference, so nothing from the earlier rate lingers after the
            // reset.
            EXPECT_NEAR (recovered (port, *v), expected, 0.1);
        }
    }
}
