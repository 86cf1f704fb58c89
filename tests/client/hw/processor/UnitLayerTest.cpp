/*
 * Tests the per-unit trim layer built from a table of entries, and the four-entry table it is run
 * against. When prepare is called, a layer resolves its output gains and coupling corners from
 * index 1 of the gain and coupling entries. It then filters stereo blocks in place through a
 * gain-scaled first-order high-pass per channel. The tests compare the resolved values and trim
 * lookups with the table, the step and noise responses with closed forms and JUCE's filter, and
 * the outputs across block cuts. They also cover pass-through cases, a missing channel, reset and
 * the corner clamp near Nyquist.
 */
#include "HwUnitLayer.h"
#include "KestrineTable.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>
#include <vector>

using tallowfen::hw::UnitLayer;
using tallowfen::test::noise;
using tallowfen::unit::Entry;
using tallowfen::unit::Table;
using Kestrine = tallowfen::unit::tables::Kestrine;

namespace
{
// Every test prepares at this rate except the Nyquist one, and the closed-form expectations below
// divide by it too.
constexpr double rate = 48000.0;

// Output gains of unit 1: 10^(0.005/20) and 10^(-0.001/20).
constexpr double gainLeft = 1.0005758119893609;
// Both gains come from the left and right values at index 1 of the output_gain entry, read as dB.
constexpr double gainRight = 0.9998848773724686;

// Runs a whole signal through the layer in blocks.
void run (UnitLayer& layer, std::vector<float>& left, std::vector<float>& right, int block)
{
    // The last block may be short: 48000 samples in blocks of 512 give 93 full blocks and one of
    // 384.
    for (size_t start = 0; start < left.size(); start += (size_t) block)
    {
        const auto n = (int) std::min ((size_t) block, left.size() - start);
        layer.process (left.data() + start, right.data() + start, n);
    }
}

// One-entry tables, each isolating one path. The first is a threshold trim alone, which touches
// neither gain nor coupling. The second is a gain of +6 dB left and -6 dB right. The third is a 10
// Hz coupling corner. The last is a 6 kHz corner that lies above Nyquist at an 8 kHz rate.
const Entry thresholdOnly[] = {
    { "threshold", "comp.threshold", "test", "threshold", Entry::add, { 0, 0.5, 0, 0 }, { 0, 0.5, 0, 0 }, { 0, 0.5, 0, 0 } },
};
const Entry gainOnly[] = {
    { "output_gain", "static.gain", "test", "gain", Entry::add, { 0, 0, 0, 0 }, { 0, 6, 0, 0 }, { 0, -6, 0, 0 } },
};
const Entry couplingOnly[] = {
    { "output_coupling", "static.lf", "test", "coupling", Entry::frequencyHz, { 0, 10, 0, 0 }, { 0, 10, 0, 0 }, { 0, 10, 0, 0 } },
};
const Entry couplingAboveNyquist[] = {
    { "output_coupling", "static.lf", "test", "coupling", Entry::frequencyHz, { 0, 6000, 0, 0 }, { 0, 6000, 0, 0 }, { 0, 6000, 0, 0 } },
};
} // namespace

TEST (KestrineTable, HoldsTheTrimsOfTheModel)
{
    const auto& t = Kestrine::table;
    EXPECT_STREQ (t.name, "Kestrine");
    // The loop reads count entries against four expectations, so the count must be asserted first.
    ASSERT_EQ (t.count, 4);
    EXPECT_FALSE (t.flag);

    struct Expected
    {
        const char *name, *target;
        int32_t mode;
        double linked1, left1, right1;
    };
    const Expected expected[] = {
        { "threshold", "comp.threshold", Entry::add, 0.117, 0.117, 0.117 },
        { "sc_highpass", "comp.sidechain", Entry::multiply, 0.98887, 0.98887, 0.98887 },
        { "output_gain", "static.gain", Entry::add, 0.0, 0.005, -0.001 },
        { "output_coupling", "static.lf", Entry::frequencyHz, 0.8859, 0.9069, 0.9278 },
    };

    for (int i = 0; i < t.count; ++i)
    {
        SCOPED_TRACE (i);
        const auto& e = t.entries[i];
        EXPECT_STREQ (e.name, expected[i].name);
        EXPECT_STREQ (e.target, expected[i].target);
        EXPECT_STREQ (e.source, "reveng/Quenfold");
        EXPECT_EQ (e.mode, expected[i].mode);
        EXPECT_EQ (e.linked[1], expected[i].linked1);
        EXPECT_EQ (e.left[1], expected[i].left1);
        EXPECT_EQ (e.right[1], expected[i].right1);
        // Only index 1 carries a value; the other three positions must equal the mode's neutral
        // value.
        EXPECT_EQ (e.linked[0], e.neutralValue());
        EXPECT_EQ (e.linked[2], e.neutralValue());
        EXPECT_EQ (e.linked[3], e.neutralValue());
    }
}

