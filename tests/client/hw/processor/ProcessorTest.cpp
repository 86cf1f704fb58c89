/*
 * Tests the hardware-unit Processor against fake ports, so each test can see what the processor
 * hands a port and what comes out. RecordingPort logs every call into a PortLog. The test keeps
 * that log through a shared pointer, because the Processor owns the port the factory makes.
 * DelayPort is a two-channel ring delay whose output a test can predict sample for sample.
 * fakeUnit builds a spec of four controls (a range, a three-way choice, a toggle and a two-way
 * quality choice), and recordingProcessor or delayProcessor wraps it into a Processor; tests then
 * prepare, set controls, run blocks and compare call sequences, applied values, meter frames,
 * samples and reported latency.
 */
#include "AllocationCounter.h"
#include "HwProcessor.h"
#include "MessageLoop.h"
#include "TestSignals.h"
#include "Unit.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

namespace tallowfen::hw
{
namespace
{
    using tallowfen::test::noise;

    // DelayPort reads this slot from the applied values, so it must match quality's position in
    // fakeUnit's list: drive, mode, flag, quality.
    constexpr int qualitySlot = 3; // index of "quality" among the fake unit's specs
    // The delay DelayPort takes on at "2x"; tests also expect it back as the reported latency and
    // the bypass delay.
    constexpr int oversampledLatency = 64;
    constexpr int tickDeadlineMs = 10000; // only a watch that never ticks waits this long

    /** What a RecordingPort saw; shared with the test because the processor owns the port. */
    struct PortLog
    {
        // One word per port call, with prepare and reconfigure carrying their rate and block size,
        // so a test compares the joined sequence, such as "prepare 48000 512|apply".
        juce::StringArray calls;
        // The values of the last apply call, numValues floats long.
        std::vector<float> lastApplied;
        // The sample count of each process call in order, which shows how a long block was split
        // into chunks.
        std::vector<int> processSizes;
        bool sawRight = false;
        std::vector<float> lastRight; // copy of the right input of the last process call
        // Returned by latencySamples; set before the processor is made to fix what it reports from
        // construction on.
        int latency = 0;
        // Returned by applyBeforePrepare, so a test can make the processor apply the values before
        // the first prepare as well.
        bool applyBeforePrepare = false;
    };

    // Logs instead of processing. It halves the left channel and fills any right channel with 99,
    // so the output shows which samples went through the port. Its gain reduction and threshold
    // are fixed at -3 and -20 dB, which the meter frames then carry.
    class RecordingPort : public Port
    {
    public:
        explicit RecordingPort (std::shared_ptr<PortLog> l) : log (std::move (l)) {}

        void prepare (double rate, int maxBlock) override { log->calls.add ("prepare " + juce::String (rate) + " " + juce::String (maxBlock)); }
        bool applyBeforePrepare() const override { return log->applyBeforePrepare; }
        void reconfigure (double rate, int maxBlock) override { log->calls.add ("reconfigure " + juce::String (rate) + " " + juce::String (maxBlock)); }
        void apply (const float* v) override
        {
            log->calls.add ("apply");
            // Copies exactly numValues entries, which is why the factory sets numValues to the
            // spec's control count.
            log->lastApplied.assign (v, v + numValues);
        }
        void process (float* left, float* right, int n) override
        {
            log->calls.add ("process");
            log->processSizes.push_back (n);
            // Records whether this call got a right channel at all; this tells a mono-taking port
            // apart from one fed a silent or copied right.
            log->sawRight = right != nullptr;
            if (right != nullptr)
                log->lastRight.assign (right, right + n);
            for (int i = 0; i < n; ++i)
            {
                left[i] *= 0.5f;
                if (right != nullptr)
                    right[i] = 99.0f; // whatever the port writes here must not reach a mono output
            }
        }
        void stop() override { log->calls.add ("stop"); }
        float gainReductionDb() const override { return -3.0f; }
        float thresholdDb() const override { return -20.0f; }
        int latencySamples() const override { return log->latency; }
        void setReference (bool) override {}
        bool isReference() const override { return false; }

        // Starts at fakeUnit's four controls; recordingProcessor overwrites it with the count of
        // whatever unit it is given.
        int numValues = 4;

    private:
        std::shared_ptr<PortLog> log;
    };

    /** A pure delay: the output is the input delayed by the port's latency, a fixed number of
        samples or, when following the quality choice, 0 at "1x" and 64 at "2x". */
    class DelayPort : public Port
    {
    public:
        // fixedLatency holds until an apply replaces it, which happens only when followsQuality is
        // set.
        DelayPort (int fixedLatency, bool followsQuality) : latency (fixedLatency), followQuality (followsQuality) {}

