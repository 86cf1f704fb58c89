#include "CostlyXml.h"
#include "HwEditor.h"
#include "HwFormatValue.h"
#include "HwParameterLayout.h"
#include "HwProcessor.h"
#include "HwTransferDisplay.h"
#include "OverlongXml.h"
#include "ParameterHolder.h"
#include "TestSignals.h"
#include "Unit.h"
#include "WindowGrab.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int oversampledLatency = 64;

constexpr int editorWidth = 1480, editorHeight = 576;

const char* const unitIds[] = { "threshold", "attack", "ratio", "release", "makeup", "mix", "scHpf", "boost", "mid", "high", "transMix", "transTilt", "turbo", "xformer", "quality", "bypass" };

juce::File bundle() { return juce::File (TF_VST3_BUNDLE); }

// What a host opens: JUCE 7.0.5 on Windows takes only the module inside the bundle.
juce::File moduleToOpen()
{
#if JUCE_WINDOWS
    return bundle().getChildFile ("Contents").getChildFile ("x86_64-win").getChildFile (bundle().getFileName());
#else
    return bundle();
#endif
}

// The VST3 wrapper turns each string id into a numeric parameter id by hashing it.
juce::String vst3IdFor (const juce::String& id)
{
    return juce::String ((juce::uint32) id.hashCode() & 0x7fffffffu);
}

juce::AudioProcessorParameter* paramOf (juce::AudioPluginInstance& instance, const juce::String& id)
{
    for (auto* p : instance.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            if (hosted->getParameterID() == vst3IdFor (id))
                return p;
    return nullptr;
}

// JUCE's VST3 wrapper ends a component state with a trailer after the plug-in's own chunk:
// [int64 0][private data][int64 the private data's size]["JUCEPrivateData"], little-endian.
constexpr char privateDataMarker[] = "JUCEPrivateData";
constexpr juce::uint64 markerBytes = sizeof (privateDataMarker) - 1;
constexpr juce::uint64 trailerBytes = 2 * sizeof (juce::int64) + markerBytes;

// The component state the host keeps for an instance, as the component's getState wrote it.
juce::MemoryBlock componentStateOf (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock hostState, state;
    instance.getStateInformation (hostState);
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (auto* component = xml->getChildByName ("IComponent"))
            state.fromBase64Encoding (component->getAllSubText());
    return state;
}

// The plug-in's own chunk in a component state JUCE wrote; empty when the trailer is not JUCE's.
juce::MemoryBlock chunkOf (const juce::MemoryBlock& state)
{
    const auto size = (juce::uint64) state.getSize();
    if (size < trailerBytes || std::memcmp (state.begin() + size - markerBytes, privateDataMarker, markerBytes) != 0)
        return {};
    const auto privateBytes = (juce::uint64) juce::ByteOrder::littleEndianInt64 (state.begin() + size - markerBytes - 8);
    if (privateBytes > size - trailerBytes)
        return {};
    return { state.getData(), (size_t) (size - trailerBytes - privateBytes) };
}

// A component state laid out as JUCE writes it, whose size field says claimedSize, with zeros
// after the chunk to make it stateBytes long when that is more.
juce::MemoryBlock stateWithTrailer (const juce::MemoryBlock& chunk, const juce::MemoryBlock& privateData, juce::uint64 claimedSize, juce::uint64 stateBytes = 0)
{
    juce::MemoryOutputStream out;
    out << chunk;
    const auto natural = chunk.getSize() + trailerBytes + privateData.getSize();
    for (auto n = natural; n < stateBytes; ++n)
        out.writeByte (0);
    out.writeInt64 (0);
    out << privateData;
    out.writeInt64 ((juce::int64) claimedSize);
    out.write (privateDataMarker, markerBytes);
    return out.getMemoryBlock();
}

class Vst3Host : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (bundle().exists()) << bundle().getFullPathName();
        format.findAllTypesForFile (types, moduleToOpen().getFullPathName());
        ASSERT_EQ (types.size(), 1);

        juce::String error;
        plugin = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
        ASSERT_NE (plugin, nullptr) << error;
    }

    void TearDown() override
    {
        if (plugin != nullptr)
            plugin->releaseResources();
        plugin.reset();
    }

    juce::AudioProcessorParameter* param (const juce::String& id) const { return paramOf (*plugin, id); }

    void prepare()
    {
        plugin->setRateAndBufferSizeDetails (sampleRate, blockSize);
        plugin->prepareToPlay (sampleRate, blockSize);
    }

    void process (juce::AudioBuffer<float>& block)
    {
        juce::MidiBuffer midi;
        plugin->processBlock (block, midi);
    }

    // Hands the plug-in a chunk our processor wrote, wrapped as the VST3 host keeps it.
    void restoreProcessorState (const juce::MemoryBlock& processorState)
    {
        juce::XmlElement hostState ("VST3PluginState");
        hostState.createNewChildElement ("IComponent")->addTextElement (processorState.toBase64Encoding());
        juce::MemoryBlock chunk;
        juce::AudioProcessor::copyXmlToBinary (hostState, chunk);
        plugin->setStateInformation (chunk.getData(), (int) chunk.getSize());
    }

    static void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

    // Pumps the message loop until the host sees the wanted latency or time runs out.
    bool waitForLatency (int wanted)
    {
        for (int i = 0; i < 40 && plugin->getLatencySamples() != wanted; ++i)
        {
            juce::AudioBuffer<float> silence (2, blockSize);
            silence.clear();
            process (silence);
            pump (50);
        }
        return plugin->getLatencySamples() == wanted;
    }

    /** The programme both builds render, through the plug-in as it is set: noise under a tone
        that swells and fades, so the detector rises and falls. Both channels, one after the
        other. */
    std::vector<float> render()
    {
        const int blocks = 24, n = blocks * blockSize;
        const auto l = tallowfen::test::noise (n, 31, 0.3f), r = tallowfen::test::noise (n, 32, 0.2f);
        std::vector<float> out ((size_t) (2 * n));
        double inSquares = 0.0, outSquares = 0.0;
        for (int b = 0; b < blocks; ++b)
        {
            juce::AudioBuffer<float> block (2, blockSize);
            for (int i = 0; i < blockSize; ++i)
            {
                const int k = b * blockSize + i;
                const double swell = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * k / n);
                const auto tone = (float) (0.8 * swell * std::sin (juce::MathConstants<double>::twoPi * 110.0 * k / sampleRate));
                block.setSample (0, i, l[(size_t) k] + tone);
                block.setSample (1, i, r[(size_t) k] + tone);
                inSquares += (double) block.getSample (0, i) * block.getSample (0, i);
            }
            process (block);
            for (int i = 0; i < blockSize; ++i)
            {
                outSquares += (double) block.getSample (0, i) * block.getSample (0, i);
                out[(size_t) (b * blockSize + i)] = block.getSample (0, i);
                out[(size_t) (n + b * blockSize + i)] = block.getSample (1, i);
            }
        }
        // It compresses: the loud middle comes out well below what went in.
        EXPECT_LT (10.0 * std::log10 (outSquares / inSquares), -3.0);
        return out;
    }

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
};

