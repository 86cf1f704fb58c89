#include "update/UpdateSha256.h"

#include <juce_cryptography/juce_cryptography.h>

#include <benchmark/benchmark.h>

namespace
{
constexpr int fileBytes = 64 << 20;

// A file of pseudo-random bytes in a private temporary folder, made once.
const juce::File& hashInput()
{
    static const juce::TemporaryFile temp (".bin");
    static const bool written = []
    {
        juce::FileOutputStream out (temp.getFile());
        juce::Random random (7);
        juce::HeapBlock<char> block (1 << 20);
        for (int done = 0; done < fileBytes; done += 1 << 20)
        {
            random.fillBitsRandomly (block.get(), 1 << 20);
            out.write (block.get(), 1 << 20);
        }
        return true;
    }();
    juce::ignoreUnused (written);
    return temp.getFile();
}

// The installer check's hash, from disk (the page cache after the first run).
void sha256OfFile (benchmark::State& state)
{
    const auto& file = hashInput();

    for (auto _ : state)
        benchmark::DoNotOptimize (tallowfen::update::sha256Of (file));

    state.SetBytesProcessed (state.iterations() * (int64_t) fileBytes);
}

// The framework's SHA-256 of the same file, for comparison.
void juceSha256OfFile (benchmark::State& state)
{
    const auto& file = hashInput();

    for (auto _ : state)
        benchmark::DoNotOptimize (juce::SHA256 (file).toHexString());

    state.SetBytesProcessed (state.iterations() * (int64_t) fileBytes);
}
} // namespace

BENCHMARK (sha256OfFile)->Unit (benchmark::kMillisecond);
BENCHMARK (juceSha256OfFile)->Unit (benchmark::kMillisecond);
