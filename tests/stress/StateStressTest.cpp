#include "AudioThread.h"
#include "HwProcessor.h"
#include "Unit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using namespace tallowfen;

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr juce::uint32 runMs = 3000;

// Everything a host may do at once: the audio thread processes (with controller messages for
// MIDI learn), a host thread saves and restores the state, changes programs and automates with
// gestures of its own, while the message thread drags, undoes, redoes, compares, learns and
// runs the timers. ThreadSanitizer builds report any race; every build checks that nothing
// hangs or leaves a parameter out of range.
TEST (StateStress, AudioHostAndMessageThreadsShareTheProcessor)
{
    hw::Processor proc (kestrine::makeUnit());
    proc.prepareToPlay (sampleRate, blockSize);

    const auto& all = proc.getParameters();
    std::atomic<bool> stop { false };
    std::atomic<int> restores { 0 };

    test::AudioThread audio (
        proc, blockSize, 1.0f, [] (int i, juce::MidiBuffer& midi)
        { midi.addEvent (juce::MidiMessage::controllerEvent (1, 20 + i % 4, i % 128), 0); },
        256);

    std::thread host ([&]
                      {
                          juce::MemoryBlock chunk;
                          juce::Random rng (2);

                          for (int i = 0; ! stop.load(); ++i)
                          {
                              proc.getStateInformation (chunk);
                              proc.setStateInformation (chunk.getData(), (int) chunk.getSize());
                              ++restores;

                              if (i % 4 == 0)
                                  proc.setCurrentProgram (0);

                              auto* p = all[rng.nextInt (all.size())];
                              p->beginChangeGesture();
                              p->setValueNotifyingHost (rng.nextFloat());
                              p->endChangeGesture();

                              juce::ignoreUnused (proc.getCurrentProgram(), proc.getProgramName (0));
                          } });

    juce::Random rng (3);
    const auto until = juce::Time::getMillisecondCounter() + runMs;

    for (int i = 0; juce::Time::getMillisecondCounter() < until; ++i)
    {
        auto* p = all[rng.nextInt (all.size())];
        p->beginChangeGesture();
        p->setValueNotifyingHost (rng.nextFloat());
        p->endChangeGesture();

        switch (i % 8)
        {
            case 0:
                proc.undoHistory().undo();
                break;
            case 1:
                proc.undoHistory().redo();
                break;
            case 2:
                proc.selectCompareSlot (i % 16 < 8 ? hw::Processor::Slot::A : hw::Processor::Slot::B);
                break;
            case 3:
                proc.copyAToB();
                break;
            case 4:
                proc.setViewProperty ("paneMeter", i % 3);
                break;
            case 5:
                proc.stepPreset (1);
                break;
            case 6:
                proc.midiLearn().armFor (proc.unitParameters()[(size_t) rng.nextInt ((int) proc.unitParameters().size())]->paramID);
                break;
            default:
                juce::ignoreUnused (proc.presetDisplayName(), proc.undoHistory().firstDifferentFromNow(), proc.getViewProperty ("paneMeter", 0));
                break;
        }

        // The parameter tree's flush, MIDI learn and the latency watch run on timers.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    stop = true;
    audio.stop();
    host.join();

    EXPECT_GT (audio.blocks(), 0);
    EXPECT_GT (restores.load(), 0);

    for (auto* p : all)
    {
        const auto v = p->getValue();
        EXPECT_TRUE (v >= 0.0f && v <= 1.0f) << p->getName (32) << " " << v;
    }
}

// Arms a parameter, sends a controller as the audio thread would and lets the timer bind it.
void learn (hw::Processor& proc, const juce::String& id, int channel, int cc)
{
    proc.midiLearn().armFor (id);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (channel, cc, 0), 0);
    proc.midiLearn().processMidi (midi);
    proc.midiLearn().timerCallback();
}

juce::String rowsOf (const hw::MidiLearn& learn)
{
    juce::StringArray rows;
    for (const auto& m : learn.getMappings())
        rows.add (juce::String (m.cc) + "/" + juce::String (m.channel) + "/" + m.paramId);
    return rows.joinIntoString (" ");
}

juce::String rowsOf (const juce::XmlElement* mappings)
{
    juce::StringArray rows;
    if (mappings != nullptr)
        for (auto* m : mappings->getChildIterator())
            rows.add (m->getStringAttribute ("cc") + "/" + m->getStringAttribute ("ch") + "/" + m->getStringAttribute ("param"));
    return rows.joinIntoString (" ");
}

juce::MemoryBlock chunkOf (hw::Processor& proc)
{
    juce::MemoryBlock chunk;
    proc.getStateInformation (chunk);
    return chunk;
}

void restore (hw::Processor& proc, const juce::MemoryBlock& chunk) { proc.setStateInformation (chunk.getData(), (int) chunk.getSize()); }

// Every unit parameter at a value of its own, seeded; bypass off. Each value is one the
// parameter can take (a toggle is on or off), as a chunk stores it.
std::vector<float> settingFrom (hw::Processor& proc, int seed)
{
    juce::Random rng (seed);
    std::vector<float> values;
    for (auto* p : proc.unitParameters())
    {
        p->setValueNotifyingHost (p->convertTo0to1 (p->convertFrom0to1 (rng.nextFloat())));
        values.push_back (p->getValue());
    }
    return values;
}

} // namespace