TEST (UnitLayer, ResolvesUnitOneOfTheKestrineTable)
{
    UnitLayer layer (Kestrine::table);
    // Before prepare nothing is resolved: the gain is exactly 1 and coupling is off.
    EXPECT_EQ (layer.gainLeft(), 1.0);
    EXPECT_FALSE (layer.isCouplingOn());

    layer.prepare (rate);
    EXPECT_DOUBLE_EQ (layer.gainLeft(), gainLeft);
    EXPECT_DOUBLE_EQ (layer.gainRight(), gainRight);
    // The corners are the left and right values of the coupling entry, passed through unchanged.
    EXPECT_EQ (layer.couplingHzLeft(), 0.9069);
    EXPECT_EQ (layer.couplingHzRight(), 0.9278);
    EXPECT_TRUE (layer.isCouplingOn());
}

TEST (UnitLayer, TrimLookup)
{
    UnitLayer layer (Kestrine::table);

    EXPECT_EQ (layer.trim (Kestrine::threshold), 0.117);
    EXPECT_EQ (layer.trim (Kestrine::scHighpass), 0.98887);
    EXPECT_EQ (layer.trim (Kestrine::outputGain), std::nullopt); // linked value is neutral
    EXPECT_EQ (layer.trim (Kestrine::outputCoupling), 0.8859);
    // Index 4 equals the count and -1 is below zero, so both fall outside the table and give
    // nothing rather than reading past it.
    EXPECT_EQ (layer.trim (4), std::nullopt);
    EXPECT_EQ (layer.trim (-1), std::nullopt);

    layer.setReference (true);
    EXPECT_TRUE (layer.isReference());
    // Reference mode suppresses every trim, even those whose linked value is not neutral.
    EXPECT_EQ (layer.trim (Kestrine::threshold), std::nullopt);
    EXPECT_EQ (layer.trim (Kestrine::scHighpass), std::nullopt);
}

TEST (UnitLayer, DcStepDecaysThroughTheCouplingHighPasses)
{
    UnitLayer layer (Kestrine::table);
    layer.prepare (rate);

    const int n = 48000;
    std::vector<float> left ((size_t) n, 1.0f), right ((size_t) n, 1.0f);
    // A constant 1.0 on both channels is a unit step; 48000 samples make one second, in 100 blocks
    // of 480.
    run (layer, left, right, 480);

    // A bilinear first-order high-pass answers a unit step with p^k / (1 + w),
    // w = tan(pi fc / fs), p = (1 - w) / (1 + w).
    const auto expected = [] (double fc, double gain, int k)
    {
        // Worked at 0.9069 Hz: w = tan(pi * 0.9069 / 48000) is about 5.94e-5, so the first sample
        // is 1.0005758 / 1.0000594, about 1.000516, as checked below.
        const auto w = std::tan (juce::MathConstants<double>::pi * fc / rate);
        return gain * std::pow ((1.0 - w) / (1.0 + w), k) / (1.0 + w);
    };

    double worst = 0.0;
    for (int k = 0; k < n; ++k)
    {
        worst = std::max (worst, std::abs (left[(size_t) k] - expected (0.9069, gainLeft, k)));
        worst = std::max (worst, std::abs (right[(size_t) k] - expected (0.9278, gainRight, k)));
    }
    // 2e-7 is under two float steps near 1.0, so only rounding may separate the layer from the
    // closed form.
    EXPECT_LT (worst, 2.0e-7);

    // Sample points from an offline filter run: the first sample, one time constant
    // (about 0.1755 s) and one second in.
    EXPECT_NEAR (left[0], 1.000516414642334, 1e-7);
    // Sample 8424 is one time constant in: 1 / (2 pi * 0.9069) is about 0.1755 s, and times 48000
    // that gives 8424. By then the step has fallen to about 1/e of the gain.
    EXPECT_NEAR (left[8424], 0.368055522441864, 1e-7);
    EXPECT_NEAR (left[47999], 0.003354053245857358, 1e-8);
    EXPECT_NEAR (right[0], 0.9998241662979126, 1e-7);
    EXPECT_NEAR (right[8424], 0.3594213128089905, 1e-7);
    EXPECT_NEAR (right[47999], 0.0029392708092927933, 1e-8);
}

