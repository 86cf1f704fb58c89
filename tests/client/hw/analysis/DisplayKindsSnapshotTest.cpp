#include "DisplayFeeds.h"
#include "DisplayTestUnit.h"
#include "HwDisplayFactory.h"
#include "HwEqCurveDisplay.h"
#include "HwParameterLayout.h"
#include "HwParamReadoutsDisplay.h"
#include "HwProbe.h"
#include "HwProcessCurveDisplay.h"
#include "HwSineCaptureDisplay.h"
#include "ParameterHolder.h"
#include "Snapshot.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tallowfen::hw;
using tallowfen::hw::test::FeedSource;
using tallowfen::hw::test::lookAndFeel;

namespace
{

/** Displays side by side on the strip's dark bezel, 8 px apart, as the analysis strip lays
    them out: fixed widths first, the rest shared. */
class TestStrip : public juce::Component
{
public:
    static constexpr float gap = 8.0f;
    std::vector<std::unique_ptr<Display>> displays;

    void paint (juce::Graphics& g) override { g.fillAll (tallowfen::hw::test::lookAndFeel().theme.displayBezel); }

    void resized() override
    {
        auto fixed = 0.0f;
        auto shared = 0;

        for (const auto& d : displays)
            d->preferredWidth() > 0.0f ? (void) (fixed += d->preferredWidth()) : (void) ++shared;

        const auto gaps = gap * (float) (displays.size() - 1);
        const auto free = std::max ((float) getWidth() - fixed - gaps, 0.0f) / (float) std::max (shared, 1);
        auto x = 0.0f;

        for (const auto& d : displays)
        {
            const auto w = d->preferredWidth() > 0.0f ? d->preferredWidth() : free;
            d->setBounds (juce::Rectangle<float> (x, 0.0f, w, (float) getHeight()).toNearestInt());
            x += w + gap;
        }
    }
};

// The tone unit at settings that bend every curve: peak +6 dB at 2 kHz, low shelf +6 dB,
// high shelf +4 dB; `drive` 0 keeps the measured impulse out of the saturator.
std::vector<float> toneSettings (float drive = 0.0f)
{
    return { (2000.0f - 20.0f) / 19980.0f, 24.0f / 36.0f, 0.7f / 3.7f, 0.5f, 1.0f / 3.0f, drive };
}

struct Strips : ::testing::Test
{
    const UnitSpec unit = tallowfen::hw::test::makeToneTestUnit();
    tallowfen::hw::test::ParameterHolder holder { makeLayout (unit.params) };
    FeedSource source;
    tallowfen::hw::test::ToneTestPort port;

    Strips()
    {
        const auto values = toneSettings();

        for (size_t i = 0; i < values.size(); ++i)
            holder.tree.getParameter (unit.params[i].id)->setValueNotifyingHost (values[i]);

        port.prepare (source.sampleRate, UiFeed::window);
        port.apply (toneSettings (0.5f).data());
    }

    std::unique_ptr<Display> make (DisplayKind kind)
    {
        auto d = makeDisplay (kind, lookAndFeel(), unit.face);
        d->parameter = [this] (const juce::String& id) { return holder.tree.getParameter (id); };
        return d;
    }

    /** One tick of a programme: a 220 Hz tone swelling and fading over noise through the tone
        unit, a side of 330 Hz and noise. */
    UiFeed tick (int t)
    {
        const auto level = 0.05f + 0.55f * (float) std::pow (std::sin (t * 0.045), 2.0);
        source.sine (source.inputMid, 220.0, level, 0.37 * t);
        FeedSource::noise (source.outputSide, 0.08f, (unsigned) t);

        for (size_t i = 0; i < source.inputMid.size(); ++i)
            source.inputMid[i] += 0.5f * source.outputSide[i];

        source.outputMid = source.inputMid;
        std::vector<float> right = source.outputMid;
        port.process (source.outputMid.data(), right.data(), (int) right.size());
        source.sine (source.outputSide, 330.0, 0.6f * level, 0.21 * t);

        for (size_t i = 0; i < source.outputSide.size(); ++i)
            source.outputSide[i] += 0.15f * source.inputMid[(i * 7) % source.inputMid.size()];

        const auto peakOf = [] (const std::vector<float>& w) { return std::abs (*std::max_element (w.end() - 1600, w.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); })); };
        source.setFrames (peakOf (source.inputMid), peakOf (source.outputMid), -18.0f);
        return source.feed();
    }

    void run (TestStrip& strip, int ticks)
    {
        for (int t = 0; t < ticks; ++t)
        {
            const auto feed = tick (t);

            for (auto& d : strip.displays)
                d->feed (feed);
        }
    }

    ResponseCurve measure (std::vector<float> values)
    {
        return ResponseProbe::measure (unit, values, source.sampleRate, [] { return false; }, 0.3);
    }

    void snap (TestStrip& strip, const juce::String& name)
    {
        for (const auto scale : { 1.0f, 2.0f })
            EXPECT_TRUE (tallowfen::test::writeSnapshot (strip, name, scale).existsAsFile()) << name;
    }
};

