/*
 * Exercises MidiLearn through a small processor whose parameters cover a continuous range, a
 * choice, an eleven-step float and a bool. Controller messages enter through processMidi, the
 * audio-side entry, and take effect only when timerCallback runs. Each test therefore sends a
 * block and then ticks the timer explicitly. The learn flow moves through idle, listening,
 * captured and learned. Each step is checked against the mapping rows, the slot table indexed by
 * slotFor, the MIDI_MAPPINGS child of the value tree and the onChange hook. Further tests cover
 * the value glide, the bounded value queue, state restore and allocation on the audio thread.
 */
#include "AllocationCounter.h"
#include "BareProcessor.h"
#include "HwMidiLearn.h"
#include "HwProcessor.h"
#include "Unit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

using tallowfen::hw::MidiLearn;

namespace
{
// A small processor with the kinds of parameters MIDI learn treats differently.
class LearnProcessor final : public tallowfen::hw::test::BareProcessor
{
public:
    // apvts is declared before learn, so it is constructed first; learn keeps a reference to it
    // and must not be built ahead of it.
    LearnProcessor() : BareProcessor ("LearnProcessor"), apvts (*this, nullptr, "Kestrine", makeLayout()) {}

    static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
    {
        using Id = juce::ParameterID;
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        layout.add (std::make_unique<juce::AudioParameterFloat> (Id { "threshold", 1 }, "Threshold", juce::NormalisableRange<float> (-30.0f, 0.0f), 0.0f));
        layout.add (std::make_unique<juce::AudioParameterFloat> (Id { "mix", 1 }, "Mix", juce::NormalisableRange<float> (0.0f, 100.0f), 0.0f));
        layout.add (std::make_unique<juce::AudioParameterChoice> (
            Id { "ratio", 1 }, "Ratio", juce::StringArray { "1.5", "2", "3", "4", "5", "10" }, 0));
        // Eleven steps: too coarse to glide.
        layout.add (std::make_unique<juce::AudioParameterFloat> (Id { "coarse", 1 }, "Coarse", juce::NormalisableRange<float> (0.0f, 10.0f, 1.0f), 0.0f));
        layout.add (std::make_unique<juce::AudioParameterBool> (Id { "bypass", 1 }, "Bypass", false));
        return layout;
    }

    bool acceptsMidi() const override { return true; }

    void getStateInformation (juce::MemoryBlock& block) override
    {
        // MidiLearn stores its mappings as a child of the value tree state, so copying the whole
        // state carries them into the chunk.
        if (auto xml = apvts.copyState().createXml())
            copyXmlToBinary (*xml, block);
    }

    void setStateInformation (const void* data, int size) override
    {
        if (auto xml = getXmlFromBinary (data, size))
        {
            // The tree must be replaced before restoreFromState, which reads the MIDI_MAPPINGS
            // child of the current state; calling it first would rebuild the old mappings.
            apvts.replaceState (juce::ValueTree::fromXml (*xml));
            learn.restoreFromState();
        }
    }

    juce::AudioProcessorValueTreeState apvts;
    MidiLearn learn { apvts };
};

// Gives each controller event its own increasing sample position, so the events stay in the listed
// order within the buffer.
juce::MidiBuffer ccBlock (std::initializer_list<std::tuple<int, int, int>> ccs) // (cc, channel, value)
{
    juce::MidiBuffer midi;
    int pos = 0;

    for (auto [cc, channel, value] : ccs)
        midi.addEvent (juce::MidiMessage::controllerEvent (channel, cc, value), pos++);

    return midi;
}

using Rows = std::vector<std::tuple<int, int, juce::String>>;

Rows rowsOf (const MidiLearn& learn)
{
    Rows rows;

    for (const auto& m : learn.getMappings())
        rows.emplace_back (m.cc, m.channel, m.paramId);

    return rows;
}

// Reads the rows MidiLearn wrote into the value tree. When the MIDI_MAPPINGS child is absent, the
// invalid tree has no children and the result is empty.
Rows rowsInState (const juce::AudioProcessorValueTreeState& apvts)
{
    Rows rows;

    for (const auto& row : apvts.state.getChildWithName ("MIDI_MAPPINGS"))
        rows.emplace_back ((int) row["cc"], (int) row["ch"], row["param"].toString());

    return rows;
}

class MidiLearnTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Counts every hook call, and clears hookOnMessageThread for good if any one of them runs
        // off the message thread.
        learn.onChange = [this]
        {
            ++hookCalls;
            hookOnMessageThread = hookOnMessageThread && juce::MessageManager::existsAndIsCurrentThread();
        };
    }

    // Binds a controller the way a user does: arm, move the controller, let the timer run.
    void bind (const juce::String& id, int cc, int channel)
    {
        // processMidi only records the capture and timerCallback turns it into a mapping, so the
        // assertion after it fails the test if either step is skipped.
        learn.armFor (id);
        learn.processMidi (ccBlock ({ { cc, channel, 0 } }));
        learn.timerCallback();
        ASSERT_EQ (learn.getState(), MidiLearn::State::learned);
    }

    void send (int cc, int channel, int value) { learn.processMidi (ccBlock ({ { cc, channel, value } })); }

    void ticks (int n)
    {
        for (int i = 0; i < n; ++i)
            learn.timerCallback();
    }

    // getValue returns the normalised 0 to 1 value, which is the scale the controller values are
    // compared on.
    float value (const char* id) const { return proc.apvts.getParameter (id)->getValue(); }

    LearnProcessor proc;
    MidiLearn& learn = proc.learn;
    int hookCalls = 0;
    bool hookOnMessageThread = true;
};
} // namespace