using tallowfen::test::noise;
} // namespace

TEST_F (Vst3Host, DescribesTheProduct)
{
    const auto& d = *types[0];
    EXPECT_EQ (d.name, "TF-RK Bus Comp");
    EXPECT_EQ (d.manufacturerName, "Tallowfen");
    EXPECT_EQ (d.version, TF_VERSION);
    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_FALSE (d.isInstrument);
    EXPECT_TRUE (d.category.contains ("Fx")) << d.category;
    EXPECT_TRUE (d.category.contains ("Dynamics")) << d.category;
    EXPECT_EQ (d.numInputChannels, 2);
    EXPECT_EQ (d.numOutputChannels, 2);

    EXPECT_EQ (plugin->getName(), "TF-RK Bus Comp");
    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    // With a single factory program the VST3 wrapper makes no program-change parameter, the
    // only way JUCE's host reads programs.
    EXPECT_LE (plugin->getNumPrograms(), 1);
}

TEST_F (Vst3Host, ReportsTheVersionTheUnitShows)
{
    // About and the update checker show and compare the unit's version; a host sees this one.
    const auto unitVersion = kestrine::makeUnit().product.version;
    EXPECT_FALSE (unitVersion.isEmpty());
    EXPECT_EQ (types[0]->version, unitVersion);
}

TEST_F (Vst3Host, ListsTheFactoryProgramThroughItsUnitInfo)
{
    // The component's own IUnitInfo, below JUCE's hosting layer.
    struct ComponentOf final : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    } visitor;
    plugin->getExtensions (visitor);
    ASSERT_NE (visitor.component, nullptr);

    const Steinberg::TUID unitInfoIid = INLINE_UID (0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1);
    Steinberg::Vst::IUnitInfo* units = nullptr;
    ASSERT_EQ (visitor.component->queryInterface (unitInfoIid, reinterpret_cast<void**> (&units)), Steinberg::kResultOk);
    ASSERT_NE (units, nullptr);

    // One list of one program, "Init", named as the root unit's list.
    ASSERT_EQ (units->getProgramListCount(), 1);
    Steinberg::Vst::ProgramListInfo list {};
    ASSERT_EQ (units->getProgramListInfo (0, list), Steinberg::kResultOk);
    EXPECT_EQ (list.programCount, 1);
    Steinberg::Vst::String128 name {};
    ASSERT_EQ (units->getProgramName (list.id, 0, name), Steinberg::kResultOk);
    EXPECT_EQ (juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name))), "Init");

    Steinberg::Vst::UnitInfo root {};
    ASSERT_EQ (units->getUnitInfo (0, root), Steinberg::kResultTrue);
    EXPECT_EQ (root.programListId, list.id);
    units->release();
}