// A host thread restores two projects in turn while the message thread routes controllers,
// glides and reads the bindings: every read sees one project's bindings whole, and the last
// restore's bindings stay.
TEST (StateStress, RestoresOnAHostThreadNeverMixTwoProjectsBindings)
{
    hw::Processor proc (kestrine::makeUnit());
    learn (proc, "mix", 10, 74);
    learn (proc, "threshold", 1, 20);
    const auto first = chunkOf (proc);
    const auto firstRows = rowsOf (proc.midiLearn());
    proc.midiLearn().clearAllMappings();
    learn (proc, "ratio", 1, 7);
    const auto second = chunkOf (proc);
    const auto secondRows = rowsOf (proc.midiLearn());
    restore (proc, first);

    std::atomic<bool> done { false };
    std::thread host ([&]
                      {
                          for (int i = 0; i < 200; ++i)
                              restore (proc, i % 2 == 0 ? second : first);
                          done = true; });

    int reads = 0, mixed = 0;
    for (int value = 0; ! done; value = (value + 37) % 128, ++reads)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (10, 74, value), 0);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, 127 - value), 0);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, value), 0);
        proc.midiLearn().processMidi (midi);
        proc.midiLearn().timerCallback();

        const auto rows = rowsOf (proc.midiLearn());
        mixed += rows != firstRows && rows != secondRows;
    }

    host.join();
    EXPECT_GT (reads, 0);
    EXPECT_EQ (mixed, 0);
    EXPECT_EQ (rowsOf (proc.midiLearn()), firstRows);
    EXPECT_EQ (proc.midiLearn().getTableEntry (hw::MidiLearn::slotFor (74, 10)), proc.parameter ("mix"));
    EXPECT_EQ (proc.midiLearn().getTableEntry (hw::MidiLearn::slotFor (7, 1)), nullptr);
}

// The message thread switches compare slots and learns a controller while a host thread
// restores a project and saves. Every saved chunk describes one moment: the live values are
// all of one slot's setting with the other slot inactive, and the bindings are the project's,
// with the learn added when it came after the restore.
TEST (StateStress, EverySavedChunkHoldsOneMoment)
{
    hw::Processor proc (kestrine::makeUnit());
    const auto a = settingFrom (proc, 10);
    proc.selectCompareSlot (hw::Processor::Slot::B);
    const auto b = settingFrom (proc, 20);
    proc.selectCompareSlot (hw::Processor::Slot::A);
    learn (proc, "mix", 1, 1);
    const auto project = chunkOf (proc);
    const auto projectRows = rowsOf (proc.midiLearn());
    const auto learnedRows = projectRows + " 9/1/threshold";

    std::atomic<bool> stop { false };
    std::atomic<int> saves { 0 }, torn { 0 }, lostBindings { 0 };

    std::thread host ([&]
                      {
                          while (! stop.load())
                          {
                              restore (proc, project);
                              const auto chunk = chunkOf (proc);
                              ++saves;

                              const auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
                              const auto* compare = xml != nullptr ? xml->getChildByName ("COMPARE") : nullptr;
                              const auto* other = compare != nullptr ? compare->getChildByName ("OTHER") : nullptr;
                              if (other == nullptr)
                              {
                                  ++torn;
                                  continue;
                              }

                              const bool bActive = compare->getStringAttribute ("active") == "B";
                              const auto& live = bActive ? b : a;
                              const auto& inactive = bActive ? a : b;
                              bool same = true;

                              for (size_t i = 0; i < proc.unitParameters().size(); ++i)
                              {
                                  auto* p = proc.unitParameters()[i];
                                  const auto* stored = xml->getChildByAttribute ("id", p->paramID);
                                  const auto* slotValue = other->getChildByAttribute ("id", p->paramID);
                                  same = same && stored != nullptr && slotValue != nullptr
                                         && std::abs (p->convertTo0to1 ((float) stored->getDoubleAttribute ("value")) - live[i]) < 1.0e-6f
                                         && std::abs ((float) slotValue->getDoubleAttribute ("v") - inactive[i]) < 1.0e-6f;
                              }

                              torn += same ? 0 : 1;

                              const auto rows = rowsOf (xml->getChildByName ("MIDI_MAPPINGS"));
                              lostBindings += rows == projectRows || rows == learnedRows ? 0 : 1;
                          } });

    const auto until = juce::Time::getMillisecondCounter() + runMs / 2;
    for (int i = 0; juce::Time::getMillisecondCounter() < until; ++i)
    {
        proc.selectCompareSlot (i % 2 == 0 ? hw::Processor::Slot::B : hw::Processor::Slot::A);

        if (i % 3 == 0)
            learn (proc, "threshold", 1, 9);
    }

    stop = true;
    host.join();

    EXPECT_GT (saves.load(), 0);
    EXPECT_EQ (torn.load(), 0);
    EXPECT_EQ (lostBindings.load(), 0);
}