//==============================================================================
TEST_F (MidiLearnTest, LearningReplacesBindingsOfTheSameControllerAndTheSameParameter)
{
    bind ("threshold", 74, 10);
    bind ("mix", 20, 1);
    bind ("ratio", 5, 2);
    ASSERT_EQ (rowsOf (learn), (Rows { { 74, 10, "threshold" }, { 20, 1, "mix" }, { 5, 2, "ratio" } }));

    hookCalls = 0;
    learn.armFor ("mix");
    EXPECT_EQ (learn.getState(), MidiLearn::State::listening);
    // 74/10 is already bound to threshold and mix is already bound to 20/1. Learning 74/10 for mix
    // therefore removes both older rows and appends the new one after ratio.
    send (74, 10, 33);
    learn.timerCallback();

    EXPECT_EQ (rowsOf (learn), (Rows { { 5, 2, "ratio" }, { 74, 10, "mix" } }));
    EXPECT_EQ (rowsInState (proc.apvts), rowsOf (learn));
    EXPECT_EQ (learn.getState(), MidiLearn::State::learned);
    EXPECT_EQ (learn.getLastLearnedParamId(), "mix");
    EXPECT_TRUE (learn.getArmedParamId().isEmpty());
    EXPECT_EQ (learn.getLearnedCc(), 74);
    EXPECT_EQ (learn.getLearnedChannel(), 10);
    EXPECT_EQ (hookCalls, 3); // armed, captured, learned
    EXPECT_TRUE (hookOnMessageThread);

    // The slot table follows the rows: 74/10 now points to mix and the old slot of mix is cleared.
    EXPECT_EQ (learn.getTableEntry (MidiLearn::slotFor (74, 10)), proc.apvts.getParameter ("mix"));
    EXPECT_EQ (learn.getTableEntry (MidiLearn::slotFor (20, 1)), nullptr);
}

TEST_F (MidiLearnTest, AnUnarmedLearnWaitsInCapturedForItsParameter)
{
    // startLearn listens without an armed parameter, so the capture waits in captured until
    // completeLearn names one.
    learn.startLearn();
    send (7, 3, 100);
    learn.timerCallback();
    EXPECT_EQ (learn.getState(), MidiLearn::State::captured);
    EXPECT_TRUE (learn.getMappings().isEmpty());

    learn.completeLearn ("threshold");
    EXPECT_EQ (rowsOf (learn), (Rows { { 7, 3, "threshold" } }));
    EXPECT_EQ (learn.getState(), MidiLearn::State::learned);

    learn.completeLearn ("mix"); // not captured any more: nothing happens
    EXPECT_EQ (rowsOf (learn), (Rows { { 7, 3, "threshold" } }));
}