        // Prepare and reconfigure clear the lines just as stop does. Any earlier noise that
        // reappears after a prepare must then come from the processor, not the port.
        void prepare (double, int) override { stop(); }
        void reconfigure (double, int) override { stop(); }
        void apply (const float* v) override
        {
            // Quality is a two-way choice, so its normalised value is 0 or 1; 0.5 and above gives
            // 64 samples, below it 0.
            if (followQuality)
                latency = v[qualitySlot] >= 0.5f ? oversampledLatency : 0;
        }
        void process (float* left, float* right, int n) override
        {
            for (int i = 0; i < n; ++i)
            {
                // Writing before reading means a latency of 0 returns the sample just written, so
                // the port passes audio through unchanged.
                lineL[(size_t) pos] = left[i];
                lineR[(size_t) pos] = right[i];
                // The mask wraps negative indices. With pos 10 and latency 64, (10 - 64) & 16383
                // is 16330, the slot written 64 samples earlier. This works only while the latency
                // stays below size.
                const int read = (pos - latency) & mask;
                left[i] = lineL[(size_t) read];
                right[i] = lineR[(size_t) read];
                pos = (pos + 1) & mask;
            }
        }
        void stop() override
        {
            std::fill (lineL.begin(), lineL.end(), 0.0f);
            std::fill (lineR.begin(), lineR.end(), 0.0f);
            pos = 0;
        }
        float gainReductionDb() const override { return 0.0f; }
        int latencySamples() const override { return latency; }
        void setReference (bool) override {}
        bool isReference() const override { return false; }

    private:
        // Must be a power of two so that mask can serve as a modulo.
        static constexpr int size = 16384;
        static constexpr int mask = size - 1;
        std::vector<float> lineL = std::vector<float> (size), lineR = std::vector<float> (size);
        int pos = 0;
        int latency;
        bool followQuality;
    };

    // Mode and quality are choices whose max is their last index. Presets: "Init" changes nothing,
    // and "Hot" sets drive to 12 and mode to 2, its third choice.
    UnitSpec fakeUnit()
    {
        UnitSpec u;
        u.product.id = "FakeUnit";
        u.product.modelCode = "FK-1";
        u.product.name = "Fake Unit";

        ParamSpec drive;
        drive.id = "drive";
        drive.name = "Drive";
        drive.min = -15.0f;
        drive.max = 15.0f;
        drive.defaultValue = 3.0f;

        ParamSpec mode;
        mode.id = "mode";
        mode.name = "Mode";
        mode.kind = ParamSpec::choice;
        mode.max = 2.0f;
        mode.choices = { "A", "B", "C" };

        ParamSpec flag;
        flag.id = "flag";
        flag.name = "Flag";
        flag.kind = ParamSpec::toggle;

        ParamSpec quality;
        quality.id = "quality";
        quality.name = "Quality";
        quality.kind = ParamSpec::choice;
        quality.max = 1.0f;
        quality.choices = { "1x", "2x" };

        u.params = { drive, mode, flag, quality };
        u.presets = { { "Init", {} }, { "Hot", { { "drive", 12.0f }, { "mode", 2.0f } } } };
        return u;
    }

    // The factory captures the same shared log each time it runs, so a port made at any later
    // prepare still writes where the test looks. It also sets numValues from this unit's control
    // count, which a test with an extra spec relies on.
    std::unique_ptr<Processor> recordingProcessor (std::shared_ptr<PortLog> log, UnitSpec u = fakeUnit())
    {
        const int numValues = (int) u.params.size();
        u.portFactory = [log, numValues]
        {
            auto p = std::make_unique<RecordingPort> (log);
            p->numValues = numValues;
            return p;
        };
        return std::make_unique<Processor> (std::move (u));
    }

    // followsQuality makes the port's latency track the quality control; otherwise it stays at
    // latency.
    std::unique_ptr<Processor> delayProcessor (int latency, bool followsQuality = false)
    {
        auto u = fakeUnit();
        u.portFactory = [latency, followsQuality]
        { return std::make_unique<DelayPort> (latency, followsQuality); };
        return std::make_unique<Processor> (std::move (u));
    }

    // Takes a normalised 0..1 value, not one in the control's own units, and sets it through the
    // host-notifying setter.
    void setParam (Processor& p, const juce::String& id, float normalised)
    {
        p.parameter (id)->setValueNotifyingHost (normalised);
    }

    // Copies n samples per channel from start, so start + n must not pass the end of either
    // vector.
    juce::AudioBuffer<float> stereoBlock (const std::vector<float>& l, const std::vector<float>& r, int start, int n)
    {
        juce::AudioBuffer<float> b (2, n);
        b.copyFrom (0, 0, l.data() + start, n);
        b.copyFrom (1, 0, r.data() + start, n);
        return b;
    }

