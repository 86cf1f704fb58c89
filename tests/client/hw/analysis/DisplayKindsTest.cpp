/*
 * Tests each display kind on its own, fed synthetic ticks from FeedSource. The kinds covered are
 * the envelope history, the harmonics peak search, the process curve's curves, range, tags and
 * pills, the stereo scope's smoothed correlation and caption, the parameter read-outs' text split
 * and row layout, and the sine-capture displays' scale, loop, live dot and bars. The
 * faceWithParts, readoutLayout and captureOf helpers build the inputs, and every display shares
 * lookAndFeel(). A display keeps its state from one feed to the next, so each test's expectations
 * depend on the order of the feeds before them. The last test checks that, after a first feed,
 * later feeds of every kind allocate nothing.
 */
#include "AllocationCounter.h"
#include "DisplayFeed.h"
#include "DisplayFeeds.h"
#include "HwDisplayFactory.h"
#include "HwEnvelopeDisplay.h"
#include "HwHarmonicBarsDisplay.h"
#include "HwHarmonicsDisplay.h"
#include "HwParamReadoutsDisplay.h"
#include "HwProcessCurveDisplay.h"
#include "HwStereoScopeDisplay.h"
#include "HwWaveformDisplay.h"
#include "HwWaveshaperDisplay.h"
#include "ParameterHolder.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tallowfen::hw;
using tallowfen::hw::test::FeedSource;

