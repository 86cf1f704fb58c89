/*
 * Tests the hardware-style display unit: its layout, header chips, advanced-control strip,
 * background probes, readouts and meter feed, checked against exact pixel geometry. StripBench
 * builds a unit directly from a spec, a face layout and a list of display kinds, using a fake
 * host. Session goes through the real editor instead, so state the processor keeps can be read
 * back after the editor is rebuilt. displayOf finds a display by its concrete type. Probe tests
 * make a change and then block on waitForCurve before reading results, and countingUnit's port
 * factory bumps a shared atomic so each step can count its measurements.
 */
#include "AllocationCounter.h"
#include "DisplayFeed.h"
#include "EditorSession.h"
#include "FaceBench.h"
#include "HwDisplayUnit.h"
#include "HwEditor.h"
#include "HwGrHistoryDisplay.h"
#include "HwNeedleDisplay.h"
#include "HwReadoutsDisplay.h"
#include "HwTransferDisplay.h"
#include "ProbeTestUnit.h"
#include "Snapshot.h"
#include "StateTestUnit.h"

#include <gtest/gtest.h>

namespace tallowfen::hw
{
namespace
{
    // Deadline in milliseconds passed to every waitForCurve call; a false result from that call
    // fails the test at once.
    constexpr int probeDeadlineMs = 20000;

    /** A display unit on its own, as the editor makes it. */
    struct StripBench
    {
        // Members are built in declaration order, so processor exists before lf reads its theme
        // JSON. The strip is made in the body, after all members, because it is handed processor,
        // host, lf and layout.
        explicit StripBench (UnitSpec unitSpec, FaceLayout faceLayout, std::vector<DisplayKind> kinds)
            : processor (std::move (unitSpec)), layout (std::move (faceLayout))
        {
            strip = std::make_unique<DisplayUnit> (processor, host, lf, layout, kinds);
        }

        // A second makeUnit call supplies the display kinds, because the first spec is moved into
        // the processor.
        StripBench() : StripBench (kestrine::makeUnit(), unitFaceLayout(), kestrine::makeUnit().face.displays) {}

        Processor processor;
        test::FakeHost host;
        LookAndFeel lf { Theme::fromJson (processor.unit.face.themeJson) };
        FaceLayout layout;
        std::unique_ptr<DisplayUnit> strip;
    };

    /** A layout with one knob for each of the unit's parameters. */
    FaceLayout bindingEverything (const UnitSpec& unit)
    {
        FaceLayout l;
        // Every parameter gets a control bound to it, so the face leaves nothing over for the
        // advanced strip.
        for (const auto& p : unit.params)
        {
            ControlSpec c;
            c.id = p.id;
            c.param = p.id;
            l.controls.add (c);
        }
        return l;
    }

    /** The editor's strip, as a host's window holds it. */
    struct Session : tallowfen::test::Session
    {
        // Reaches the strip through whichever editor is held now, so after the editor is replaced
        // this returns the new one's strip.
        DisplayUnit& strip() const { return *editor->getDisplayUnit(); }
    };

    template <typename T>
    T* displayOf (const DisplayUnit& unit)
    {
        // Returns the first display of type T in strip order, or null when none matches.
        for (int i = 0; i < unit.numDisplays(); ++i)
            if (auto* d = dynamic_cast<T*> (unit.getDisplay (i)))
                return d;
        return nullptr;
    }

    /** Port factory calls made off the message thread: one per measurement a probe runs. */
    std::atomic<int> probePorts { 0 };