TEST_F (Vst3Host, ExposesEveryParameterWithDefaultsAndTexts)
{
    // The same layout built here is the reference for defaults, names and texts.
    const auto unit = kestrine::makeUnit();
    tallowfen::hw::test::ParameterHolder reference (tallowfen::hw::makeLayout (unit.params));

    int lastIndex = -1;
    for (const auto* id : unitIds)
    {
        SCOPED_TRACE (id);
        auto* hosted = param (id);
        ASSERT_NE (hosted, nullptr);
        auto* local = reference.tree.getParameter (id);
        ASSERT_NE (local, nullptr);

        EXPECT_GT (hosted->getParameterIndex(), lastIndex) << "out of order";
        lastIndex = hosted->getParameterIndex();

        EXPECT_EQ (hosted->getName (128), local->getName (128));
        EXPECT_NEAR (hosted->getDefaultValue(), local->getDefaultValue(), 1.0e-6f);
        EXPECT_NEAR (hosted->getValue(), local->getDefaultValue(), 1.0e-6f);

        for (const float v : { 0.0f, 0.2f, 0.5f, 0.9f, 1.0f })
            EXPECT_EQ (hosted->getText (v, 128), local->getText (v, 128)) << v;
    }

    // Spot checks of the texts a user sees first.
    EXPECT_EQ (param ("threshold")->getCurrentValueAsText(), "15.0");
    EXPECT_EQ (param ("mix")->getCurrentValueAsText(), "100 %");
    EXPECT_EQ (param ("ratio")->getCurrentValueAsText(), "1.5:1");
    EXPECT_EQ (param ("quality")->getCurrentValueAsText(), "1x");
    EXPECT_EQ (param ("makeup")->getText (1.0f, 128), "15.0 dB");
    EXPECT_EQ (param ("scHpf")->getText (0.0f, 128), "20 Hz");

    EXPECT_EQ (plugin->getBypassParameter(), param ("bypass"));
}

TEST_F (Vst3Host, LatencyFollowsQualityAfterTheTimerTick)
{
    prepare();
    EXPECT_EQ (plugin->getLatencySamples(), 0);

    param ("quality")->setValueNotifyingHost (1.0f);
    EXPECT_TRUE (waitForLatency (oversampledLatency)) << plugin->getLatencySamples();

    param ("quality")->setValueNotifyingHost (0.0f);
    EXPECT_TRUE (waitForLatency (0)) << plugin->getLatencySamples();
}

TEST_F (Vst3Host, ASessionSavedBypassedAt2xReportsItsLatencyFromThePrepare)
{
    juce::MemoryBlock processorState;
    {
        tallowfen::hw::Processor local (kestrine::makeUnit());
        local.parameter ("quality")->setValueNotifyingHost (1.0f);
        local.parameter (tallowfen::hw::bypassId)->setValueNotifyingHost (1.0f);
        local.getStateInformation (processorState);
    }

    // This host reads the latency just before it activates the plug-in, which is where the
    // plug-in prepares; the change the prepare reports reaches it with the message loop.
    restoreProcessorState (processorState);
    prepare();
    pump (150);
    EXPECT_EQ (plugin->getLatencySamples(), oversampledLatency) << "after prepare and the first tick";

    // Still bypassed: the output is the input delayed by that latency.
    const auto l = noise (blockSize, 23, 0.5f);
    juce::AudioBuffer<float> block (2, blockSize);
    block.copyFrom (0, 0, l.data(), blockSize);
    block.copyFrom (1, 0, l.data(), blockSize);
    process (block);
    for (int i = 0; i < blockSize; ++i)
        ASSERT_EQ (block.getSample (0, i), i >= oversampledLatency ? l[(size_t) (i - oversampledLatency)] : 0.0f) << i;

    pump (150);
    EXPECT_EQ (plugin->getLatencySamples(), oversampledLatency) << "after a bypassed block and a tick";
}

TEST_F (Vst3Host, BypassIsAlignedWithTheReportedLatency)
{
    for (const int latency : { 0, oversampledLatency })
    {
        SCOPED_TRACE (latency);
        prepare();
        param ("quality")->setValueNotifyingHost (latency > 0 ? 1.0f : 0.0f);
        ASSERT_TRUE (waitForLatency (latency));

        // A fresh prepare clears the dry history, so the bypassed stream starts from silence.
        param ("bypass")->setValueNotifyingHost (1.0f);
        prepare();

        const int blocks = 8;
        const auto l = noise (blocks * blockSize, 21, 0.5f), r = noise (blocks * blockSize, 22, 0.5f);
        int mismatches = 0;

        for (int b = 0; b < blocks; ++b)
        {
            juce::AudioBuffer<float> block (2, blockSize);
            block.copyFrom (0, 0, l.data() + b * blockSize, blockSize);
            block.copyFrom (1, 0, r.data() + b * blockSize, blockSize);
            process (block);

            for (int i = 0; i < blockSize; ++i)
            {
                const int t = b * blockSize + i - latency;
                mismatches += block.getSample (0, i) != (t >= 0 ? l[(size_t) t] : 0.0f);
                mismatches += block.getSample (1, i) != (t >= 0 ? r[(size_t) t] : 0.0f);
            }
        }
        EXPECT_EQ (mismatches, 0);

        param ("bypass")->setValueNotifyingHost (0.0f);
    }
}