namespace
{

using tallowfen::hw::test::lookAndFeel;

//==============================================================================
TEST (EnvelopeDisplay, AddsAPointPerTickWithFramesAndDrawsOnlyARealThreshold)
{
    // The history holds 240 points, indexed 0 to 239, with the newest at 239; each feed that
    // carries frames shifts in one point.
    EnvelopeDisplay d (lookAndFeel());
    FeedSource source;

    // Before 240 ticks the older part of the history lies on the floor (the plot's bottom).
    source.setFrames (0.5f, 0.25f, -20.0f);
    d.feed (source.feed());
    EXPECT_FLOAT_EQ (d.inputAt (0), -120.0f);
    EXPECT_FLOAT_EQ (d.inputAt (238), -120.0f);
    // The input level 0.5 reads as 20·log10(0.5) = -6.0206 dB, and the output 0.25 below as
    // 20·log10(0.25) = -12.0412 dB.
    EXPECT_NEAR (d.inputAt (239), -6.0206f, 1e-3);
    EXPECT_NEAR (d.outputAt (239), -12.0412f, 1e-3);
    EXPECT_TRUE (d.showsThreshold());
    EXPECT_FLOAT_EQ (d.threshold(), -20.0f);

    struct Row
    {
        const char* what;
        float thresholdDb;
        bool bypassed;
    };

    // A bypassed frame and a threshold of exactly 0 dB both hide the threshold line, but the level
    // of 1.0 still lands as a 0 dB point.
    for (const auto& row : { Row { "all bypassed", 0.0f, true }, Row { "threshold exactly 0", 0.0f, false } })
    {
        source.setFrames (1.0f, 1.0f, row.thresholdDb, row.bypassed);
        d.feed (source.feed());
        EXPECT_FALSE (d.showsThreshold()) << row.what;
        EXPECT_FLOAT_EQ (d.inputAt (239), 0.0f) << row.what << ": the tick still adds a point";
    }

    // A tick without frames moves nothing.
    auto empty = source.feed();
    // A tick with frameCount 0 stands for a tick that carried no frames.
    empty.frameCount = 0;
    const auto newest = d.inputAt (239);
    d.feed (empty);
    EXPECT_FLOAT_EQ (d.inputAt (239), newest);
    // Three feeds so far have filled only 237 to 239, so 236 still reads the -120 floor; this
    // shows the empty tick added no point.
    EXPECT_FLOAT_EQ (d.inputAt (236), -120.0f);
}

//==============================================================================
TEST (HarmonicsDisplay, SearchesFortyHertzToFourKilohertzAndRefinesThePeak)
{
    // The pair is half-open. At 48 kHz with 4096-point bins of 11.72 Hz, bins 3 to 340 span about
    // 35 Hz to 3984 Hz.
    EXPECT_EQ (HarmonicsDisplay::searchBins (48000.0), std::make_pair (3, 341)); // bins 3 to 340

    HarmonicsDisplay d (lookAndFeel());
    FeedSource source;
    const auto binHz = source.sampleRate / 4096.0;

    struct Row
    {
        double hz;
        int bars;
    };

    // 100.5 bins puts the tone midway between two bins, which tests the refinement. The bar counts
    // fit a limit of ten harmonics kept below 20 kHz: 8 × 2490 = 19920 Hz, but 8 × 2510 = 20080
    // Hz.
    for (const auto& row : { Row { 100.5 * binHz, 10 }, Row { 2490.0, 8 }, Row { 2510.0, 7 }, Row { 440.0, 10 } })
    {
        source.sine (source.outputMid, row.hz, 0.5f);
        d.feed (source.feed());
        // The refined peak must land within a tenth of a bin of the true frequency.
        EXPECT_NEAR (d.fundamental() / binHz, row.hz / binHz, 0.1) << row.hz;
        EXPECT_EQ (d.barsShown(), row.bars) << row.hz;
        EXPECT_NEAR (d.harmonics()[0], 0.0f, 1.5f) << row.hz; // a 0.5 sine reads about 0 dB
    }

    // Below -70 dB the fundamental clears and the levels stay.
    const auto levels = d.harmonics();
    // 20·log10(0.0001 / 0.5) = -74 dB, which is under the -70 dB gate.
    source.sine (source.outputMid, 440.0, 0.0001f); // about -74 dB against 0 dB for a 0.5 sine
    d.feed (source.feed());
    EXPECT_EQ (d.fundamental(), 0.0f);
    EXPECT_EQ (d.barsShown(), 0);
    EXPECT_EQ (d.harmonics(), levels);
}

//==============================================================================
FaceSpec faceWithParts (int parts, std::vector<FaceSpec::ResponseTag> tags = {})
{
    // Builds a face with the given number of response parts, named "Part i" and each controlled by
    // parameter "pi"; only part 0 carries the given tags.
    FaceSpec face;

    for (int i = 0; i < parts; ++i)
        face.responseParts.push_back ({ "Part " + juce::String (i), { "p" + juce::String (i) }, i == 0 ? tags : std::vector<FaceSpec::ResponseTag> {} });

    return face;
}

TEST (ProcessCurveDisplay, HoldsOneCurvePerPartPlusTheWhole)
{
    const auto none = faceWithParts (0);
    // With no parts there is still one curve, the whole response at index 0; later indices hold
    // the parts in face order.
    ProcessCurveDisplay single (lookAndFeel(), none);
    EXPECT_EQ (single.numCurves(), 1u);
    single.setCurve (0, { { 20.0f, 0.0f }, { 20000.0f, 0.0f } });
    EXPECT_TRUE (single.tags().empty());

    const auto one = faceWithParts (1, { { "T", 100.0f, 1000.0f, false } });
    ProcessCurveDisplay d (lookAndFeel(), one);
    EXPECT_EQ (d.numCurves(), 2u);
    EXPECT_FALSE (d.hasCurves());
    const auto* repaints = new tallowfen::hw::test::RepaintCounter (d); // owned by the display
    // Index 5 is past the two curves, so the display drops it but still asks for a repaint.
    d.setCurve (5, { { 20.0f, 1.0f } });
    EXPECT_FALSE (d.hasCurves());
    EXPECT_EQ (repaints->count, 1); // ignored, yet repainted

    // Part curves without the whole response draw no tags.
    d.setCurve (1, { { 20.0f, -3.0f } });
    EXPECT_TRUE (d.hasCurves());
    EXPECT_TRUE (d.tags().empty());
}

TEST (ProcessCurveDisplay, RangeAtOrBelowZeroFallsBackToEighteen)
{
    // 0 and -6 fall back to 18 dB, while 12 is kept as given.
    for (const auto range : { 0.0f, -6.0f, 12.0f })
    {
        FaceSpec face;
        face.curveRangeDb = range;
        ProcessCurveDisplay d (lookAndFeel(), face);
        const auto expected = range > 0.0f ? range : 18.0f;
        EXPECT_EQ (d.range(), expected) << range;

        // 2R is held at 1.08 R: just above the plot's top edge.
        const juce::Rectangle<float> plot (0, 0, 100, 100);
        // On a 100 px plot centred at y = 50, a value of 2R is clamped to 1.08R, so y = 50 - 54 =
        // -4, which is 4 px above the top edge.
        EXPECT_NEAR (d.yFor (plot, 2 * expected), 50.0f - 1.08f * 50.0f, 1e-4) << range;
        EXPECT_TRUE (std::isfinite (d.yFor (plot, 5.0f))) << range;
        // The caption is the range truncated to a whole number, after a prefix character and
        // followed by " dB".
        EXPECT_EQ (d.caption(), juce::String::fromUTF8 ("\xc2\xb1") + juce::String ((int) expected) + " dB");
    }
}

TEST (ProcessCurveDisplay, TagsFindTheLargestDifferenceOrDeviation)
{
    const ResponseCurve flat { { 20.0f, 0.0f }, { 20000.0f, 0.0f } };
    const ResponseCurve dip { { 20.0f, 0.0f }, { 1000.0f, -6.0f }, { 20000.0f, 0.0f } };

    struct Row
    {
        FaceSpec::ResponseTag spec;
        float hz, db;
        int curve;
    };

    // Curve 0 is the flat whole and curve 1 is the part with a 6 dB dip. A tag without the
    // difference flag reports the part's own deviation, -6 dB on curve 1. With the flag it reports
    // whole minus part, 0 - (-6) = +6 dB on curve 0. A window past the curve's end pins to 21000
    // Hz, and a reversed window reports its first bound, 3000 Hz; both read 0 dB.
    const Row rows[] = {
        { { "dev", 200.0f, 5000.0f, false }, 994.6f, -5.99f, 1 },
        { { "diff", 200.0f, 5000.0f, true }, 994.6f, 5.99f, 0 },
        { { "above", 21000.0f, 30000.0f, false }, 21000.0f, 0.0f, 1 },
        { { "reversed", 3000.0f, 2000.0f, true }, 3000.0f, 0.0f, 0 },
    };

    for (const auto& row : rows)
    {
        const auto face = faceWithParts (1, { row.spec });
        ProcessCurveDisplay d (lookAndFeel(), face);
        d.setCurve (0, flat);
        d.setCurve (1, dip);
        const auto tags = d.tags();
        // An ASSERT, because tags[0] is indexed below.
        ASSERT_EQ (tags.size(), 1u) << row.spec.label;
        EXPECT_NEAR (tags[0].hz, row.hz, 0.1f) << row.spec.label;
        EXPECT_NEAR (tags[0].db, row.db, 0.005f) << row.spec.label;
        EXPECT_EQ (tags[0].curve, row.curve) << row.spec.label;
        EXPECT_EQ (tags[0].label, row.spec.label);
    }
}

TEST (ProcessCurveDisplay, PillsAtOneFrequencyStackEighteenPixelsApart)
{
    const auto face = faceWithParts (0);
    ProcessCurveDisplay d (lookAndFeel(), face);
    // LOW, MID and HIGH lie within 2 Hz of each other and stack into one column; FAR stands alone.
    const std::vector<ProcessCurveDisplay::Tag> tags { { "LOW", 1000.0f }, { "MID", 1001.0f }, { "HIGH", 1002.0f }, { "FAR", 15000.0f } };
    const juce::Rectangle<float> plot (24, 6, 400, 150);
    const auto boxes = d.pillBoxes (tags, plot);

    ASSERT_EQ (boxes.size(), 4u);
    // The first pill sits 2 px below the plot's top at 6, and each clashing pill drops 18 px
    // further, giving 26 and 44. FAR starts again at 8.
    EXPECT_FLOAT_EQ (boxes[0].getY(), 8.0f);
    EXPECT_FLOAT_EQ (boxes[1].getY(), 26.0f);
    EXPECT_FLOAT_EQ (boxes[2].getY(), 44.0f);
    EXPECT_FLOAT_EQ (boxes[3].getY(), 8.0f);

    // withHeight (1) checks each pill's horizontal span and top row against the plot.
    for (const auto& box : boxes)
        EXPECT_TRUE (plot.contains (box.withHeight (1))) << box.toString();
}

//==============================================================================
TEST (StereoScopeDisplay, CorrelationFollowsMidAgainstSide)
{
    struct Row
    {
        const char* what;
        float midAmplitude, sideAmplitude;
        // With 1 - e^(-4/30) = 0.124838, a mono sine moves the correlation from 0 to 0.1248 in one
        // tick.
        float afterOne; // golden: (1 - e^(-4/30)) * instant
        float towards;
    };

    const Row rows[] = {
        { "mono", 0.5f, 0.0f, 0.124838f, 1.0f },
        { "pure side", 0.0f, 0.5f, -0.124838f, -1.0f },
        { "silence", 0.0f, 0.0f, 0.0f, 0.0f },
    };

    for (const auto& row : rows)
    {
        StereoScopeDisplay d (lookAndFeel());
        FeedSource source;
        source.sine (source.outputMid, 997.0, row.midAmplitude);
        source.sine (source.outputSide, 997.0, row.sideAmplitude);
        // Before any feed the caption is empty rather than a number.
        EXPECT_EQ (d.caption(), "") << row.what;

        d.feed (source.feed());
        // After 91 ticks the remaining gap is e^(-4·91/30) ≈ 5e-6 of the target, well inside 1e-4.
        EXPECT_NEAR (d.correlationValue(), row.afterOne, 1e-4) << row.what;

        for (int i = 0; i < 90; ++i)
            d.feed (source.feed());

        EXPECT_NEAR (d.correlationValue(), row.towards, 1e-4) << row.what;
    }
}

TEST (StereoScopeDisplay, CaptionAndShortWindows)
{
    const auto minus = juce::String::fromUTF8 ("\xe2\x88\x92");
    // Values that round to 0.00 carry no sign. Negative values use the separate minus character
    // held in minus, and positive values carry a '+'.
    EXPECT_EQ (StereoScopeDisplay::correlationText (0.004f), "0.00");
    EXPECT_EQ (StereoScopeDisplay::correlationText (-0.004f), "0.00");
    EXPECT_EQ (StereoScopeDisplay::correlationText (-0.5f), minus + "0.50");
    EXPECT_EQ (StereoScopeDisplay::correlationText (0.85f), "+0.85");

    StereoScopeDisplay d (lookAndFeel());
    FeedSource source;
    source.sine (source.outputMid, 997.0, 0.5f);
    // 1023 samples is too short a window: the display stays without samples and its caption empty.
    d.feed (source.feed (1.0f / 30.0f, 1600, 1023));
    EXPECT_FALSE (d.hasSamples());
    EXPECT_EQ (d.caption(), "");

    d.feed (source.feed (1.0f / 30.0f, 1600, 1024));
    EXPECT_TRUE (d.hasSamples());
    // A window of 1024 samples counts. One tick moves the correlation to 0.1248, shown as "+0.12".
    EXPECT_EQ (d.caption(), "+0.12");
}

// A NaN or infinity in a window would stay in the smoothed correlation and the zoom for good.
TEST (StereoScopeDisplay, SamplesThatAreNotNumbersReadAsSilence)
{
    StereoScopeDisplay d (lookAndFeel());
    FeedSource source;
    source.sine (source.outputMid, 997.0, 0.5f);
    // NaN, +inf and -inf are placed in both channels.
    source.outputMid[8191] = std::numeric_limits<float>::quiet_NaN();
    source.outputMid[8000] = std::numeric_limits<float>::infinity();
    source.outputSide[8100] = -std::numeric_limits<float>::infinity();

    d.feed (source.feed());
    // The correlation matches the clean sine's first tick exactly, so the three bad samples
    // counted as silence.
    EXPECT_NEAR (d.correlationValue(), 0.124838f, 1e-4);
    // The zoom starts at 1 and moves toward 0.5 by 1 - e^(-1/45) per tick, giving 1 - 0.5·0.02198
    // = 0.98901.
    EXPECT_NEAR (d.zoomScale(), 1.0f - 0.5f * (1.0f - std::exp (-1.0f / 45.0f)), 1e-5); // released towards the sine's 0.5
    EXPECT_TRUE (std::isfinite (d.zoomScale()));
}

//==============================================================================
juce::AudioProcessorValueTreeState::ParameterLayout readoutLayout()
{
    // Gain runs from -24 to 24 dB with a default of 3.3 and a "dB" label, and its text reads "OFF"
    // at the bottom. Mix has no label and no text function.
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { "gain", 1 }, "Gain", juce::NormalisableRange<float> (-24.0f, 24.0f), 3.3f, juce::AudioParameterFloatAttributes().withLabel ("dB").withStringFromValueFunction ([] (float v, int)
                                                                                                                                                                                           { return v <= -24.0f ? juce::String ("OFF") : juce::String (v, 1) + " dB"; })));
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "mix", 1 }, "Mix", juce::NormalisableRange<float> (0.0f, 100.0f), 50.0f));
    return layout;
}

