#include "HwDisplayFactory.h"
#include "HwDisplayUnit.h"
#include "HwFaceHost.h"
#include "HwProcessCurveDisplay.h"
#include "HwProcessor.h"
#include "HwSineCaptureDisplay.h"
#include "QuietFaceHost.h"
#include "Unit.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace
{
using namespace tallowfen::hw;

constexpr double sampleRate = 48000.0;

const LookAndFeel& lookAndFeel()
{
    static const LookAndFeel lf { Theme {} };
    return lf;
}

// A face whose process curve has two parts with a tag each, and a read-out.
FaceSpec face()
{
    FaceSpec f;
    f.responseParts = { { "Low", { "a" }, { { "LOW", 20.0f, 600.0f, true } } }, { "High", { "b" }, { { "AIR", 2000.0f, 20000.0f, false } } } };
    return f;
}

// One tick at 30 Hz: 1600 new samples of a 220 Hz tone with noise in full windows; mid and
// side differ, so the stereo scope sees a stereo signal.
struct Tick
{
    Tick()
    {
        std::mt19937 rng (7);
        std::uniform_real_distribution<float> noise (-0.1f, 0.1f);

        for (size_t i = 0; i < inMid.size(); ++i)
        {
            inMid[i] = 0.5f * (float) std::sin (2.0 * 3.141592653589793 * 220.0 * (double) i / sampleRate) + noise (rng);
            outMid[i] = std::tanh (2.0f * inMid[i]) / 2.0f;
            outSide[i] = noise (rng);
        }

        frames.fill ({ 0.6f, 0.45f, 0.1f, 0.05f, -3.0f, -18.0f, 512, false });
        feed.frames = frames.data();
        feed.frameCount = (int) frames.size();
        feed.sampleRate = sampleRate;
        feed.inputMid = inMid.data();
        feed.outputMid = outMid.data();
        feed.outputSide = outSide.data();
        feed.newSamples = 1600;
    }

    std::array<float, UiFeed::window> inMid {}, outMid {}, outSide {};
    std::array<MeterFrame, 3> frames {};
    UiFeed feed;
};

ResponseCurve curve (float peakDb)
{
    ResponseCurve c;

    for (int i = 0; i <= 240; ++i)
    {
        const auto hz = 20.0f * std::pow (10.0f, (float) i / 80.0f);
        c.emplace_back (hz, peakDb / (1.0f + std::pow (std::log2 (hz / 2000.0f), 2.0f)));
    }

    return c;
}

SineCapture capture()
{
    SineCapture c;
    c.amplitude = 0.5f;

    for (int i = 0; i < 96; ++i)
    {
        c.input.push_back (0.5f * (float) std::sin (2.0 * 3.141592653589793 * i / 48.0));
        c.output.push_back (std::tanh (2.0f * c.input.back()) / 2.0f);
    }

    c.harmonicsDb = { 0.0f, -60.0f, -18.0f, -70.0f, -30.0f, -80.0f, -42.0f, -90.0f, -50.0f, -95.0f };
    return c;
}

std::unique_ptr<Display> display (DisplayKind kind, const FaceSpec& f)
{
    auto d = makeDisplay (kind, lookAndFeel(), f);

    if (auto* process = dynamic_cast<ProcessCurveDisplay*> (d.get()))
        for (size_t c = 0; c < process->numCurves(); ++c)
            process->setCurve (c, curve (6.0f - 3.0f * (float) c));

    if (auto* sine = dynamic_cast<SineCaptureDisplay*> (d.get()))
        sine->capture = capture();

    return d;
}

// One editor tick's feed of a display kind (argument): the spectrum kinds run their transforms
// here.
void displayFeed (benchmark::State& state)
{
    const auto f = face();
    auto d = display ((DisplayKind) state.range (0), f);
    const Tick tick;

    for (auto _ : state)
        d->feed (tick.feed);

    state.SetLabel (d->title.toStdString());
}

// A paint of a fed display kind (argument) at 100 % into an image of the strip's height.
void displayPaint (benchmark::State& state)
{
    const auto f = face();
    auto d = display ((DisplayKind) state.range (0), f);
    const Tick tick;
    d->setSize (d->preferredWidth() > 0.0f ? (int) d->preferredWidth() : 420, 190);

    for (int i = 0; i < 40; ++i)
        d->feed (tick.feed);

    juce::Image image (juce::Image::ARGB, d->getWidth(), d->getHeight(), true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        d->paintEntireComponent (g, false);
    }

    state.SetLabel (d->title.toStdString());
}

// This unit with the faces of others: EQ bands, two response parts and read-outs.
UnitSpec unitWithOtherFaces()
{
    auto u = kestrine::makeUnit();
    FaceSpec::EqBand low, mid, high;
    low.name = "Low", low.tag = "L", low.colour = 0xff6fc3df, low.fixedHz = 120.0f;
    mid.name = "Mid", mid.tag = "M", mid.colour = 0xffe9b44c, mid.fixedHz = 1500.0f;
    high.name = "High", high.tag = "H", high.colour = 0xffd46a8c, high.fixedHz = 8000.0f;
    u.face.eqBands = { low, mid, high };
    u.face.responseParts = { { "Mid", { "mid" }, { { "MID", 200.0f, 5000.0f, true } } }, { "High", { "high" }, { { "AIR", 2000.0f, 20000.0f, true } } } };
    u.face.readoutParams = { "threshold", "ratio", "makeup" };
    return u;
}

// Test strip range(0) of the display unit at 100 %, measured and fed: 0 envelope, harmonics,
// process curve and stereo; 1 waveform, waveshaper, harmonic bars and read-outs; 2 the EQ in
// the tall layout with its band cards.
void testStripPaint (benchmark::State& state)
{
    static const std::vector<DisplayKind> strips[] = {
        { DisplayKind::Envelope, DisplayKind::Harmonics, DisplayKind::ProcessCurve, DisplayKind::StereoScope },
        { DisplayKind::Waveform, DisplayKind::Waveshaper, DisplayKind::HarmonicBars, DisplayKind::ParamReadouts },
        { DisplayKind::EqCurve },
    };

    const auto& lf = lookAndFeel();
    Processor processor (unitWithOtherFaces());
    processor.setRateAndBufferSizeDetails (sampleRate, 512);
    tallowfen::bench::QuietFaceHost host;
    const FaceLayout layout;
    DisplayUnit strip (processor, host, lf, layout, strips[state.range (0)]);
    const auto tall = state.range (0) == 2;
    strip.tallLayout = tall;
    strip.setSize (tall ? 560 : 1432, tall ? 560 : (int) strip.preferredHeight());
    strip.waitForCurve (20000);

    const Tick tick;
    for (int i = 0; i < 40; ++i)
        strip.feed (tick.feed);

    juce::Image image (juce::Image::ARGB, strip.getWidth(), strip.getHeight(), true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        strip.paintEntireComponent (g, true);
    }
}
} // namespace

BENCHMARK (testStripPaint)->DenseRange (0, 2)->Unit (benchmark::kMillisecond);

// The kinds of the other units (3 to 5 and 7 to 12).
void otherKinds (benchmark::internal::Benchmark* b)
{
    for (const auto kind : { 3, 4, 5, 7, 8, 9, 10, 11, 12 })
        b->Arg (kind);

    b->Unit (benchmark::kMicrosecond);
}

BENCHMARK (displayFeed)->Apply (otherKinds);
BENCHMARK (displayPaint)->Apply (otherKinds);
