#include "HwProbe.h"
#include "HwProcessor.h"
#include "HwSpectrum.h"
#include "KestrinePort.h"
#include "Unit.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <random>

namespace
{
constexpr double sampleRate = 48000.0;
const std::function<bool()> never = []
{ return false; };

using Param = kestrine::KestrinePort::Param;

// The unit's definition and the normalised defaults of its parameters; with range(0) = 1 the
// gain stage runs 2x with the transformers on and half the transient detector mixed in.
struct RealUnit
{
    explicit RealUnit (const benchmark::State& state)
    {
        const tallowfen::hw::Processor processor (kestrine::makeUnit());
        for (auto* p : processor.unitParameters())
            values.push_back (p->getValue());

        if (state.range (0) != 0)
        {
            values[(size_t) Param::quality] = 1.0f;
            values[(size_t) Param::xformer] = 1.0f;
            values[(size_t) Param::transMix] = 0.5f;
        }
    }

    tallowfen::hw::UnitSpec unit = kestrine::makeUnit();
    std::vector<float> values;
};

// One whole transfer measurement of the real unit: 21 levels of 16800 stereo frames at 48 kHz.
void transferMeasure (benchmark::State& state)
{
    const RealUnit real (state);

    for (auto _ : state)
        benchmark::DoNotOptimize (tallowfen::hw::TransferProbe::measure (real.unit, real.values, sampleRate, never));

    state.SetItemsProcessed (state.iterations() * 21 * 16800);
}

// One frequency response: 57 silent blocks, the impulse and 127 more, and a 32768-point transform.
void responseMeasure (benchmark::State& state)
{
    const RealUnit real (state);

    for (auto _ : state)
        benchmark::DoNotOptimize (tallowfen::hw::ResponseProbe::measure (real.unit, real.values, sampleRate, never, 0.3));
}

// One sine capture: 19248 settling and 768 analysed frames, and the ten harmonic sums.
void sineMeasure (benchmark::State& state)
{
    const RealUnit real (state);

    for (auto _ : state)
        benchmark::DoNotOptimize (tallowfen::hw::SineProbe::measure (real.unit, real.values, sampleRate, false, never));
}

// One 4096-sample analysis, as a spectrum-showing display runs per UI tick.
void spectrumAnalyse (benchmark::State& state)
{
    std::mt19937 rng (1);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    std::vector<float> samples (8192);
    for (auto& s : samples)
        s = dist (rng);

    tallowfen::hw::Spectrum spectrum;
    tallowfen::hw::Spectrum::Bins bins {};

    for (auto _ : state)
    {
        spectrum.analyse (samples.data(), (int) samples.size(), bins);
        benchmark::DoNotOptimize (bins.data());
    }
}
} // namespace

BENCHMARK (transferMeasure)->Arg (0)->Arg (1)->ArgName ("allStages2x")->Unit (benchmark::kMillisecond);
BENCHMARK (responseMeasure)->Arg (0)->Arg (1)->ArgName ("allStages2x")->Unit (benchmark::kMillisecond);
BENCHMARK (sineMeasure)->Arg (0)->Arg (1)->ArgName ("allStages2x")->Unit (benchmark::kMillisecond);
BENCHMARK (spectrumAnalyse)->Unit (benchmark::kMicrosecond);
