#include "HwProcessor.h"
#include "KestrinePort.h"
#include "Unit.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int programmeBlocks = 94; // about a second

// A loud 220 Hz sine, opposite on the two channels, made once: pausing the timer around making
// each block costs more than the smaller of the blocks measured here.
class Programme
{
public:
    Programme()
    {
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = (float) (0.8 * std::sin (juce::MathConstants<double>::twoPi * 220.0 * (double) i / sampleRate));
    }

    // Copies the next block into left and the inverted block into right.
    void next (float* left, float* right) noexcept
    {
        const float* src = samples.data() + (size_t) block * blockSize;
        for (int i = 0; i < blockSize; ++i)
        {
            left[i] = src[i];
            right[i] = -src[i];
        }
        block = (block + 1) % programmeBlocks;
    }

private:
    std::vector<float> samples = std::vector<float> ((size_t) programmeBlocks * blockSize);
    int block = 0;
};

// range(0) is the quality index (0 = 1x, 1 = 2x oversampled).
void setUp (tallowfen::hw::Processor& processor, const benchmark::State& state)
{
    processor.parameter ("quality")->setValueNotifyingHost ((float) state.range (0));
    processor.parameter ("threshold")->setValueNotifyingHost (0.2f);
}

// Prepares a port of its own and hands it the processor's current parameter values.
void setUpLike (kestrine::KestrinePort& port, const tallowfen::hw::Processor& processor)
{
    std::vector<float> values;
    for (int i = 0; i < kestrine::KestrinePort::numParameters; ++i)
        values.push_back (processor.unitParameters()[(size_t) i]->getValue());
    port.prepare (sampleRate, blockSize);
    port.apply (values.data());
}

void countFrames (benchmark::State& state)
{
    state.SetItemsProcessed (state.iterations() * blockSize);
    state.counters["frame"] = benchmark::Counter ((double) state.iterations() * blockSize,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// processBlock for stereo 512-sample blocks of the programme, which the settings compress.
void processorBlock (benchmark::State& state)
{
    tallowfen::hw::Processor processor (kestrine::makeUnit());
    setUp (processor, state);
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    Programme programme;

    for (auto _ : state)
    {
        programme.next (block.getWritePointer (0), block.getWritePointer (1));
        processor.processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    countFrames (state);
    state.counters["x_realtime"] = benchmark::Counter ((double) state.iterations() * blockSize / sampleRate, benchmark::Counter::kIsRate);
}

// The same programme and settings through the unit's port alone (engine, float conversion and
// the unit's layer; engineOnly 0) and through the engine alone as the port set it up
// (engineOnly 1): the processor's own share is processorBlock less these.
void portAndEngineBlock (benchmark::State& state)
{
    kestrine::KestrinePort port (kestrine::makeUnit().params);
    {
        tallowfen::hw::Processor processor (kestrine::makeUnit());
        setUp (processor, state);
        setUpLike (port, processor);
    }
    quenfold::Engine engine = port.getEngine();

    // processBlock runs everything with denormals off; so must the parts it is compared with.
    const juce::ScopedNoDenormals noDenormals;

    const bool engineOnly = state.range (1) != 0;
    std::vector<float> left (blockSize), right (blockSize);
    std::vector<double> inL (blockSize), inR (blockSize), outL (blockSize), outR (blockSize);
    Programme programme;

    for (auto _ : state)
    {
        programme.next (left.data(), right.data());

        if (engineOnly)
        {
            std::copy (left.begin(), left.end(), inL.begin());
            std::copy (right.begin(), right.end(), inR.begin());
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

    countFrames (state);
}

// processBlock and the engine alone (as portAndEngineBlock's engineOnly runs it) on the same
// block, one right after the other in every iteration, so both see the machine in the same
// state: this machine's speed drifts by several per cent within a minute, more than the
// difference measured. "above" is the whole block's time over the engine's, less one.
void processorAgainstEngine (benchmark::State& state)
{
    tallowfen::hw::Processor processor (kestrine::makeUnit());
    setUp (processor, state);
    processor.prepareToPlay (sampleRate, blockSize);

    kestrine::KestrinePort port (kestrine::makeUnit().params);
    setUpLike (port, processor);
    quenfold::Engine engine = port.getEngine();

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    std::vector<double> inL (blockSize), inR (blockSize), outL (blockSize), outR (blockSize);
    Programme programme;

    using Clock = std::chrono::steady_clock;
    Clock::duration whole {}, alone {};

    for (auto _ : state)
    {
        programme.next (block.getWritePointer (0), block.getWritePointer (1));
        const float* left = block.getReadPointer (0);
        const float* right = block.getReadPointer (1);

        const auto start = Clock::now();
        {
            const juce::ScopedNoDenormals noDenormals;
            std::copy (left, left + blockSize, inL.begin());
            std::copy (right, right + blockSize, inR.begin());
            engine.prologue();
            engine.process (inL.data(), inR.data(), outL.data(), outR.data(), blockSize);
            benchmark::DoNotOptimize (outL.data());
        }
        const auto middle = Clock::now();
        processor.processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
        const auto end = Clock::now();

        alone += middle - start;
        whole += end - middle;
    }

    const auto perBlock = [&state] (Clock::duration d)
    { return std::chrono::duration<double, std::micro> (d).count() / (double) state.iterations(); };
    state.counters["engine_us"] = perBlock (alone);
    state.counters["whole_us"] = perBlock (whole);
    state.counters["above_pct"] = 100.0 * ((double) whole.count() / (double) alone.count() - 1.0);
}
} // namespace

BENCHMARK (processorAgainstEngine)->Arg (0)->Arg (1)->ArgName ("quality")->Unit (benchmark::kMicrosecond);
BENCHMARK (processorBlock)->Arg (0)->Arg (1)->ArgName ("quality")->Unit (benchmark::kMicrosecond);
BENCHMARK (portAndEngineBlock)->ArgsProduct ({ { 0, 1 }, { 0, 1 } })->ArgNames ({ "quality", "engineOnly" })->Unit (benchmark::kMicrosecond);