TEST (ParamReadoutsDisplay, SplitsTheUnitAndShrinksLaterRows)
{
    tallowfen::hw::test::ParameterHolder holder (readoutLayout());
    auto* gain = holder.tree.getParameter ("gain");

    // The text "3.3 dB" splits into the number and the unit.
    auto reading = ParamReadoutsDisplay::split (*gain);
    EXPECT_EQ (reading.value, "3.3");
    EXPECT_EQ (reading.unit, "dB");
    // Normalised 0 is -24 dB, whose text "OFF" has no unit to split off.
    gain->setValueNotifyingHost (0.0f);
    reading = ParamReadoutsDisplay::split (*gain);
    EXPECT_EQ (reading.value, "OFF");
    EXPECT_EQ (reading.unit, "");

    FaceSpec face;
    // The "missing" id resolves to no parameter and gets no row, so two rows remain.
    face.readoutParams = { "gain", "missing", "mix" };
    ParamReadoutsDisplay d (lookAndFeel(), face);
    d.parameter = [&] (const juce::String& id)
    { return holder.tree.getParameter (id); };

    struct Row
    {
        int height;
        std::vector<float> rows;
    };

    // Free height is the bounds less 16 px; the first row takes up to 54, the others up to 36.
    for (const auto& row : { Row { 200, { 54.0f, 36.0f } }, Row { 80, { 54.0f, 10.0f } }, Row { 60, { 44.0f, 0.0f } } })
    {
        d.setSize (150, row.height);
        const auto rows = d.rows();
        ASSERT_EQ (rows.size(), row.rows.size()) << row.height;

        for (size_t i = 0; i < rows.size(); ++i)
            EXPECT_FLOAT_EQ (rows[i].getHeight(), row.rows[i]) << row.height << " row " << i;

        // The mode line is a 12 px row ending 6 px above the bottom, whatever the height.
        EXPECT_FLOAT_EQ (d.modeLineRow().getBottom(), (float) row.height - 6.0f) << row.height;
        EXPECT_FLOAT_EQ (d.modeLineRow().getHeight(), 12.0f) << row.height;
    }

    FaceSpec empty;
    ParamReadoutsDisplay bare (lookAndFeel(), empty);
    bare.parameter = d.parameter;
    bare.setSize (150, 200);
    // A face with no read-out ids yields no rows, even with a parameter lookup set.
    EXPECT_TRUE (bare.rows().empty());
}