// Envelope, harmonics, process curve and stereo scope on a swelling tone with noise; look at
// build/snapshots/strip-live@100.png and @200.png.
TEST_F (Strips, LiveSignalKinds)
{
    TestStrip strip;

    for (const auto kind : { DisplayKind::Envelope, DisplayKind::Harmonics, DisplayKind::ProcessCurve, DisplayKind::StereoScope })
        strip.addAndMakeVisible (*strip.displays.emplace_back (make (kind)));

    auto* process = dynamic_cast<ProcessCurveDisplay*> (strip.displays[2].get());
    process->setCurve (0, measure (toneSettings()));

    for (size_t part = 0; part < unit.face.responseParts.size(); ++part)
    {
        auto values = toneSettings();
        values[part == 0 ? 3 : 4] = 0.0f;
        process->setCurve (part + 1, measure (values));
    }

    strip.setSize (1120, 190);
    run (strip, 300);
    EXPECT_EQ (process->tags().size(), 2u);
    snap (strip, "strip-live");

    // Before any curve arrives: grids and the spectrum only.
    TestStrip bare;
    bare.addAndMakeVisible (*bare.displays.emplace_back (make (DisplayKind::ProcessCurve)));
    bare.addAndMakeVisible (*bare.displays.emplace_back (make (DisplayKind::StereoScope)));
    bare.setSize (600, 190);
    run (bare, 10);
    snap (bare, "strip-process-no-curve");
}

// Waveform, waveshaper, harmonic bars and parameter read-outs with the tone unit's sine
// capture; and the same strip before the first capture.
TEST_F (Strips, SineCaptureKindsAndReadouts)
{
    const auto capture = SineProbe::measure (unit, toneSettings (1.0f), source.sampleRate, false, [] { return false; });
    ASSERT_FALSE (capture.input.empty());

    for (const auto captured : { false, true })
    {
        TestStrip strip;

        for (const auto kind : { DisplayKind::Waveform, DisplayKind::Waveshaper, DisplayKind::HarmonicBars, DisplayKind::ParamReadouts })
            strip.addAndMakeVisible (*strip.displays.emplace_back (make (kind)));

        dynamic_cast<ParamReadoutsDisplay&> (*strip.displays[3]).modeLine = [] { return juce::String ("PEAK 2K / Q 1.0"); };

        for (size_t i = 0; i < 3 && captured; ++i)
            dynamic_cast<SineCaptureDisplay&> (*strip.displays[i]).capture = capture;

        strip.setSize (1020, 190);
        run (strip, 20);
        snap (strip, captured ? "strip-sine" : "strip-sine-empty");
    }
}

// The EQ glass: a landscape strip without cards and a portrait one (glass of 300 px and more)
// with its band cards.
TEST_F (Strips, EqResponse)
{
    for (const auto& [name, w, h] : { std::tuple { "strip-eq", 760, 212 }, std::tuple { "strip-eq-portrait", 460, 430 } })
    {
        TestStrip strip;
        strip.addAndMakeVisible (*strip.displays.emplace_back (make (DisplayKind::EqCurve)));
        auto& eq = dynamic_cast<EqCurveDisplay&> (*strip.displays[0]);
        eq.setBands (unit.face.eqBands, unit.face.curveRangeDb, [this] (const juce::String& id) { return holder.tree.getParameter (id); });
        eq.response = measure (toneSettings());
        ASSERT_EQ (eq.response.size(), 241u);
        strip.setSize (w, h);
        run (strip, 30);
        EXPECT_EQ (eq.stripArea().isEmpty(), h < 312) << name;
        snap (strip, name);
    }
}

} // namespace

namespace
{
// Every curve is a stroked line: a flat +9 dB response shows the first trace's colour where the
// line lies, halfway between the middle and the top of a ±18 dB plot.
TEST (CurvePaint, FlatResponsesDrawALineAtTheirLevel)
{
    const auto& theme = lookAndFeel().theme;
    const ResponseCurve flat { { 20.0f, 9.0f }, { 20000.0f, 9.0f } };
    const auto isTrace = [&] (juce::Colour c) { return std::abs (c.getRed() - theme.traceA.getRed()) < 24 && std::abs (c.getGreen() - theme.traceA.getGreen()) < 24; };
    // The line is 2 px wide around y: one of the rows it covers shows it in full.
    const auto lineAt = [&] (const juce::Image& image, float x, float y)
    { return isTrace (image.getPixelAt ((int) x, (int) y - 1)) || isTrace (image.getPixelAt ((int) x, (int) y)) || isTrace (image.getPixelAt ((int) x, (int) y + 1)); };

    const FaceSpec face;
    ProcessCurveDisplay process (lookAndFeel(), face);
    process.setSize (400, 200);
    process.setCurve (0, flat);
    const auto plot = ProcessCurveDisplay::plotOf (process.glass());
    auto image = process.createComponentSnapshot (process.getLocalBounds());
    EXPECT_TRUE (lineAt (image, plot.getCentreX(), process.yFor (plot, 9.0f)));
    EXPECT_FALSE (lineAt (image, plot.getCentreX(), process.yFor (plot, -9.0f)));

    EqCurveDisplay eq (lookAndFeel());
    eq.setSize (400, 200);
    eq.response = flat;
    image = eq.createComponentSnapshot (eq.getLocalBounds());
    EXPECT_TRUE (lineAt (image, eq.plotArea().getCentreX(), eq.yFor (9.0f)));
    EXPECT_FALSE (lineAt (image, eq.plotArea().getCentreX(), eq.yFor (-9.0f)));
}
} // namespace