    // One empty MIDI buffer shared by every test that sends none.
    juce::MidiBuffer noMidi;
} // namespace

//==============================================================================
TEST (Processor, BypassIsTheInputDelayedByTheReportedLatency)
{
    for (const int latency : { 0, oversampledLatency })
    {
        for (const int blockSize : { 1, 7, 512, 4096 })
        {
            SCOPED_TRACE (testing::Message() << "latency " << latency << ", block " << blockSize);
            auto p = delayProcessor (latency);
            p->prepareToPlay (48000.0, blockSize);
            ASSERT_EQ (p->getLatencySamples(), latency);

            // Processed, then bypassed from a third on: one continuous delayed stream. Without
            // latency the port holds no history, so bypass can also end again without a seam.
            const int blocks = std::max (6, 3 * 4096 / blockSize);
            // With block 512 there are 24 blocks. At latency 0, blocks 8 to 15 are bypassed and
            // the rest processed. At latency 64, bypass runs from block 8 to the end.
            auto bypassedAt = [&] (int b)
            { return b >= blocks / 3 && (latency > 0 || b < 2 * blocks / 3); };
            const int total = blocks * blockSize;
            const auto l = noise (total, 1), r = noise (total, 2);
            std::vector<float> outL, outR;

            for (int b = 0; b < blocks; ++b)
            {
                setParam (*p, bypassId, bypassedAt (b) ? 1.0f : 0.0f);
                auto block = stereoBlock (l, r, b * blockSize, blockSize);
                p->processBlock (block, noMidi);
                outL.insert (outL.end(), block.getReadPointer (0), block.getReadPointer (0) + blockSize);
                outR.insert (outR.end(), block.getReadPointer (1), block.getReadPointer (1) + blockSize);
            }

            int mismatches = 0;
            for (int i = 0; i < total; ++i)
            {
                // The expected output is the input shifted by latency, with zeros before it,
                // whichever path a block took. The comparison is exact, so both paths must pass
                // samples through unchanged.
                const float wantL = i >= latency ? l[(size_t) (i - latency)] : 0.0f;
                const float wantR = i >= latency ? r[(size_t) (i - latency)] : 0.0f;
                mismatches += (outL[(size_t) i] != wantL) + (outR[(size_t) i] != wantR);
            }
            EXPECT_EQ (mismatches, 0);
        }
    }
}

// Bypass is set after prepare and before any block. The first samples out come from the dry ring
// at 64 samples' delay, and are zeros while t is below 0.
TEST (Processor, BypassFromTheStartIsDelayedToo)
{
    auto p = delayProcessor (oversampledLatency);
    p->prepareToPlay (44100.0, 100);
    setParam (*p, bypassId, 1.0f);

    const auto l = noise (1000, 3), r = noise (1000, 4);
    for (int b = 0; b < 10; ++b)
    {
        auto block = stereoBlock (l, r, b * 100, 100);
        p->processBlock (block, noMidi);
        for (int i = 0; i < 100; ++i)
        {
            const int t = b * 100 + i - oversampledLatency;
            ASSERT_EQ (block.getSample (0, i), t >= 0 ? l[(size_t) t] : 0.0f);
            ASSERT_EQ (block.getSample (1, i), t >= 0 ? r[(size_t) t] : 0.0f);
        }
    }
}

// The expected size is the smallest power of two strictly above the larger of the latency and
// 4096. Latency 0 and 4096 both give 8192, 8191 gives 8192, and 8192 gives 16384. Before prepare
// there is no ring.
TEST (Processor, RingSizeIsThePowerOfTwoAboveLatencyOr4096)
{
    struct Case
    {
        int latency, ring;
    };
    const Case cases[] = { { 0, 8192 }, { 64, 8192 }, { 4095, 8192 }, { 4096, 8192 }, { 8191, 8192 }, { 8192, 16384 }, { 16383, 16384 }, { 16384, 32768 } };

    for (const auto& c : cases)
    {
        auto log = std::make_shared<PortLog>();
        log->latency = c.latency;
        auto p = recordingProcessor (log);
        EXPECT_EQ (p->dryRingSize(), 0);
        p->prepareToPlay (48000.0, 256);
        EXPECT_EQ (p->dryRingSize(), c.ring) << c.latency;
    }
}

TEST (Processor, PrepareSequences)
{
    auto log = std::make_shared<PortLog>();
    auto p = recordingProcessor (log);

    // Every prepare ends with the current values, so the latency read next is theirs.
    p->prepareToPlay (48000.0, 512);
    // The three prepares show how the processor picks a port call. The first prepare calls
    // prepare. The same rate with a smaller block calls only stop. A new rate calls reconfigure.
    // Each one then applies. A reset after a prepare only stops.
    EXPECT_EQ (log->calls.joinIntoString ("|"), juce::String ("prepare 48000 512|apply"));

    log->calls.clear();
    p->prepareToPlay (48000.0, 256);
    EXPECT_EQ (log->calls.joinIntoString ("|"), juce::String ("stop|apply"));

    log->calls.clear();
    p->prepareToPlay (96000.0, 128);
    EXPECT_EQ (log->calls.joinIntoString ("|"), juce::String ("reconfigure 96000 128|apply"));

    log->calls.clear();
    p->reset();
    EXPECT_EQ (log->calls.joinIntoString ("|"), juce::String ("stop"));
}

TEST (Processor, FirstPrepareAppliesCurrentValuesWhenThePortAsks)
{
    auto log = std::make_shared<PortLog>();
    // With applyBeforePrepare set, the values go to the port on both sides of prepare.
    log->applyBeforePrepare = true;
    auto p = recordingProcessor (log);
    setParam (*p, "drive", 0.75f);
    setParam (*p, "quality", 1.0f);

    p->prepareToPlay (44100.0, 64);
    EXPECT_EQ (log->calls.joinIntoString ("|"), juce::String ("apply|prepare 44100 64|apply"));
    // Drive 0.75 and quality 1 were set before the prepare; mode and flag stay at their normalised
    // default of 0.
    EXPECT_EQ (log->lastApplied, (std::vector<float> { 0.75f, 0.0f, 0.0f, 1.0f }));
}

TEST (Processor, ResetBeforePrepareLeavesThePortAlone)
{
    auto log = std::make_shared<PortLog>();
    auto p = recordingProcessor (log);
    // Before any prepare, reset reaches no port call.
    p->reset();
    EXPECT_TRUE (log->calls.isEmpty());
}

TEST (Processor, EveryPrepareClearsTheDryRingAndTheTaps)
{
    auto p = delayProcessor (oversampledLatency);
    p->prepareToPlay (48000.0, 128);
    // Bypassed at latency 64, one 128-sample block of noise fills the dry ring and makes one meter
    // frame. The second prepare, at the same rate, must drop both, so a silent block then comes
    // out silent.
    setParam (*p, bypassId, 1.0f);

    const auto l = noise (128, 5);
    auto block = stereoBlock (l, l, 0, 128);
    p->processBlock (block, noMidi);
    EXPECT_EQ (p->taps().numFramesReady(), 1);

    p->prepareToPlay (48000.0, 128); // same rate
    EXPECT_EQ (p->taps().numFramesReady(), 0);

    juce::AudioBuffer<float> silence (2, 128);
    silence.clear();
    p->processBlock (silence, noMidi);
    EXPECT_EQ (silence.getMagnitude (0, 128), 0.0f) << "history from before the prepare came out";
}

TEST (Processor, BlockBeforeFirstPrepareIsSilencedAndSkipsThePort)
{
    auto log = std::make_shared<PortLog>();
    auto p = recordingProcessor (log);

    // Both bypass states are tried on the same unprepared processor. Noise in must come out as
    // zeros, and neither the port nor the taps see anything.
    for (const bool bypassed : { false, true })
    {
        setParam (*p, bypassId, bypassed ? 1.0f : 0.0f);
        juce::AudioBuffer<float> block (2, 300);
        const auto l = noise (300, 6);
        block.copyFrom (0, 0, l.data(), 300);
        block.copyFrom (1, 0, l.data(), 300);
        p->processBlock (block, noMidi);
        EXPECT_EQ (block.getMagnitude (0, 300), 0.0f);
    }

    EXPECT_TRUE (log->calls.isEmpty());
    EXPECT_EQ (p->taps().numFramesReady(), 0);
}

TEST (Processor, HandsTheNormalisedValuesInSpecOrder)
{
    auto log = std::make_shared<PortLog>();
    auto p = recordingProcessor (log);
    p->prepareToPlay (48000.0, 32);
    setParam (*p, "drive", 0.25f);
    setParam (*p, "mode", 1.0f);
    setParam (*p, "flag", 1.0f);

    juce::AudioBuffer<float> block (2, 32);
    block.clear();
    log->calls.clear();
    p->processBlock (block, noMidi);

    EXPECT_EQ (log->calls.joinIntoString ("|"), juce::String ("apply|process"));
    // The values follow the spec's order (drive, mode, flag, quality), each normalised; mode at
    // 1.0 is its last choice.
    EXPECT_EQ (log->lastApplied, (std::vector<float> { 0.25f, 1.0f, 1.0f, 0.0f }));

    // Bypassed blocks hand the values on but are not processed.
    setParam (*p, bypassId, 1.0f);
    // Quality is moved while bypassed: the next block still applies it but does not process.
    setParam (*p, "quality", 1.0f);
    log->calls.clear();
    p->processBlock (block, noMidi);
    EXPECT_EQ (log->calls.joinIntoString ("|"), juce::String ("apply"));
    EXPECT_EQ (log->lastApplied, (std::vector<float> { 0.25f, 1.0f, 1.0f, 1.0f }));
}

TEST (Processor, HandsTheValuesOnOnlyWhenAControlMoved)
{
    auto log = std::make_shared<PortLog>();
    auto p = recordingProcessor (log);
    p->prepareToPlay (48000.0, 32);
    juce::AudioBuffer<float> block (2, 32);
    block.clear();

    struct Step
    {
        juce::String moves; // parameter set before the block; empty for none
        float value;
        const char* calls;
    };
    // Setting a control to the value it already has is no move, and bypass alone brings no apply.
    // While bypassed, a moved control still brings apply without process.
    const Step steps[] = {
        { {}, 0.0f, "process" }, // prepare handed them on already
        { "drive", 0.75f, "apply|process" },
        { {}, 0.0f, "process" },
        { "drive", 0.75f, "process" }, // set to what it was
        { "mode", 1.0f, "apply|process" },
        { bypassId, 1.0f, "" }, // bypass is no unit value
        { "drive", 0.5f, "apply" },
        { {}, 0.0f, "" },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.moves.isEmpty() ? "nothing" : step.moves);
        if (step.moves.isNotEmpty())
            setParam (*p, step.moves, step.value);
        log->calls.clear();
        p->processBlock (block, noMidi);
        EXPECT_EQ (log->calls.joinIntoString ("|"), juce::String (step.calls));
    }
    // The last values handed on: drive 0.5 from the final step, mode 1, and flag and quality never
    // moved from 0.
    EXPECT_EQ (log->lastApplied, (std::vector<float> { 0.5f, 1.0f, 0.0f, 0.0f }));

