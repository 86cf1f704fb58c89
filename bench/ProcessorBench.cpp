#include "HwProcessor.h"
#include "Unit.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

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
        for (int i = 0; i < blockSize; ++i)
        {
            const auto s = (float) (0.8 * std::sin (phase));
            phase += juce::MathConstants<double>::twoPi * 220.0 / sampleRate;
            block.setSample (0, i, s);
            block.setSample (1, i, -s);
        }
        state.ResumeTiming();

        processor.processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
    state.counters["x_realtime"] = benchmark::Counter ((double) state.iterations() * blockSize / sampleRate, benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (processorBlock)->Arg (0)->Arg (1)->ArgName ("quality")->Unit (benchmark::kMicrosecond);
