/*
 * Exercises the EQ curve display against a parameter tree built from eqLayout. The tests cover how
 * the glass, plot and band strip are laid out, how band values and details read, how stepped bands
 * snap, and how drags land on parameters. They also check that each parameter gets one begin and
 * one end gesture, and how the held spectra fed from FeedSource fall. EqFixture owns the
 * ParameterHolder and a GestureLog, and listen() must run before a drag for gestures to be
 * counted. display() gives every display a flat two-point response, because without a response no
 * node is shown or draggable.
 */
#include "DisplayFeeds.h"
#include "HwEqCurveDisplay.h"
#include "ParameterHolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace tallowfen::hw;
using tallowfen::hw::test::FeedSource;

namespace
{

using tallowfen::hw::test::lookAndFeel;

// Builds a synthetic event at p on c whose mouse-down position and time equal the event's own,
// with one click, zero pressure, orientation, rotation and tilt, and no drag flag, so each handler
// sees a fresh press at p.
juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> p)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), p, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, p, now, 1, false };
}

// Ranges the tests rely on: gain spans -40..40 dB in 0.1 steps, so normalised 0.5 is 0 dB; step is
// an int 0..3, so each step is a third of the normalised range; dial runs linearly over 0..10.
juce::AudioProcessorValueTreeState::ParameterLayout eqLayout()
{
    using Float = juce::AudioParameterFloat;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // The 0.25 skew makes the normalised value non-linear in Hz, which is why the tests compare
    // plain values through convertFrom0to1 rather than raw getValue.
    layout.add (std::make_unique<Float> (juce::ParameterID { "freq", 1 }, "Freq", juce::NormalisableRange<float> (20.0f, 20000.0f, 0.0f, 0.25f), 1000.0f,
                                         juce::AudioParameterFloatAttributes().withLabel ("Hz")));
    layout.add (std::make_unique<Float> (juce::ParameterID { "freq30", 1 }, "Freq 30", juce::NormalisableRange<float> (30.0f, 16000.0f), 500.0f));
    layout.add (std::make_unique<Float> (juce::ParameterID { "khz", 1 }, "kHz", juce::NormalisableRange<float> (1.0f, 16.0f, 0.5f), 4.0f,
                                         juce::AudioParameterFloatAttributes().withLabel ("kHz")));
    layout.add (std::make_unique<Float> (juce::ParameterID { "gain", 1 }, "Gain", juce::NormalisableRange<float> (-40.0f, 40.0f, 0.1f), 0.0f,
                                         juce::AudioParameterFloatAttributes().withLabel ("dB")));
    layout.add (std::make_unique<Float> (juce::ParameterID { "dial", 1 }, "Dial", juce::NormalisableRange<float> (0.0f, 10.0f), 5.0f));
    layout.add (std::make_unique<Float> (juce::ParameterID { "q", 1 }, "Q", juce::NormalisableRange<float> (0.1f, 10.0f), 0.7f));
    layout.add (std::make_unique<juce::AudioParameterInt> (juce::ParameterID { "step", 1 }, "Step", 0, 3, 0));
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "on", 1 }, "On", true));
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "bell", 1 }, "Bell", true));
    return layout;
}

/** Counts change gestures per parameter id. */
struct GestureLog : juce::AudioProcessorParameter::Listener
{
    // A balanced drag leaves (n, n) here; an open gesture shows as more begins than ends.
    std::map<juce::String, std::pair<int, int>> gestures; // id -> (begins, ends)
    // Filled by listen() so the index in each callback can be turned back into an id; an index
    // missing here would be logged under an empty id by operator[].
    std::map<int, juce::String> ids;

    void parameterValueChanged (int, float) override {}

    void parameterGestureChanged (int index, bool starting) override
    {
        auto& [begins, ends] = gestures[ids[index]];
        ++(starting ? begins : ends);
    }
};

// Empty freq or gain strings give a band with no parameter on that axis; fixedHz is stored as
// given.
FaceSpec::EqBand band (juce::String freq, juce::String gain, float fixedHz = 0.0f)
{
    FaceSpec::EqBand b;
    b.name = "Band";
    b.tag = "B";
    b.colour = 0xff40c0ff;
    b.freqParam = std::move (freq);
    b.gainParam = std::move (gain);
    b.fixedHz = fixedHz;
    return b;
}