    // A new prepare hands them on whatever moved.
    p->prepareToPlay (48000.0, 32);
    EXPECT_TRUE (log->calls.contains ("apply"));
}

TEST (Processor, SkippedSpecsKeepTheirSlotInTheValues)
{
    auto u = fakeUnit();
    ParamSpec broken;
    broken.id = "broken";
    broken.name = "Broken";
    broken.min = 1.0f;
    broken.max = 1.0f;
    // A spec whose min equals max gets no parameter, but the port still gets one value per spec.
    // With it at index 1 the port gets five values, and the empty slot stays 0. getParameters
    // counts the four made controls plus bypass.
    u.params.insert (u.params.begin() + 1, broken);

    auto log = std::make_shared<PortLog>();
    auto p = recordingProcessor (log, u);
    EXPECT_EQ (p->parameter ("broken"), nullptr);
    EXPECT_EQ (p->unitParameters().size(), 4u);
    EXPECT_EQ (p->getParameters().size(), 5);

    p->prepareToPlay (48000.0, 16);
    setParam (*p, "drive", 0.5f);
    setParam (*p, "quality", 1.0f);
    juce::AudioBuffer<float> block (2, 16);
    block.clear();
    p->processBlock (block, noMidi);
    EXPECT_EQ (log->lastApplied, (std::vector<float> { 0.5f, 0.0f, 0.0f, 0.0f, 1.0f }));
}

