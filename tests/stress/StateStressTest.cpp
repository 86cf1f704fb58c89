#include "HwProcessor.h"
#include "Unit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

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
    std::atomic<int> blocks { 0 }, restores { 0 };

    std::thread audio ([&]
                       {
                           juce::AudioBuffer<float> buffer (2, blockSize);
                           juce::MidiBuffer midi;
                           juce::Random rng (1);
                           midi.ensureSize (256);

                           for (int i = 0; ! stop.load(); ++i)
                           {
                               for (int ch = 0; ch < 2; ++ch)
                                   for (int s = 0; s < blockSize; ++s)
                                       buffer.setSample (ch, s, rng.nextFloat() * 2.0f - 1.0f);

                               midi.clear();
                               midi.addEvent (juce::MidiMessage::controllerEvent (1, 20 + i % 4, i % 128), 0);
                               proc.processBlock (buffer, midi);
                               ++blocks;
                           } });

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
                proc.undo.undo();
                break;
            case 1:
                proc.undo.redo();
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
                proc.midiLearn.armFor (proc.params[(size_t) rng.nextInt ((int) proc.params.size())]->paramID);
                break;
            default:
                juce::ignoreUnused (proc.presetDisplayName(), proc.undo.firstDifferentFromNow(), proc.getViewProperty ("paneMeter", 0));
                break;
        }

        // The parameter tree's flush, MIDI learn and the latency watch run on timers.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    stop = true;
    audio.join();
    host.join();

    EXPECT_GT (blocks.load(), 0);
    EXPECT_GT (restores.load(), 0);

    for (auto* p : all)
    {
        const auto v = p->getValue();
        EXPECT_TRUE (v >= 0.0f && v <= 1.0f) << p->getName (32) << " " << v;
    }
}

} // namespace