TEST_F (MidiLearnTest, WhileListeningOnlyTheFirstControllerIsCapturedAndNothingMoves)
{
    bind ("ratio", 74, 10);
    learn.armFor ("mix");

    // Three controllers arrive in one block and only 21/3, the first, is captured. The 127 on the
    // bound 74/10 is not applied while listening.
    learn.processMidi (ccBlock ({ { 21, 3, 9 }, { 74, 10, 127 }, { 22, 4, 1 } }));
    send (23, 5, 2); // a later block before the timer took the capture
    // Nothing reaches the value queue while listening, including from the second block.
    EXPECT_EQ (learn.getNumPendingValues(), 0);

    learn.timerCallback();
    EXPECT_EQ (value ("ratio"), 0.0f);
    EXPECT_EQ (learn.getLearnedCc(), 21);
    EXPECT_EQ (learn.getLearnedChannel(), 3);
    EXPECT_EQ (rowsOf (learn), (Rows { { 74, 10, "ratio" }, { 21, 3, "mix" } }));
}

TEST_F (MidiLearnTest, LeavingLearnModeWhileListeningGoesIdle)
{
    learn.setLearnMode (true);
    learn.armFor ("mix");
    hookCalls = 0;

    learn.setLearnMode (false);
    EXPECT_EQ (learn.getState(), MidiLearn::State::idle);
    EXPECT_TRUE (learn.getArmedParamId().isEmpty());
    EXPECT_FALSE (learn.isLearnMode());
    EXPECT_EQ (hookCalls, 1);

    send (74, 10, 64);
    learn.timerCallback();
    EXPECT_TRUE (learn.getMappings().isEmpty());
    EXPECT_EQ (learn.getState(), MidiLearn::State::idle);

    learn.setLearnMode (false); // unchanged: no hook
    EXPECT_EQ (hookCalls, 1);
}

TEST_F (MidiLearnTest, ArmingAnUnknownOrEmptyParameterDoesNothing)
{
    // Neither id arms, so the state stays idle and the hook never fires.
    for (const char* id : { "", "nosuch" })
    {
        learn.armFor (id);
        EXPECT_EQ (learn.getState(), MidiLearn::State::idle) << id;
        EXPECT_EQ (hookCalls, 0) << id;
    }
}

//==============================================================================
TEST_F (MidiLearnTest, ControllerValuesAreDividedBy127)
{
    bind ("mix", 74, 10);

    // Each expected value is the controller value over 127, for example 64 / 127 = 0.503937 and 32
    // / 127 = 0.251969.
    const std::pair<int, float> cases[] = { { 0, 0.0f }, { 64, 0.503937f }, { 127, 1.0f }, { 32, 0.251969f } };

    for (auto [cc, expected] : cases)
    {
        send (74, 10, cc);
        // Twenty ticks exceed the fourteen a full-range glide on mix needs, so the value has
        // landed and no glide is left.
        ticks (20);
        EXPECT_NEAR (value ("mix"), expected, 1.0e-6f) << cc;
        EXPECT_EQ (learn.getNumGlides(), 0) << cc;
    }
}

TEST_F (MidiLearnTest, AContinuousParameterGlidesAndLandsExactlyAtTheFourteenthTick)
{
    bind ("mix", 74, 10);
    // Each tick moves the value 0.48658288 of the remaining distance towards the target 127 / 127
    // = 1.
    send (74, 10, 127);

    // Independent float32 evaluation of v += (1 - v) * 0.48658288 with the 1e-4 snap.
    const float expected[] = { 0.48658288f, 0.73640287f, 0.86466473f, 0.93051654f, 0.964326f, 0.9816844f, 0.9905965f, 0.9951721f, 0.9975213f, 0.9987274f, 0.9993466f, 0.99966455f, 0.99982774f };

    for (int tick = 1; tick <= 13; ++tick)
    {
        learn.timerCallback();
        EXPECT_NEAR (value ("mix"), expected[tick - 1], 2.0e-6f) << tick;
        EXPECT_LT (value ("mix"), 1.0f) << tick;
        EXPECT_EQ (learn.getNumGlides(), 1) << tick;
    }

    // After tick 13 the gap is 1 - 0.99982774 ≈ 1.7e-4. Tick 14 would leave about 8.8e-5, below
    // the 1e-4 snap, so the value is set to exactly 1 and the glide ends.
    learn.timerCallback();
    EXPECT_EQ (value ("mix"), 1.0f);
    EXPECT_EQ (learn.getNumGlides(), 0);
}