TEST (Processor, BusLayouts)
{
    auto log = std::make_shared<PortLog>();
    auto p = recordingProcessor (log);

    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool accepted;
    };
    // Only a matching mono or stereo pair of input and output is accepted, and a layout with no
    // buses is refused. The default buses are stereo in and out.
    const Case cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::disabled(), Set::mono(), false },
        { Set::disabled(), Set::stereo(), false },
        { Set::stereo(), Set::disabled(), false },
        { Set::quadraphonic(), Set::quadraphonic(), false },
        { Set::create5point1(), Set::create5point1(), false },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p->isBusesLayoutSupported (layout), c.accepted) << c.in.getDescription() << " -> " << c.out.getDescription();
    }

    juce::AudioProcessor::BusesLayout none;
    EXPECT_FALSE (p->isBusesLayoutSupported (none));

    EXPECT_EQ (p->getBusCount (true), 1);
    EXPECT_EQ (p->getBusCount (false), 1);
    EXPECT_EQ (p->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (p->getMainBusNumOutputChannels(), 2);
}

TEST (Processor, MonoBlocksFollowTheUnitsFlags)
{
    struct Case
    {
        bool takesMono, silentRight;
        bool expectRight;
        float expectedRightValue;
    };
    // On a mono bus, a port that takes mono is called once with the whole 150-sample block and no
    // right channel. Otherwise the processor builds a right channel, silent or a copy of the left,
    // and runs the port in chunks of the prepared size, 64 + 64 + 22.
    const Case cases[] = {
        { true, true, false, 0.0f }, // the port takes mono: no right channel at all
        { false, true, true, 0.0f }, // silence on the right
        { false, false, true, 0.75f }, // a copy of the left
    };

    for (const auto& c : cases)
    {
        auto u = fakeUnit();
        u.portTakesMono = c.takesMono;
        u.monoSilentRight = c.silentRight;
        auto log = std::make_shared<PortLog>();
        auto p = recordingProcessor (log, u);

        juce::AudioProcessor::BusesLayout mono;
        mono.inputBuses.add (juce::AudioChannelSet::mono());
        mono.outputBuses.add (juce::AudioChannelSet::mono());
        ASSERT_TRUE (p->setBusesLayout (mono));
        p->prepareToPlay (48000.0, 64);

        juce::AudioBuffer<float> block (1, 150);
        block.clear();
        for (int i = 0; i < 150; ++i)
            block.setSample (0, i, 0.75f);
        p->processBlock (block, noMidi);

        EXPECT_EQ (log->sawRight, c.expectRight);
        if (c.expectRight)
        {
            // A block longer than prepared runs in chunks of the prepared size.
            EXPECT_EQ (log->processSizes, (std::vector<int> { 64, 64, 22 }));
            for (float s : log->lastRight)
                ASSERT_EQ (s, c.expectedRightValue);
        }
        else
        {
            EXPECT_EQ (log->processSizes, (std::vector<int> { 150 }));
        }

        // Either way the left comes out halved, 0.75 to 0.375.
        for (int i = 0; i < 150; ++i)
            ASSERT_EQ (block.getSample (0, i), 0.375f);
    }
}

TEST (Processor, ExtraOutputChannelsComeOutSilent)
{
    auto log = std::make_shared<PortLog>();
    auto p = recordingProcessor (log);
    p->prepareToPlay (48000.0, 16);

    // A four-channel block on a stereo processor. Channels 2 and 3 are cleared. Channels 0 and 1
    // carry the port's output: 0.5 halved to 0.25, and the right overwritten with 99.
    juce::AudioBuffer<float> block (4, 16);
    for (int ch = 0; ch < 4; ++ch)
        for (int i = 0; i < 16; ++i)
            block.setSample (ch, i, 0.5f);

    p->processBlock (block, noMidi);
    EXPECT_EQ (block.getMagnitude (2, 0, 16), 0.0f);
    EXPECT_EQ (block.getMagnitude (3, 0, 16), 0.0f);
    EXPECT_EQ (block.getSample (0, 0), 0.25f);
    EXPECT_EQ (block.getSample (1, 0), 99.0f);
}

