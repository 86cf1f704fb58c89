/*
 * Times the unit's open display strip: a 30 Hz feed tick, a full repaint at 100 and 200 percent,
 * and a repaint clipped to the displays. OpenStrip builds the processor, host, look and feel,
 * layout and strip, then sizes the strip, waits for its curve and feeds it 200 ticks of four meter
 * frames, so every timed call sees a strip with its curve and history.
 */
#include "HwDisplay.h"
#include "HwDisplayUnit.h"
#include "HwProcessor.h"
#include "QuietFaceHost.h"
#include "Unit.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
using namespace tallowfen::hw;

using NoHost = tallowfen::bench::QuietFaceHost;

// The unit's open strip at 100 %, with its measured curve and a few seconds of history.
struct OpenStrip
{
    OpenStrip()
    {
        strip.setSize (1432, 306);
        // Waits before the feeds and timing, so no measurement includes the curve arriving.
        strip.waitForCurve (20000);

        for (int i = 0; i < 4; ++i)
        {
            // Four frames of 400 samples make 1600 samples per feed, one tick's worth at 48 kHz
            // and 30 Hz.
            frames[(size_t) i].numSamples = 400;
            frames[(size_t) i].inMeanSquare = 0.1f + 0.02f * (float) i;
            frames[(size_t) i].outMeanSquare = 0.05f;
            frames[(size_t) i].inPeak = 0.5f;
            frames[(size_t) i].outPeak = 0.3f;
            frames[(size_t) i].grDb = -4.0f - (float) i;
        }
        feed.frames = frames.data();
        feed.frameCount = (int) frames.size();
        // 200 ticks at 30 Hz are about 6.7 seconds of history.
        for (int i = 0; i < 200; ++i)
            strip.feed (feed);
    }

    // Members initialise in declaration order; lookAndFeel, layout and strip read processor, and
    // strip takes host, lookAndFeel and layout, so these must stay declared after what they use.
    Processor processor { kestrine::makeUnit() };
    NoHost host;
    LookAndFeel lookAndFeel { Theme::fromJson (processor.unit.face.themeJson) };
    FaceLayout layout = [this]
    {
        juce::StringArray ids;
        for (const auto& p : processor.unit.params)
            ids.add (p.id);
        // The ids passed to parse hold every unit parameter id and bypassId as well.
        ids.add (bypassId);
        return FaceLayout::parse (processor.unit.face.controlsJson, ids, processor.unit.face.bindings);
    }();
    DisplayUnit strip { processor, host, lookAndFeel, layout, processor.unit.face.displays };
    std::vector<MeterFrame> frames = std::vector<MeterFrame> (4);
    UiFeed feed;
};

// One 30 Hz tick of the open strip with unchanged settings: key check, four displays, repaint.
void stripFeed (benchmark::State& state)
{
    OpenStrip s;
    for (auto _ : state)
        s.strip.feed (s.feed);
}
BENCHMARK (stripFeed);

// A full repaint of the open strip and its displays at range(0) percent.
void stripPaint (benchmark::State& state)
{
    OpenStrip s;
    const float scale = (float) state.range (0) / 100.0f;
    // At 200 the image is 2864 by 612; the scale transform makes the strip's 1432 by 306 fill it.
    juce::Image image (juce::Image::ARGB, juce::roundToInt (1432 * scale), juce::roundToInt (306 * scale), true);

    for (auto _ : state)
    {
        // A fresh Graphics each iteration starts with no transform or clip from the previous
        // paint.
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        s.strip.paintEntireComponent (g, true);
    }
}
BENCHMARK (stripPaint)->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);

// What one tick repaints: the displays redraw themselves over the strip's glass behind them.
void stripTickPaint (benchmark::State& state)
{
    OpenStrip s;
    const float scale = (float) state.range (0) / 100.0f;
    juce::Image image (juce::Image::ARGB, juce::roundToInt (1432 * scale), juce::roundToInt (306 * scale), true);
    juce::Rectangle<int> displays;
    for (int i = 0; i < s.strip.numDisplays(); ++i)
        displays = displays.getUnion (s.strip.getDisplay (i)->getBounds());

    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.reduceClipRegion (displays);
        s.strip.paintEntireComponent (g, true);
    }
}
BENCHMARK (stripTickPaint)->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);

} // namespace