TEST_F (MidiLearnTest, SteppedParametersJumpAtOnce)
{
    bind ("ratio", 1, 1);
    bind ("coarse", 2, 1);
    bind ("bypass", 3, 1);

    // ratio is a choice, coarse has an interval of 1 over 0 to 10 and bypass is a bool. None of
    // them glides, so one tick lands each at 127 / 127 = 1.
    learn.processMidi (ccBlock ({ { 1, 1, 127 }, { 2, 1, 127 }, { 3, 1, 127 } }));
    learn.timerCallback();

    for (const char* id : { "ratio", "coarse", "bypass" })
        EXPECT_EQ (value (id), 1.0f) << id;

    EXPECT_EQ (learn.getNumGlides(), 0);
}

TEST_F (MidiLearnTest, ANewValueRetargetsARunningGlide)
{
    bind ("mix", 74, 10);
    send (74, 10, 127);
    ticks (3);
    ASSERT_NEAR (value ("mix"), 0.86466473f, 2.0e-6f);

    // Retargeting to 0 uses the same step: 0.86466473 × (1 - 0.48658288) = 0.4439337, then
    // 0.4439337 × 0.51341712 = 0.22792315, and the glide keeps running.
    send (74, 10, 0);
    learn.timerCallback();
    EXPECT_NEAR (value ("mix"), 0.4439337f, 2.0e-6f);
    learn.timerCallback();
    EXPECT_NEAR (value ("mix"), 0.22792315f, 2.0e-6f);
    EXPECT_EQ (learn.getNumGlides(), 1);
}

TEST_F (MidiLearnTest, ChannelSixteenControllerOneTwentySevenUsesTheLastSlot)
{
    bind ("ratio", 127, 16);

    // Slot 2047 is the last of tableSize, so the table holds 2048 slots, which is 128 controllers
    // times 16 channels.
    EXPECT_EQ (MidiLearn::slotFor (127, 16), MidiLearn::tableSize - 1);
    EXPECT_EQ (learn.getTableEntry (2047), proc.apvts.getParameter ("ratio"));

    int used = 0;
    // Scans every slot to show that one binding fills exactly one of them.
    for (int slot = 0; slot < MidiLearn::tableSize; ++slot)
        used += learn.getTableEntry (slot) != nullptr ? 1 : 0;
    EXPECT_EQ (used, 1);

    send (127, 16, 127);
    learn.timerCallback();
    EXPECT_EQ (value ("ratio"), 1.0f);
}

TEST_F (MidiLearnTest, AFullQueueDropsValues)
{
    bind ("ratio", 74, 10);

    juce::MidiBuffer midi;
    // 600 values are offered but the queue holds 511, so the rest are dropped.
    for (int i = 0; i < 600; ++i)
        midi.addEvent (juce::MidiMessage::controllerEvent (10, 74, i % 128), i);

    learn.processMidi (midi);
    EXPECT_EQ (learn.getNumPendingValues(), 511);

    learn.timerCallback();
    EXPECT_EQ (learn.getNumPendingValues(), 0);
    // The last value that fitted was 510 % 128 = 126, which the six-way choice shows as its top.
    EXPECT_EQ (value ("ratio"), 1.0f);
}

TEST_F (MidiLearnTest, OnlyControllerMessagesAreRead)
{
    bind ("ratio", 74, 10);

    juce::MidiBuffer midi;
    const juce::uint8 sysex[] = { 0x7d, 0xb9, 74, 127, 0xb9, 74, 127, 0xb9, 74, 127, 0x01 };
    // Each of these messages uses channel 10 or number 74 where it has one, so only its type keeps
    // it away from the 74/10 binding.
    midi.addEvent (juce::MidiMessage::noteOn (10, 74, (juce::uint8) 127), 0);
    midi.addEvent (juce::MidiMessage::noteOff (10, 74), 1);
    midi.addEvent (juce::MidiMessage::pitchWheel (10, 0x3fff), 2);
    midi.addEvent (juce::MidiMessage::aftertouchChange (10, 74, 127), 3);
    midi.addEvent (juce::MidiMessage::channelPressureChange (10, 127), 4);
    midi.addEvent (juce::MidiMessage::programChange (10, 74), 5);
    midi.addEvent (juce::MidiMessage::createSysExMessage (sysex, (int) sizeof (sysex)), 6);
    midi.addEvent (juce::MidiMessage::midiClock(), 7);

    learn.processMidi (midi);
    EXPECT_EQ (learn.getNumPendingValues(), 0);

    // Nor are they captured while listening.
    learn.armFor ("mix");
    learn.processMidi (midi);
    learn.timerCallback();
    EXPECT_EQ (learn.getState(), MidiLearn::State::listening);
}