    // The state test unit with a single transfer display whose port halves its input, a gain of 20
    // log10(0.5) ≈ −6.02 dB. Each port made off the message thread counts as one probe
    // measurement.
    UnitSpec countingUnit()
    {
        auto u = tallowfen::test::makeStateTestUnit();
        u.portFactory = []() -> std::unique_ptr<Port>
        {
            if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
                ++probePorts;
            return std::make_unique<test::CurvePort> ([] (float x)
                                                      { return 0.5f * x; });
        };
        u.face.displays = { DisplayKind::Transfer };
        return u;
    }
} // namespace

TEST (DisplayUnit, PreferredHeightCountsDisplaysAndAdvancedControls)
{
    const auto unit = kestrine::makeUnit();

    struct Case
    {
        const char* name;
        FaceLayout layout;
        std::vector<DisplayKind> kinds;
        float height;
        int displays, advanced;
    };

    // Heights add up from a 30 px header, a 212 px screen row when any display exists, and a 64 px
    // advanced strip when any advanced control exists: 30 + 212 + 64 = 306, 30 + 64 = 94, 30 + 212
    // = 242. With neither part the height is 0, not 30.
    const Case cases[] = {
        { "the unit", unitFaceLayout(), unit.face.displays, 306.0f, 4, 10 },
        { "nothing", bindingEverything (unit), {}, 0.0f, 0, 0 },
        { "advanced controls only", unitFaceLayout(), {}, 94.0f, 0, 10 },
        { "the face binds every parameter", bindingEverything (unit), unit.face.displays, 242.0f, 4, 0 },
        { "kinds that make no display", bindingEverything (unit), { (DisplayKind) 13, (DisplayKind) -1 }, 0.0f, 0, 0 },
    };

    for (const auto& c : cases)
    {
        StripBench b (kestrine::makeUnit(), c.layout, c.kinds);
        EXPECT_EQ (b.strip->preferredHeight(), c.height) << c.name;
        EXPECT_EQ (b.strip->numDisplays(), c.displays) << c.name;
        EXPECT_EQ (b.strip->numAdvanced(), c.advanced) << c.name;
    }

    // Without displays the strip sits right under the header.
    StripBench onlyAdvanced (kestrine::makeUnit(), unitFaceLayout(), {});
    // 94 = 30 + 64, so the strip starts at y 30. Its x of 54 and width of 1324 leave 54 px at each
    // side of 1432.
    onlyAdvanced.strip->setSize (1432, 94);
    EXPECT_EQ (onlyAdvanced.strip->stripArea(), juce::Rectangle<float> (54, 30, 1324, 64));
}

TEST (DisplayUnit, TheUnitsStripHeaderChipsAndProbes)
{
    StripBench b;
    auto& s = *b.strip;
    s.setSize (1432, 306);

    EXPECT_EQ (s.caption(), juce::String::fromUTF8 ("GAIN REDUCTION HISTORY \xc2\xb7 TRANSFER \xc2\xb7 METER"));
    ASSERT_EQ (s.chips().size(), 3u);
    const char* labels[] = { "INPUT", "OUTPUT", "GR" };
    const char* keys[] = { "traceIn", "traceOut", "traceGr" };
    // Chips sit on one 18 px row at y 6, 10 px apart, and the last one ends at 1374, which is 58
    // px short of the strip's right edge.
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (s.chips()[i].label, labels[i]);
        EXPECT_EQ (s.chips()[i].key, keys[i]);
        EXPECT_EQ (s.chips()[i].bounds.getY(), 6.0f);
        EXPECT_EQ (s.chips()[i].bounds.getHeight(), 18.0f);
        if (i > 0)
            EXPECT_FLOAT_EQ (s.chips()[i].bounds.getX() - s.chips()[i - 1].bounds.getRight(), 10.0f);
    }
    EXPECT_FLOAT_EQ (s.chips()[2].bounds.getRight(), 1374.0f);

    // This unit's displays call for the transfer probe only, with no sine probe and no raw sample
    // feed.
    EXPECT_TRUE (s.hasTransferProbe());
    EXPECT_FALSE (s.hasSineProbe());
    EXPECT_FALSE (s.wantsSamples());

    auto* history = displayOf<GrHistoryDisplay> (s);
    ASSERT_NE (history, nullptr);
    EXPECT_EQ (history->fixedScale, 12.0f);
    EXPECT_EQ (history->scale, 12.0f);
    auto* readouts = displayOf<ReadoutsDisplay> (s);
    ASSERT_NE (readouts, nullptr);
    // modeLine is a callable that is set, and its text starts with the ratio.
    EXPECT_TRUE ((bool) readouts->modeLine);
    EXPECT_TRUE (readouts->modeLine().startsWith ("RATIO "));
    auto* needle = displayOf<NeedleDisplay> (s);
    ASSERT_NE (needle, nullptr);
    EXPECT_EQ (needle->mode(), 1);
}

