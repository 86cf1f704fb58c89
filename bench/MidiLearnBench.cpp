#include "HwProcessor.h"
#include "Unit.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

namespace
{
constexpr int controllersPerBlock = 256;

// MidiLearn::processMidi over a block of controller messages, every other one mapped; the
// timer drains the queue between blocks, outside the timing.
void midiLearnBlock (benchmark::State& state)
{
    tallowfen::hw::Processor processor (kestrine::makeUnit());
    auto& learn = processor.midiLearn();
    learn.armFor ("mix");
    juce::MidiBuffer capture;
    capture.addEvent (juce::MidiMessage::controllerEvent (10, 74, 0), 0);
    learn.processMidi (capture);
    learn.timerCallback();

    juce::MidiBuffer midi;
    for (int i = 0; i < controllersPerBlock; ++i)
        midi.addEvent (juce::MidiMessage::controllerEvent (10, i % 2 == 0 ? 74 : 75, i % 128), i);

    for (auto _ : state)
    {
        learn.processMidi (midi);
        state.PauseTiming();
        learn.timerCallback();
        state.ResumeTiming();
    }

    state.SetItemsProcessed (state.iterations() * controllersPerBlock);
}
} // namespace

BENCHMARK (midiLearnBlock);