TEST_F (Vst3Host, StateRoundTrips)
{
    param ("threshold")->setValueNotifyingHost (0.25f);
    param ("ratio")->setValueNotifyingHost (0.6f);
    param ("turbo")->setValueNotifyingHost (1.0f);
    param ("mix")->setValueNotifyingHost (0.4f);

    juce::MemoryBlock chunk;
    plugin->getStateInformation (chunk);
    ASSERT_GT (chunk.getSize(), 0u);

    juce::String error;
    auto other = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
    ASSERT_NE (other, nullptr) << error;
    other->setStateInformation (chunk.getData(), (int) chunk.getSize());
    pump (100);

    for (const auto* id : unitIds)
    {
        auto* mine = param (id);
        juce::AudioProcessorParameter* theirs = nullptr;
        for (auto* p : other->getParameters())
            if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
                if (hosted->getParameterID() == vst3IdFor (id))
                    theirs = p;
        ASSERT_NE (theirs, nullptr) << id;
        EXPECT_NEAR (theirs->getValue(), mine->getValue(), 1.0e-6f) << id;
    }
}

// A project someone else saved whose chunk holds overlong UTF-8 forms, which the parser decodes
// as the delimiters they spell: the plug-in takes it as any damaged chunk, and the host lives.
TEST_F (Vst3Host, ChunksWithOverlongFormsChangeNothing)
{
    param ("threshold")->setValueNotifyingHost (0.25f);
    juce::MemoryBlock before;
    plugin->getStateInformation (before);

    for (const auto& shape : tallowfen::test::overlongXmlShapes ("Kestrine"))
    {
        restoreProcessorState (tallowfen::test::stateChunkOf (shape.text));
        juce::MemoryBlock after;
        plugin->getStateInformation (after);
        EXPECT_EQ (after, before) << shape.name;
    }
}

// A project whose chunk holds what the parser reads in more than linear time (many names that
// sort first, many references in one value), or binary data of a size it only states: refused
// as damage before the parser stalls the host or the allocation aborts it.
TEST_F (Vst3Host, ChunksPastTheReadersBoundsChangeNothing)
{
    juce::MemoryBlock before;
    plugin->getStateInformation (before);

    juce::XmlElement valid ("Kestrine");
    auto* threshold = valid.createNewChildElement ("PARAM");
    threshold->setAttribute ("id", "threshold");
    threshold->setAttribute ("value", -9.0);

    for (const auto& shape : tallowfen::test::refusedXmlShapes (valid))
    {
        juce::MemoryBlock chunk;
        juce::AudioProcessor::copyXmlToBinary (shape.xml, chunk);
        restoreProcessorState (chunk);
        juce::MemoryBlock after;
        plugin->getStateInformation (after);
        EXPECT_EQ (after, before) << shape.name;
    }

    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (valid, chunk);
    restoreProcessorState (chunk);
    juce::MemoryBlock taken;
    plugin->getStateInformation (taken);
    EXPECT_NE (taken, before) << "within the bounds the same chunk is taken";
}

// A chunk whose user preset name is plain characters beyond ASCII, more of them than one value
// may hold as references, and whose mapping rows repeat: the restore keeps what the next save
// holds within the reader's bounds, so the project saved afterwards reopens with its settings.
TEST_F (Vst3Host, ASessionRestoredFromElsewhereSavesBackReadably)
{
    juce::XmlElement chunkXml ("Kestrine");
    chunkXml.setAttribute ("userPreset", juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 1025));
    auto* threshold = chunkXml.createNewChildElement ("PARAM");
    threshold->setAttribute ("id", "threshold");
    threshold->setAttribute ("value", -9.0);
    auto* mappings = chunkXml.createNewChildElement ("MIDI_MAPPINGS");
    for (int i = 0; i < 200; ++i)
    {
        auto* row = mappings->createNewChildElement ("MAP");
        row->setAttribute ("cc", 7);
        row->setAttribute ("ch", 1);
        row->setAttribute ("param", "mix");
    }

    // Plain UTF-8, as another writer may have left it: the framework's writes "&#233;".
    restoreProcessorState (tallowfen::test::stateChunkOf (chunkXml.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                                              .replace ("&#233;", juce::String::fromUTF8 ("\xc3\xa9"))
                                                              .toStdString()));
    const auto restored = param ("threshold")->getValue();
    ASSERT_NE (restored, param ("threshold")->getDefaultValue()) << "the chunk was not taken";

    juce::MemoryBlock project;
    plugin->getStateInformation (project);
    param ("threshold")->setValueNotifyingHost (restored < 0.5f ? 0.9f : 0.1f);
    plugin->setStateInformation (project.getData(), (int) project.getSize());
    EXPECT_EQ (param ("threshold")->getValue(), restored);
}