//==============================================================================
SineCapture captureOf (std::vector<float> input, std::vector<float> output, float amplitude)
{
    // Builds a capture from its test amplitude and its input and output samples.
    SineCapture c;
    c.amplitude = amplitude;
    c.input = std::move (input);
    c.output = std::move (output);
    return c;
}

TEST (SineCaptureDisplay, ScaleFollowsTheLargerOfAmplitudeAndOutputPeak)
{
    WaveformDisplay d (lookAndFeel());
    EXPECT_TRUE (d.isEmpty());

    struct Row
    {
        float amplitude, outputPeak, scale;
    };

    // The scale is 1.12 times the larger of amplitude and output peak: 0.5 gives 0.56, and a 0.8
    // peak gives 0.896. The negative half-peak never wins, and an all-zero capture falls back to
    // 0.001.
    for (const auto& row : { Row { 0.5f, 0.4f, 0.56f }, Row { 0.5f, 0.8f, 0.896f }, Row { 0.0f, 0.0f, 0.001f } })
    {
        d.capture = captureOf ({ 0.0f, row.amplitude, 0.0f, -row.amplitude }, { 0.0f, row.outputPeak, 0.0f, -row.outputPeak / 2 }, row.amplitude);
        EXPECT_FLOAT_EQ (d.waveScale(), row.scale) << row.amplitude << " " << row.outputPeak;
    }
}

