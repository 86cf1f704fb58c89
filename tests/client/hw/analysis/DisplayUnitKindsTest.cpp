/*
 * Tests a DisplayUnit strip built over a Processor that runs the tone test unit, checking what it
 * sets up for each mix of display kinds. The checks cover which probes start, its chips and
 * captions, the curves its worker ports measure, sine captures shared between displays, the
 * read-outs' mode line, allocation-free steady ticks and snapshots. toneUnit swaps in a port
 * factory whose LoggingPort records the shared portLog. That log holds the ports made off the
 * message thread, every process call, and each port's first settings. ToneStrip resets the log,
 * prepares the processor at 48 kHz and 512 samples, and only then builds the strip, so the log
 * covers just that strip's probes. Each curve check first blocks on waitForCurve.
 */
#include "AllocationCounter.h"
#include "DisplayFeeds.h"
#include "DisplayTestUnit.h"
#include "FaceBench.h"
#include "HwDisplayUnit.h"
#include "HwEqCurveDisplay.h"
#include "HwParamReadoutsDisplay.h"
#include "HwProcessCurveDisplay.h"
#include "HwProcessor.h"
#include "HwSineCaptureDisplay.h"
#include "HwTransferDisplay.h"
#include "Snapshot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace tallowfen::hw
{
namespace
{
    // The longest wait, in milliseconds, for a probe's curve before a test fails.
    constexpr int probeDeadlineMs = 30000;
    constexpr double rate = 48000.0;

    /** What the probes' ports saw, across threads: ports made, process calls, and the settings
        each port was first given. */
    struct PortLog
    {
        // Atomic, because the probes' ports are made and run off the message thread while the test
        // reads these counts.
        std::atomic<int> ports { 0 }, processCalls { 0 };
        std::mutex lock;
        std::vector<std::vector<float>> settings;

        // The two counters are cleared without the lock because they are atomic; settings needs
        // it.
        void reset()
        {
            ports = 0;
            processCalls = 0;
            const std::scoped_lock l (lock);
            settings.clear();
        }
    } portLog;

    /** The tone port, counting what the probes do with it. */
    class LoggingPort : public test::ToneTestPort
    {
    public:
        void apply (const float* normalised) override
        {
            ToneTestPort::apply (normalised);

            // The processor's own port is made and set on the message thread.
            if (std::exchange (first, false) && ! juce::MessageManager::getInstance()->isThisTheMessageThread())
            {
                const std::scoped_lock l (portLog.lock);
                // Copies the tone unit's six normalised values.
                portLog.settings.emplace_back (normalised, normalised + 6);
            }
        }

        void process (float* left, float* right, int n) override
        {
            // Counts every LoggingPort's process calls, including those run by the probes.
            ++portLog.processCalls;
            ToneTestPort::process (left, right, n);
        }

    private:
        bool first = true;
    };

    UnitSpec toneUnit (float responseSeconds = 0.0f)
    {
        auto u = test::makeToneTestUnit();
        u.face.responseSeconds = responseSeconds;
        u.portFactory = []() -> std::unique_ptr<Port>
        {
            // Only ports made off the message thread count, which leaves out the processor's own
            // port.
            if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
                ++portLog.ports;
            return std::make_unique<LoggingPort>();
        };
        return u;
    }

    /** A display unit of the tone unit on its own, prepared at 48 kHz. */
    struct ToneStrip
    {
        // The log is reset before preparing and building the strip, so its counts start with this
        // strip's probes.
        explicit ToneStrip (std::vector<DisplayKind> kinds, UnitSpec unitSpec = toneUnit()) : processor (std::move (unitSpec))
        {
            portLog.reset();
            processor.setRateAndBufferSizeDetails (rate, 512);
            processor.prepareToPlay (rate, 512);
            strip = std::make_unique<DisplayUnit> (processor, host, lf, layout, kinds);
        }

        template <typename T>
        std::vector<T*> displays() const
        {
            // Collects the strip's displays of type T, in strip order.
            std::vector<T*> found;
            for (int i = 0; i < strip->numDisplays(); ++i)
                if (auto* d = dynamic_cast<T*> (strip->getDisplay (i)))
                    found.push_back (d);
            return found;
        }

        std::vector<juce::String> chipLabels() const
        {
            std::vector<juce::String> labels;
            for (const auto& c : strip->chips())
                labels.push_back (c.label);
            return labels;
        }

        Processor processor;
        test::FakeHost host;
        LookAndFeel lf { Theme {} };
        FaceLayout layout; // binds nothing: every parameter gets an advanced control
        std::unique_ptr<DisplayUnit> strip;
    };

    using Labels = std::vector<juce::String>;
} // namespace

TEST (DisplayUnitKinds, EqGetsBandsAResponseProbeAndItsChips)
{
    ToneStrip s ({ DisplayKind::EqCurve, DisplayKind::StereoScope });
    auto* eq = s.displays<EqCurveDisplay>().front();

    EXPECT_TRUE (s.strip->hasResponseProbe());
    EXPECT_FALSE (s.strip->hasSineProbe());
    EXPECT_EQ (s.strip->caption(), juce::String::fromUTF8 ("RESPONSE \xc2\xb7 SPECTRUM"));
    EXPECT_EQ (s.chipLabels(), (Labels { "PRE", "POST", "CURVE", "STEREO" }));
    EXPECT_EQ (eq->bandsShown(), 3);
    EXPECT_EQ (eq->caption(), juce::String::fromUTF8 ("\xc2\xb1") + "18 dB");

    ASSERT_TRUE (s.strip->waitForCurve (probeDeadlineMs));
    // The measured response holds 241 points.
    EXPECT_EQ (eq->response.size(), 241u);
    EXPECT_TRUE (s.strip->hasCurve());
    EXPECT_NEAR (eq->responseAt (2000.0f), 0.0f, 0.1f); // the tone unit's defaults are flat
}

// The response probe plays the settle time as whole 256-sample blocks of silence, then 128
// blocks of the impulse's answer: 57 + 128 at the default 0.3 s, 94 + 128 at 0.5 s.
TEST (DisplayUnitKinds, ResponseProbeSettlesForTheFacesTime)
{
    // Settle times round up to whole 256-sample blocks. A time of 0 falls back to 0.3 s: 14400 /
    // 256 = 56.25, so 57 blocks plus 128 makes 185. At 0.5 s, 24000 / 256 = 93.75, so 94 blocks
    // plus 128 makes 222.
    for (const auto& [seconds, calls] : { std::pair { 0.0f, 185 }, std::pair { 0.5f, 222 } })
    {
        ToneStrip s ({ DisplayKind::EqCurve }, toneUnit (seconds));
        ASSERT_TRUE (s.strip->waitForCurve (probeDeadlineMs)) << seconds;
        // One curve needs one probe port.
        EXPECT_EQ (portLog.ports.load(), 1) << seconds;
        EXPECT_EQ (portLog.processCalls.load(), calls) << seconds;
    }
}

TEST (DisplayUnitKinds, TransferWinsTheCurveWorkerOverTheEq)
{
    ToneStrip s ({ DisplayKind::Transfer, DisplayKind::EqCurve });
    auto* eq = s.displays<EqCurveDisplay>().front();

    EXPECT_TRUE (s.strip->hasTransferProbe());
    EXPECT_FALSE (s.strip->hasResponseProbe());
    ASSERT_TRUE (s.strip->waitForCurve (probeDeadlineMs));
    EXPECT_FALSE (s.displays<TransferDisplay>().front()->curve.empty());
    // With the transfer probe holding the curve worker, the EQ never receives a response.
    EXPECT_TRUE (eq->response.empty());
}

TEST (DisplayUnitKinds, ProcessCurveMeasuresEachPartWithItsParametersAtZero)
{
    ToneStrip s ({ DisplayKind::ProcessCurve });
    auto* process = s.displays<ProcessCurveDisplay>().front();
    // Three probes: the whole response and one per part, Low and High.
    ASSERT_EQ (s.strip->numResponseProbes(), 3);

    // Low and high shelves up, so every part's curve differs from the whole.
    s.processor.parameter ("lowShelf")->setValueNotifyingHost (0.5f);
    s.processor.parameter ("highShelf")->setValueNotifyingHost (0.75f);
    ASSERT_TRUE (s.strip->waitForCurve (probeDeadlineMs));

    // Each part's curve lacks its own shelf and keeps the other.
    const auto at = [&] (size_t c, float hz)
    { return process->responseAt (c, hz); };
    EXPECT_GT (at (0, 30.0f), 4.5f);
    EXPECT_NEAR (at (1, 30.0f), 0.0f, 0.3f);
    EXPECT_NEAR (at (2, 30.0f), at (0, 30.0f), 0.3f);
    EXPECT_NEAR (at (0, 19000.0f), 9.0f, 0.5f);
    EXPECT_NEAR (at (1, 19000.0f), at (0, 19000.0f), 0.3f);
    EXPECT_NEAR (at (2, 19000.0f), 0.0f, 0.3f);
    // One tag per part: LOW and AIR.
    EXPECT_EQ (process->tags().size(), 2u);

    {
        const std::scoped_lock l (portLog.lock);
        // Each of the three probe ports logged its first settings once.
        ASSERT_EQ (portLog.settings.size(), 3u);
        auto seen = portLog.settings;
        std::sort (seen.begin(), seen.end());
        const auto& p = s.processor.unitParameters();
        // The whole uses the processor's current values with the two shelves as set, and each part
        // zeroes its own shelf. Both sides are sorted, so the order in which the probes' ports
        // were set does not matter.
        const std::vector<float> whole { p[0]->getValue(), p[1]->getValue(), p[2]->getValue(), 0.5f, 0.75f, p[5]->getValue() };
        auto lowOut = whole, highOut = whole;
        lowOut[3] = 0.0f;
        highOut[4] = 0.0f;
        std::vector<std::vector<float>> expected { whole, lowOut, highOut };
        std::sort (expected.begin(), expected.end());
        EXPECT_EQ (seen, expected);
    }

    // One request to each probe per change; an unchanged tick sends none.
    portLog.reset();
    // A tick with unchanged settings; with the one change below and a second tick, three new probe
    // ports mean one per probe for the change and none for the unchanged ticks.
    s.strip->updateCurve (rate);
    s.processor.parameter ("peakGain")->setValueNotifyingHost (0.75f);
    ASSERT_TRUE (s.strip->waitForCurve (probeDeadlineMs));
    s.strip->updateCurve (rate);
    EXPECT_EQ (portLog.ports.load(), 3);
}

TEST (DisplayUnitKinds, EverySineDisplayGetsEachCapture)
{
    struct Row
    {
        std::vector<DisplayKind> kinds;
        Labels chips;
    };

    const Row rows[] = {
        { { DisplayKind::Waveform, DisplayKind::Waveshaper, DisplayKind::HarmonicBars }, { "INPUT", "OUTPUT", "HARMONICS" } },
        { { DisplayKind::Waveshaper }, {} },
        { { DisplayKind::HarmonicBars }, { "INPUT", "OUTPUT", "HARMONICS" } },
        { { DisplayKind::HarmonicBars, DisplayKind::GrHistory }, { "INPUT", "OUTPUT", "GR" } },
    };

    for (const auto& row : rows)
    {
        ToneStrip s (row.kinds);
        EXPECT_TRUE (s.strip->hasSineProbe());
        // The chips depend on the kinds present: the waveshaper alone shows none, and a GR history
        // swaps HARMONICS for GR.
        EXPECT_EQ (s.chipLabels(), row.chips);
        ASSERT_TRUE (s.strip->waitForCurve (probeDeadlineMs));

        const auto sines = s.displays<SineCaptureDisplay>();
        ASSERT_FALSE (sines.empty());

        for (auto* d : sines)
        {
            EXPECT_FALSE (d->isEmpty());
            // Each sine display holds the same capture as the first.
            EXPECT_EQ (d->capture.input, sines.front()->capture.input);
            EXPECT_EQ (d->capture.harmonicsDb, sines.front()->capture.harmonicsDb);
        }
    }
}

TEST (DisplayUnitKinds, ParameterReadoutsShowTheModeLine)
{
    ToneStrip s ({ DisplayKind::ParamReadouts });
    auto* d = s.displays<ParamReadoutsDisplay>().front();
    ASSERT_NE (d->modeLine, nullptr);
    // The face's mode line template starts with "PEAK ", so its resolved text does too.
    EXPECT_TRUE (d->modeLine().startsWith ("PEAK ")) << d->modeLine();
    d->setSize (150, 40); // too short: the later read-outs take no room
    // All three read-out ids resolve, so there are three rows; at 40 px the free height is 24, and
    // the third row gets none.
    ASSERT_EQ (d->rows().size(), 3u);
    EXPECT_EQ (d->rows()[2].getHeight(), 0.0f);
}

// With the curves in, a tick of unchanged settings asks the probes nothing and feeds every kind
// without allocating.
TEST (DisplayUnitKinds, SteadyTicksAllocateNothing)
{
    if (! tallowfen::test::AllocationCounter::isAvailable())
        GTEST_SKIP() << tallowfen::test::AllocationCounter::whyUnavailable();

    ToneStrip s ({ DisplayKind::EqCurve, DisplayKind::Envelope, DisplayKind::Harmonics, DisplayKind::ProcessCurve, DisplayKind::StereoScope, DisplayKind::ParamReadouts, DisplayKind::Waveform, DisplayKind::Waveshaper, DisplayKind::HarmonicBars });
    // Sized and laid out before counting, so layout allocations fall outside the counted ticks.
    s.strip->setSize (1600, (int) s.strip->preferredHeight());
    ASSERT_TRUE (s.strip->waitForCurve (probeDeadlineMs));

    test::FeedSource source;
    source.sine (source.inputMid, 440.0, 0.5f);
    source.sine (source.outputMid, 440.0, 0.4f);
    source.sine (source.outputSide, 660.0, 0.1f);
    source.setFrames (0.5f, 0.4f, -12.0f);
    // A first feed runs before the counter starts.
    s.strip->feed (source.feed());

    tallowfen::test::AllocationCounter counter;
    s.strip->feed (source.feed());
    s.strip->feed (source.feed (1.0f / 30.0f, 0));
    EXPECT_EQ (counter.count(), 0);
}

// The tone unit's test strips, fed a programme and measured; look at
// build/snapshots/unit-strip-*@100.png and @200.png.
TEST (DisplayUnitKinds, TestStripSnapshots)
{
    struct Row
    {
        const char* name;
        std::vector<DisplayKind> kinds;
        bool tall;
        int width;
    };

    const Row rows[] = {
        { "unit-strip-live", { DisplayKind::Envelope, DisplayKind::Harmonics, DisplayKind::ProcessCurve, DisplayKind::StereoScope }, false, 1200 },
        { "unit-strip-sine", { DisplayKind::Waveform, DisplayKind::Waveshaper, DisplayKind::HarmonicBars, DisplayKind::ParamReadouts }, false, 1200 },
        { "unit-strip-eq-portrait", { DisplayKind::EqCurve }, true, 560 },
    };

    for (const auto& row : rows)
    {
        // The peak gain, shelves and drive below also match the settings given to the port that
        // makes the programme's output.
        ToneStrip s (row.kinds);
        s.processor.parameter ("peakGain")->setValueNotifyingHost (0.75f);
        s.processor.parameter ("lowShelf")->setValueNotifyingHost (0.5f);
        s.processor.parameter ("highShelf")->setValueNotifyingHost (0.4f);
        s.processor.parameter ("drive")->setValueNotifyingHost (0.7f);
        s.strip->tallLayout = row.tall;
        s.strip->setSize (row.width, row.tall ? 560 : (int) s.strip->preferredHeight());
        ASSERT_TRUE (s.strip->waitForCurve (probeDeadlineMs)) << row.name;

        test::FeedSource source;
        test::ToneTestPort port;
        // A separate tone port outside the processor, prepared for one feed window, produces the
        // output side of the programme.
        port.prepare (rate, UiFeed::window);
        const std::vector<float> settings { 0.1f, 0.75f, 0.1f, 0.5f, 0.4f, 0.7f };
        port.apply (settings.data());

        for (int t = 0; t < 240; ++t)
        {
            // The level swells between 0.1 and 0.6 as sin², and the sine's phase advances by 0.3
            // per tick.
            const auto level = 0.1f + 0.5f * (float) std::pow (std::sin (t * 0.05), 2.0);
            source.sine (source.inputMid, 110.0, level, 0.3 * t);
            // outputSide first holds this tick's noise, which is mixed into the input; the noise
            // is seeded by the tick.
            test::FeedSource::noise (source.outputSide, 0.2f * level, (unsigned) t);
            for (size_t i = 0; i < source.inputMid.size(); ++i)
                source.inputMid[i] += source.outputSide[i];
            // The output starts as the input and is processed in place; right is a second channel
            // only so that process gets two buffers.
            source.outputMid = source.inputMid;
            auto right = source.outputMid;
            port.process (source.outputMid.data(), right.data(), (int) right.size());
            // The frames report 1.2 times the level as input and the level as output, with a -20
            // dB threshold.
            source.setFrames (level * 1.2f, level, -20.0f);
            s.strip->feed (source.feed());
        }

        // Writes the strip at scales 1 and 2, the @100 and @200 files.
        for (const auto scale : { 1.0f, 2.0f })
            EXPECT_TRUE (tallowfen::test::writeSnapshot (*s.strip, row.name, scale).existsAsFile()) << row.name;
    }
}

} // namespace tallowfen::hw