struct EqFixture : ::testing::Test
{
    // holder is declared before log, so log is destroyed first; the destructor body removes the
    // listeners while both still exist.
    tallowfen::hw::test::ParameterHolder holder { eqLayout() };
    GestureLog log;

    EqCurveDisplay::Lookup lookup()
    {
        // An id the tree lacks yields a null pointer, which the display receives as an unresolved
        // parameter.
        return [this] (const juce::String& id) { return dynamic_cast<juce::RangedAudioParameter*> (holder.tree.getParameter (id)); };
    }

    juce::RangedAudioParameter& param (const char* id) { return *holder.tree.getParameter (id); }

    // Reads the parameter in its own units, e.g. gain at normalised 0.5 reads 0 dB.
    float plain (const char* id) { return param (id).convertFrom0to1 (param (id).getValue()); }

    void listen()
    {
        for (auto* p : holder.getParameters())
        {
            log.ids[p->getParameterIndex()] = dynamic_cast<juce::AudioProcessorParameterWithID*> (p)->paramID;
            p->addListener (&log);
        }
    }

    void removeListeners()
    {
        for (auto* p : holder.getParameters())
            p->removeListener (&log);
    }

    // The 18 dB range sets the vertical scale, and the response from 20 Hz to 20 kHz at 0 dB is
    // what makes nodeArea non-empty.
    std::unique_ptr<EqCurveDisplay> display (std::vector<FaceSpec::EqBand> bands, int w = 400, int h = 200)
    {
        auto d = std::make_unique<EqCurveDisplay> (lookAndFeel());
        d->setBands (std::move (bands), 18.0f, lookup());
        d->response = { { 20.0f, 0.0f }, { 20000.0f, 0.0f } };
        d->setSize (w, h);
        return d;
    }

    void drag (EqCurveDisplay& d, size_t index, std::initializer_list<juce::Point<float>> moves)
    {
        // Pressing at the node centre selects that band; moves must not be empty, since the
        // release uses the last of them.
        d.mouseDown (mouseAt (d, d.nodeArea (index).getCentre()));

        for (const auto& p : moves)
            d.mouseDrag (mouseAt (d, p));

        d.mouseUp (mouseAt (d, *std::prev (moves.end())));
    }

    ~EqFixture() override { removeListeners(); }
};

//==============================================================================
TEST_F (EqFixture, CardsShowFromAGlassOfThreeHundredPixels)
{
    auto d = display ({ band ("freq", "gain") });
    EXPECT_EQ (d->caption(), juce::String::fromUTF8 ("\xc2\xb1") + "18 dB");

    // The glass is the bounds less 8 px above and 4 px below.
    d->setSize (400, 311);
    // 311 px less 8 above and 4 below leaves 299, one short of the 300 that brings the strip in.
    ASSERT_EQ (d->glass().getHeight(), 299.0f);
    EXPECT_TRUE (d->stripArea().isEmpty());
    EXPECT_EQ (d->plotArea().getBottom(), d->glass().getBottom() - 16.0f);
    // Plot at x 32, y 38 (8 + 30), width 400 - 68 = 332; its bottom 38 + 253 = 291 is the glass
    // bottom 307 less 16.
    EXPECT_EQ (d->plotArea(), juce::Rectangle<float> (32.0f, 38.0f, 332.0f, 299.0f - 46.0f));

    d->setSize (400, 312);
    ASSERT_EQ (d->glass().getHeight(), 300.0f);
    // At 300 px the 74 px strip sits on the glass bottom: y = 8 + 300 - 74 = 234, inset 2 px on
    // each side.
    EXPECT_EQ (d->stripArea(), juce::Rectangle<float> (2.0f, 8.0f + 300.0f - 74.0f, 396.0f, 74.0f));
    EXPECT_EQ (d->plotArea().getBottom(), d->stripArea().getY() - 42.0f);

    // No bands means no strip; a range of 0 leaves rangeDb at its previous 18.
    d->setBands ({}, 0.0f, lookup());
    EXPECT_TRUE (d->stripArea().isEmpty());
    EXPECT_EQ (d->rangeDb, 18.0f);
}