TEST (DisplayUnit, DisplaysShareTheRowAndNeverOverlap)
{
    StripBench b;
    auto& s = *b.strip;
    s.setSize (1432, 306);

    // 1432 − 2 × 54 = 1324 wide, and 306 − 30 header − 64 strip = 212 high. Displays sit a further
    // 14 px in and 8 px down, with 22 px gaps: 68 + 132 + 22 = 222, then 683, then 1144, ending at
    // 1364 = 1378 − 14.
    EXPECT_EQ (s.screenArea(), juce::Rectangle<float> (54, 30, 1324, 212));
    const juce::Rectangle<int> expected[] = { { 68, 38, 132, 196 }, { 222, 38, 439, 196 }, { 683, 38, 439, 196 }, { 1144, 38, 220, 196 } };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (s.getDisplay (i)->getBounds(), expected[i]) << i;
    // Each divider is centred in its 22 px gap: 200 + 11 = 211, 661 + 11 = 672, 1122 + 11 = 1133.
    EXPECT_EQ (s.dividerPositions(), (std::vector<float> { 211, 672, 1133 }));

    struct Case
    {
        const char* name;
        std::vector<DisplayKind> kinds;
        int width; // of the strip; the row is 136 px narrower
    };

    // These cases check invariants only, not exact bounds: each display stays inside the row or
    // collapses to empty, none overlap, and they keep their order from left to right.
    const Case cases[] = {
        { "132 and free in a 600 px row", { DisplayKind::Readouts, DisplayKind::Transfer }, 736 },
        { "fixed widths beyond the row", { DisplayKind::Needle, DisplayKind::Transfer, DisplayKind::Needle, DisplayKind::Needle, DisplayKind::GrHistory }, 636 },
        { "a row too narrow for the first", { DisplayKind::Needle, DisplayKind::Readouts }, 300 },
    };

    for (const auto& c : cases)
    {
        StripBench k (kestrine::makeUnit(), unitFaceLayout(), c.kinds);
        auto& strip = *k.strip;
        strip.setSize (c.width, 306);
        // The row is inset 68 px at each side, so it is 136 px narrower than the strip. The 300 px
        // case leaves a 164 px row.
        const juce::Rectangle<int> row (68, 38, c.width - 136, 196);

        for (int i = 0; i < strip.numDisplays(); ++i)
        {
            const auto r = strip.getDisplay (i)->getBounds();
            // Empty bounds are allowed for a display that does not fit in what is left of the row.
            EXPECT_TRUE (r.isEmpty() || row.contains (r)) << c.name << " " << i << " " << r.toString();
            for (int j = 0; j < i; ++j)
                EXPECT_FALSE (r.intersects (strip.getDisplay (j)->getBounds())) << c.name << " " << i << " over " << j;
            if (i > 0)
                EXPECT_GE (r.getX(), strip.getDisplay (i - 1)->getRight()) << c.name << " " << i;
        }
    }

    StripBench two (kestrine::makeUnit(), unitFaceLayout(), { DisplayKind::Readouts, DisplayKind::Transfer });
    two.strip->setSize (736, 306);
    // In a 600 px row the readouts keep their fixed 132 px and the transfer takes the rest: 600 −
    // 132 − 22 = 446. The divider sits 11 px past the readouts' right edge.
    EXPECT_EQ (two.strip->getDisplay (0)->getBounds(), juce::Rectangle<int> (68, 38, 132, 196));
    EXPECT_EQ (two.strip->getDisplay (1)->getBounds(), juce::Rectangle<int> (222, 38, 446, 196));
    EXPECT_EQ (two.strip->dividerPositions(), (std::vector<float> { 68 + 143 }));
}