TEST_F (MidiLearnTest, ControllerBytesWithTheHighBitSetAreNoControllerMessage)
{
    // A byte with its high bit set is a status byte, never a controller number or value: such
    // a message must neither reach the slot of the number its low seven bits name nor be learnt.
    bind ("ratio", 74, 10);

    juce::MidiBuffer midi;
    const juce::uint8 numberHigh[] = { 0xb9, 74 | 0x80, 127 };
    const juce::uint8 valueHigh[] = { 0xb9, 74, 0x80 };
    midi.addEvent (numberHigh, 3, 0);
    midi.addEvent (valueHigh, 3, 1);

    learn.processMidi (midi);
    EXPECT_EQ (learn.getNumPendingValues(), 0);
    learn.timerCallback();
    EXPECT_EQ (value ("ratio"), 0.0f);

    learn.armFor ("mix");
    learn.processMidi (midi);
    learn.timerCallback();
    EXPECT_EQ (learn.getState(), MidiLearn::State::listening);
    EXPECT_EQ (rowsOf (learn), (Rows { { 74, 10, "ratio" } }));
}

TEST_F (MidiLearnTest, TheAudioThreadAllocatesNothingWhileControllersFlow)
{
    // The allocation check depends on a counter that some builds lack, in which case the test is
    // skipped rather than failed.
    if (! tallowfen::test::AllocationCounter::isAvailable())
        GTEST_SKIP() << tallowfen::test::AllocationCounter::whyUnavailable();

    bind ("mix", 74, 10);
    bind ("ratio", 127, 16);

    juce::MidiBuffer midi;
    // The long system message makes the block contain an event whose message building allocates,
    // which the second count relies on.
    std::vector<juce::uint8> sysex (256, 0x11);
    midi.addEvent (juce::MidiMessage::createSysExMessage (sysex.data(), (int) sysex.size()), 0);
    midi.addEvent (juce::MidiMessage::noteOn (10, 60, (juce::uint8) 100), 0);
    for (int i = 0; i < 600; ++i)
        midi.addEvent (juce::MidiMessage::controllerEvent (i % 2 == 0 ? 10 : 16, i % 2 == 0 ? 74 : 127, i % 128), i);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 1), 600); // unmapped

    // Both counts start at -1, so a thread that never stores its count fails the checks below.
    std::int64_t learnAllocations = -1, messageAllocations = -1;

    std::thread audio (
        [&]
        {
            tallowfen::test::AllocationCounter counter;
            learn.processMidi (midi); // mapped values, a full queue
            learn.processMidi (midi); // queue still full
            learnAllocations = counter.count();

            // The counter does see what building a message from a long system message costs.
            counter.restart();
            for (const auto event : midi)
                (void) event.getMessage();
            messageAllocations = counter.count();
        });
    audio.join();

    EXPECT_EQ (learnAllocations, 0);
    EXPECT_GT (messageAllocations, 0);
    EXPECT_EQ (learn.getNumPendingValues(), 511);

    // The same block is then processed while armed, the capture path, which must also allocate
    // nothing.
    learn.armFor ("threshold");
    std::thread listening (
        [&]
        {
            tallowfen::test::AllocationCounter counter;
            learn.processMidi (midi);
            learnAllocations = counter.count();
        });
    listening.join();
    EXPECT_EQ (learnAllocations, 0);
}

//==============================================================================
namespace
{
// Detection idiom: the specialisation applies only when pushValue(nullptr, 0.0f) can be called on
// a T from outside the class. A missing or non-public member makes substitution fail and leaves
// the false_type.
template <typename T, typename = void>
struct HasPublicPushValue : std::false_type
{
};

template <typename T>
struct HasPublicPushValue<T, std::void_t<decltype (std::declval<T&>().pushValue (nullptr, 0.0f))>> : std::true_type
{
};
} // namespace

TEST_F (MidiLearnTest, OnlyTheAudioThreadWritesTheValueQueue)
{
    // The queue has one producer; no public entry lets another thread write into it.
    static_assert (! HasPublicPushValue<MidiLearn>::value);

    // Calls every message-side entry that changes mappings, including a restore from a row added
    // straight to the tree, and checks that none of them put a value into the queue.
    bind ("mix", 74, 10);
    learn.startLearn();
    learn.completeLearn ("mix");
    learn.removeMapping ("ratio");
    proc.apvts.state.getChildWithName ("MIDI_MAPPINGS").appendChild (juce::ValueTree ("MAP", { { "cc", 1 }, { "ch", 1 }, { "param", "ratio" } }), nullptr);
    learn.restoreFromState();
    learn.clearAllMappings();
    EXPECT_EQ (learn.getNumPendingValues(), 0);
}