TEST (Processor, MeterFrames)
{
    auto log = std::make_shared<PortLog>();
    auto p = recordingProcessor (log);
    p->prepareToPlay (48000.0, 2);

    juce::AudioBuffer<float> block (2, 2);
    block.setSample (0, 0, 0.5f);
    block.setSample (0, 1, -1.0f);
    block.setSample (1, 0, 0.25f);
    block.setSample (1, 1, 0.0f);

    // Bypassed at zero latency the output is the input: both sides read the same.
    setParam (*p, bypassId, 1.0f);
    p->processBlock (block, noMidi);

    MeterFrame f;
    ASSERT_EQ (p->taps().popFrames (&f, 1), 1);
    // The peak is the largest magnitude over both channels: 1 from -1.0.
    EXPECT_EQ (f.inPeak, 1.0f);
    // The mean square spans both channels. The squares 0.25, 1, 0.0625 and 0 sum to 1.3125, and
    // over 4 samples that is 0.328125.
    EXPECT_EQ (f.inMeanSquare, 0.328125f);
    EXPECT_EQ (f.outPeak, 1.0f);
    EXPECT_EQ (f.outMeanSquare, 0.328125f);
    // While bypassed, the frame takes neither the port's reduction nor its threshold, and neither
    // does the last gain reduction.
    EXPECT_EQ (f.grDb, 0.0f);
    EXPECT_EQ (f.thresholdDb, 0.0f);
    EXPECT_EQ (f.numSamples, 2);
    EXPECT_TRUE (f.bypassed);
    EXPECT_EQ (p->taps().lastGainReduction(), 0.0f);

    // Processed, the frame carries the port's -3 dB reduction and -20 dB threshold. The output
    // peak is the 99 the port wrote on the right.
    setParam (*p, bypassId, 0.0f);
    p->processBlock (block, noMidi);
    ASSERT_EQ (p->taps().popFrames (&f, 1), 1);
    EXPECT_FALSE (f.bypassed);
    EXPECT_EQ (f.grDb, -3.0f);
    EXPECT_EQ (f.thresholdDb, -20.0f);
    EXPECT_EQ (f.outPeak, 99.0f);
    EXPECT_EQ (p->taps().lastGainReduction(), -3.0f);
}

TEST (Processor, EmptyBlocksMakeNoFrame)
{
    auto log = std::make_shared<PortLog>();
    auto p = recordingProcessor (log);
    p->prepareToPlay (48000.0, 16);

    juce::AudioBuffer<float> empty (2, 0);
    // A zero-length block must not make a frame with no samples in it.
    p->processBlock (empty, noMidi);
    EXPECT_EQ (p->taps().numFramesReady(), 0);
}

TEST (Processor, InputStreamIsFedOnlyWhileWanted)
{
    auto log = std::make_shared<PortLog>();
    auto p = recordingProcessor (log);
    p->prepareToPlay (48000.0, 4);

    juce::AudioBuffer<float> block (2, 4);
    for (int i = 0; i < 4; ++i)
    {
        block.setSample (0, i, 1.0f);
        block.setSample (1, i, 0.5f);
    }
    p->processBlock (block, noMidi);
    // No samples reach the input stream until wantSamples is set.
    EXPECT_EQ (p->taps().inputMid.numReady(), 0);

    p->taps().wantSamples = true;
    // The block is refilled because the first pass changed it in place: the left was halved and
    // the right became 99.
    for (int i = 0; i < 4; ++i)
    {
        block.setSample (0, i, 1.0f);
        block.setSample (1, i, 0.5f);
    }
    p->processBlock (block, noMidi);
    float mid[4] = {};
    ASSERT_EQ (p->taps().inputMid.pop (mid, 4), 4);
    // Mid is the mean of the two channels: (1.0 + 0.5) / 2 = 0.75.
    EXPECT_EQ (mid[0], 0.75f);
    EXPECT_EQ (p->taps().outputMid.numReady(), 4);
}

TEST (Processor, LatencyReachesTheHostOnlyAfterTheTimerTick)
{
    auto p = delayProcessor (0, true);
    p->prepareToPlay (48000.0, 256);
    ASSERT_EQ (p->getLatencySamples(), 0);

    // DelayPort follows quality, so the applied "2x" moves the port's own latency to 64 in this
    // block. The host figure and the bypass delay stay 0 until the tick.
    setParam (*p, "quality", 1.0f);
    juce::AudioBuffer<float> block (2, 256);
    block.clear();
    p->processBlock (block, noMidi);

    EXPECT_EQ (p->getLatencySamples(), 0);
    EXPECT_EQ (p->bypassDelay(), 0);

    // Until the tick the bypass path keeps the old delay.
    setParam (*p, bypassId, 1.0f);
    const auto l = noise (256, 9);
    auto probe = stereoBlock (l, l, 0, 256);
    p->processBlock (probe, noMidi);
    // Output sample 10 equal to input sample 10 shows that the bypass path still delays by 0.
    EXPECT_EQ (probe.getSample (0, 10), l[10]);

    // The watch ticks several times a second; a loaded machine may delay the tick, not skip it.
    EXPECT_TRUE (tallowfen::test::pumpUntil ([&]
                                             { return p->getLatencySamples() == oversampledLatency; },
                                             tickDeadlineMs));
    EXPECT_EQ (p->getLatencySamples(), oversampledLatency);
    EXPECT_EQ (p->bypassDelay(), oversampledLatency);
}