TEST_F (EqFixture, BandValuesReadAsFrequencies)
{
    auto d = display ({});

    struct Row
    {
        float hz;
        const char* text;
    };

    // 12345 keeps one decimal as 12.3k, 999.6 rounds to 1000 without switching to k, whole
    // kilohertz drop the decimal, and a band with fixedHz 0 and no parameter reads 1k Hz.
    for (const auto& row : { Row { 12345.0f, "12.3k Hz" }, Row { 999.6f, "1000 Hz" }, Row { 2000.0f, "2k Hz" }, Row { 1500.0f, "1.5k Hz" },
                             Row { 10000.0f, "10k Hz" }, Row { 250.0f, "250 Hz" }, Row { 0.0f, "1k Hz" } })
        EXPECT_EQ (d->bandValue (band ({}, {}, row.hz)), row.text) << row.hz;

    // A kHz parameter reads in Hz.
    EXPECT_EQ (d->bandHz (band ("khz", {})), 4000.0f);
}

TEST_F (EqFixture, LevelLinesFollowTheRange)
{
    EXPECT_EQ (EqCurveDisplay::levelLines (18.0f), (std::vector<int> { -18, -12, -6, 0, 6, 12, 18 }));
    EXPECT_EQ (EqCurveDisplay::levelLines (10.0f), (std::vector<int> { -10, -7, -4, -1, 2, 5, 8 }));
}

TEST_F (EqFixture, SteppedBandsSnapToTheNearestTableEntryOnALogScale)
{
    auto stepped = band ("step", "gain");
    // Indexed by the step parameter; entry 0 holds 0 Hz, which the display treats as off.
    stepped.hzTable = { 0.0f, 100.0f, 1000.0f, 10000.0f };
    auto d = display ({ stepped });

    // Step 0 is off: no node, the card dimmed, the value "OFF".
    EXPECT_EQ (d->bandValue (stepped), "OFF");
    EXPECT_FALSE (d->bandIn (stepped));
    EXPECT_TRUE (d->nodeArea (0).isEmpty());
    EXPECT_EQ (d->bandsShown(), 0);

    // 300 Hz lies 1.10 from 100 Hz and 1.20 from 1000 Hz in natural log.
    d->moveBand (0, { d->xFor (300.0f), d->yFor (0.0f) });
    EXPECT_FLOAT_EQ (param ("step").getValue(), 1.0f / 3.0f);
    EXPECT_EQ (d->bandHz (stepped), 100.0f);
    EXPECT_FALSE (d->nodeArea (0).isEmpty());
}

TEST_F (EqFixture, DragsAreLimitedOnlyByTheParameter)
{
    auto d = display ({ band ("freq", "gain"), band ("freq30", "dial") });
    auto dial = band ("freq30", "dial");
    dial.dial = true;
    // Replaces the bands so the second one is a dial band, which maps the plot's full height onto
    // the dial's 0..10.
    d->setBands ({ band ("freq", "gain"), dial }, 18.0f, lookup());
    const auto plot = d->plotArea();
    const auto half = plot.getHeight() / 2;

    struct Row
    {
        size_t band;
        juce::Point<float> at;
        const char* freq;
        float hz;
        const char* gain;
        float value;
    };

    // With 18 dB over half the plot height, 1.5 halves up gives +27 dB (inside gain's range, so
    // kept), 3 halves down gives -54, clamped to -40, and points left of the plot clamp to the
    // lowest frequency; for the dial, the centre is 5, so half a half down is 2.5 and two halves
    // up clamps to 10.
    const Row rows[] = {
        { 0, { plot.getX() - 50.0f, plot.getCentreY() - 1.5f * half }, "freq", 20.0f, "gain", 27.0f },
        { 0, { plot.getRight() + 9.0f, plot.getCentreY() + 3.0f * half }, "freq", 20000.0f, "gain", -40.0f },
        { 1, { plot.getX() - 50.0f, plot.getY() - half }, "freq30", 30.0f, "dial", 10.0f },
        { 1, { d->xFor (1000.0f), plot.getCentreY() + 0.5f * half }, "freq30", 1000.0f, "dial", 2.5f },
    };

    for (const auto& row : rows)
    {
        d->moveBand (row.band, row.at);
        // A relative tolerance of 0.1 % lets the 20 kHz row miss by up to 20 Hz.
        EXPECT_NEAR (plain (row.freq), row.hz, row.hz * 1e-3f) << row.freq;
        EXPECT_NEAR (plain (row.gain), row.value, 1e-3f) << row.gain;
    }
}