TEST (DisplayUnit, TheTallLayoutStacksScreenAndStripBesideTheTray)
{
    struct Case
    {
        const char* name;
        std::vector<DisplayKind> kinds;
        juce::Rectangle<float> screen, strip;
    };

    const auto kinds = kestrine::makeUnit().face.displays;
    // At 600 × 700 the screen spans y 40 to 606 and the 64 px strip spans 606 to 670, leaving 30
    // px at each side and below. Without displays the screen has height 0 and the strip moves up
    // to y 40.
    const Case cases[] = {
        { "displays and controls", kinds, { 30, 40, 540, 566 }, { 30, 606, 540, 64 } },
        { "controls only", {}, { 30, 40, 540, 0 }, { 30, 40, 540, 64 } },
    };

    for (const auto& c : cases)
    {
        StripBench b (kestrine::makeUnit(), unitFaceLayout(), c.kinds);
        b.strip->tallLayout = true;
        b.strip->setSize (600, 700);
        EXPECT_EQ (b.strip->screenArea(), c.screen) << c.name;
        EXPECT_EQ (b.strip->stripArea(), c.strip) << c.name;
        // When chips exist, the last one ends 30 px in from the right and sits at y 16.
        if (! b.strip->chips().empty())
        {
            EXPECT_FLOAT_EQ (b.strip->chips().back().bounds.getRight(), 570.0f) << c.name;
            EXPECT_EQ (b.strip->chips().back().bounds.getY(), 16.0f) << c.name;
        }
    }
}

TEST (DisplayUnit, TheAdvancedStripHoldsTheParametersOffThePanel)
{
    StripBench b;
    auto& s = *b.strip;
    s.setSize (1432, 306);
    // 242 = 30 + 212, so the advanced strip sits right under the screen row.
    EXPECT_EQ (s.stripArea(), juce::Rectangle<float> (54, 242, 1324, 64));

    struct Case
    {
        const char* label;
        int centreX;
        juce::Rectangle<int> bounds; // empty: only the centre is checked
        juce::String caption;
    };

    // The ten controls are the parameters the unit's face layout leaves unbound. MIX is a 30 px
    // knob centred at 118, 272. TURBO and XFORMER are 52 × 18 buttons with captions, and QUALITY
    // is a 48 × 18 one without a caption.
    const Case cases[] = {
        { "MIX", 118, { 103, 257, 30, 30 }, "" },
        { "SC HPF", 248, {}, "" },
        { "BOOST", 378, {}, "" },
        { "MID", 490, {}, "" },
        { "HIGH", 602, {}, "" },
        { "TRANS MIX", 732, {}, "" },
        { "TRANS TILT", 844, {}, "" },
        { "TURBO", 974, { 948, 269, 52, 18 }, "TURBO" },
        { "XFORMER", 1086, { 1060, 269, 52, 18 }, "XFMR" },
        { "QUALITY", 1198, { 1174, 269, 48, 18 }, "" },
    };

    ASSERT_EQ (s.numAdvanced(), 10);
    for (int i = 0; i < 10; ++i)
    {
        const auto& c = cases[i];
        const auto& control = *s.getAdvanced (i);
        EXPECT_EQ (control.getSpec().label, c.label) << i;
        EXPECT_EQ (control.getBounds().getCentreX(), c.centreX) << c.label;
        // Only controls with stripMode 0 are held to the shared vertical centre of 272; the others
        // are checked by their table bounds.
        if (control.stripMode == 0)
            EXPECT_EQ (control.getBounds().getCentreY(), 272) << c.label; // buttons hang from y 269
        if (! c.bounds.isEmpty())
            EXPECT_EQ (control.getBounds(), c.bounds) << c.label;
        EXPECT_EQ (control.caption, c.caption) << c.label;
        EXPECT_TRUE (control.onDisplay);
        EXPECT_LT (control.getRight(), 1258) << c.label << " reaches ADVANCED";
    }

    EXPECT_EQ (s.separatorPositions(), (std::vector<float> { 203, 333, 687, 918 }));
    EXPECT_EQ (s.getAdvanced (8)->stripMode, 1);
    EXPECT_EQ (s.getAdvanced (9)->stripMode, 2);
    EXPECT_EQ (s.getAdvanced (0)->stripMode, 0);

    // The panel's light finish gives dark ink.
    EXPECT_EQ (s.getAdvanced (0)->ink, juce::Colours::black);
    // Ink follows the finish: a dark finish turns control 0's ink white.
    s.setFinish (juce::Colour (0xff202020));
    EXPECT_EQ (s.getAdvanced (0)->ink, juce::Colours::white);
}

