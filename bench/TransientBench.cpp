#include "Transient.h"

#include <benchmark/benchmark.h>

#include <cmath>

// One detector sample with the engine's controls settled: the usual case.
static void transientSettled (benchmark::State& state)
{
    quenfold::Transient t;
    t.init (48000.0);
    double x = 0.1, y = 0.0;
    for (int i = 0; i < 20000; ++i)
        t.process (0.0, 0.55, 0.75, 0.75, 0.25);
    for (auto _ : state)
    {
        y = t.process (x, 0.55, 0.75, 0.75, 0.25);
        x = -x;
        benchmark::DoNotOptimize (y);
    }
}
BENCHMARK (transientSettled);

// One detector sample while the tilt glides, so the coefficients follow every sample.
static void transientTiltMoving (benchmark::State& state)
{
    quenfold::Transient t;
    t.init (48000.0);
    double x = 0.1, y = 0.0;
    int n = 0;
    for (auto _ : state)
    {
        const double tilt = (n++ & 4096) ? 1.25 : 0.25;
        y = t.process (x, 0.55, tilt, tilt, 0.25);
        x = -x;
        benchmark::DoNotOptimize (y);
    }
}
BENCHMARK (transientTiltMoving);