TEST (SineCaptureDisplay, ShortCapturesLoopOnSampleZero)
{
    WaveshaperDisplay d (lookAndFeel());
    const juce::Rectangle<float> square (0, 0, 100, 100);
    // With no capture there is no loop.
    EXPECT_TRUE (d.loopPath (square).isEmpty());

    for (const size_t n : { 2u, 3u })
    {
        d.capture = captureOf (std::vector<float> (n, 0.0f), std::vector<float> (n, 0.0f), 0.5f);
        d.capture.input[0] = 0.25f;
        d.capture.output[0] = 0.125f;
        d.capture.input[1] = -0.5f;
        const auto& loop = d.loopPath (square);
        EXPECT_FALSE (loop.isEmpty()) << n;
        EXPECT_EQ (loop.getBounds().getWidth(), 0.0f) << n;
        // A 2- or 3-sample capture draws only sample 0, giving a path of zero width at x = 50 +
        // 0.25·50 / 0.56 ≈ 72.3, where 0.56 is 1.12 × 0.5.
        EXPECT_EQ (loop.getBounds().getX(), 50.0f + 0.25f * 50.0f / 0.56f) << n;
    }
}

TEST (SineCaptureDisplay, LiveDotFallsWithTheInputAndPicksTheEarlierTie)
{
    WaveshaperDisplay d (lookAndFeel());
    // Without a capture the dot sits at the origin.
    EXPECT_EQ (d.liveDot(), juce::Point<float> (0.0f, 0.0f));

    // 16 samples: the first eighth is samples 0 to 2; samples 1 and 2 tie for a target of 0.5.
    std::vector<float> in (16, 0.0f), out (16, 0.0f);
    in[1] = 0.25f, out[1] = 0.2f;
    in[2] = 0.75f, out[2] = 0.6f;
    in[3] = 0.5f, out[3] = 0.4f; // nearest, but past the first eighth
    d.capture = captureOf (in, out, 1.0f);
    d.livePeak = 0.5f;
    // A target of 0.5 is 0.25 away from both 0.25 and 0.75, and the earlier sample, 1, wins.
    EXPECT_EQ (d.liveDot(), juce::Point<float> (0.25f, 0.2f));
    d.livePeak = 7.0f; // limited to the amplitude: the crest of the window searched
    EXPECT_EQ (d.liveDot(), juce::Point<float> (0.75f, 0.6f));

    FeedSource source;
    source.setFrames (1.0f, 1.0f, -10.0f);
    d.feed (source.feed());
    // A frame whose input is 1.0 sits below the held 7, so the peak just decays by e^(-1/9) per
    // tick.
    EXPECT_FLOAT_EQ (d.livePeak, 7.0f * std::exp (-1.0f / 9.0f));

    d.livePeak = 0.0f;
    // Feeding the input of 1.0 lifts the zeroed peak, and the tick counts below assume the decay
    // starts from 1.
    d.feed (source.feed());
    source.setFrames (0.0f, 0.0f, -10.0f);

    // exp (-82 / 9) = 1.1e-4, exp (-83 / 9) = 0.99e-4.
    for (int tick = 1; tick <= 83; ++tick)
    {
        d.feed (source.feed());
        // The dot shows while the peak stays at or above 1e-4, up to tick 82.
        EXPECT_EQ (d.showsDot(), tick < 83) << tick;
    }

    auto empty = source.feed();
    empty.frameCount = 0;
    d.livePeak = 0.5f;
    d.feed (empty);
    // A tick without frames neither decays nor lifts the peak.
    EXPECT_EQ (d.livePeak, 0.5f);
}