TEST (DisplayUnit, AdvancedControlsWithoutBadgeOrSpec)
{
    ParamSpec toggle;
    toggle.id = "turbo";
    toggle.name = "Turbo";
    toggle.kind = ParamSpec::toggle;

    // With no parameter spec, advancedSpec falls back to a knob of radius 15. It upper-cases the
    // name for the label and prefixes the id with "advanced.". A toggle parameter becomes a lever
    // instead.
    const auto knob = DisplayUnit::advancedSpec ("mystery", nullptr);
    EXPECT_EQ (knob.kind, ControlSpec::knob);
    EXPECT_EQ (knob.label, "MYSTERY");
    EXPECT_EQ (knob.r, 15.0f);
    EXPECT_EQ (knob.id, "advanced.mystery");

    const auto lever = DisplayUnit::advancedSpec ("turbo", &toggle);
    EXPECT_EQ (lever.kind, ControlSpec::lever);
    EXPECT_EQ (lever.label, "TURBO");

    // A toggle without a badge shows "ON".
    StripBench b (tallowfen::test::makeStateTestUnit(), FaceLayout {}, {});
    // With an empty face layout this unit gives four advanced controls: the fourth is captioned ON
    // and the third carries its choice labels.
    ASSERT_EQ (b.strip->numAdvanced(), 4);
    EXPECT_EQ (b.strip->getAdvanced (3)->caption, "ON");
    EXPECT_EQ (b.strip->getAdvanced (2)->getSpec().labels, (juce::StringArray { "Soft", "Medium", "Hard" }));
}

TEST (DisplayUnit, ChipsSwitchTracesAndSurviveANewEditor)
{
    auto s = std::make_unique<Session>();
    auto& strip = s->strip();
    const auto gr = strip.chips()[2].bounds;
    auto* history = displayOf<GrHistoryDisplay> (strip);
    ASSERT_NE (history, nullptr);

    // Each click inside the GR chip flips its trace, so the second click restores it.
    strip.mouseDown (test::mouseAt (strip, gr.getCentre()));
    EXPECT_FALSE (history->traceOn ("traceGr"));
    strip.mouseDown (test::mouseAt (strip, gr.getCentre()));
    EXPECT_TRUE (history->traceOn ("traceGr"));

    // Right and bottom edges are outside; a click between chips switches nothing.
    strip.mouseDown (test::mouseAt (strip, { gr.getRight(), gr.getCentreY() }));
    strip.mouseDown (test::mouseAt (strip, { gr.getX() - 5.0f, gr.getCentreY() }));
    EXPECT_TRUE (history->traceOn ("traceGr"));
    EXPECT_TRUE (history->traceOn ("traceOut"));

    // Turning the output trace off and setting the needle to mode 2 leaves state that the rebuilt
    // editor must read back.
    strip.toggleTrace ("traceOut");
    auto* needle = displayOf<NeedleDisplay> (strip);
    needle->mouseDown (test::mouseAt (*needle, needle->chipArea (2).getCentre()));
    EXPECT_EQ (needle->mode(), 2);

    // The old editor is destroyed before a new one is made from the same processor, so these
    // choices can only survive in the processor.
    s->editor.reset();
    s->editor.reset (dynamic_cast<Editor*> (s->processor.createEditor()));
    EXPECT_FALSE (displayOf<GrHistoryDisplay> (s->strip())->traceOn ("traceOut"));
    EXPECT_TRUE (displayOf<GrHistoryDisplay> (s->strip())->traceOn ("traceGr"));
    EXPECT_EQ (displayOf<NeedleDisplay> (s->strip())->mode(), 2);
}

