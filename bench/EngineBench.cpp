#include "Engine.h"

#include <benchmark/benchmark.h>

static void engineFrame (benchmark::State& state)
{
    quenfold::Engine engine;
    engine.prologue();
    double l = 0, r = 0, x = 0.1;
    for (auto _ : state)
    {
        engine.sample (x, -x, 0, 0, l, r);
        benchmark::DoNotOptimize (l);
        benchmark::DoNotOptimize (r);
    }
}
BENCHMARK (engineFrame);