TEST (Processor, LatencyFollowsTheSettingsWhetherBypassedOrNot)
{
    // The host's view: the latency it was told, and the output delayed by exactly that at every
    // block, with no change of either when bypass ends.
    constexpr int blockSize = 100;
    const auto latencyOf = [] (bool quality2x)
    { return quality2x ? oversampledLatency : 0; };

    // Of the 16 combinations, the 2 where bypass would end without ever having begun are skipped,
    // leaving 14. At most 3 + 2 + 2 + 2 + 3 + 2 = 14 blocks run, within the 20 blocks of noise.
    for (const bool quality2xAtPrepare : { false, true })
        for (const bool bypassedAtPrepare : { false, true })
            for (const bool switchedWhileBypassed : { false, true })
                for (const bool bypassEnds : { false, true })
                {
                    if (bypassEnds && ! bypassedAtPrepare && ! switchedWhileBypassed)
                        continue; // never bypassed, so nothing ends

                    SCOPED_TRACE (testing::Message() << "2x " << quality2xAtPrepare << ", bypassed " << bypassedAtPrepare
                                                     << ", switched " << switchedWhileBypassed << ", ends " << bypassEnds);
                    auto p = delayProcessor (0, true);
                    bool quality2x = quality2xAtPrepare, bypassed = bypassedAtPrepare;
                    setParam (*p, "quality", quality2x ? 1.0f : 0.0f);
                    setParam (*p, bypassId, bypassed ? 1.0f : 0.0f);

                    p->prepareToPlay (48000.0, blockSize);
                    EXPECT_EQ (p->getLatencySamples(), latencyOf (quality2x)) << "after prepare";

                    const auto l = noise (20 * blockSize, 31), r = noise (20 * blockSize, 32);
                    int done = 0, comparedFrom = 0, mismatches = 0;

                    const auto run = [&] (int blocks)
                    {
                        for (int b = 0; b < blocks; ++b, done += blockSize)
                        {
                            // The latency read before each block is what the host holds for that
                            // block, so each sample is checked against the delay the host was told
                            // at that moment.
                            const int told = p->getLatencySamples();
                            auto block = stereoBlock (l, r, done, blockSize);
                            p->processBlock (block, noMidi);

                            for (int i = 0; i < blockSize; ++i)
                            {
                                const int t = done + i - told;
                                if (done + i >= comparedFrom)
                                    mismatches += (block.getSample (0, i) != (t >= 0 ? l[(size_t) t] : 0.0f))
                                                  + (block.getSample (1, i) != (t >= 0 ? r[(size_t) t] : 0.0f));
                            }
                        }
                    };
                    const auto tickThenExpect = [&] (const char* when)
                    {
                        p->publishPendingLatency(); // what the 10 Hz timer does
                        EXPECT_EQ (p->getLatencySamples(), latencyOf (quality2x)) << when;
                        EXPECT_EQ (p->bypassDelay(), latencyOf (quality2x)) << when;
                    };

                    run (3);
                    tickThenExpect ("after the first tick");

                    if (switchedWhileBypassed)
                    {
                        bypassed = true;
                        setParam (*p, bypassId, 1.0f);
                        run (2);
                        quality2x = ! quality2x;
                        setParam (*p, "quality", quality2x ? 1.0f : 0.0f);
                        run (2);
                        tickThenExpect ("after the switch and a tick");
                        run (2);
                    }

                    if (bypassEnds)
                    {
                        // The port resumes from the history it had when bypass began; only what
                        // it holds from then on can be compared.
                        setParam (*p, bypassId, 0.0f);
                        // For example, with no switch and 2x, done is 300 and the comparison
                        // resumes at sample 364.
                        comparedFrom = done + latencyOf (quality2x);
                        run (3);
                        tickThenExpect ("after bypass ended");
                        run (2);
                    }

                    EXPECT_EQ (mismatches, 0);
                }
}