TEST_F (EqFixture, DetailsShowWhatResolves)
{
    auto full = band ("freq", "gain");
    full.qParam = "q";
    full.shapeParam = "bell";
    auto dial = band ({}, "dial", 1000.0f);
    dial.dial = true;
    auto toggle = band ({}, {}, 1000.0f);
    toggle.enableParam = "on";
    auto d = display ({});

    // Sets 3 dB, which reads with an explicit plus sign.
    param ("gain").setValueNotifyingHost (param ("gain").convertTo0to1 (3.0f));
    const auto dot = juce::String::fromUTF8 (" \xc2\xb7 ");
    EXPECT_EQ (d->bandDetail (full), "+3.0 dB" + dot + "Q " + param ("q").getCurrentValueAsText() + dot + "BELL");
    // The dial band's level here comes from the flat response at its fixed 1000 Hz, hence 0.0 dB.
    EXPECT_EQ (d->bandDetail (dial), "0.0 dB" + dot + "DIAL " + param ("dial").getCurrentValueAsText());
    param ("bell").setValueNotifyingHost (0.0f);
    EXPECT_TRUE (d->bandDetail (full).endsWith (dot + "SHELF"));
    d->response.clear(); // no measured level without a response
    EXPECT_EQ (d->bandDetail (dial), "DIAL " + param ("dial").getCurrentValueAsText());
    // A band with only an enable parameter reads IN or OUT from that bool.
    EXPECT_EQ (d->bandDetail (toggle), "IN");
    param ("on").setValueNotifyingHost (0.0f);
    EXPECT_EQ (d->bandDetail (toggle), "OUT");

    // With a null lookup nothing resolves, so even the full band's detail is empty.
    d->setBands ({}, 18.0f, nullptr);
    EXPECT_EQ (d->bandDetail (full), "");
}

TEST_F (EqFixture, NoResponseMeansNoNodeAndNoDrag)
{
    listen();
    auto d = display ({ band ("freq", "gain") });
    // Taken while the response still exists, since clearing it empties nodeArea.
    const auto where = d->nodeArea (0).getCentre();
    const auto before = param ("freq").getValue();
    d->response.clear();
    EXPECT_TRUE (d->nodeArea (0).isEmpty());

    d->mouseDown (mouseAt (*d, where));
    d->mouseDrag (mouseAt (*d, where.translated (40.0f, -30.0f)));
    d->mouseUp (mouseAt (*d, where));
    // Pressing where the node used to be begins no gesture on any parameter.
    EXPECT_TRUE (log.gestures.empty());
    EXPECT_EQ (param ("freq").getValue(), before);

    // Switching the curve trace off hides the nodes too.
    d->response = { { 20.0f, 0.0f }, { 20000.0f, 0.0f } };
    // Every view key except traceCurve returns its fallback.
    d->getView = [] (const juce::String& key, const juce::var& fallback) { return key == "traceCurve" ? juce::var (false) : fallback; };
    EXPECT_TRUE (d->nodeArea (0).isEmpty());
}

TEST_F (EqFixture, OneGesturePerParameterPerDragAndNoneLeftOpen)
{
    listen();
    auto d = display ({ band ("freq", "gain") });
    const auto start = d->nodeArea (0).getCentre();
    // Three moves still produce a single begin/end pair per parameter.
    drag (*d, 0, { start.translated (10, 5), start.translated (30, -20), start.translated (-60, 40) });

    EXPECT_EQ (log.gestures["freq"], std::make_pair (1, 1));
    EXPECT_EQ (log.gestures["gain"], std::make_pair (1, 1));
    // Only the band's two parameters are touched.
    EXPECT_EQ (log.gestures.size(), 2u);

    // Destroyed in the middle of a drag: the open gestures end with the display.
    d->mouseDown (mouseAt (*d, d->nodeArea (0).getCentre()));
    d->mouseDrag (mouseAt (*d, start.translated (5, 5)));
    // Destroying the display in mid-drag must close both open gestures, taking the counts to (2,
    // 2).
    d.reset();
    EXPECT_EQ (log.gestures["freq"], std::make_pair (2, 2));
    EXPECT_EQ (log.gestures["gain"], std::make_pair (2, 2));
}