// A session from elsewhere whose component state ends in a trailer whose size does not fit the
// state: were the size trusted, the subtraction would wrap and the plug-in be handed bytes
// outside the state (up to 2 GiB of a state of a few bytes). Refused: nothing changes, and each
// state's own chunk, handed over with a trailer that fits, is taken.
TEST_F (Vst3Host, StatesWhoseTrailerSizeDoesNotFitChangeNothing)
{
    const auto initial = componentStateOf (*plugin);
    juce::MemoryBlock before;
    plugin->getStateInformation (before);
    std::vector<float> valuesBefore;
    for (const auto* id : unitIds)
        valuesBefore.push_back (param (id)->getValue());

    juce::String error;
    auto other = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
    ASSERT_NE (other, nullptr) << error;
    paramOf (*other, "threshold")->setValueNotifyingHost (0.25f);
    const auto moved = chunkOf (componentStateOf (*other));
    ASSERT_GT (moved.getSize(), 64u);
    // The start of that chunk, whose header claims more text than it holds.
    const juce::MemoryBlock cut (moved.getData(), 88 - trailerBytes);

    constexpr juce::uint64 kib = 1024, mib = kib * kib;
    const auto natural = moved.getSize() + trailerBytes;
    // The size that makes the wrapper's subtractions hand the plug-in pluginBytes.
    const auto handing = [] (juce::uint64 stateBytes, juce::uint64 pluginBytes)
    { return stateBytes - trailerBytes - pluginBytes; };
    // Trusted, the sizes of the first two and of the KiB states hand the plug-in that whole chunk,
    // which it takes; the others make it read outside the state, which a memory checker shows.
    const struct
    {
        const char* name;
        const juce::MemoryBlock& chunk;
        juce::uint64 stateBytes, claimedSize;
    } cases[] = {
        { "size 2^64 - 1", moved, natural, ~juce::uint64 {} },
        { "size 2^63", moved, natural, juce::uint64 { 1 } << 63 },
        { "size handing the plug-in 2 GiB", moved, natural, handing (natural, 0x7fffffff) },
        { "88 bytes, handing the plug-in 1 MiB", cut, 88, handing (88, mib) },
        { "140 KiB, handing the plug-in 1 MiB", moved, 140 * kib, handing (140 * kib, mib) },
        { "300 KiB, handing the plug-in 1 MiB", moved, 300 * kib, handing (300 * kib, mib) },
        { "600 KiB, handing the plug-in 1 MiB", moved, 600 * kib, handing (600 * kib, mib) },
    };

    for (const auto& c : cases)
    {
        const auto state = stateWithTrailer (c.chunk, {}, c.claimedSize, c.stateBytes);
        ASSERT_EQ (state.getSize(), c.stateBytes) << c.name;
        // Each case from the same start, whatever an earlier one did.
        restoreProcessorState (initial);
        juce::MemoryBlock start;
        plugin->getStateInformation (start);
        ASSERT_EQ (start, before) << c.name;
        restoreProcessorState (state);
        juce::MemoryBlock after;
        plugin->getStateInformation (after);
        EXPECT_EQ (after, before) << c.name;
        for (size_t i = 0; i < std::size (unitIds); ++i)
            EXPECT_EQ (param (unitIds[i])->getValue(), valuesBefore[i]) << c.name << ": " << unitIds[i];
    }

    restoreProcessorState (stateWithTrailer (moved, {}, 0, 600 * kib));
    EXPECT_NEAR (param ("threshold")->getValue(), paramOf (*other, "threshold")->getValue(), 1.0e-6f)
        << "with a trailer that fits the same chunk is taken";
}

// What the wrapper writes, and what it wrote before it wrote a trailer (or what a JUCE plug-in
// without a bypass parameter writes, private data and all), still restores.
TEST_F (Vst3Host, StatesJuceWritesRestoreWithAndWithoutTheirTrailer)
{
    const auto initial = componentStateOf (*plugin);
    const auto defaultThreshold = param ("threshold")->getValue();

    juce::String error;
    auto other = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
    ASSERT_NE (other, nullptr) << error;
    paramOf (*other, "threshold")->setValueNotifyingHost (0.25f);
    const auto moved = componentStateOf (*other);
    const auto movedThreshold = paramOf (*other, "threshold")->getValue();
    ASSERT_GT (std::abs (movedThreshold - defaultThreshold), 0.1f);
    const auto chunk = chunkOf (moved);
    ASSERT_GT (chunk.getSize(), 0u);

    juce::ValueTree bypass ("JUCEPrivateData");
    bypass.setProperty ("Bypass", false, nullptr);
    juce::MemoryOutputStream privateData;
    bypass.writeToStream (privateData);

    const struct
    {
        const char* name;
        juce::MemoryBlock state;
    } cases[] = {
        { "as the wrapper writes it", moved },
        { "the bare chunk", chunk },
        { "with private data", stateWithTrailer (chunk, privateData.getMemoryBlock(), privateData.getDataSize()) },
    };

    for (const auto& c : cases)
    {
        restoreProcessorState (initial);
        ASSERT_NEAR (param ("threshold")->getValue(), defaultThreshold, 1.0e-6f) << c.name;
        restoreProcessorState (c.state);
        EXPECT_NEAR (param ("threshold")->getValue(), movedThreshold, 1.0e-6f) << c.name;
    }
}

