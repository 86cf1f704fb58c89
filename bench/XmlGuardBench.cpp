#include "HwXmlGuard.h"

#include <benchmark/benchmark.h>

namespace
{
using tallowfen::hw::XmlGuard;
using tallowfen::hw::XmlLimits;

// Just under the largest state chunk or preset file the readers take.
constexpr int textBytes = (1 << 20) - 64;

// The costliest texts the guard still accepts near that size, for each thing whose cost in the
// framework's parser grows faster than the text.
enum Shape
{
    namesSortingFirst, // as many names as accepted, long and each sorting before the last
    referencesAfterALongValue, // as many references in one value as accepted, after the rest of the text
};

juce::String acceptedWorst (Shape shape)
{
    const XmlLimits limits;
    juce::MemoryOutputStream out;
    out << "<a";

    if (shape == namesSortingFirst)
    {
        // Long names that differ only at their end: every comparison in the pool reads them whole.
        const auto nameBytes = textBytes / limits.names - 8;
        const auto stem = juce::String::repeatedString ("n", nameBytes - 6);
        for (int i = 1; i < limits.names; ++i)
            out << " " << stem << juce::String (limits.names - i).paddedLeft ('0', 6) << "=''";
        out << "/>";
    }
    else
    {
        const auto references = juce::String::repeatedString ("&lt;", limits.referencesPerValue);
        out << " b='" << juce::String::repeatedString ("x", textBytes - 16 - (int) references.getNumBytesAsUTF8()) << references << "'/>";
    }

    return out.toString();
}

// The guard and the parse, as a restore or a preset load runs them. The parser's name pool is
// emptied of the last run's names before each run, as a fresh document's names find it.
void xmlGuardParse (benchmark::State& state)
{
    const auto text = acceptedWorst ((Shape) state.range (0));

    if (! XmlGuard::isSafe (text))
    {
        state.SkipWithError ("the guard refuses the text meant to be its costliest accepted one");
        return;
    }

    for (auto _ : state)
    {
        state.PauseTiming();
        juce::StringPool::getGlobalPool().garbageCollect();
        state.ResumeTiming();

        benchmark::DoNotOptimize (XmlGuard::parse (text));
    }

    state.SetBytesProcessed (state.iterations() * (int64_t) text.getNumBytesAsUTF8());
}

// The guard alone on the same texts.
void xmlGuardCheck (benchmark::State& state)
{
    const auto text = acceptedWorst ((Shape) state.range (0));

    for (auto _ : state)
        benchmark::DoNotOptimize (XmlGuard::isSafe (text));

    state.SetBytesProcessed (state.iterations() * (int64_t) text.getNumBytesAsUTF8());
}
} // namespace

BENCHMARK (xmlGuardParse)->ArgName ("shape")->Arg (namesSortingFirst)->Arg (referencesAfterALongValue)->Unit (benchmark::kMillisecond);
BENCHMARK (xmlGuardCheck)->ArgName ("shape")->Arg (namesSortingFirst)->Arg (referencesAfterALongValue)->Unit (benchmark::kMillisecond);