TEST (UnitLayer, SilenceAfterSignalEndsExactlyAtZero)
{
    UnitLayer layer (Kestrine::table);
    layer.prepare (rate);

    std::vector<float> left ((size_t) rate, 1.0f), right ((size_t) rate, -1.0f);
    run (layer, left, right, 512);

    // Without snapping, the tail would still be about 1e-13 after five seconds.
    std::vector<float> quietL ((size_t) (5 * rate), 0.0f), quietR ((size_t) (5 * rate), 0.0f);
    // Five seconds of zeros in blocks of 512. Only the final block is checked, and every sample on
    // both channels must be exactly 0.0f.
    run (layer, quietL, quietR, 512);
    for (size_t i = quietL.size() - 512; i < quietL.size(); ++i)
    {
        ASSERT_EQ (quietL[i], 0.0f) << i;
        ASSERT_EQ (quietR[i], 0.0f) << i;
    }

    // Silence into a freshly prepared layer stays silence.
    layer.reset();
    std::vector<float> zerosL (4096, 0.0f), zerosR (4096, 0.0f);
    run (layer, zerosL, zerosR, 4096);
    for (size_t i = 0; i < zerosL.size(); ++i)
        ASSERT_TRUE (zerosL[i] == 0.0f && zerosR[i] == 0.0f) << i;
}

TEST (UnitLayer, StaysWithinAFloatStepOfJucesFilter)
{
    // The layer folds the gain into its own recursion and takes frames in pairs; against
    // gain * JUCE's first-order filter, sample by sample, only the rounding may differ.
    const int n = 48000;
    auto left = noise (n, 5), right = noise (n, 6, 0.25f);
    // The second half is held at 0.5, so the last 24000 samples test the decay after a step rather
    // than noise.
    for (int i = n / 2; i < n; ++i)
        left[(size_t) i] = right[(size_t) i] = 0.5f; // and a step, which the filters then decay

    std::vector<float> expectedL (left.size()), expectedR (right.size());
    for (auto [in, out, hz, gain] : { std::tuple (&left, &expectedL, 0.9069, gainLeft), std::tuple (&right, &expectedR, 0.9278, gainRight) })
    {
        // The reference filters in double, applies the gain afterwards and rounds to float once
        // per sample.
        juce::dsp::IIR::Filter<double> filter (juce::dsp::IIR::Coefficients<double>::makeFirstOrderHighPass (rate, hz));
        for (size_t i = 0; i < in->size(); ++i)
            (*out)[i] = (float) (gain * filter.processSample ((double) (*in)[i]));
    }

    UnitLayer layer (Kestrine::table);
    layer.prepare (rate);
    run (layer, left, right, 512);

    // Accepts the exact value or the adjacent float in either direction; 2.0f and -2.0f only give
    // nextafter its direction.
    const auto withinAStep = [] (float got, float expected)
    { return got == expected || got == std::nextafter (expected, 2.0f) || got == std::nextafter (expected, -2.0f); };
    for (size_t i = 0; i < left.size(); ++i)
    {
        ASSERT_PRED2 (withinAStep, left[i], expectedL[i]) << i;
        ASSERT_PRED2 (withinAStep, right[i], expectedR[i]) << i;
    }
}

TEST (UnitLayer, HowABlockIsCutChangesNoBit)
{
    // The high-passes take frames in pairs; runs of odd lengths split pairs between runs.
    const auto inL = noise (4096, 3), inR = noise (4096, 4);
    // The widened copies hold exactly the float inputs, so reading them through processFrom must
    // give the same bits as processing in place.
    const std::vector<double> wideL (inL.begin(), inL.end()), wideR (inR.begin(), inR.end());

    const auto cutInto = [&] (int run, bool fromDouble)
    {
        UnitLayer layer (Kestrine::table);
        layer.prepare (rate);
        auto left = inL, right = inR;
        for (int start = 0; start < 4096; start += run)
        {
            const int n = std::min (run, 4096 - start);
            if (fromDouble)
                layer.processFrom (wideL.data() + start, wideR.data() + start, left.data() + start, right.data() + start, n);
            else
                layer.process (left.data() + start, right.data() + start, n);
        }
        layer.settle();
        return std::pair (left, right);
    };

    const auto whole = cutInto (4096, false);
    // Guards against a layer that passes its input through, since then every cut would match
    // trivially.
    EXPECT_NE (whole.first, inL);

    // Run 1 splits every pair. Runs 3 and 255 are odd. Run 1000 is even but leaves a 96-sample
    // tail, and 4095 leaves a single final frame.
    for (const bool fromDouble : { false, true })
        for (const int run : { 1, 3, 255, 1000, 4095 })
        {
            SCOPED_TRACE (testing::Message() << run << (fromDouble ? " from 64-bit" : " in place"));
            EXPECT_EQ (cutInto (run, fromDouble), whole);
        }
}