TEST_F (Vst3Host, CompressesALoudSine)
{
    param ("threshold")->setValueNotifyingHost (0.0f); // the lowest threshold
    param ("ratio")->setValueNotifyingHost (1.0f); // 10:1
    prepare();

    const double hz = 1000.0;
    const int blocks = (int) sampleRate / blockSize; // about one second
    double inSquares = 0.0, outSquares = 0.0;
    bool finite = true;
    int n = 0;

    for (int b = 0; b < blocks; ++b)
    {
        juce::AudioBuffer<float> block (2, blockSize);
        for (int i = 0; i < blockSize; ++i, ++n)
        {
            const auto s = (float) (0.9 * std::sin (juce::MathConstants<double>::twoPi * hz * n / sampleRate));
            block.setSample (0, i, s);
            block.setSample (1, i, s);
        }

        const bool measured = b >= blocks / 2; // after the attack has settled
        if (measured)
            for (int i = 0; i < blockSize; ++i)
                inSquares += (double) block.getSample (0, i) * block.getSample (0, i);

        process (block);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                finite = finite && std::isfinite (block.getSample (ch, i));

        if (measured)
            for (int i = 0; i < blockSize; ++i)
                outSquares += (double) block.getSample (0, i) * block.getSample (0, i);
    }

    EXPECT_TRUE (finite);
    // A 0.9 sine peaks at -0.9 dBFS; the detector's +4 dB bell at 1.6 kHz (Q 0.407) lifts 1 kHz
    // by 3.6 dB and the input shaper takes about 0.7 dB off, so the detector sits about 42 dB
    // over the -40 dB threshold, and 10:1 takes nine tenths of that: about -38 dB, give or
    // take the shapers' share of the level.
    const double gainDb = 10.0 * std::log10 (outSquares / inSquares);
    EXPECT_NEAR (gainDb, -38.0, 1.0);
}

// A NaN from the host, as a value or as typed text, neither silences the plug-in nor lingers:
// it plays on as an instance that never saw it, and after the parameter is set back both play
// the same, sample for sample.
TEST_F (Vst3Host, AHostValueThatIsNoFiniteNumberNeitherSilencesNorLingers)
{
    juce::String error;
    auto reference = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
    ASSERT_NE (reference, nullptr) << error;
    const auto referenceParam = [&reference] (const juce::String& id) -> juce::AudioProcessorParameter*
    {
        for (auto* p : reference->getParameters())
            if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
                if (hosted->getParameterID() == vst3IdFor (id))
                    return p;
        return nullptr;
    };

    prepare();
    reference->setRateAndBufferSizeDetails (sampleRate, blockSize);
    reference->prepareToPlay (sampleRate, blockSize);

    int played = 0;
    const auto playBoth = [&] (int blocks, const juce::String& what)
    {
        for (int b = 0; b < blocks; ++b, ++played)
        {
            const auto l = noise (blockSize, 100u + (unsigned) played, 0.9f);
            juce::AudioBuffer<float> mine (2, blockSize), theirs (2, blockSize);
            for (auto* block : { &mine, &theirs })
                for (int ch = 0; ch < 2; ++ch)
                    block->copyFrom (ch, 0, l.data(), blockSize);

            process (mine);
            juce::MidiBuffer midi;
            reference->processBlock (theirs, midi);

            bool finite = true, same = true;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                {
                    finite = finite && std::isfinite (mine.getSample (ch, i));
                    same = same && std::memcmp (mine.getReadPointer (ch) + i, theirs.getReadPointer (ch) + i, sizeof (float)) == 0;
                }
            EXPECT_TRUE (finite) << what << ", block " << b;
            EXPECT_TRUE (same) << what << ", block " << b;
        }
    };

    for (const auto& spec : kestrine::makeUnit().params)
    {
        if (spec.kind != tallowfen::hw::ParamSpec::continuous)
            continue;

        auto* mine = param (spec.id);
        auto* theirs = referenceParam (spec.id);
        ASSERT_NE (mine, nullptr) << spec.id;
        ASSERT_NE (theirs, nullptr) << spec.id;

        const float unreadable = theirs->getValueForText ("no number here");
        constexpr float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();

        // What the plug-in is handed, and what the reference is handed in its place: a NaN
        // keeps the value, an infinity is brought into the range like any value beyond it, and
        // a text without a finite number reads as one without a number.
        struct Route
        {
            juce::String name;
            float mine, theirs;
        };
        const Route routes[] = {
            { "value NaN", nan, 0.3f },
            { "value inf", inf, 1.0f },
            { "value -inf", -inf, 0.0f },
            { "text nan", mine->getValueForText ("nan"), unreadable },
            { "text -inf", mine->getValueForText ("-inf"), unreadable },
            { "text 1e999", mine->getValueForText ("1e999"), unreadable },
        };

        for (const auto& route : routes)
        {
            const auto what = spec.id + " by " + route.name;
            if (route.name.startsWith ("text"))
                EXPECT_EQ (route.mine, unreadable) << what;
            mine->setValueNotifyingHost (0.3f);
            theirs->setValueNotifyingHost (0.3f);
            playBoth (1, what + " before");

            mine->setValueNotifyingHost (route.mine);
            theirs->setValueNotifyingHost (route.theirs);
            playBoth (2, what + " while set");

            mine->setValueNotifyingHost (0.7f);
            theirs->setValueNotifyingHost (0.7f);
            playBoth (2, what + " set back");
        }

        mine->setValueNotifyingHost (mine->getDefaultValue());
        theirs->setValueNotifyingHost (theirs->getDefaultValue());
    }

    reference->releaseResources();
}