//==============================================================================
TEST_F (MidiLearnTest, RestoreDropsInvalidRowsAndKeepsValidOnes)
{
    struct Row
    {
        juce::var cc, ch, param;
    };

    const juce::var absent;
    const Row rows[] = {
        { 0, 1, "mix" }, // valid
        { -1, 1, "mix" }, // controller below range
        { 128, 1, "mix" }, // controller above range
        { 5, 0, "mix" }, // channel below range
        { 5, 17, "mix" }, // channel above range
        { 5, 1, "nosuch" }, // unknown parameter
        { absent, 1, "mix" }, // no controller
        { 5, absent, "mix" }, // no channel
        { 5, 1, absent }, // no parameter
        { 127, 16, "threshold" }, // valid
        { 9, 9, "ratio" }, // valid
    };

    juce::ValueTree stored ("MIDI_MAPPINGS");

    for (const auto& r : rows)
    {
        juce::ValueTree map ("MAP");
        // A void entry leaves the property out entirely, which is how the absent cases differ from
        // those holding an out-of-range value.
        if (! r.cc.isVoid())
            map.setProperty ("cc", r.cc, nullptr);
        if (! r.ch.isVoid())
            map.setProperty ("ch", r.ch, nullptr);
        if (! r.param.isVoid())
            map.setProperty ("param", r.param, nullptr);
        stored.appendChild (map, nullptr);
    }

    proc.apvts.state.appendChild (stored, nullptr);
    learn.restoreFromState();

    EXPECT_EQ (rowsOf (learn), (Rows { { 0, 1, "mix" }, { 127, 16, "threshold" }, { 9, 9, "ratio" } }));
    EXPECT_EQ (learn.getTableEntry (MidiLearn::slotFor (127, 16)), proc.apvts.getParameter ("threshold"));
    EXPECT_EQ (learn.getTableEntry (MidiLearn::slotFor (5, 1)), nullptr);
    EXPECT_EQ (stored.getNumChildren(), (int) std::size (rows)); // nothing written back
    // The hook fires once for the whole restore, not once per row.
    EXPECT_EQ (hookCalls, 1);
}

TEST_F (MidiLearnTest, MappingsSurviveAStateChunkRoundTrip)
{
    bind ("mix", 74, 10);
    bind ("ratio", 127, 16);

    juce::MemoryBlock chunk;
    proc.getStateInformation (chunk);

    LearnProcessor other;
    other.setStateInformation (chunk.getData(), (int) chunk.getSize());
    EXPECT_EQ (rowsOf (other.learn), (Rows { { 74, 10, "mix" }, { 127, 16, "ratio" } }));

    // A controller on the restored binding reaches the new processor's parameter, so the restore
    // also rebuilt the slot table.
    other.learn.processMidi (ccBlock ({ { 127, 16, 127 } }));
    other.learn.timerCallback();
    EXPECT_EQ (other.apvts.getParameter ("ratio")->getValue(), 1.0f);

    // A chunk without mappings leaves none.
    LearnProcessor blank;
    juce::MemoryBlock blankChunk;
    blank.getStateInformation (blankChunk);
    // Restoring a chunk from a processor that never learnt clears both the rows and the slot
    // table.
    other.setStateInformation (blankChunk.getData(), (int) blankChunk.getSize());
    EXPECT_TRUE (other.learn.getMappings().isEmpty());
    EXPECT_EQ (other.learn.getTableEntry (MidiLearn::slotFor (127, 16)), nullptr);
}

TEST_F (MidiLearnTest, RestoreStopsRunningGlides)
{
    bind ("mix", 74, 10);
    send (74, 10, 127);
    learn.timerCallback();
    ASSERT_EQ (learn.getNumGlides(), 1);

    // restoreFromState stops the glide where it stands, and the value then holds through later
    // ticks.
    learn.restoreFromState();
    EXPECT_EQ (learn.getNumGlides(), 0);
    const float held = value ("mix");
    ticks (3);
    EXPECT_EQ (value ("mix"), held);
}