TEST (Processor, HostFacingAnswers)
{
    auto log = std::make_shared<PortLog>();
    // The port's 12 samples are reported when the processor is made, before any prepare.
    log->latency = 12;
    auto p = recordingProcessor (log);

    EXPECT_EQ (p->getName(), "Fake Unit");
    EXPECT_EQ (p->getAlternateDisplayNames(), juce::StringArray ({ "FK-1" }));
    EXPECT_EQ (p->getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (p->acceptsMidi());
    EXPECT_FALSE (p->producesMidi());
    EXPECT_FALSE (p->isMidiEffect());
    EXPECT_EQ (p->getBypassParameter(), p->parameter (bypassId));
    // Bypass sits at index 4, after the four controls, and has no spec of its own.
    EXPECT_EQ (p->bypassIndex(), 4);
    EXPECT_EQ (p->getLatencySamples(), 12); // reported at construction
    EXPECT_EQ (p->bypassDelay(), 12);
    EXPECT_EQ (p->parameters().state.getType().toString(), "FakeUnit");
    ASSERT_NE (p->paramSpec ("mode"), nullptr);
    EXPECT_EQ (p->paramSpec ("mode")->name, "Mode");
    EXPECT_EQ (p->paramSpec ("bypass"), nullptr);
    EXPECT_EQ (p->parameter ("nope"), nullptr);

    // reportLatency sets the host figure and the bypass delay together.
    p->reportLatency (30);
    EXPECT_EQ (p->getLatencySamples(), 30);
    EXPECT_EQ (p->bypassDelay(), 30);
}

TEST (Processor, ProgramsAndStateRoundTrip)
{
    auto log = std::make_shared<PortLog>();
    auto p = recordingProcessor (log);

    EXPECT_EQ (p->getNumPrograms(), 2);
    EXPECT_EQ (p->getProgramName (1), "Hot");
    // An index past the two programs names the first program.
    EXPECT_EQ (p->getProgramName (9), "Init");

    p->setCurrentProgram (1);
    EXPECT_EQ (p->getCurrentProgram(), 1);
    // Program 1 is "Hot": drive reads back as 12, and mode, whose max is 2, as normalised 1.
    EXPECT_FLOAT_EQ (p->parameter ("drive")->convertFrom0to1 (p->parameter ("drive")->getValue()), 12.0f);
    EXPECT_EQ (p->parameter ("mode")->getValue(), 1.0f);

    setParam (*p, "flag", 1.0f);
    juce::MemoryBlock chunk;
    p->getStateInformation (chunk);

    auto other = recordingProcessor (std::make_shared<PortLog>());
    other->setStateInformation (chunk.getData(), (int) chunk.getSize());
    // The chunk carries every control, bypass included, to a second processor.
    for (auto* id : { "drive", "mode", "flag", "quality", "bypass" })
        EXPECT_EQ (other->parameter (id)->getValue(), p->parameter (id)->getValue()) << id;

    // A chunk of another product changes nothing.
    juce::MemoryBlock foreign;
    // A chunk whose root has another product's tag must leave drive at the 0 set just before.
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("OtherProduct"), foreign);
    setParam (*other, "drive", 0.0f);
    other->setStateInformation (foreign.getData(), (int) foreign.getSize());
    EXPECT_EQ (other->parameter ("drive")->getValue(), 0.0f);
}

TEST (Processor, BlockLoopNeverAllocates)
{
    // Skipped where the counter is unavailable, with its reason shown.
    if (! test::AllocationCounter::isAvailable())
        GTEST_SKIP() << test::AllocationCounter::whyUnavailable();

    for (const int channels : { 2, 1 })
    {
        Processor p (kestrine::makeUnit());
        if (channels == 1)
        {
            juce::AudioProcessor::BusesLayout mono;
            mono.inputBuses.add (juce::AudioChannelSet::mono());
            mono.outputBuses.add (juce::AudioChannelSet::mono());
            ASSERT_TRUE (p.setBusesLayout (mono));
        }
        p.prepareToPlay (48000.0, 256);
        p.taps().wantSamples = true;

        // Both layouts run a 512-sample block against the prepared 256, with MIDI in and sample
        // taps on, so the tap-feeding and chunked paths are counted too.
        juce::AudioBuffer<float> block (channels, 512); // longer than prepared: the chunked paths run
        const auto l = noise (512, 11);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 3);

        auto processCounted = [&] (const juce::String& what)
        {
            for (int ch = 0; ch < channels; ++ch)
                block.copyFrom (ch, 0, l.data(), 512);
            test::AllocationCounter counter;
            p.processBlock (block, midi);
            EXPECT_EQ (counter.count(), 0) << what << ", " << channels << " channel(s)";
        };

        std::vector<juce::RangedAudioParameter*> all (p.unitParameters().begin(), p.unitParameters().end());
        all.push_back (p.parameter (bypassId));

        for (auto* param : all)
        {
            // Controls of up to 16 steps visit every step; finer ones only their two ends. With
            // one step, max(1, 0) avoids dividing by zero, and the value sent is 0.
            const int steps = param->getNumSteps() <= 16 ? param->getNumSteps() : 2;
            for (int s = 0; s < steps; ++s)
            {
                param->setValueNotifyingHost ((float) s / (float) std::max (1, steps - 1));
                processCounted (param->getParameterID() + " " + param->getCurrentValueAsText());
            }
            // Back to default, so each control is swept with all the others at their defaults.
            param->setValueNotifyingHost (param->getDefaultValue());
        }

        // A host may hand a parameter NaN on the audio thread itself, just before the block;
        // taking it back allocates nothing either.
        for (auto* param : all)
        {
            for (int ch = 0; ch < channels; ++ch)
                block.copyFrom (ch, 0, l.data(), 512);
            test::AllocationCounter counter;
            // The counter starts before this setter, so the parameter's own handling of NaN is
            // counted along with the block.
            param->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
            p.processBlock (block, midi);
            EXPECT_EQ (counter.count(), 0) << param->getParameterID() << " set to NaN, " << channels << " channel(s)";
        }
    }
}

} // namespace tallowfen::hw
