#include "HwPresetFile.h"
#include "HwProcessor.h"
#include "HwXmlGuard.h"
#include "Unit.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
using tallowfen::hw::PresetFile;
using tallowfen::hw::Processor;
using tallowfen::hw::XmlGuard;
using tallowfen::hw::XmlLimits;

// Just under the largest state chunk or preset file the readers take.
constexpr int textBytes = (1 << 20) - 64;

// The costliest texts the guard still accepts near that size, for each thing whose cost in the
// framework's parser grows faster than the text.
enum Shape
{
    namesSortingFirst, // as many names as accepted, long and each sorting before the last
    referencesAfterAValueOfTheirBound, // as many references in one value as accepted, after as long a value as then accepted
    referencesInUtf16, // a preset file of UTF-16 near the size limit: one long value, then the references the copies allow
    referencesInWindows1252, // the same in Windows-1252, whose bytes of 0x80 and above decode to up to three each
};

// A name that sorts before the one made with index - 1, stem first.
juce::String nameSortingFirst (const juce::String& stem, int index)
{
    return stem + juce::String (999999 - index).paddedLeft ('0', 6);
}

// One value of valueBytes (each character of the same bytes), then as many references ("&lt;",
// one byte each) as the bytes the parser copies for them allow, up to as many as a value may
// hold.
juce::String referencesAfterAValue (const juce::String& character, juce::int64 valueBytes)
{
    const XmlLimits limits;
    const auto value = valueBytes / character.getNumBytesAsUTF8() * character.getNumBytesAsUTF8();
    int references = 0;

    for (juce::int64 copied = value; references < limits.referencesPerValue && copied <= limits.valueBytesCopied; copied += value + references)
        ++references;

    juce::MemoryOutputStream out;
    out << "<a b='" << juce::String::repeatedString (character, (int) (value / character.getNumBytesAsUTF8()))
        << juce::String::repeatedString ("&lt;", references) << "'/>";
    return out.toString();
}

juce::String acceptedWorst (Shape shape)
{
    const XmlLimits limits;

    if (shape == namesSortingFirst)
    {
        // Long names that differ only at their end: every comparison in the pool reads them whole.
        juce::MemoryOutputStream out;
        out << "<a";
        const auto stem = juce::String::repeatedString ("n", textBytes / limits.names - 16);
        for (int i = 1; i < limits.names; ++i)
            out << " " << nameSortingFirst (stem, i) << "=''";
        out << "/>";
        return out.toString();
    }

    if (shape == referencesAfterAValueOfTheirBound)
    {
        // The longest value after which a value's whole bound of references may still stand.
        const auto r = (juce::int64) limits.referencesPerValue;
        return referencesAfterAValue ("x", ((juce::int64) limits.valueBytesCopied - r * (r - 1) / 2) / r);
    }

    // A file of UTF-16 in three-byte characters decodes to half as many bytes again as it holds;
    // one of Windows-1252 in euro signs (0x80) to three times as many.
    const auto utf16 = shape == referencesInUtf16;
    const auto euro = juce::String::fromUTF8 ("\xe2\x82\xac");
    const auto text = referencesAfterAValue (euro, (juce::int64) textBytes / (utf16 ? 2 : 1) * 3 - 64);
    juce::MemoryOutputStream file;

    if (utf16)
    {
        file.writeShort ((short) 0xfeff);
        for (auto c = text.toUTF16(); ! c.isEmpty(); ++c)
            file.writeShort ((short) *c);
    }
    else
    {
        for (auto c = text.getCharPointer(); ! c.isEmpty(); ++c)
            file.writeByte (*c == euro[0] ? (char) 0x80 : (char) *c);
    }

    return PresetFile::textOf (file.getData(), file.getDataSize());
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

//==============================================================================
// A session of many instances, each restoring its own costliest chunk: names no other instance
// uses, each sorting before every name interned before it, the first as many as the view keeps.
constexpr int sessionInstances = 128;

juce::MemoryBlock costliestChunk (int instance)
{
    const XmlLimits limits;
    juce::XmlElement root (kestrine::makeUnit().product.id);
    auto* view = root.createNewChildElement ("HW_VIEW");
    const auto stem = "i" + juce::String (sessionInstances - instance).paddedLeft ('0', 4);

    for (int i = 0; i < limits.names - 2; ++i)
        view->setAttribute (nameSortingFirst (stem, i), 1);

    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (root, chunk);
    return chunk;
}

struct Session
{
    std::vector<juce::MemoryBlock> chunks;
    std::vector<std::unique_ptr<Processor>> instances;

    Session()
    {
        for (int i = 0; i < sessionInstances; ++i)
            chunks.push_back (costliestChunk (i));
    }

    // Fresh instances, and a pool holding none of the last run's names.
    void renew()
    {
        instances.clear();
        juce::StringPool::getGlobalPool().garbageCollect();

        for (int i = 0; i < sessionInstances; ++i)
            instances.push_back (std::make_unique<Processor> (kestrine::makeUnit()));
    }

    void restoreAll()
    {
        for (size_t i = 0; i < instances.size(); ++i)
            instances[i]->setStateInformation (chunks[i].getData(), (int) chunks[i].getSize());
    }
};

bool viewKept (const Processor& p)
{
    return p.getViewProperty (nameSortingFirst ("i" + juce::String (sessionInstances).paddedLeft ('0', 4), 0), 0) == juce::var (1);
}

void sessionRestore (benchmark::State& state)
{
    Session session;

    for (auto _ : state)
    {
        state.PauseTiming();
        session.renew();
        state.ResumeTiming();

        session.restoreAll();
    }

    if (! viewKept (*session.instances.front()))
        state.SkipWithError ("the first instance did not take its chunk");
}

// The pool's own timed collection, as the first name pooled after the session's restores runs
// it.
void sessionPoolCollection (benchmark::State& state)
{
    Session session;

    for (auto _ : state)
    {
        state.PauseTiming();
        session.renew();
        session.restoreAll();
        state.ResumeTiming();

        juce::StringPool::getGlobalPool().garbageCollect();
    }
}
} // namespace

BENCHMARK (xmlGuardParse)->ArgName ("shape")->DenseRange (namesSortingFirst, referencesInWindows1252)->Unit (benchmark::kMillisecond);
BENCHMARK (xmlGuardCheck)->ArgName ("shape")->DenseRange (namesSortingFirst, referencesInWindows1252)->Unit (benchmark::kMillisecond);
BENCHMARK (sessionRestore)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (sessionPoolCollection)->Unit (benchmark::kMillisecond)->Iterations (3);