TEST (SineCaptureDisplay, HarmonicBarsFollowLevelsAndTheHarmonicsTrace)
{
    HarmonicBarsDisplay d (lookAndFeel());
    // The plot is inset 2 px left and top in the glass, so bars end at y = 102 and slot k is
    // centred at 2 + (k - 0.5)·20.
    const juce::Rectangle<float> glass (0, 0, 204, 118); // plot 200 x 100
    // With no capture there are no bars.
    EXPECT_TRUE (d.barOf (glass, 1).isEmpty());

    d.capture = captureOf ({ 0.0f, 0.5f }, { 0.0f, 0.5f }, 0.5f);
    d.capture.harmonicsDb = { 0.0f, -84.0f, -42.0f, 3.0f, -83.9f, -140.0f, -20.0f, -60.0f, -84.1f, -1.0f };

    // Heights map -84 dB to 0 and 0 dB to the full 100 px, linearly and clamped. So 3 dB gives
    // 100, -42 gives 50, -83.9 gives 0.12, and -84.1 and -140 give 0.
    const float heights[] = { 100.0f, 0.0f, 50.0f, 100.0f, 100.0f * 0.1f / 84.0f, 0.0f, 100.0f * 64.0f / 84.0f, 100.0f * 24.0f / 84.0f, 0.0f, 100.0f * 83.0f / 84.0f };

    for (int k = 1; k <= 10; ++k)
    {
        const auto bar = d.barOf (glass, k);
        EXPECT_NEAR (bar.getHeight(), heights[k - 1], 1e-3) << k;

        if (heights[k - 1] > 0.0f)
        {
            EXPECT_NEAR (bar.getBottom(), 102.0f, 1e-4) << k;
            // Each bar fills 0.56 of its 20 px slot.
            EXPECT_NEAR (bar.getWidth(), 0.56f * 20.0f, 1e-4) << k;
            EXPECT_NEAR (bar.getCentreX(), 2.0f + (k - 0.5f) * 20.0f, 1e-4) << k;
        }
    }

    // Turning the "traceHarm" view off leaves only the fundamental's bar; every other view key
    // keeps its fallback.
    d.getView = [] (const juce::String& key, const juce::var& fallback)
    { return key == "traceHarm" ? juce::var (false) : fallback; };
    EXPECT_FALSE (d.barOf (glass, 1).isEmpty());

    for (int k = 2; k <= 10; ++k)
        EXPECT_TRUE (d.barOf (glass, k).isEmpty()) << k;
}