TEST_F (MidiLearnTest, ARestoreOnAHostThreadCallsTheHookOnTheMessageThread)
{
    bind ("mix", 74, 10);
    hookCalls = 0;

    // restoreFromState runs on a thread other than the message thread, so the hook is posted
    // rather than called and has not run when the thread ends.
    std::thread host ([this]
                      { learn.restoreFromState(); });
    host.join();

    EXPECT_EQ (hookCalls, 0); // not on the host's thread
    EXPECT_EQ (rowsOf (learn), (Rows { { 74, 10, "mix" } }));

    // Runs the message loop in 10 ms slices, for up to about one second, until the posted hook
    // arrives.
    for (int i = 0; i < 100 && hookCalls == 0; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    EXPECT_EQ (hookCalls, 1);
    EXPECT_TRUE (hookOnMessageThread);
}

TEST (MidiLearn, AHookPostedByAHostThreadRestoreIsDroppedOnceLearnIsGone)
{
    int calls = 0;

    {
        LearnProcessor proc;
        proc.learn.onChange = [&calls]
        { ++calls; };
        std::thread host ([&proc]
                          { proc.learn.restoreFromState(); });
        host.join();
    }

    // By the time the loop runs, the processor and its MidiLearn are destroyed, so the posted hook
    // must find nothing to call.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (calls, 0);
}

//==============================================================================
namespace
{
// The MIDI buffer is taken by value because processBlock needs a non-const buffer. The silent
// 64-sample stereo block only carries the MIDI.
void runBlock (tallowfen::hw::Processor& p, juce::MidiBuffer midi, int samples = 64)
{
    juce::AudioBuffer<float> audio (2, samples);
    audio.clear();
    p.processBlock (audio, midi);
}
} // namespace

TEST (MidiLearnInProcessor, EveryBlockFeedsMidiLearnBypassedOrNot)
{
    tallowfen::hw::Processor p (kestrine::makeUnit());
    auto& learn = p.midiLearn();

    // Even a block before prepare is read.
    learn.armFor ("mix");
    // The capture is read from a block processed before prepareToPlay.
    runBlock (p, ccBlock ({ { 74, 10, 0 } }));
    learn.timerCallback();
    ASSERT_EQ (rowsOf (learn), (Rows { { 74, 10, "mix" } }));

    p.prepareToPlay (48000.0, 64);
    // Bypass is on, yet the controller value still reaches mix: 64 / 127 = 0.503937 once twenty
    // ticks let the glide land.
    p.parameter (tallowfen::hw::bypassId)->setValueNotifyingHost (1.0f);
    runBlock (p, ccBlock ({ { 74, 10, 64 } }));

    for (int i = 0; i < 20; ++i)
        learn.timerCallback();

    EXPECT_NEAR (p.parameter ("mix")->getValue(), 0.503937f, 1.0e-6f);
}

TEST (MidiLearnInProcessor, MappingsTravelInTheStateChunk)
{
    tallowfen::hw::Processor p (kestrine::makeUnit());
    p.midiLearn().armFor ("mix");
    runBlock (p, ccBlock ({ { 74, 10, 0 } }));
    p.midiLearn().timerCallback();

    juce::MemoryBlock chunk;
    p.getStateInformation (chunk);
    // Parses the chunk back to XML to check that the mapping is stored as a MIDI_MAPPINGS element
    // with cc, ch and param attributes.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
    ASSERT_NE (xml, nullptr);
    const auto* maps = xml->getChildByName ("MIDI_MAPPINGS");
    ASSERT_NE (maps, nullptr);
    ASSERT_EQ (maps->getNumChildElements(), 1);
    EXPECT_EQ (maps->getChildElement (0)->getIntAttribute ("cc"), 74);
    EXPECT_EQ (maps->getChildElement (0)->getIntAttribute ("ch"), 10);
    EXPECT_EQ (maps->getChildElement (0)->getStringAttribute ("param"), "mix");

    tallowfen::hw::Processor other (kestrine::makeUnit());
    other.setStateInformation (chunk.getData(), (int) chunk.getSize());
    EXPECT_EQ (rowsOf (other.midiLearn()), (Rows { { 74, 10, "mix" } }));

    // A chunk without mappings takes them away again.
    juce::MemoryBlock blank;
    // A fresh processor that never learnt supplies the blank chunk.
    tallowfen::hw::Processor (kestrine::makeUnit()).getStateInformation (blank);
    other.setStateInformation (blank.getData(), (int) blank.getSize());
    EXPECT_TRUE (other.midiLearn().getMappings().isEmpty());
}