TEST (DisplayUnit, ARequestGoesOutOnlyWhenTheSettingsOrTheRateChange)
{
    StripBench b (countingUnit(), FaceLayout {}, { DisplayKind::Transfer });
    auto& strip = *b.strip;
    auto* transfer = displayOf<TransferDisplay> (strip);
    ASSERT_NE (transfer, nullptr);
    const auto bypassed = TransferProbe::bypassedCurve();

    // Each helper returns a deferred change, so a step can hold it and run it in its turn. The
    // lambdas capture the bench by reference and the value by copy.
    const auto set = [&] (const juce::String& id, float v)
    { return [&, id, v]
      { b.processor.parameter (id)->setValueNotifyingHost (v); }; };
    const auto rate = [&] (double r)
    { return [&, r]
      { b.processor.setRateAndBufferSizeDetails (r, 512); }; };
    const auto bypass = [&] (bool on)
    { return [&, on]
      { b.processor.getBypassParameter()->setValueNotifyingHost (on ? 1.0f : 0.0f); }; };
    const auto nothing = [] {};
    // The starting drive value, which a later step restores.
    const float drive = b.processor.parameter ("drive")->getValue();

    struct Step
    {
        const char* name;
        std::function<void()> change;
        int measurements;
        bool showsBypass;
    };

    // Steps run in order, and each one sees the state the previous step left. Moving drive or the
    // rate measures once, even when drive goes back to an earlier value. A change below the
    // settings key's 6 decimals measures nothing. Under bypass the display shows the bypassed
    // curve without measuring, and leaving bypass measures again.
    const Step steps[] = {
        { "first tick", nothing, 1, false },
        { "unchanged", nothing, 0, false },
        { "unchanged again", nothing, 0, false },
        { "drive moved", set ("drive", 0.75f), 1, false },
        { "drive moved back", set ("drive", drive), 1, false },
        { "below the key's 6 decimals", set ("drive", drive + 2.0e-8f), 0, false },
        { "rate alone", rate (96000.0), 1, false },
        { "bypass", bypass (true), 0, true },
        { "bypass off", bypass (false), 1, false },
    };

    for (const auto& step : steps)
    {
        step.change();
        // Read after the change but before the wait, so the difference counts the ports the probe
        // makes during the wait.
        const int before = probePorts.load();
        ASSERT_TRUE (strip.waitForCurve (probeDeadlineMs)) << step.name;
        EXPECT_EQ (probePorts.load() - before, step.measurements) << step.name;
        EXPECT_EQ (transfer->curve == bypassed, step.showsBypass) << step.name;
        EXPECT_TRUE (strip.hasCurve());
    }

    // The probe measures a gain of one half: 6 dB down at every level.
    for (const auto& [in, out] : transfer->curve)
        EXPECT_NEAR (out - in, -6.02f, 0.05f) << in;
}

TEST (DisplayUnit, ReadoutLinesShowTheSineProbesThd)
{
    struct Case
    {
        float thd;
        bool captured;
        const char* text;
    };

    // With nothing captured the placeholder shows, even though the THD is 0. The decimals follow
    // the unrounded value: 0.5234 keeps two and 12.34 keeps one, while 9.996 keeps two even though
    // it rounds to 10.00.
    const Case cases[] = { { 0.0f, false, "\xe2\x80\x93" }, { 0.5234f, true, "0.52 %" }, { 12.34f, true, "12.3 %" }, { 9.996f, true, "10.00 %" } };
    for (const auto& c : cases)
    {
        SineCapture capture;
        capture.thdPercent = c.thd;
        if (c.captured)
            capture.input = { 0.0f, 0.5f };
        EXPECT_EQ (DisplayUnit::thdText (capture), juce::String::fromUTF8 (c.text)) << c.thd;
    }

    // 0.5 sin through x + 0.1 x^2: a second harmonic of 0.0125 over a fundamental of 0.5.
    auto unit = tallowfen::test::makeStateTestUnit();
    unit.portFactory = []
    { return std::make_unique<test::CurvePort> ([] (float x)
                                                { return x + 0.1f * x * x; }); };
    unit.face.displays = { DisplayKind::Readouts };
    // One readout line whose template pulls in the THD. It shows the placeholder until the sine
    // probe has run.
    unit.face.readoutLines = { { "thd", "{@thd}" } };
    StripBench b (std::move (unit), FaceLayout {}, unit.face.displays);
    auto& strip = *b.strip;
    EXPECT_TRUE (strip.hasSineProbe());
    EXPECT_FALSE (strip.hasTransferProbe());
    auto* readouts = displayOf<ReadoutsDisplay> (strip);
    ASSERT_EQ (readouts->lines.size(), 1u);
    EXPECT_EQ (readouts->lines[0].label, "thd");
    EXPECT_EQ (readouts->lines[0].value(), juce::String::fromUTF8 ("\xe2\x80\x93"));

    ASSERT_TRUE (strip.waitForCurve (probeDeadlineMs));
    // 0.1 × (0.5 sin)² = 0.025 sin², whose second-harmonic part has amplitude 0.0125, and 0.0125 /
    // 0.5 = 2.5 %.
    EXPECT_EQ (readouts->lines[0].value(), "2.50 %");
}