TEST (UnitLayer, PassesTheSignalWhereItHasNothingToDo)
{
    struct Case
    {
        const char* what;
        Table table;
        bool prepare, reference;
        double expectedGainL, expectedGainR;
    };
    // The last case's gains are 10^(6/20), about 1.995, and 10^(-6/20), about 0.501, from the left
    // and right values of gainOnly.
    const Case cases[] = {
        { "before prepare", Kestrine::table, false, false, 1.0, 1.0 },
        { "reference mode", Kestrine::table, true, true, 1.0, 1.0 },
        { "no gain, no coupling", { "t", thresholdOnly, 1, false }, true, false, 1.0, 1.0 },
        { "gain, no coupling", { "t", gainOnly, 1, false }, true, false, std::pow (10.0, 6.0 / 20.0), std::pow (10.0, -6.0 / 20.0) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        UnitLayer layer (c.table);
        layer.setReference (c.reference);
        if (c.prepare)
            layer.prepare (rate);
        if (! c.reference)
            EXPECT_FALSE (layer.isCouplingOn());

        const auto inL = noise (2048, 1), inR = noise (2048, 2);
        auto left = inL, right = inR;
        run (layer, left, right, 256);

        for (size_t i = 0; i < left.size(); ++i)
        {
            // Exact equality with one double multiply and one rounding to float: any filtering at
            // all, even at unit gain, would change some bits.
            ASSERT_EQ (left[i], (float) ((double) inL[i] * c.expectedGainL)) << i;
            ASSERT_EQ (right[i], (float) ((double) inR[i] * c.expectedGainR)) << i;
        }
    }
}

TEST (UnitLayer, CouplingWithoutGainEntryHasUnitGain)
{
    UnitLayer layer ({ "t", couplingOnly, 1, false });
    layer.prepare (rate);
    EXPECT_TRUE (layer.isCouplingOn());
    EXPECT_EQ (layer.gainLeft(), 1.0);

    std::vector<float> left (4800, 1.0f), right (4800, 1.0f);
    run (layer, left, right, 4800);
    const auto w = std::tan (juce::MathConstants<double>::pi * 10.0 / rate);
    // w = tan(pi * 10 / 48000) is about 6.545e-4. The step starts at 1 / (1 + w) and shrinks by (1
    // - w) / (1 + w) per sample, to about 0.0019 after 4799 samples.
    EXPECT_NEAR (left[0], 1.0 / (1.0 + w), 1e-7);
    EXPECT_NEAR (right[4799], std::pow ((1.0 - w) / (1.0 + w), 4799) / (1.0 + w), 1e-7);
}

TEST (UnitLayer, SkipsAMissingChannelAndResetClearsTheFilters)
{
    UnitLayer layer (Kestrine::table);
    layer.prepare (rate);

    std::vector<float> left (1024, 1.0f);
    // A null right pointer skips that channel while the left is still filtered; a null pair with
    // zero length must do nothing.
    layer.process (left.data(), nullptr, (int) left.size());
    layer.process (nullptr, nullptr, 0);

    // The channel left alone comes out as it does next to the other.
    UnitLayer stereo (Kestrine::table);
    stereo.prepare (rate);
    std::vector<float> both (1024, 1.0f), other (1024, 1.0f);
    stereo.process (both.data(), other.data(), (int) both.size());
    // Left must match bit for bit, so skipping one channel may not disturb the other's state.
    EXPECT_EQ (left, both);

    // After reset the step response starts again from the top.
    layer.reset();
    std::vector<float> again (1024, 1.0f);
    layer.process (again.data(), nullptr, (int) again.size());
    EXPECT_EQ (again, left);
}

TEST (UnitLayer, CouplingAboveNyquistIsDesignedJustBelowIt)
{
    // 6 kHz at an 8 kHz rate: the corner goes to 0.45 of the rate (3.6 kHz) instead of past
    // Nyquist, where the section is unstable. An offset is removed within a few samples and a
    // tone at Nyquist passes whole.
    UnitLayer layer ({ "t", couplingAboveNyquist, 1, false });
    // The clamped corner is 0.45 * 8000 = 3600 Hz. There w = tan(0.45 pi) is about 6.31 and the
    // pole (1 - w) / (1 + w) about -0.73, so the 0.25 offset shrinks by 0.73 per sample. By sample
    // 100 it is far below 1e-5.
    layer.prepare (8000.0);
    EXPECT_TRUE (layer.isCouplingOn());

    std::vector<float> left (8000), right (8000);
    // Alternating +0.5 and -0.5 is a tone at Nyquist, riding on a 0.25 offset.
    for (size_t i = 0; i < left.size(); ++i)
        left[i] = right[i] = 0.25f + ((i % 2 == 0) ? 0.5f : -0.5f);
    run (layer, left, right, 512);

    // The first 100 samples are left to the transient.
    for (size_t i = 100; i < left.size(); ++i)
    {
        ASSERT_NEAR (left[i], (i % 2 == 0) ? 0.5f : -0.5f, 1e-5) << i;
        ASSERT_NEAR (right[i], (i % 2 == 0) ? 0.5f : -0.5f, 1e-5) << i;
    }
}
