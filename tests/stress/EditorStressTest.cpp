#include "AudioThread.h"
#include "HwEditor.h"
#include "HwProcessor.h"
#include "Unit.h"

#include <gtest/gtest.h>

using namespace tallowfen;

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr juce::uint32 runMs = 2000;

// A host opens and closes the window over and over while its audio thread keeps processing and
// MIDI learn keeps catching controllers. Every closed window must leave the processor with no
// hook into it and no wish for samples; ThreadSanitizer builds report any race on the way.
TEST (EditorStress, WindowsComeAndGoWhileAudioRuns)
{
    hw::Processor proc (kestrine::makeUnit());
    proc.prepareToPlay (sampleRate, blockSize);

    test::AudioThread audio (
        proc, blockSize, 1.0f, [] (int i, juce::MidiBuffer& midi)
        { midi.addEvent (juce::MidiMessage::controllerEvent (1, 74, i % 128), 0); },
        64);

    const auto until = juce::Time::getMillisecondCounter() + runMs;
    int windows = 0;

    for (int round = 0; juce::Time::getMillisecondCounter() < until; ++round)
    {
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (proc.createEditor());
            auto& ed = dynamic_cast<hw::Editor&> (*editor);

            if (round % 2 == 0)
                proc.midiLearn().armFor ("mix");

            for (int tick = 0; tick < 4; ++tick)
            {
                ed.timerCallback();
                proc.midiLearn().timerCallback();
                juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
            }

            // The window goes while a display still wants samples.
            proc.taps().wantSamples = true;
        }

        ++windows;
        ASSERT_FALSE ((bool) proc.midiLearn().onChange);
        ASSERT_FALSE (proc.taps().wantSamples.load());

        // MIDI learn keeps working with no window to tell.
        proc.midiLearn().armFor ("makeup");
        proc.midiLearn().timerCallback();
    }

    audio.stop();

    EXPECT_GT (audio.blocks(), 0);
    EXPECT_GT (windows, 0);
}

} // namespace