// A plot squeezed to nothing has no scale; a drag on it must not send NaN or infinity.
TEST_F (EqFixture, PlotsWithoutExtentMoveNothingOnThatAxis)
{
    struct Row
    {
        int w, h;
        bool freqMoves, gainMoves;
    };

    // By the insets above, 60 px wide leaves a plot width of 60 - 68 < 0 and 50 px high leaves 38
    // - 46 < 0; freq or gain must then stay put on that axis.
    for (const auto& row : { Row { 60, 200, false, true }, Row { 400, 50, true, false }, Row { 60, 40, false, false } })
    {
        // Reset on each row because earlier rows moved both parameters.
        param ("freq").setValueNotifyingHost (param ("freq").convertTo0to1 (1000.0f));
        param ("gain").setValueNotifyingHost (param ("gain").convertTo0to1 (0.0f));
        const auto freq = param ("freq").getValue(), gain = param ("gain").getValue();
        auto d = display ({ band ("freq", "gain") }, row.w, row.h);
        // The node must still exist, or the drag below would test nothing.
        ASSERT_FALSE (d->nodeArea (0).isEmpty()) << row.w << " x " << row.h;

        drag (*d, 0, { d->nodeArea (0).getCentre().translated (25.0f, -9.0f) });
        EXPECT_TRUE (std::isfinite (param ("freq").getValue()) && std::isfinite (param ("gain").getValue()));
        EXPECT_EQ (param ("freq").getValue() != freq, row.freqMoves) << row.w << " x " << row.h;
        EXPECT_EQ (param ("gain").getValue() != gain, row.gainMoves) << row.w << " x " << row.h;
    }
}

TEST_F (EqFixture, HeldSpectraFallPerAnalysedTickAndStayFinite)
{
    auto d = display ({});
    FeedSource source;
    const auto bin = 100;
    // 100 × rate / 4096 puts the tone exactly on bin 100 of a 4096-point frame.
    source.sine (source.inputMid, bin * source.sampleRate / 4096.0, 0.5f);
    source.sine (source.outputMid, bin * source.sampleRate / 4096.0, 0.5f);
    d->feed (source.feed());
    const auto peak = d->heldPost()[bin];
    EXPECT_NEAR (peak, 0.0f, 0.5f);
    EXPECT_NEAR (d->heldPre()[bin], peak, 1e-4f);
    // Bins without signal sit at the -140 floor.
    EXPECT_EQ (d->heldPost()[0], -140.0f);

    std::fill (source.inputMid.begin(), source.inputMid.end(), 0.0f);
    std::fill (source.outputMid.begin(), source.outputMid.end(), 0.0f);
    // NaN and infinity are injected so the final loop can check that all 2048 bins stay finite.
    source.outputMid[8191] = std::numeric_limits<float>::quiet_NaN();
    source.inputMid[4000] = std::numeric_limits<float>::infinity();

    d->feed (source.feed (1.0f / 30.0f, 0)); // no new samples: nothing falls
    EXPECT_EQ (d->heldPost()[bin], peak);

    for (int tick = 1; tick <= 3; ++tick)
    {
        d->feed (source.feed (0.5f)); // the fall does not depend on dt
        // Each analysed tick drops the hold by 1.5 dB, so after three ticks it reads peak - 4.5.
        EXPECT_NEAR (d->heldPost()[bin], peak - 1.5f * (float) tick, 1e-4f) << tick;
    }

    for (size_t k = 0; k < 2048; ++k)
        ASSERT_TRUE (std::isfinite (d->heldPre()[k]) && std::isfinite (d->heldPost()[k])) << k;
}

} // namespace
