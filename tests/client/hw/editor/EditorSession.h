#pragma once

#include "HwEditor.h"
#include "HwProcessor.h"
#include "Unit.h"

#include <memory>

namespace tallowfen::test
{

/** A processor with its editor, as a host holds them: the editor goes first. */
struct Session
{
    explicit Session (hw::UnitSpec unit = kestrine::makeUnit()) : processor (std::move (unit)) {}

    hw::Processor processor;
    std::unique_ptr<hw::Editor> editor { dynamic_cast<hw::Editor*> (processor.createEditor()) };
    hw::Editor& ed() { return *editor; }
};

/** One audio block carrying one controller message, as a host would send it. */
inline void runBlockWithCc (hw::Processor& p, int cc, int channel, int value)
{
    juce::AudioBuffer<float> audio (2, 64);
    audio.clear();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (channel, cc, value), 0);
    p.processBlock (audio, midi);
}

} // namespace tallowfen::test