//==============================================================================
// Every kind's feed runs on each 30 Hz tick: it takes what it keeps into storage made with the
// display.
TEST (DisplayKinds, FeedAllocatesNothing)
{
    // The allocation counter may be unavailable on a platform, in which case the test is skipped
    // rather than failed.
    if (! tallowfen::test::AllocationCounter::isAvailable())
        GTEST_SKIP() << tallowfen::test::AllocationCounter::whyUnavailable();

    auto face = faceWithParts (2, { { "T", 100.0f, 1000.0f, true } });
    face.readoutParams = { "gain" };
    FeedSource source;
    source.sine (source.inputMid, 440.0, 0.5f);
    FeedSource::noise (source.outputMid, 0.5f, 7);
    source.sine (source.outputSide, 660.0, 0.25f);
    source.setFrames (0.5f, 0.4f, -12.0f);

    // Kinds are walked as raw enum values 3 to 12.
    for (int kind = 3; kind <= 12; ++kind)
    {
        auto d = makeDisplay ((DisplayKind) kind, lookAndFeel(), face);

        if (kind == 6)
            continue; // the needle meter belongs to the analysis strip's own work

        ASSERT_NE (d, nullptr) << kind;
        // The first feed runs before counting starts, so only the later ticks are held to zero.
        d->feed (source.feed());
        tallowfen::test::AllocationCounter counter;
        d->feed (source.feed());
        // This tick is built with 0 as its second argument, which covers the feed path for a tick
        // with nothing new.
        d->feed (source.feed (1.0f / 30.0f, 0));
        EXPECT_EQ (counter.count(), 0) << kind;
    }
}

} // namespace