TEST (DisplayUnit, ASteadyTickAllocatesNothing)
{
    if (! tallowfen::test::AllocationCounter::isAvailable())
        GTEST_SKIP() << tallowfen::test::AllocationCounter::whyUnavailable();

    StripBench b;
    auto& strip = *b.strip;
    // The strip is sized and its first curve awaited before any counting, so setup work falls
    // outside the counted window.
    strip.setSize (1432, 306);
    ASSERT_TRUE (strip.waitForCurve (probeDeadlineMs));

    std::vector<MeterFrame> frames { test::frame (0.25f, 0.1f, -4.0f), test::frame (0.3f, 0.1f, -5.0f, true) };
    auto feed = test::feedOf (frames);
    feed.sampleRate = 44100.0;
    strip.feed (feed);
    // A second wait after the first feed, so the counted feeds repeat a frame the strip has
    // already taken.
    ASSERT_TRUE (strip.waitForCurve (probeDeadlineMs));

    // Only the ten feeds below run while the counter exists, and they must allocate nothing.
    tallowfen::test::AllocationCounter counter;
    for (int i = 0; i < 10; ++i)
        strip.feed (feed);
    EXPECT_EQ (counter.count(), 0);
}

// A NaN sample in the host's input reaches the taps; every display reads the frame as silence.
TEST (DisplayUnit, ANonFiniteFrameReadsAsSilence)
{
    Taps taps;
    std::vector<float> bad (64, 0.1f), good (64, 0.5f);
    bad[10] = std::numeric_limits<float>::quiet_NaN();
    bad[20] = std::numeric_limits<float>::infinity();

    // The bad buffer holds a NaN and an infinity among samples of 0.1, and grDb is set to NaN
    // directly. The good frame follows with samples of 0.5 and a grDb of −3.
    MeterFrame nanFrame;
    Taps::measure (bad.data(), bad.data(), 64, nanFrame.inPeak, nanFrame.inMeanSquare);
    nanFrame.grDb = std::numeric_limits<float>::quiet_NaN();
    taps.tapOutput (bad.data(), bad.data(), 64, nanFrame);
    MeterFrame goodFrame;
    Taps::measure (good.data(), good.data(), 64, goodFrame.inPeak, goodFrame.inMeanSquare);
    goodFrame.grDb = -3.0f;
    taps.tapOutput (good.data(), good.data(), 64, goodFrame);

    std::vector<MeterFrame> frames;
    taps.drainFrames (frames);
    ASSERT_EQ (frames.size(), 2u);
    // The taps zero all six checked fields of the bad frame.
    const auto& f = frames[0];
    for (const float v : { f.inPeak, f.outPeak, f.inMeanSquare, f.outMeanSquare, f.grDb, f.thresholdDb })
        EXPECT_EQ (v, 0.0f);

    const LookAndFeel lf { Theme {} };
    NeedleDisplay inNeedle (lf, "in"), grNeedle (lf, "gr");
    TransferDisplay transfer (lf);
    GrHistoryDisplay history (lf);
    ReadoutsDisplay readouts (lf);
    Display* all[] = { &inNeedle, &grNeedle, &transfer, &history, &readouts };

    // Each display gets the frames one at a time, bad frame first, as separate feeds.
    for (const auto& frame : frames)
    {
        const std::vector<MeterFrame> one { frame };
        for (auto* d : all)
            d->feed (test::feedOf (one));
    }

    for (const float v : { inNeedle.needle, inNeedle.needleSpeed, grNeedle.needle, grNeedle.needleSpeed, readouts.gr, readouts.heldPeak, readouts.inDb, readouts.outDb })
        EXPECT_TRUE (std::isfinite (v));
    for (int i = 0; i < GrHistoryDisplay::length; ++i)
        EXPECT_TRUE (std::isfinite (history.gr[(size_t) i]) && std::isfinite (history.in[(size_t) i]));
    EXPECT_EQ (transfer.pointCount, 1); // the silent frame adds no point
    // The one point sits at the good frame's input peak: 20 log10(0.5) ≈ −6.02 dB.
    EXPECT_NEAR (transfer.points[0].first, 20.0f * std::log10 (0.5f), 1.0e-4f);
    // The silent frame still takes history slot 0, so the good frame's −3 lands in slot 1.
    EXPECT_EQ (history.gr[1], -3.0f);
}

