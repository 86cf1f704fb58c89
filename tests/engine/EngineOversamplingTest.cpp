/*
 * Checks the engine's 2x oversampling path at 48 kHz. An impulse through the wet path must come
 * out spread by the two halfband filters and centred 64 samples late. The dry path must be a pure
 * 64-sample delay, and the two paths must line up so that a blend stays flat. Further cases pin
 * the level of a constant through both filters, how many smoother steps each frame takes at 1x and
 * at 2x, and that switching quality off and on, or resetting, lets no stale audio out of the
 * filter lines.
 */
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

using quenfold::Engine;

namespace
{
// Oversampling and mix are set before prepare, so the reset and prologue inside it see the final
// mode; a factor of 2 also sets the 64-sample latency.
Engine makeEngine (int32_t oversampling, double mix)
{
    Engine e;
    quenfold::test::oversampling (e, oversampling);
    e.mix = mix;
    quenfold::test::prepare (e, 48000.0);
    return e;
}

// Returns the index of the largest magnitude. On ties the earliest index wins, because only a
// strictly larger value moves best. An empty vector gives 0.
size_t peakIndex (const std::vector<double>& v)
{
    size_t best = 0;
    for (size_t i = 1; i < v.size(); ++i)
        if (std::fabs (v[i]) > std::fabs (v[best]))
            best = i;
    return best;
}
} // namespace

TEST (EngineOversampling, WetImpulseComesOutSixtyFourSamplesLate)
{
    // The expectations below treat the wet path as linear at this 1e-3 level: each output near the
    // peak is amp times the composite kernel.
    constexpr double amp = 1e-3;
    auto e = makeEngine (2, 1.0);
    const auto out = quenfold::test::run (e, 200, [] (int i, double& l, double& r)
                                          { l = r = (i == 0 ? amp : 0.0); });

    // Up x2 then down through the 129-tap halfbands (numpy, tests/engine/goldens.py).
    EXPECT_EQ (peakIndex (out.left), 64u);
    EXPECT_EQ (peakIndex (out.right), 64u);
    // Five samples of the combined up- and down-sampling kernel around its centre at 64, symmetric
    // about that centre.
    const double composite[] = { -0.016811605188, 0.01698745564, 0.98295206654, 0.01698745564, -0.016811605188 };
    for (int k = 0; k < 5; ++k)
    {
        EXPECT_NEAR (out.left[(size_t) (62 + k)], amp * composite[k], 1e-9) << 62 + k;
        EXPECT_NEAR (out.right[(size_t) (62 + k)], amp * composite[k], 1e-9) << 62 + k;
    }
}

TEST (EngineOversampling, DryImpulseComesOutExactlySixtyFourSamplesLate)
{
    // Mix 0 passes only the dry path, so both channels must equal the input delayed by exactly 64
    // frames. The 1e-14 tolerance leaves no room for any filtering.
    auto e = makeEngine (2, 0.0);
    const auto out = quenfold::test::run (e, 200, [] (int i, double& l, double& r)
                                          {
        l = (i == 0 ? 0.5 : 0.0);
        r = (i == 0 ? -0.25 : 0.0); });

    for (size_t i = 0; i < out.left.size(); ++i)
    {
        EXPECT_NEAR (out.left[i], i == 64 ? 0.5 : 0.0, 1e-14) << i;
        EXPECT_NEAR (out.right[i], i == 64 ? -0.25 : 0.0, 1e-14) << i;
    }
}

TEST (EngineOversampling, HalfMixHasNoCombFiltering)
{
    // Wet and dry are both 64 samples late, so a 50 % blend stays flat up the band.
    for (double hz : { 100.0, 1000.0, 5000.0, 10000.0, 15000.0, 20000.0 })
    {
        auto e = makeEngine (2, 0.5);
        // Angular step per sample; at 1 kHz, w = 2π·1000/48000 ≈ 0.1309 rad.
        const double w = 2.0 * 3.141592653589793 * hz / 48000.0;
        const auto out = quenfold::test::run (e, 9600, [w] (int i, double& l, double& r)
                                              { l = r = 0.01 * std::sin (w * i); });

        double peak = 0.0;
        // Only frames 4800 onward count, once filters and smoothers have settled; a peak of 0.01
        // reads as 0 dB.
        for (size_t i = 4800; i < out.left.size(); ++i)
            peak = std::max (peak, std::fabs (out.left[i]));
        EXPECT_NEAR (20.0 * std::log10 (peak / 0.01), 0.0, 0.05) << hz << " Hz";
    }
}