TEST_F (Vst3Host, ALearnedControllerMovesItsParameterThroughTheHost)
{
    // A chunk whose state holds the binding of controller 74 on channel 10 to "mix".
    juce::MemoryBlock processorState;
    {
        tallowfen::hw::Processor local (kestrine::makeUnit());
        local.midiLearn().armFor ("mix");
        juce::AudioBuffer<float> audio (2, 16);
        audio.clear();
        juce::MidiBuffer cc;
        cc.addEvent (juce::MidiMessage::controllerEvent (10, 74, 1), 0);
        local.processBlock (audio, cc);
        local.midiLearn().timerCallback();
        local.getStateInformation (processorState);
    }

    restoreProcessorState (processorState);
    prepare();
    ASSERT_EQ (param ("mix")->getValue(), 1.0f); // the default, 100 %

    juce::AudioBuffer<float> block (2, blockSize);
    block.clear();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (10, 74, 64), 0);
    plugin->processBlock (block, midi);

    // The glide lands on the value within 14 ticks of the 60 Hz timer.
    for (int i = 0; i < 40 && std::abs (param ("mix")->getValue() - 0.503937f) > 1.0e-5f; ++i)
        pump (25);

    EXPECT_NEAR (param ("mix")->getValue() * 100.0f, 50.39f, 0.005f);
}

// Renders the same programme with the same settings at 1x and 2x. The Windows build writes its
// render; the Linux build, run after it, checks that it matches its own.
TEST_F (Vst3Host, RendersTheProgrammeAsTheOtherPlatform)
{
    std::vector<float> both;
    for (const int latency : { 0, oversampledLatency })
    {
        SCOPED_TRACE (latency);
        // The settings arrive as a session's state before the prepare, so that nothing the
        // message loop's timing decides (how much silence a wait for the latency takes) can
        // leave a trace in the render.
        juce::MemoryBlock processorState;
        {
            tallowfen::hw::Processor local (kestrine::makeUnit());
            for (const auto& [id, value] : { std::pair { "threshold", 0.3f }, { "ratio", 0.8f }, { "attack", 0.2f }, { "release", 0.4f }, { "makeup", 0.6f }, { "mix", 0.9f } })
                local.parameter (id)->setValueNotifyingHost (value);
            local.parameter ("quality")->setValueNotifyingHost (latency > 0 ? 1.0f : 0.0f);
            local.getStateInformation (processorState);
        }
        // Each in an instance of its own, as a session opens.
        plugin->releaseResources();
        juce::String error;
        plugin = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
        ASSERT_NE (plugin, nullptr) << error;
        restoreProcessorState (processorState);
        prepare();
        pump (150);
        ASSERT_EQ (plugin->getLatencySamples(), latency);
        const auto one = render();
        both.insert (both.end(), one.begin(), one.end());
    }

#if defined(TF_HOST_RENDER_WRITE)
    const juce::File file (TF_HOST_RENDER_WRITE);
    file.deleteFile();
    ASSERT_TRUE (file.replaceWithData (both.data(), both.size() * sizeof (float))) << file.getFullPathName();
#endif
#if defined(TF_HOST_RENDER_COMPARE)
    juce::MemoryBlock theirs;
    ASSERT_TRUE (juce::File (TF_HOST_RENDER_COMPARE).loadFileAsData (theirs)) << TF_HOST_RENDER_COMPARE;
    ASSERT_EQ (theirs.getSize(), both.size() * sizeof (float));
    const auto* other = static_cast<const float*> (theirs.getData());
    float largest = 0.0f;
    for (size_t i = 0; i < both.size(); ++i)
        largest = std::max (largest, std::abs (both[i] - other[i]));
    EXPECT_LE (largest, 1.0e-6f);
#endif
}