// The open strip as the editor shows it; look at build/snapshots/strip*.png.
TEST (DisplayUnit, SnapshotsOfTheOpenStrip)
{
    // Uses the full editor, so the snapshots match what a host window shows.
    Session s;
    auto& strip = s.strip();
    ASSERT_TRUE (strip.waitForCurve (probeDeadlineMs));
    ASSERT_TRUE (strip.hasCurve());

    // Half a minute of a programme that swells and falls back, through the real processor.
    s.processor.prepareToPlay (48000.0, 512);
    s.processor.parameter ("threshold")->setValueNotifyingHost (0.2f);
    ASSERT_TRUE (strip.waitForCurve (probeDeadlineMs));
    // Each tick plays one 1600-sample block, drains the taps and feeds the resulting frames to the
    // strip.
    juce::AudioBuffer<float> block (2, 1600);
    juce::MidiBuffer midi;
    double phase = 0.0;
    int tick = 0;
    const auto play = [&] (int ticks)
    {
        for (const int end = tick + ticks; tick < end; ++tick)
        {
            // The level swings between 0.05 and 0.65 as sin² of 0.03 rad per tick, a period of
            // about 105 ticks.
            const float level = 0.05f + 0.6f * (float) std::pow (std::sin (tick * 0.03), 2.0);
            for (int i = 0; i < block.getNumSamples(); ++i)
            {
                const float v = level * (float) std::sin (phase);
                // The phase advances for a 220 Hz tone at 48 kHz and carries over between blocks,
                // so the sine stays continuous.
                phase += 2.0 * juce::MathConstants<double>::pi * 220.0 / 48000.0;
                block.setSample (0, i, v);
                block.setSample (1, i, v);
            }
            s.processor.processBlock (block, midi);
            std::vector<MeterFrame> frames;
            s.processor.taps().drainFrames (frames);
            auto feed = test::feedOf (frames);
            feed.sampleRate = 48000.0;
            strip.feed (feed);
        }
    };
    play (240);

    // Scales 1 and 2 give one image at normal resolution and one at double.
    for (const float scale : { 1.0f, 2.0f })
        EXPECT_TRUE (tallowfen::test::writeSnapshot (strip, "strip", scale).existsAsFile());

    for (const auto& chip : strip.chips())
    {
        // Each chip's trace is turned off for its own snapshot and back on, so every later
        // snapshot shows the other traces.
        strip.toggleTrace (chip.key);
        EXPECT_TRUE (tallowfen::test::writeSnapshot (strip, "strip-" + chip.key + "-off", 1.0f).existsAsFile());
        strip.toggleTrace (chip.key);
    }

    // Learn mode rings every advanced control; the armed one pulses.
    s.processor.midiLearn().setLearnMode (true);
    s.processor.midiLearn().armFor ("mix");
    EXPECT_TRUE (tallowfen::test::writeSnapshot (strip, "strip-learn", 1.0f).existsAsFile());
    s.processor.midiLearn().setLearnMode (false);
    // Learn mode is switched off and the arming cancelled, so the needle snapshots that follow
    // show no rings.
    s.processor.midiLearn().cancel();

    for (const auto* mode : { "in", "gr", "out" })
    {
        // paneMeter takes the mode's index within in, gr, out. Twenty ticks let the needle move
        // before the snapshot is taken.
        s.processor.setViewProperty ("paneMeter", juce::StringArray { "in", "gr", "out" }.indexOf (mode));
        play (20);
        EXPECT_TRUE (tallowfen::test::writeSnapshot (strip, "strip-needle-" + juce::String (mode), 1.0f).existsAsFile());
    }
}

} // namespace tallowfen::hw