TEST (EngineOversampling, ConstantInputKeepsItsLevelThroughBothHalfbands)
{
    // Each halfband passes a constant at the sum of its taps; the zero insertion is made up by
    // the gain of 2, so 2x differs from 1x only by that sum squared (0.999988000036).
    auto once = makeEngine (0, 1.0);
    auto twice = makeEngine (2, 1.0);
    const auto constant = [] (int, double& l, double& r)
    { l = r = 0.1; };
    // The 1x run with the same settings is the reference. Dividing the last frames of the two runs
    // cancels whatever gain the rest of the chain applies to the constant.
    const auto a = quenfold::test::run (once, 4000, constant);
    const auto b = quenfold::test::run (twice, 4000, constant);
    EXPECT_NEAR (b.left.back() / a.left.back(), 0.999988000036, 1e-9);
    EXPECT_NEAR (b.right.back() / a.right.back(), 0.999988000036, 1e-9);
}

TEST (EngineOversampling, GainAndMakeupSmoothingStepsPerFrame)
{
    // From an independent evaluation at 48 kHz (tests/engine/goldens.py): the gain smoother
    // steps three times per frame at 1x and once at 2x; make-up twice and mix four times in both.
    struct Case
    {
        int32_t oversampling;
        double gain;
    };
    // Expected gainState after one frame. The two modes differ only in how many times the gain
    // smoother steps within that frame.
    const Case cases[] = { { 0, 0.5019596451359184 }, { 2, 0.50065407028810105 } };

    for (const auto& c : cases)
    {
        auto e = makeEngine (c.oversampling, 1.0);
        // States are overwritten after prepare, so one frame shows how far each smoother steps.
        // With a ≈ 0.9986919, the expected mixState fits a fall from 1 toward 0 over four steps:
        // a⁴ ≈ 0.9947777. The expected makeupState fits a rise from 1 toward 2 over two steps: 2 −
        // a² ≈ 1.0026146.
        e.gainState = 0.5;
        e.makeup = 2.0;
        e.mix = 0.0;
        quenfold::test::run (e, 1, quenfold::test::silence);
        EXPECT_NEAR (e.gainState, c.gain, 1e-15) << c.oversampling;
        EXPECT_NEAR (e.makeupState, 1.0026145699206372, 1e-15) << c.oversampling;
        EXPECT_NEAR (e.mixState, 0.99477769613459577, 1e-15) << c.oversampling;
    }
}

TEST (EngineOversampling, NeitherSwitchingQualityNorResetReplaysOldAudio)
{
    struct Case
    {
        const char* what;
        std::function<void (Engine&)> interrupt; // between the programme and the silence
    };
    const Case cases[] = {
        { "quality off and on again", [] (Engine& e)
          {
              // The engine drops to 1x and runs 100 silent frames before returning to 2x. Any
              // content left in the 2x filter lines would then come out in the silence checked
              // below.
              quenfold::test::oversampling (e, 0);
              quenfold::test::run (e, 100, quenfold::test::silence);
              quenfold::test::oversampling (e, 2);
          } },
        { "reset", [] (Engine& e)
          { e.reset (48000.0); } },
    };

    for (const auto& c : cases)
        for (double mix : { 0.0, 0.5, 1.0 })
        {
            auto e = makeEngine (2, mix);
            quenfold::test::run (e, 1000, quenfold::test::programme);

            c.interrupt (e);
            // 300 frames cover the 64-sample latency several times over, so anything left from the
            // programme in the lines would show above 1e-12.
            const auto out = quenfold::test::run (e, 300, quenfold::test::silence);
            for (size_t i = 0; i < out.left.size(); ++i)
            {
                ASSERT_LT (std::fabs (out.left[i]), 1e-12) << c.what << ", mix " << mix << " frame " << i;
                ASSERT_LT (std::fabs (out.right[i]), 1e-12) << c.what << ", mix " << mix << " frame " << i;
            }
        }
}
