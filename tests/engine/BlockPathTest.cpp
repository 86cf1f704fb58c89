/*
 * Checks that Engine::process, run over a whole buffer, matches Engine::sample called frame by
 * frame to within 1e-8, with the AVX2 case skipped when the processor can't run it. programmes
 * builds 45 cases from three rates, both oversampling settings and a range of settings. Each case
 * has a setup that runs before prepare and a hook that runs before every block. largestDifference
 * drives two engines in lockstep: before each block, both get the hook and then prologue, so they
 * always see the same settings. A second test requires exact equality when the external sidechain
 * is on.
 */
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using quenfold::Engine;

namespace
{
// The block path may differ from the frame path only by rounding: -160 dBFS.
constexpr double tolerance = 1e-8;

/** A programme: its rate, the settings before the first block and the changes a host makes
    between blocks (block index given). */
struct Programme
{
    // Printed with a failing expectation to say which programme broke.
    std::string name;
    // Passed to prepare, and to reset by the resetting programme.
    double rate;
    // Runs before prepare, so the engine starts from these settings.
    std::function<void (Engine&)> setup;
    // Receives the block index, which lets each programme cycle its settings on its own period.
    std::function<void (Engine&, int)> betweenBlocks;
};

void compressing (Engine& e) { quenfold::test::compressing (e, -10.0, 0.8); }

// With twice, the oversampling setting is 2, otherwise 0.
void quality (Engine& e, bool twice) { quenfold::test::oversampling (e, twice ? 2 : 0); }

void everyStage (Engine& e)
{
    compressing (e);
    e.inputTransformer = e.outputTransformer = 1;
    e.transMix = 0.5;
}

// Hook for programmes whose settings never change between blocks.
void nothing (Engine&, int) {}

std::vector<Programme> programmes()
{
    std::vector<Programme> list;
    // Each rate gets seven programmes per oversampling setting plus one quality-switch programme:
    // 15 per rate, 45 in all.
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (bool twice : { false, true })
        {
            const std::string tag = std::to_string ((int) rate) + (twice ? " 2x" : " 1x");
            // Wraps a setup so that the oversampling is set before the programme's own settings;
            // twice is captured by value because the closure outlives this iteration.
            const auto at = [twice] (std::function<void (Engine&)> f)
            {
                return [twice, f] (Engine& e)
                {
                    quality (e, twice);
                    f (e);
                };
            };

            list.push_back ({ "defaults " + tag, rate, at ([] (Engine&) {}), nothing });
            list.push_back ({ "compressing " + tag, rate, at (compressing), nothing });
            list.push_back ({ "every stage " + tag, rate, at (everyStage), nothing });
            list.push_back ({ "turbo and boost " + tag, rate, at ([] (Engine& e)
                                                                  {
                                                                       compressing (e);
                                                                       e.turboFilters = e.stereoLink = 1;
                                                                       e.transMix = 1.0;
                                                                       e.boost = 3.16;
                                                                       e.high = 0.0;
                                                                       e.midDb = -6.0;
                                                                       e.scHpf = 500.0; }),
                              nothing });
            list.push_back ({ "tilt and transient mix glides " + tag, rate, at (everyStage), [] (Engine& e, int block)
                              {
                                  // Cycles from -6 dB at block 0 up to +6 dB at block 12, then
                                  // wraps.
                                  e.tiltDb = -6.0 + (block % 13);
                                  // Steps through 0, 0.25, 0.5, 0.75 and 1.
                                  e.transMix = (block % 5) / 4.0;
                              } });
            list.push_back ({ "control moves " + tag, rate, at (compressing), [] (Engine& e, int block)
                              {
                                  const double attacks[] = { 0.1, 0.3, 1.0, 3.0, 10.0, 300.0 };
                                  const double ratios[] = { 1.5, 2.0, 3.0, 4.0, 5.0, 10.0 };
                                  e.attackMs = attacks[block % 6];
                                  e.releaseMs = 100.0 + 50.0 * (block % 7);
                                  // Changes only every second block, e.g. block 5 gives (5 / 2) %
                                  // 6 = 2, so a ratio of 3.0.
                                  e.ratio = ratios[(block / 2) % 6];
                                  e.kneeFactor = 0.3 + 0.1 * (block % 7);
                                  // Ranges from -15 to 15, e.g. block 3 gives 21 % 31 = 21, so a
                                  // dial of 6.
                                  e.thresholdDial = -15.0 + (block * 7) % 31;
                                  e.makeup = 1.0 + 0.5 * (block % 4);
                                  e.mix = (block % 3) / 2.0;
                                  // Toggles both transformers on alternate blocks.
                                  e.inputTransformer = e.outputTransformer = block % 2;
                              } });
            list.push_back ({ "resets " + tag, rate, at (everyStage), [rate] (Engine& e, int block)
                              {
                                  // Resets before blocks 3, 7, 11 and so on, at the programme's
                                  // own rate.
                                  if (block % 4 == 3)
                                      e.reset (rate);
                              } });
        }

        // Not wrapped by at, because the hook sets the oversampling itself: blocks 0 to 2 run at
        // the 0 setting, 3 to 5 at 2, and so on.
        list.push_back ({ "quality switches " + std::to_string ((int) rate), rate, everyStage, [] (Engine& e, int block)
                          {
                              quality (e, (block / 3) % 2 == 1);
                              e.dryGainL = block % 2 == 0 ? 1.0f : 0.5f;
                          } });
    }
    return list;
}

