#include <benchmark/benchmark.h>

#include <cstdint>

namespace
{
// How fast this core runs right now: a chain of dependent integer additions, one a cycle on
// any x86-64 core, so the rate (giga_adds, billions a second) reads as the clock in GHz. On
// this shared host it falls from about 3.5 to about 2 for minutes at a time, and the other
// figures of a run rise with it (the engine's 1x frame from about 55 to about 65 ns): read a
// figure together with this one.
void machineClock (benchmark::State& state)
{
    constexpr int additions = 100000;
    std::uint64_t x = 0;

    for (auto _ : state)
    {
        for (int i = 0; i < additions; ++i)
        {
#if defined(__GNUC__) && defined(__x86_64__)
            asm volatile("add $1, %0"
                         : "+r"(x));
#else
            x += 1;
            benchmark::DoNotOptimize (x);
#endif
        }
        benchmark::DoNotOptimize (x);
    }

    state.counters["giga_adds"] = benchmark::Counter ((double) state.iterations() * additions / 1e9, benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (machineClock);
