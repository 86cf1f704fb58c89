/*
 * Times the audio engine per stereo frame under several settings of oversampling, transformers and
 * transient mix, through the block path process() or the frame path sample(). Each benchmark
 * builds one engine, sets it compressing, fills one 512-frame two-tone block and reruns that block
 * every iteration, with a prologue before each. The frame counter reads as time per frame, and the
 * min statistic keeps the fastest repetition when repetitions are asked for.
 */
#include "Engine.h"
#include "tests/engine/EngineTestSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr double benchRate = 48000.0;
constexpr int blockSize = 512;

struct Setup
{
    int32_t oversampling = 0;
    int32_t transformer = 0;
    double transMix = 0.0;
    bool framePath = false; // sample() frame by frame instead of process()
};

// ns per stereo frame, at 48 kHz, on a compressed two-tone programme, one prologue per block.
void runEngine (benchmark::State& state, Setup setup)
{
    quenfold::Engine engine;
    engine.sampleRate = benchRate;
    // Reset at the bench rate before the test helpers set the compressor, oversampling and stage
    // controls.
    engine.reset (benchRate);
    quenfold::test::compressing (engine, -10.0, 0.8);
    quenfold::test::oversampling (engine, setup.oversampling);
    // Both transformers take the same setting, so a Setup selects them together.
    engine.inputTransformer = engine.outputTransformer = setup.transformer;
    engine.transMix = setup.transMix;

    std::vector<double> inL (blockSize), inR (blockSize), outL (blockSize), outR (blockSize);
    for (int i = 0; i < blockSize; ++i)
    {
        const double t = i / benchRate;
        // Each tone fits whole cycles in 512 frames at 48 kHz (187.5 Hz is 2, 281.25 Hz is 3, 3000
        // Hz is 32, 4500 Hz is 48), so rerunning the block gives a seamless signal.
        inL[(size_t) i] = 0.5 * std::sin (2.0 * M_PI * 187.5 * t) + 0.1 * std::sin (2.0 * M_PI * 3000.0 * t);
        inR[(size_t) i] = 0.4 * std::sin (2.0 * M_PI * 281.25 * t) + 0.1 * std::sin (2.0 * M_PI * 4500.0 * t);
    }

    for (auto _ : state)
    {
        // One prologue per 512 frames, on both paths, so the two paths differ only in how the
        // frames are processed.
        engine.prologue();
        if (setup.framePath)
        {
            for (int i = 0; i < blockSize; ++i)
                engine.sample (inL[(size_t) i], inR[(size_t) i], 0.0, 0.0, outL[(size_t) i], outR[(size_t) i]);
        }
        else
        {
            engine.process (inL.data(), inR.data(), outL.data(), outR.data(), blockSize);
        }
        // Without these the compiler could drop writes to output that nothing reads, and the loop
        // would time less than the engine does.
        benchmark::DoNotOptimize (outL.data());
        benchmark::DoNotOptimize (outR.data());
        benchmark::ClobberMemory();
    }

    // Frames counted as a rate and then inverted give seconds per frame: a 512-frame iteration
    // taking 28 µs reads as about 55 ns.
    state.counters["frame"] = benchmark::Counter ((double) state.iterations() * blockSize,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// On a shared machine the fastest repetition is the steadiest figure.
double fastest (const std::vector<double>& v)
{
    return *std::min_element (v.begin(), v.end());
}
} // namespace

// Setup fields in order are oversampling, transformer and transMix; framePath is false unless
// given.
BENCHMARK_CAPTURE (runEngine, 1x, Setup { 0, 0, 0.0 })->ComputeStatistics ("min", fastest);
BENCHMARK_CAPTURE (runEngine, 1x_transformer, Setup { 0, 1, 0.0 })->ComputeStatistics ("min", fastest);
BENCHMARK_CAPTURE (runEngine, 1x_transient_mix, Setup { 0, 0, 0.5 })->ComputeStatistics ("min", fastest);
BENCHMARK_CAPTURE (runEngine, 1x_all_stages, Setup { 0, 1, 0.5 })->ComputeStatistics ("min", fastest);
BENCHMARK_CAPTURE (runEngine, 2x, Setup { 2, 0, 0.0 })->ComputeStatistics ("min", fastest);
BENCHMARK_CAPTURE (runEngine, 2x_transformer, Setup { 2, 1, 0.0 })->ComputeStatistics ("min", fastest);
BENCHMARK_CAPTURE (runEngine, 2x_all_stages, Setup { 2, 1, 0.5 })->ComputeStatistics ("min", fastest);
// The frame-by-frame path the block path is checked against.
BENCHMARK_CAPTURE (runEngine, 1x_all_stages_frames, Setup { 0, 1, 0.5, true })->ComputeStatistics ("min", fastest);
BENCHMARK_CAPTURE (runEngine, 2x_all_stages_frames, Setup { 2, 1, 0.5, true })->ComputeStatistics ("min", fastest);