/** Loud two-tone programme, a burst of louder hits, then silence long enough to reach
    subnormal states, with one non-finite host sample. */
void input (int i, double& l, double& r)
{
    quenfold::test::programme (i, l, r);
    // Boosts the last 499 frames of every 3000; the right channel is also inverted.
    if (i % 3000 > 2500)
    {
        l *= 2.0;
        r *= -1.5;
    }
    // From frame 12001 to the end of the 24000 frames, only silence, so both paths must decay the
    // same way.
    if (i > 12000)
        l = r = 0.0;
    // Both engines get the NaN, so their non-finite handling must agree too.
    if (i == 4321)
        l = std::numeric_limits<double>::quiet_NaN();
}

// Odd and even sizes, a single frame, and sizes across the block path's run of frames.
const int blockSizes[] = { 512, 1, 7, 64, 65, 300, 128, 33, 2 };

/** Largest difference between the frame path and the block path over the programme. */
double largestDifference (const Programme& p, Engine::Isa isa, bool& isaAvailable)
{
    Engine frames, block;
    for (Engine* e : { &frames, &block })
    {
        p.setup (*e);
        quenfold::test::prepare (*e, p.rate);
    }
    // Only the block engine is switched; the frame engine stays on its default.
    isaAvailable = block.useIsa (isa);

    constexpr int total = 24000;
    // Sized for 512, the largest block size.
    std::vector<double> inL (512), inR (512), outL (512), outR (512);
    double worst = 0.0;
    int done = 0;

    // Block sizes repeat every 1112 frames; after 21 cycles (23352 frames), sizes 512, 1, 7 and 64
    // reach 23936, and the next 65 is cut to 64.
    for (int b = 0; done < total; ++b)
    {
        const int n = std::min (blockSizes[b % std::size (blockSizes)], total - done);
        for (Engine* e : { &frames, &block })
        {
            // Hook before prologue on both engines, so a change made between blocks takes effect
            // for the coming block alike.
            p.betweenBlocks (*e, b);
            e->prologue();
        }

        for (int i = 0; i < n; ++i)
            input (done + i, inL[(size_t) i], inR[(size_t) i]);

        // In place, as a host buffer would be.
        std::copy_n (inL.begin(), n, outL.begin());
        std::copy_n (inR.begin(), n, outR.begin());
        block.process (outL.data(), outR.data(), outL.data(), outR.data(), n);

        for (int i = 0; i < n; ++i)
        {
            double l = 0.0, r = 0.0;
            // A zero sidechain, matching process, which is given no sidechain buffers.
            frames.sample (inL[(size_t) i], inR[(size_t) i], 0.0, 0.0, l, r);
            const double d = std::max (std::fabs (l - outL[(size_t) i]), std::fabs (r - outR[(size_t) i]));
            if (! (d <= worst)) // a NaN on either side counts as the largest difference
                worst = std::isnan (d) ? std::numeric_limits<double>::infinity() : d;
        }

        done += n;
    }
    return worst;
}

class BlockPathTolerance : public testing::TestWithParam<Engine::Isa>
{
};
} // namespace

TEST_P (BlockPathTolerance, EveryProgrammeStaysWithinRoundingOfTheFramePath)
{
    for (const auto& p : programmes())
    {
        bool available = true;
        const double worst = largestDifference (p, GetParam(), available);
        // GTEST_SKIP ends the whole test, so without AVX2 none of the programmes is checked for
        // that parameter.
        if (! available)
            GTEST_SKIP() << "this processor lacks the instruction set";
        EXPECT_LE (worst, tolerance) << p.name;
    }
}

// Names each instance "baseline" or "avx2" instead of an index.
INSTANTIATE_TEST_SUITE_P (BothInstructionSets, BlockPathTolerance, testing::Values (Engine::Isa::baseline, Engine::Isa::avx2), [] (const auto& info)
                          { return std::string (info.param == Engine::Isa::avx2 ? "avx2" : "baseline"); });

// Requires bit-exact equality rather than the tolerance: with an external sidechain, process must
// give the same output as sample with a silent sidechain.
TEST (BlockPath, ExternalSidechainRunsFrameByFrameWithSilentSidechain)
{
    Engine frames, block;
    for (Engine* e : { &frames, &block })
    {
        compressing (*e);
        e->externalSidechain = 1;
        quenfold::test::prepare (*e, 48000.0);
    }

    std::vector<double> l (256), r (256), outL (256), outR (256);
    for (int i = 0; i < 256; ++i)
        quenfold::test::programme (i, l[(size_t) i], r[(size_t) i]);
    // Separate input and output buffers here, unlike the in-place run above.
    block.process (l.data(), r.data(), outL.data(), outR.data(), 256);

    for (size_t i = 0; i < 256; ++i)
    {
        double wantL = 0.0, wantR = 0.0;
        frames.sample (l[i], r[i], 0.0, 0.0, wantL, wantR);
        EXPECT_EQ (outL[i], wantL) << i;
        EXPECT_EQ (outR[i], wantR) << i;
    }
}
