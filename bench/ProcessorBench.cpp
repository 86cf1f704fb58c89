#include "HwProcessor.h"
#include "KestrinePort.h"
#include "Unit.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// The processor benchmark's programme: a loud 220 Hz sine, opposite on the two channels.
void fillBlock (float* left, float* right, double& phase)
{
    for (int i = 0; i < blockSize; ++i)
    {
        const auto s = (float) (0.8 * std::sin (phase));
        phase += juce::MathConstants<double>::twoPi * 220.0 / sampleRate;
        left[i] = s;
        right[i] = -s;
    }
}

// The processor's parameter values after the settings processorBlock makes.
std::vector<float> processorValues (int quality)
{
    static juce::ScopedJuceInitialiser_GUI juce;
    tallowfen::hw::Processor processor (kestrine::makeUnit());
    processor.parameter ("quality")->setValueNotifyingHost ((float) quality);
    processor.parameter ("threshold")->setValueNotifyingHost (0.2f);
    std::vector<float> values;
    for (auto* p : processor.params)
        values.push_back (p->getValue());
    values.resize (kestrine::KestrinePort::numParameters);
    return values;
}

// processBlock for stereo 512-sample blocks of a loud, compressing signal; range(0) is the
// quality index (0 = 1x, 1 = 2x oversampled).
void processorBlock (benchmark::State& state)
{
    static juce::ScopedJuceInitialiser_GUI juce;

    tallowfen::hw::Processor processor (kestrine::makeUnit());
    processor.parameter ("quality")->setValueNotifyingHost ((float) state.range (0));
    processor.parameter ("threshold")->setValueNotifyingHost (0.2f);
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    double phase = 0.0;

    for (auto _ : state)
    {
        state.PauseTiming();
        fillBlock (block.getWritePointer (0), block.getWritePointer (1), phase);
        state.ResumeTiming();

        processor.processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
    state.counters["x_realtime"] = benchmark::Counter ((double) state.iterations() * blockSize / sampleRate, benchmark::Counter::kIsRate);
}

// The same programme and settings through the unit's port alone (engine, float conversion and
// the unit's layer), and through the engine alone as the port set it up: the processor's own
// share is processorBlock less these.
void portAndEngineBlock (benchmark::State& state)
{
    const bool engineOnly = state.range (1) != 0;
    const auto values = processorValues ((int) state.range (0));

    kestrine::KestrinePort port (kestrine::makeUnit().params);
    port.prepare (sampleRate, blockSize);
    port.apply (values.data());
    quenfold::Engine engine = port.getEngine();

    std::vector<float> left (blockSize), right (blockSize);
    std::vector<double> inL (blockSize), inR (blockSize), outL (blockSize), outR (blockSize);
    double phase = 0.0;

    for (auto _ : state)
    {
        state.PauseTiming();
        fillBlock (left.data(), right.data(), phase);
        for (int i = 0; i < blockSize; ++i)
        {
            inL[(size_t) i] = left[(size_t) i];
            inR[(size_t) i] = right[(size_t) i];
        }
        state.ResumeTiming();

        if (engineOnly)
        {
            engine.prologue();
            engine.process (inL.data(), inR.data(), outL.data(), outR.data(), blockSize);
            benchmark::DoNotOptimize (outL.data());
        }
        else
        {
            port.process (left.data(), right.data(), blockSize);
            benchmark::DoNotOptimize (left.data());
        }
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
}
} // namespace

BENCHMARK (portAndEngineBlock)->ArgsProduct ({ { 0, 1 }, { 0, 1 } })->ArgNames ({ "quality", "engineOnly" })->Unit (benchmark::kMicrosecond);
BENCHMARK (processorBlock)->Arg (0)->Arg (1)->ArgName ("quality")->Unit (benchmark::kMicrosecond);
