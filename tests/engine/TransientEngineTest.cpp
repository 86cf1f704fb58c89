/*
 * Runs the whole engine on two seconds of synthetic drum hits at 48 kHz, in host-sized chunks, and
 * compares the mean gain reduction over the second second between settings. One test checks that
 * transient boost and tilt alter the gain reduction once transMix blends the transient path in.
 * The other checks that with transMix at 0, boost leaves every output sample unchanged.
 */
#include "Decibels.h"
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kChunk = 256;
constexpr double kPi = 3.14159265358979323846;

/** Four drum hits a second: a decaying 55 Hz kick under a short noise burst. */
std::vector<double> drums (int length)
{
    std::vector<double> x ((size_t) length);
    // A fixed seed gives each run the same noise. The update is a 32-bit linear congruential step
    // that wraps modulo 2³².
    uint32_t seed = 12345;
    for (int n = 0; n < length; ++n)
    {
        // Time since the last hit: the phase restarts every 12000 samples, a quarter second at 48
        // kHz.
        const double t = (n % 12000) / kRate;
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits of the state, scaled to [−1, 1).
        const double noise = (seed >> 8) / double (1 << 24) * 2.0 - 1.0;
        x[(size_t) n] = 0.8 * std::sin (2.0 * kPi * 55.0 * t) * std::exp (-t / 0.08) + 0.3 * noise * std::exp (-t / 0.015);
    }
    return x;
}

struct Settings
{
    double transMix, boostDb, tiltDb;
};

struct Run
{
    std::vector<double> outL, outR;
    double meanGrDb = 0.0; // over the second half, once the detector has settled
};

Run runEngine (Settings s)
{
    quenfold::Engine engine;
    engine.thresholdDial = 0.0; // -22.5 dB: the hits reach a few dB above it
    engine.ratio = 4.0;
    engine.kneeFactor = 0.7;
    engine.releaseMs = 100.0;
    engine.transMix = s.transMix;
    engine.boost = quenfold::dbToGain (s.boostDb);
    engine.tiltDb = s.tiltDb;
    quenfold::test::prepare (engine, kRate);

    const auto x = drums (2 * (int) kRate);
    Run run;
    run.outL.resize (x.size());
    run.outR.resize (x.size());
    double grSum = 0.0;
    int grCount = 0;
    for (size_t start = 0; start < x.size(); start += kChunk)
    {
        // prologue() runs once per 256-frame chunk, so derived values update at chunk boundaries
        // rather than per sample.
        engine.prologue();
        for (size_t n = start; n < std::min (x.size(), start + kChunk); ++n)
        {
            engine.sample (x[n], 0.9 * x[n], 0.0, 0.0, run.outL[n], run.outR[n]);
            // Only the second half counts toward the mean.
            if (n >= x.size() / 2)
            {
                grSum += engine.grDb;
                ++grCount;
            }
        }
    }
    run.meanGrDb = grSum / grCount;
    return run;
}
} // namespace

TEST (TransientEngine, BoostAndTiltChangeTheGainReductionWhenBlendedIn)
{
    struct Case
    {
        const char* what;
        Settings a, b;
    };
    const Case cases[] = {
        { "boost, full blend", { 1.0, 0.0, 0.0 }, { 1.0, 10.0, 0.0 } },
        { "boost, half blend", { 0.5, 0.0, 0.0 }, { 0.5, 10.0, 0.0 } },
        { "tilt, full blend", { 1.0, 5.0, -6.0 }, { 1.0, 5.0, 6.0 } },
        { "tilt, half blend", { 0.5, 5.0, -6.0 }, { 0.5, 5.0, 6.0 } },
    };
    for (const auto& c : cases)
    {
        const auto a = runEngine (c.a);
        const auto b = runEngine (c.b);
        EXPECT_LT (a.meanGrDb, -0.5) << c.what;
        // The two runs must differ by more than a fifth of the larger reduction: −3 dB against −2
        // dB passes (1 > 0.6), while −3 dB against −2.5 dB fails.
        EXPECT_GT (std::abs (a.meanGrDb - b.meanGrDb), 0.2 * std::max (-a.meanGrDb, -b.meanGrDb))
            << c.what << ": " << a.meanGrDb << " vs " << b.meanGrDb;
    }
}

TEST (TransientEngine, BoostIsSilentWithoutTheBlend)
{
    for (double tilt : { -6.0, 0.0, 6.0 })
    {
        const auto reference = runEngine ({ 0.0, 0.0, tilt });
        EXPECT_LT (reference.meanGrDb, -0.5);
        for (double boost : { 3.0, 10.0 })
        {
            const auto boosted = runEngine ({ 0.0, boost, tilt });
            // Exact equality: with no blend, boost must not touch the signal at all.
            EXPECT_EQ (boosted.meanGrDb, reference.meanGrDb);
            for (size_t n = 0; n < reference.outL.size(); ++n)
            {
                ASSERT_EQ (boosted.outL[n], reference.outL[n]) << "tilt " << tilt << ", boost " << boost << ", sample " << n;
                ASSERT_EQ (boosted.outR[n], reference.outR[n]) << "tilt " << tilt << ", boost " << boost << ", sample " << n;
            }
        }
    }
}