TEST_F (Vst3Host, OpensTheEditorAtItsSize)
{
    ASSERT_TRUE (plugin->hasEditor());
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    // Linux hosts embed the view with XEmbed, which JUCE 7.0.5's host side leaves to a real
    // host's window; there the view's own tests draw it (tf_gui_tests).
    const bool onDesktop = tallowfen::test::canGrabWindows();
    if (onDesktop)
    {
        editor->setOpaque (true);
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
    }
    pump (500);

    EXPECT_EQ (editor->getWidth(), editorWidth);
    EXPECT_EQ (editor->getHeight(), editorHeight);

    // What the window shows, the plug-in's own drawing included, for a person to look at.
    if (onDesktop)
    {
        const auto image = tallowfen::test::grabWindow (*editor);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), editorWidth);
        EXPECT_EQ (image.getHeight(), editorHeight);
        // Drawn to the far edge: a window cut off by the screen leaves black there.
        int drawnAtTheRight = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            drawnAtTheRight += image.getPixelAt (image.getWidth() - 2, y).getBrightness() > 0.05f;
        EXPECT_GT (drawnAtTheRight, image.getHeight() / 2);
        const juce::File folder (TF_SNAPSHOT_DIR);
        folder.createDirectory();
        const auto file = folder.getChildFile (juce::String ("HostedEditor-") + TF_HOST_PLATFORM + ".png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }

    if (onDesktop)
        editor->removeFromDesktop();
    plugin->editorBeingDeleted (editor.get());
    editor.reset();
    pump (100);
}

#if defined(TF_HOST_GRAB_COMPARE)
namespace
{
// The Windows window is compared with this build's drawing in square cells, by each cell's mean
// colour. Text comes from the same typefaces through each system's font engine, so glyph edges
// land a pixel apart: over lettering a cell's mean moves by up to about 26 levels (under Wine
// 8), and a few such cells may pass the tolerance. A knob missing, or the picture moved by two
// pixels, puts more than twice as many cells past it (1 to 2 % of a region's cells).
constexpr int cellSize = 8; // px: about a glyph stem's reach, smaller than any control
constexpr double cellTolerance = 32.0; // levels of 255, in any channel of a cell's mean
constexpr double maxDifferingShare = 0.005; // of a region's cells, for lettering the engines set apart

// The share of region's cells (those not touching ignored) whose mean colours in a and b differ
// by more than cellTolerance in a channel.
double differingCellShare (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> region, const juce::RectangleList<int>& ignored)
{
    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly), pb (b, juce::Image::BitmapData::readOnly);
    int cells = 0, differing = 0;
    for (int y = region.getY(); y < region.getBottom(); y += cellSize)
        for (int x = region.getX(); x < region.getRight(); x += cellSize)
        {
            const auto cell = juce::Rectangle<int> (x, y, cellSize, cellSize).getIntersection (region);
            if (ignored.intersectsRectangle (cell))
                continue;
            double sums[2][3] = {};
            for (int py = cell.getY(); py < cell.getBottom(); ++py)
                for (int px = cell.getX(); px < cell.getRight(); ++px)
                    for (int image = 0; image < 2; ++image)
                    {
                        const auto c = (image == 0 ? pa : pb).getPixelColour (px, py);
                        sums[image][0] += c.getRed();
                        sums[image][1] += c.getGreen();
                        sums[image][2] += c.getBlue();
                    }
            const double pixels = (double) (cell.getWidth() * cell.getHeight());
            bool differs = false;
            for (int k = 0; k < 3; ++k)
                differs = differs || std::abs (sums[0][k] - sums[1][k]) / pixels > cellTolerance;
            ++cells;
            differing += differs ? 1 : 0;
        }
    return cells > 0 ? (double) differing / cells : 1.0;
}
} // namespace

// The Windows build's host test, run before this one, leaves the grab of its hosted editor's
// window; this build draws a fresh instance's editor, the same state, and the two must agree.
TEST (HostedEditor, TheWindowsWindowShowsTheFaceplateAndStripWhereThisBuildDrawsThem)
{
    const auto windows = juce::ImageFileFormat::loadFrom (juce::File (TF_HOST_GRAB_COMPARE));
    ASSERT_TRUE (windows.isValid()) << TF_HOST_GRAB_COMPARE;

    tallowfen::hw::Processor local (kestrine::makeUnit());
    const std::unique_ptr<juce::AudioProcessorEditor> owned (local.createEditor());
    auto* editor = dynamic_cast<tallowfen::hw::Editor*> (owned.get());
    ASSERT_NE (editor, nullptr);
    const auto mine = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    ASSERT_EQ (windows.getBounds(), mine.getBounds());

    auto* face = editor->getFaceplate();
    auto* strip = editor->getDisplayUnit();
    ASSERT_TRUE (face != nullptr && face->isVisible());
    ASSERT_TRUE (strip != nullptr && strip->isVisible());

    // The transfer curve appears when its probe's measurement ends, which the hosted window's
    // timing decides: that display's glass is left out.
    juce::RectangleList<int> timed;
    for (int i = 0; i < strip->numDisplays(); ++i)
        if (auto* transfer = dynamic_cast<tallowfen::hw::TransferDisplay*> (strip->getDisplay (i)))
            timed.add (editor->getLocalArea (transfer, transfer->glass().getSmallestIntegerContainer()));
    ASSERT_FALSE (timed.isEmpty());

    EXPECT_LE (differingCellShare (windows, mine, editor->getLocalArea (face, face->getLocalBounds()), {}), maxDifferingShare);
    EXPECT_LE (differingCellShare (windows, mine, editor->getLocalArea (strip, strip->getLocalBounds()), timed), maxDifferingShare);
}
#endif
