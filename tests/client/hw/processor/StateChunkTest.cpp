#include "CostlyXml.h"
#include "HwEditorFactory.h"
#include "OverlongXml.h"
#include "StateTestUnit.h"
#include "Unit.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using namespace tallowfen;
using namespace tallowfen::test;
using Slot = hw::Processor::Slot;

namespace
{

std::vector<hw::Preset> twoPresets() { return { { "Init", {} }, { "Warm / Glue", { { "drive", 3.0f } } } }; }

juce::MemoryBlock chunkOf (hw::Processor& p)
{
    juce::MemoryBlock m;
    p.getStateInformation (m);
    return m;
}

juce::MemoryBlock chunkFromXml (const juce::XmlElement& xml)
{
    juce::MemoryBlock m;
    juce::AudioProcessor::copyXmlToBinary (xml, m);
    return m;
}

juce::MemoryBlock chunkFromText (const juce::String& text) { return stateChunkOf (text.toStdString()); }

void restore (hw::Processor& p, const juce::MemoryBlock& m) { p.setStateInformation (m.getData(), (int) m.getSize()); }

juce::Array<float> valuesOf (hw::Processor& p)
{
    juce::Array<float> v;
    for (auto* param : p.getParameters())
        v.add (param->getValue());
    return v;
}

// A controller message reaches MIDI learn from the audio thread; the next timer tick binds it
// when a parameter is armed.
void sendController (hw::Processor& p, int channel, int cc)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (channel, cc, 0), 0);
    p.midiLearn().processMidi (midi);
}

void learn (hw::Processor& p, const juce::String& id, int channel, int cc)
{
    p.midiLearn().armFor (id);
    sendController (p, channel, cc);
    p.midiLearn().timerCallback();
}

// Every part of the state away from its default.
void makeEverythingDifferent (hw::Processor& proc)
{
    proc.setCurrentProgram (1);
    drag (proc, "drive", 7.5f);
    proc.selectCompareSlot (Slot::B);
    drag (proc, "tone", -0.4f);
    drag (proc, "mode", 2.0f);
    drag (proc, "turbo", 1.0f);
    drag (proc, "bypass", 1.0f);
    proc.applyPresetTag ("user:My Mix");
    proc.setViewProperty ("displayOpen", false);
    proc.setViewProperty ("paneMeter", 2);
    learn (proc, "tone", 10, 74);
}

struct StateChunkTest : testing::Test
{
    hw::Processor proc { makeStateTestUnit (twoPresets()) };

    void makeEverythingDifferent() { ::makeEverythingDifferent (proc); }
};

std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& chunk)
{
    return juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
}

juce::XmlElement* addParam (juce::XmlElement& root, const juce::String& id, const juce::String& value)
{
    auto* param = root.createNewChildElement ("PARAM");
    param->setAttribute ("id", id);
    param->setAttribute ("value", value);
    return param;
}

juce::String rowsOf (const hw::MidiLearn& learn)
{
    juce::StringArray rows;
    for (const auto& m : learn.getMappings())
        rows.add (juce::String (m.cc) + "/" + juce::String (m.channel) + "/" + m.paramId);
    return rows.joinIntoString (" ");
}

} // namespace

TEST_F (StateChunkTest, RoundTripIntoAFreshInstanceRestoresEveryField)
{
    makeEverythingDifferent();
    const auto chunk = chunkOf (proc);

    hw::Processor fresh { makeStateTestUnit (twoPresets()) };
    restore (fresh, chunk);

    EXPECT_EQ (valuesOf (fresh), valuesOf (proc));
    EXPECT_EQ (fresh.getCurrentProgram(), 1);
    EXPECT_EQ (fresh.getUserPresetName(), "My Mix");
    EXPECT_EQ (fresh.presetDisplayName(), "My Mix");
    EXPECT_EQ (fresh.getCompareSlot(), Slot::B);
    EXPECT_EQ (fresh.getOtherSlot(), proc.getOtherSlot());
    EXPECT_FALSE (fresh.getOtherSlot().isEmpty());
    EXPECT_EQ (fresh.getViewProperty ("displayOpen", true), juce::var (false));
    EXPECT_EQ (fresh.getViewProperty ("paneMeter", 0), juce::var (2));

    const auto mappings = fresh.midiLearn().getMappings();
    ASSERT_EQ (mappings.size(), 1);
    EXPECT_EQ (mappings[0].cc, 74);
    EXPECT_EQ (mappings[0].channel, 10);
    EXPECT_EQ (mappings[0].paramId, "tone");

    EXPECT_EQ (chunkOf (fresh), chunk);
}

TEST_F (StateChunkTest, ChunkLayout)
{
    makeEverythingDifferent();
    const auto chunk = chunkOf (proc);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
    ASSERT_NE (xml, nullptr);

    EXPECT_EQ (xml->getTagName(), "StateTest");
    EXPECT_EQ (xml->getStringAttribute ("program"), "1");
    EXPECT_EQ (xml->getStringAttribute ("userPreset"), "My Mix");
    EXPECT_EQ (xml->getNumChildElements(), 8); // five PARAMs, MIDI_MAPPINGS, COMPARE, HW_VIEW
    EXPECT_NE (xml->getChildByAttribute ("id", "bypass"), nullptr);
    EXPECT_EQ (xml->getChildElement (5)->getTagName(), "MIDI_MAPPINGS");
    EXPECT_EQ (xml->getChildElement (6)->getTagName(), "COMPARE");
    EXPECT_EQ (xml->getChildElement (7)->getTagName(), "HW_VIEW");

    // No user preset: no attribute.
    proc.setCurrentProgram (0);
    const auto plain = chunkOf (proc);
    EXPECT_FALSE (juce::AudioProcessor::getXmlFromBinary (plain.getData(), (int) plain.getSize())->hasAttribute ("userPreset"));
}

TEST_F (StateChunkTest, BadInputLeavesTheInstanceUnchanged)
{
    makeEverythingDifferent();
    const auto before = chunkOf (proc);

    hw::Processor other { []
                          {
                              auto u = makeStateTestUnit();
                              u.product.id = "OtherProduct";
                              return u;
                          }() };

    juce::MemoryBlock garbage (4096);
    juce::Random rng (1234);
    rng.fillBitsRandomly (garbage.getData(), garbage.getSize());

    const auto truncated = juce::MemoryBlock (before.getData(), before.getSize() / 2);

    juce::String deep;
    {
        juce::MemoryOutputStream text;
        text << "<StateTest>";
        for (int i = 0; i < 30000; ++i)
            text << "<PARAM>";
        for (int i = 0; i < 30000; ++i)
            text << "</PARAM>";
        text << "</StateTest>";
        deep = text.toString();
    }

    // Valid all through, but far larger than any state this unit writes.
    juce::String huge = "<StateTest program=\"0\" pad=\"" + juce::String::repeatedString ("x", 2 << 20) + "\"/>";

    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "other product", chunkOf (other) },
        { "garbage", garbage },
        { "truncated", truncated },
        { "nested 30000 deep", chunkFromText (deep) },
        { "oversized", chunkFromText (huge) },
        { "not xml", chunkFromText ("StateTest") },
        { "magic only", juce::MemoryBlock (before.getData(), 8) },
    };

    for (const auto& [name, chunk] : cases)
    {
        restore (proc, chunk);
        EXPECT_EQ (chunkOf (proc), before) << name;
    }

    // Nothing at all, and the negative size a damaged VST3 chunk can produce.
    proc.setStateInformation (nullptr, 0);
    proc.setStateInformation (nullptr, 100);
    proc.setStateInformation (before.getData(), 0);
    proc.setStateInformation (before.getData(), -5);
    EXPECT_EQ (chunkOf (proc), before);
}

// The parser decodes overlong UTF-8 forms as the delimiters they spell, and each shape takes its
// recursion past any stack; a host restores them as it restores any damaged chunk.
TEST_F (StateChunkTest, OverlongFormsAreRefusedAsDamage)
{
    makeEverythingDifferent();
    const auto before = chunkOf (proc);

    for (const auto& shape : overlongXmlShapes ("StateTest"))
    {
        restore (proc, stateChunkOf (shape.text));
        EXPECT_EQ (chunkOf (proc), before) << shape.name;
    }
}

// A chunk that holds some parameters only, restored over moved ones: the rest take their
// defaults, and what the restore writes restores to the very same bytes.
TEST_F (StateChunkTest, AChunkMissingParametersSavesWhatRestoresToTheSameBytes)
{
    makeEverythingDifferent();
    juce::XmlElement partial ("StateTest");
    addParam (partial, "drive", "2.5");
    restore (proc, chunkFromXml (partial));
    EXPECT_EQ (valueOf (proc, "drive"), 2.5f);
    EXPECT_EQ (proc.parameter ("tone")->getValue(), proc.parameter ("tone")->getDefaultValue());

    const auto written = chunkOf (proc);
    restore (proc, written);
    EXPECT_EQ (chunkOf (proc), written);
}

// Past one of the reader's bounds the parser would take longer than linear time (seconds for a
// chunk under the size limit, with several instances more), and an attribute the value tree
// decodes as binary data allocates whatever size it states: the chunk is refused as damaged.
TEST_F (StateChunkTest, ChunksPastTheReadersBoundsAreRefusedAsDamage)
{
    makeEverythingDifferent();
    const auto before = chunkOf (proc);

    hw::Processor source { makeStateTestUnit (twoPresets()) };
    drag (source, "drive", 2.5f);
    const auto valid = xmlOf (chunkOf (source));
    ASSERT_NE (valid, nullptr);

    for (const auto& shape : refusedXmlShapes (*valid))
    {
        restore (proc, chunkFromXml (shape.xml));
        EXPECT_EQ (chunkOf (proc), before) << shape.name;
    }

    restore (proc, chunkFromXml (*valid));
    EXPECT_EQ (valueOf (proc, "drive"), 2.5f) << "within the bounds the same chunk is taken";
}

TEST_F (StateChunkTest, AHeaderThatClaimsMoreThanTheBlockGetsNothingBeyondIt)
{
    // Another instance's whole chunk lies in memory; the host hands over a block that ends
    // before the chunk does, under a header that claims the rest. What lies past the block's end
    // would complete the text, so a reader that went there would take the other state.
    hw::Processor source { makeStateTestUnit (twoPresets()) };
    ::makeEverythingDifferent (source);
    const auto whole = chunkOf (source);
    const auto before = chunkOf (proc);
    ASSERT_NE (whole, before);

    constexpr int headerBytes = 8; // magic number, text length
    constexpr juce::uint32 farBeyond = 1u << 20;
    const int textBytes = (int) whole.getSize() - headerBytes - 1; // the text ends in a NUL
    ASSERT_EQ (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (whole.getData(), 4)), (juce::uint32) textBytes);

    struct Case
    {
        const char* name;
        int blockBytes;
        juce::uint32 declared;
        bool restores;
    };
    const Case cases[] = {
        { "text to the last byte", headerBytes + textBytes, (juce::uint32) textBytes, true },
        { "one byte past the end", headerBytes + textBytes - 1, (juce::uint32) textBytes, false },
        { "far past the end", headerBytes + textBytes / 2, (juce::uint32) textBytes + farBeyond, false },
        { "header plus length past the largest int", headerBytes + textBytes / 2, 0x7ffffffcu, false },
        { "header plus length past 2^32", headerBytes + textBytes / 2, 0xfffffffcu, false },
    };

    for (const auto& k : cases)
    {
        restore (proc, before);
        // Zeros after the chunk up to every length a case claims that memory can hold, so that
        // a reader going too far takes the other state rather than crashing.
        juce::MemoryBlock memory (whole.getSize() + farBeyond, true);
        memory.copyFrom (whole.getData(), 0, whole.getSize());
        static_cast<juce::uint32*> (memory.getData())[1] = juce::ByteOrder::swapIfBigEndian (k.declared);
        proc.setStateInformation (memory.getData(), k.blockBytes);
        EXPECT_EQ (chunkOf (proc), k.restores ? whole : before) << k.name;
    }
}

TEST_F (StateChunkTest, NonFiniteValuesLeaveTheirParameterAtItsDefault)
{
    drag (proc, "drive", 9.0f);
    drag (proc, "tone", 0.5f);
    drag (proc, "mode", 0.0f);
    drag (proc, "turbo", 1.0f);

    auto xml = juce::AudioProcessor::getXmlFromBinary (chunkOf (proc).getData(), (int) chunkOf (proc).getSize());
    ASSERT_NE (xml, nullptr);
    xml->getChildByAttribute ("id", "drive")->setAttribute ("value", "nan");
    xml->getChildByAttribute ("id", "tone")->setAttribute ("value", "inf");
    xml->getChildByAttribute ("id", "mode")->setAttribute ("value", "-1e999");
    restore (proc, chunkFromXml (*xml));

    EXPECT_EQ (valueOf (proc, "drive"), 5.0f);
    EXPECT_EQ (valueOf (proc, "tone"), 0.0f);
    EXPECT_EQ (valueOf (proc, "mode"), 1.0f);
    EXPECT_EQ (valueOf (proc, "turbo"), 1.0f);
    for (auto v : valuesOf (proc))
        EXPECT_TRUE (std::isfinite (v));
}

TEST_F (StateChunkTest, MissingParameterTakesItsDefault)
{
    drag (proc, "drive", 9.0f);
    drag (proc, "tone", 0.5f);
    auto xml = juce::AudioProcessor::getXmlFromBinary (chunkOf (proc).getData(), (int) chunkOf (proc).getSize());
    xml->removeChildElement (xml->getChildByAttribute ("id", "drive"), true);
    restore (proc, chunkFromXml (*xml));

    EXPECT_EQ (valueOf (proc, "drive"), 5.0f);
    EXPECT_FLOAT_EQ (valueOf (proc, "tone"), 0.5f);
}

TEST_F (StateChunkTest, MissingPartsTakeTheirDefaults)
{
    makeEverythingDifferent();
    juce::XmlElement bare ("StateTest");
    bare.setAttribute ("program", 5); // beyond the two programs
    restore (proc, chunkFromXml (bare));

    EXPECT_EQ (proc.getCurrentProgram(), 0);
    EXPECT_EQ (proc.getUserPresetName(), "");
    EXPECT_EQ (proc.getCompareSlot(), Slot::A);
    EXPECT_TRUE (proc.getOtherSlot().isEmpty());
    EXPECT_EQ (proc.getViewProperty ("displayOpen", true), juce::var (true));
    EXPECT_EQ (proc.getViewProperty ("paneMeter", 0), juce::var (0));
    EXPECT_TRUE (proc.midiLearn().getMappings().isEmpty());

    for (auto* p : proc.getParameters())
        EXPECT_EQ (p->getValue(), p->getDefaultValue()) << p->getName (20);
}

TEST_F (StateChunkTest, RestoringEqualValuesNotifiesNothing)
{
    makeEverythingDifferent();
    const auto chunk = chunkOf (proc);

    ScopedHostSpy host (proc);
    restore (proc, chunk);
    EXPECT_EQ (host.changes, 0);
    EXPECT_EQ (host.gestureBegins, 0);
}

TEST_F (StateChunkTest, RestoreSetsValuesWithoutGestures)
{
    hw::Processor fresh { makeStateTestUnit (twoPresets()) };
    makeEverythingDifferent();

    ScopedHostSpy host (fresh);
    restore (fresh, chunkOf (proc));
    EXPECT_GT (host.changes, 0);
    EXPECT_EQ (host.gestureBegins, 0);
}

TEST_F (StateChunkTest, NothingToUndoOrRedoAfterARestoreInEitherSlot)
{
    const auto chunk = chunkOf (proc);
    drag (proc, "drive", 1.0f);
    proc.selectCompareSlot (Slot::B);
    drag (proc, "drive", 2.0f);
    drag (proc, "drive", 3.0f);
    proc.undoHistory().undo();
    proc.selectCompareSlot (Slot::A);

    restore (proc, chunk);
    EXPECT_EQ (proc.undoHistory().firstDifferentFromNow(), -1);
    EXPECT_FALSE (proc.undoHistory().canRedo());

    proc.selectCompareSlot (Slot::B);
    EXPECT_EQ (proc.undoHistory().firstDifferentFromNow(), -1);
    EXPECT_FALSE (proc.undoHistory().canRedo());
}

TEST_F (StateChunkTest, RestoreFromAHostThread)
{
    makeEverythingDifferent();
    const auto chunk = chunkOf (proc);
    hw::Processor fresh { makeStateTestUnit (twoPresets()) };

    std::thread host ([&]
                      { restore (fresh, chunk); });
    host.join();

    EXPECT_EQ (valuesOf (fresh), valuesOf (proc));
    EXPECT_EQ (fresh.presetDisplayName(), "My Mix");
}

TEST_F (StateChunkTest, ViewPropertyNotifiesTheHostOnlyOnChange)
{
    ScopedHostSpy host (proc);

    EXPECT_EQ (proc.getViewProperty ("displayOpen", true), juce::var (true));
    proc.setViewProperty ("displayOpen", true); // absent until now: stored, and the host told
    EXPECT_EQ (host.nonParameterChanges, 1);
    proc.setViewProperty ("displayOpen", true);
    EXPECT_EQ (host.nonParameterChanges, 1);
    proc.setViewProperty ("displayOpen", false);
    EXPECT_EQ (host.nonParameterChanges, 2);
    EXPECT_EQ (proc.getViewProperty ("displayOpen", true), juce::var (false));
    EXPECT_EQ (host.changes, 0);
}

TEST_F (StateChunkTest, RepeatedPartsOfADamagedChunkDoNotOutliveTheRestore)
{
    // Readers take the first view, compare and mapping part and the first PARAM of each id.
    // Repeats must not stay behind in the state, to come back in every later chunk (ahead of
    // the live parts) and preset file.
    makeEverythingDifferent();
    auto xml = xmlOf (chunkOf (proc));
    ASSERT_NE (xml, nullptr);

    addParam (*xml, "drive", "1.0");

    auto* staleView = xml->createNewChildElement ("HW_VIEW");
    staleView->setAttribute ("paneMeter", 9);
    xml->createNewChildElement ("COMPARE")->setAttribute ("active", "B");
    auto* staleMap = xml->createNewChildElement ("MIDI_MAPPINGS")->createNewChildElement ("MAP");
    staleMap->setAttribute ("cc", 1);
    staleMap->setAttribute ("ch", 1);
    staleMap->setAttribute ("param", "drive");

    restore (proc, chunkFromXml (*xml));
    ASSERT_FLOAT_EQ (valueOf (proc, "drive"), 7.5f);
    ASSERT_EQ (proc.getViewProperty ("paneMeter", 0), juce::var (2));
    ASSERT_EQ (proc.getCompareSlot(), Slot::B);
    ASSERT_EQ (proc.midiLearn().getMappings().size(), 1);

    const auto settings = proc.userPresetXml();
    ASSERT_NE (settings, nullptr);
    int drives = 0;
    for (auto* param : settings->getChildWithTagNameIterator ("PARAM"))
        if (param->getStringAttribute ("id") == "drive")
            ++drives;
    EXPECT_EQ (drives, 1);
    EXPECT_FLOAT_EQ ((float) settings->getChildByAttribute ("id", "drive")->getDoubleAttribute ("value"), 7.5f);

    proc.setViewProperty ("paneMeter", 3);
    proc.selectCompareSlot (Slot::A);
    proc.midiLearn().clearAllMappings();

    hw::Processor fresh { makeStateTestUnit (twoPresets()) };
    restore (fresh, chunkOf (proc));
    EXPECT_EQ (fresh.getViewProperty ("paneMeter", 0), juce::var (3));
    EXPECT_EQ (fresh.getCompareSlot(), Slot::A);
    EXPECT_TRUE (fresh.midiLearn().getMappings().isEmpty());
    EXPECT_EQ (valuesOf (fresh), valuesOf (proc));
}

TEST_F (StateChunkTest, ForeignContentDoesNotOutliveTheRestore)
{
    // Whatever a chunk holds beyond what the unit knows is read by nobody, so it must not come
    // back in later chunks and preset files: the chunk written after the restore is the one
    // the instance would write without it.
    makeEverythingDifferent();
    const auto clean = chunkOf (proc);
    const auto cleanSettings = proc.userPresetXml();

    using Change = std::function<void (juce::XmlElement&)>;
    const std::pair<const char*, Change> cases[] = {
        { "unknown root attribute", [] (juce::XmlElement& x)
          { x.setAttribute ("legacyMode", "3"); } },
        { "unknown child", [] (juce::XmlElement& x)
          { x.createNewChildElement ("EXTRA")->setAttribute ("a", 1); } },
        { "unknown PARAM id", [] (juce::XmlElement& x)
          { addParam (x, "ghost", "1"); } },
        { "repeated PARAM id", [] (juce::XmlElement& x)
          { addParam (x, "drive", "1"); } },
        { "PARAM without an id", [] (juce::XmlElement& x)
          { x.createNewChildElement ("PARAM")->setAttribute ("value", 2); } },
        { "unknown parts inside known ones", [] (juce::XmlElement& x)
          {
              auto* map = x.getChildByName ("MIDI_MAPPINGS")->getChildElement (0);
              map->setAttribute ("velocity", 1);
              map->createNewChildElement ("NOTE");
              x.getChildByName ("MIDI_MAPPINGS")->createNewChildElement ("RANGE")->setAttribute ("cc", 3);
              x.getChildByName ("COMPARE")->setAttribute ("locked", 1);
              x.getChildByName ("COMPARE")->getChildByName ("OTHER")->createNewChildElement ("P")->setAttribute ("id", "ghost");
              x.getChildByName ("HW_VIEW")->createNewChildElement ("PANE");
          } },
    };

    for (const auto& [name, change] : cases)
    {
        SCOPED_TRACE (name);
        auto xml = xmlOf (clean);
        change (*xml);

        hw::Processor fresh { makeStateTestUnit (twoPresets()) };
        restore (fresh, chunkFromXml (*xml));
        EXPECT_EQ (valuesOf (fresh), valuesOf (proc));
        EXPECT_EQ (chunkOf (fresh), clean);

        const auto settings = fresh.userPresetXml();
        ASSERT_NE (settings, nullptr);
        EXPECT_EQ (settings->toString(), cleanSettings->toString());
    }
}

namespace
{
// Every part of the real unit's state at its fullest: every parameter moved and learnt, the
// inactive compare slot filled, a preset name as long as a file name gets whose every character
// is written as a reference, and as many view properties as a restore keeps.
void fillEverything (hw::Processor& p)
{
    const auto name = valueOfReferences (240);
    p.selectCompareSlot (Slot::B);
    p.applyPresetTag ("user:" + name);
    p.selectCompareSlot (Slot::A);

    int cc = 0;
    for (auto* param : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        ASSERT_NE (ranged, nullptr);
        ranged->setValueNotifyingHost (param->getDefaultValue() < 0.5f ? 0.9f : 0.1f);
        learn (p, ranged->paramID, 1 + cc % 16, cc);
        ++cc;
    }

    p.setUserPresetName (name);
    for (int i = 0; i < hw::Processor::maxViewProperties; ++i)
        p.setViewProperty ("view" + juce::String (i), i);
}
} // namespace

// What the unit writes at its fullest stays far within the reader's bounds, so no session of
// ours comes near them, and comes back whole.
TEST (StateChunkLimit, TheFullestStateRoundTripsFarWithinTheReadersBounds)
{
    hw::Processor full { kestrine::makeUnit() };
    fillEverything (full);
    ASSERT_EQ (full.midiLearn().getMappings().size(), full.getParameters().size());
    ASSERT_FALSE (full.getOtherSlot().isEmpty());

    const auto chunk = chunkOf (full);
    EXPECT_NE (hw::XmlGuard::parseBinary (chunk.getData(), (int) chunk.getSize(), aQuarterOfTheBounds()), nullptr);

    hw::Processor reader { kestrine::makeUnit() };
    restore (reader, chunk);
    EXPECT_EQ (chunkOf (reader), chunk);
    EXPECT_EQ (reader.getUserPresetName(), full.getUserPresetName());
    EXPECT_EQ (rowsOf (reader.midiLearn()), rowsOf (full.midiLearn()));
}

// A chunk near the size limit that holds, beside the unit's state, a large part the unit does not
// know (another version's notes, say): text and references in text cost the parser no more than
// their length, so it restores.
TEST (StateChunkLimit, ALargeTextPartNearTheLimitStillRestores)
{
    hw::Processor source { kestrine::makeUnit() };
    drag (source, "threshold", -10.0f);
    source.setUserPresetName ("Notes");
    auto xml = xmlOf (chunkOf (source));
    ASSERT_NE (xml, nullptr);

    // Typographic characters, each written as a reference, and line ends: as many lines as fit.
    const auto line = juce::String::fromUTF8 ("\xe2\x80\x9cGlue\xe2\x80\x9d \xe2\x80\x93 2 dB on the bus\xe2\x80\xa6\n");
    auto* notes = xml->createNewChildElement ("NOTES");
    const auto withLines = [&] (int lines)
    {
        notes->deleteAllTextElements();
        notes->addTextElement (juce::String::repeatedString (line, lines));
        return chunkFromXml (*xml);
    };
    const auto none = withLines (0).getSize(), lineBytes = (withLines (100).getSize() - none) / 100;
    const auto padded = withLines ((int) (((size_t) hw::Processor::maxStateBytes - none) / lineBytes));
    ASSERT_LE (padded.getSize(), (size_t) hw::Processor::maxStateBytes);
    ASSERT_GT (padded.getSize(), (size_t) hw::Processor::maxStateBytes - lineBytes);

    hw::Processor reader { kestrine::makeUnit() };
    restore (reader, padded);
    EXPECT_EQ (valueOf (reader, "threshold"), -10.0f);
    EXPECT_EQ (reader.getUserPresetName(), "Notes");
}

TEST (StateChunkLimit, AChunkNearTheLimitKeepsItsSettingsButNotItsPadding)
{
    // The real unit, whose first slot switch adds an inactive slot of sixteen values. A chunk
    // padded to 184 bytes below the largest one the reader takes, in a part the unit would keep
    // if it were short (a view property, or the user preset name, which the inactive slot's
    // preset tag repeats), then a slot switch and three view properties. The padding is more
    // than a restore keeps: the settings come back, and the next save holds them all, the
    // inactive slot too, far within the limit.
    constexpr size_t paddedSize = 1048392;
    static_assert (paddedSize < (size_t) hw::Processor::maxStateBytes);
    const juce::StringArray grown { "traceIn", "traceOut", "traceGr" };

    for (const bool inName : { false, true })
    {
        SCOPED_TRACE (inName ? "user preset name" : "view");
        hw::Processor source { kestrine::makeUnit() };
        drag (source, "threshold", -20.0f);
        drag (source, "mix", 60.0f);
        drag (source, "turbo", 1.0f);
        source.applyPresetTag ("user:My Mix");
        source.setViewProperty ("displayOpen", false);
        source.setViewProperty ("paneMeter", 2);
        learn (source, "mix", 1, 74);
        auto xml = xmlOf (chunkOf (source));
        ASSERT_EQ (xml->getChildByName ("COMPARE")->getNumChildElements(), 0) << "no inactive slot yet";

        const auto pad = [&] (int n)
        {
            if (inName)
                xml->setAttribute ("userPreset", "My Mix " + juce::String::repeatedString ("x", n));
            else
                xml->getChildByName ("HW_VIEW")->setAttribute ("pad", juce::String::repeatedString ("x", n));
            return chunkFromXml (*xml);
        };
        const auto base = pad (0).getSize();
        const auto padded = pad ((int) (paddedSize - base));
        ASSERT_EQ (padded.getSize(), paddedSize);

        hw::Processor proc { kestrine::makeUnit() };
        restore (proc, padded);
        EXPECT_EQ (valueOf (proc, "threshold"), valueOf (source, "threshold")) << "the padded chunk was not taken";
        EXPECT_EQ (proc.getUserPresetName(), inName ? juce::String() : juce::String ("My Mix"));
        EXPECT_EQ (proc.getViewProperty ("pad", "absent"), juce::var ("absent"));

        proc.selectCompareSlot (Slot::B);
        for (const auto& key : grown)
            proc.setViewProperty (key, false);

        const auto next = chunkOf (proc);
        ASSERT_NE (hw::XmlGuard::parseBinary (next.getData(), (int) next.getSize(), aQuarterOfTheBounds()), nullptr);
        EXPECT_LT (next.getSize(), (size_t) hw::Processor::maxStateBytes / 64);

        hw::Processor reader { kestrine::makeUnit() };
        restore (reader, next);
        const auto& all = proc.getParameters();
        for (int i = 0; i < all.size(); ++i)
            EXPECT_NEAR (reader.getParameters()[i]->getValue(), all[i]->getValue(), 1.0e-6f) << i;
        EXPECT_EQ (reader.getCurrentProgram(), proc.getCurrentProgram());
        EXPECT_EQ (reader.getUserPresetName(), proc.getUserPresetName());
        EXPECT_EQ (reader.getCompareSlot(), Slot::B);
        EXPECT_EQ (reader.getOtherSlot(), proc.getOtherSlot());
        EXPECT_FALSE (reader.getOtherSlot().isEmpty());
        EXPECT_EQ (rowsOf (reader.midiLearn()), "74/1/mix");
        for (const auto& key : juce::StringArray { "displayOpen", "paneMeter", "pad", "traceIn", "traceOut", "traceGr" })
            EXPECT_EQ (reader.getViewProperty (key, "absent"), proc.getViewProperty (key, "absent")) << key;
        EXPECT_EQ (reader.getViewProperty ("traceGr", true), juce::var (false));
    }
}

// The framework's writer spells every character beyond ASCII, and <, >, & and ", as a
// reference, and writes back every row it holds: a chunk read with no reference at all, or with
// rows repeated, could be saved past the reader's bounds, and the session lost on its next
// opening. A restore keeps only what saves back far within them; the settings always come back.
TEST (StateChunkLimit, WhatARestoreKeepsSavesBackFarWithinTheReadersBounds)
{
    const hw::XmlLimits limits;
    const auto plain = juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), limits.referencesPerValue + 1);
    const auto rows = [&] (juce::XmlElement& x, int count, std::function<int (int)> ccOf)
    {
        auto& mappings = childOf (x, "MIDI_MAPPINGS");
        for (int i = 0; i < count; ++i)
        {
            auto* row = mappings.createNewChildElement ("MAP");
            row->setAttribute ("cc", ccOf (i));
            row->setAttribute ("ch", 1);
            row->setAttribute ("param", "mix");
        }
    };
    // Rows as many as the guard lets through beside the rest of the chunk.
    const auto manyRows = limits.names / 4 - 24;

    struct Case
    {
        const char* name;
        std::function<void (juce::XmlElement&)> change;
        juce::String userPreset, otherTag, view, mappings; // as kept
    };
    const Case cases[] = {
        { "a user preset name of plain characters", [&] (juce::XmlElement& x)
          { x.setAttribute ("userPreset", plain); },
          "",
          "",
          "1",
          "" },
        { "the other slot's preset name", [&] (juce::XmlElement& x)
          { childOf (childOf (x, "COMPARE"), "OTHER").setAttribute ("preset", "user:" + plain); },
          "",
          "",
          "1",
          "" },
        { "a view value", [&] (juce::XmlElement& x)
          { childOf (x, "HW_VIEW").setAttribute ("displayOpen", plain); },
          "",
          "",
          "absent",
          "" },
        { "one mapping row repeated", [&] (juce::XmlElement& x)
          { rows (x, manyRows, [] (int)
                  { return 7; }); },
          "",
          "",
          "1",
          "7/1/mix" },
        { "one control on many messages", [&] (juce::XmlElement& x)
          { rows (x, manyRows, [] (int i)
                  { return i % 128; }); },
          "",
          "",
          "1",
          juce::String ((manyRows - 1) % 128) + "/1/mix" },
        { "names within the bound", [&] (juce::XmlElement& x)
          {
              x.setAttribute ("userPreset", plain.substring (0, hw::Processor::maxPresetNameLength));
              childOf (x, "HW_VIEW").setAttribute ("displayOpen", "0");
          },
          plain.substring (0, hw::Processor::maxPresetNameLength),
          "",
          "0",
          "" },
    };

    hw::Processor source { kestrine::makeUnit() };
    drag (source, "threshold", -10.0f);
    source.setViewProperty ("displayOpen", true);
    const auto clean = xmlOf (chunkOf (source));
    ASSERT_NE (clean, nullptr);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto xml = std::make_unique<juce::XmlElement> (*clean);
        c.change (*xml);
        // Plain UTF-8, as another writer may have left it: the framework's writes "&#233;".
        const auto chunk = chunkFromText (xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                              .replace ("&#233;", juce::String::fromUTF8 ("\xc3\xa9")));
        ASSERT_NE (hw::XmlGuard::parseBinary (chunk.getData(), (int) chunk.getSize()), nullptr) << "the reader takes the chunk";

        hw::Processor proc { kestrine::makeUnit() };
        restore (proc, chunk);
        EXPECT_EQ (valueOf (proc, "threshold"), -10.0f);
        EXPECT_EQ (proc.getUserPresetName(), c.userPreset);
        EXPECT_EQ (proc.getOtherSlot().tag, c.otherTag);
        EXPECT_EQ (proc.getViewProperty ("displayOpen", "absent").toString(), c.view);
        EXPECT_EQ (rowsOf (proc.midiLearn()), c.mappings);

        // With the other slot filled, as a session goes on.
        proc.selectCompareSlot (Slot::B);
        proc.selectCompareSlot (Slot::A);
        const auto next = chunkOf (proc);
        ASSERT_NE (hw::XmlGuard::parseBinary (next.getData(), (int) next.getSize(), aQuarterOfTheBounds()), nullptr);

        hw::Processor reopened { kestrine::makeUnit() };
        restore (reopened, next);
        EXPECT_EQ (valueOf (reopened, "threshold"), -10.0f);
        EXPECT_EQ (chunkOf (reopened), next);
    }
}

TEST_F (StateChunkTest, ViewKeysTheReaderCannotTakeAreNeverStored)
{
    // The framework's XML reader takes letters beyond ASCII in names only under a C library
    // locale that classifies them (Windows' always does), and a chunk it cannot read loses
    // every setting in it: a session saved on one computer must load on any other.
    makeEverythingDifferent();
#if ! JUCE_WINDOWS
    EXPECT_EQ (juce::parseXML (juce::String::fromUTF8 ("<a h\xc3\xb6he=\"1\"/>")), nullptr);
#endif

    for (auto* key : { "h\xc3\xb6he", "\xe9\x9f\xb3", "two words", "9lives", "-dash", ".dot" })
    {
        const juce::Identifier id (juce::String::fromUTF8 (key));
        proc.setViewProperty (id, 1);
        EXPECT_EQ (proc.getViewProperty (id, "absent"), juce::var ("absent")) << key;
    }

    proc.setViewProperty ("a-b.c_d:e9", 4); // every name character the reader takes
    hw::Processor fresh { makeStateTestUnit (twoPresets()) };
    restore (fresh, chunkOf (proc));
    EXPECT_EQ (valuesOf (fresh), valuesOf (proc));
    EXPECT_EQ (fresh.getViewProperty ("a-b.c_d:e9", 0), juce::var (4));
    EXPECT_EQ (fresh.getViewProperty ("paneMeter", 0), juce::var (2));
}

TEST_F (StateChunkTest, ALearnLandingInsideARestoreBuildsOnTheRestoredBindings)
{
    // The chunk binds controller 1 on channel 1 to "drive" and moves "tone"; the restore is
    // held inside its change of "tone" while a learn of controller 9 for "mode", captured
    // before, completes on another thread.
    hw::Processor source { makeStateTestUnit (twoPresets()) };
    learn (source, "drive", 1, 1);
    drag (source, "tone", 0.5f);
    const auto chunk = chunkOf (source);

    proc.midiLearn().armFor ("mode");
    sendController (proc, 1, 9);

    PauseInside pause (*proc.parameter ("tone"));
    ThreadAt host ([&]
                   { restore (proc, chunk); });
    ASSERT_TRUE (pause.waitUntilPaused());

    ThreadAt timer ([&]
                    { proc.midiLearn().timerCallback(); });
    ASSERT_TRUE (timer.waitUntilStarted());
    pause.resume();
    host.join();
    timer.join();

    // The learn came after the restore, so it adds to the chunk's binding.
    EXPECT_EQ (rowsOf (proc.midiLearn()), "1/1/drive 9/1/mode");
    EXPECT_EQ (proc.midiLearn().getTableEntry (hw::MidiLearn::slotFor (1, 1)), proc.parameter ("drive"));
    EXPECT_EQ (proc.midiLearn().getTableEntry (hw::MidiLearn::slotFor (9, 1)), proc.parameter ("mode"));

    hw::Processor reader { makeStateTestUnit (twoPresets()) };
    restore (reader, chunkOf (proc));
    EXPECT_EQ (rowsOf (reader.midiLearn()), "1/1/drive 9/1/mode");
}

namespace
{
// The view properties the face of each unit uses, as its displays and controls name them.
struct FaceCase
{
    const char* name;
    std::function<hw::UnitSpec()> unit;
    juce::StringArray faceKeys;
};

std::vector<FaceCase> faceCases()
{
    return {
        { "this unit", []
          { return kestrine::makeUnit(); },
          { "displayOpen", "traceIn", "traceOut", "traceGr", "paneMeter" } },
        { "a face with a view-bound control", []
          {
              auto u = makeStateTestUnit();
              u.face.controlsJson = R"({"format": "tf.hw.controls/1", "image": {"width": 100, "height": 50}, "controls": [
                  {"id": "drive", "type": "knob", "param": "drive", "centre": [20, 25], "radius": 5},
                  {"id": "pane", "type": "knob", "param": "view:pane", "centre": [50, 25], "radius": 5}]})";
              u.face.displays = { hw::DisplayKind::EqCurve, hw::DisplayKind::StereoScope };
              return u;
          },
          { "displayOpen", "pane", "tracePre", "tracePost", "traceCurve", "traceStereo" } },
        { "a face with a meter that shows a view property", []
          {
              auto u = makeStateTestUnit();
              u.face.controlsJson = R"({"version": 1, "art": {"width": 100, "height": 50}, "controls": [
                  {"id": "drive", "type": "knob", "param": "drive", "cx": 20, "cy": 25, "r": 5},
                  {"id": "needle", "type": "vu", "source": "view:needleSource", "x": 50, "y": 5, "w": 40, "h": 40}]})";
              return u;
          },
          { "displayOpen", "needleSource" } },
        { "a strip of harmonic bars alone", []
          {
              auto u = makeStateTestUnit();
              u.face.displays = { hw::DisplayKind::HarmonicBars };
              return u;
          },
          { "displayOpen", "traceIn", "traceOut", "traceHarm" } },
    };
}

// The value a crowded view gives the face's key of this index: a whole number, as the editor
// writes, unlike any default.
int faceValue (int index) { return 100 + index; }

// A view element's attributes: short distinct names that no face uses, as many as asked, then
// the face's keys with values unlike their defaults, last.
juce::String crowdedView (int others, const juce::StringArray& faceKeys)
{
    const juce::String first ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_");
    const juce::String rest = first + "0123456789-.";
    juce::MemoryOutputStream out;
    out << "<HW_VIEW";

    int made = 0;
    for (int length = 1; made < others; ++length)
    {
        std::vector<int> digit ((size_t) length, 0);
        for (bool more = true; more && made < others; ++made)
        {
            out << " " << juce::String::charToString (first[digit[0]]);
            for (int k = 1; k < length; ++k)
                out << juce::String::charToString (rest[digit[(size_t) k]]);
            out << "=\"1\"";

            // Next name of this length: the last character fastest.
            more = false;
            for (int k = length - 1; k >= 0 && ! more; --k)
            {
                const int base = k == 0 ? first.length() : rest.length();
                if (++digit[(size_t) k] < base)
                    more = true;
                else
                    digit[(size_t) k] = 0;
            }
        }
    }

    for (int i = 0; i < faceKeys.size(); ++i)
        out << " " << faceKeys[i] << "=\"" << faceValue (i) << "\"";

    out << "/>";
    return out.toString();
}
} // namespace

TEST (StateChunkView, AViewCarryingAGreatManyPropertiesKeepsTheFacesOwnAndNoMoreThanTheBound)
{
    // Far more than a restore keeps, and few enough names for the reader to take the chunk.
    constexpr int others = hw::XmlLimits {}.names / 2;
    static_assert (others > 4 * hw::Processor::maxViewProperties);

    for (const auto& c : faceCases())
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (hw::editorViewKeys (c.unit()), c.faceKeys);

        hw::Processor source { c.unit() };
        auto text = xmlOf (chunkOf (source))->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
        const auto view = text.indexOf ("<HW_VIEW");
        ASSERT_GE (view, 0) << text;
        text = text.substring (0, view) + crowdedView (others, c.faceKeys) + text.substring (text.indexOf (view, "/>") + 2);

        const auto chunk = chunkFromText (text);
        ASSERT_LE (chunk.getSize(), (size_t) hw::Processor::maxStateBytes);
        {
            const auto xml = xmlOf (chunk);
            ASSERT_NE (xml, nullptr);
            ASSERT_EQ (xml->getChildByName ("HW_VIEW")->getNumAttributes(), others + c.faceKeys.size()) << "the chunk carries them all";
        }

        hw::Processor proc { c.unit() };
        restore (proc, chunk);

        for (int i = 0; i < c.faceKeys.size(); ++i)
            EXPECT_EQ (proc.getViewProperty (c.faceKeys[i], {}), juce::var (faceValue (i))) << c.faceKeys[i];

        // The others that are kept are the first ones of the chunk.
        EXPECT_EQ (proc.getViewProperty ("a", {}), juce::var (1));
        EXPECT_EQ (proc.getViewProperty ("b", {}), juce::var (1));

        // The next save holds no more than the bound, the face's keys among them, and hands on
        // nothing more.
        const auto saved = chunkOf (proc);
        const auto xml = xmlOf (saved);
        ASSERT_NE (xml, nullptr);
        const auto* kept = xml->getChildByName ("HW_VIEW");
        ASSERT_NE (kept, nullptr);
        EXPECT_EQ (kept->getNumAttributes(), hw::Processor::maxViewProperties);
        for (int i = 0; i < c.faceKeys.size(); ++i)
            EXPECT_EQ (kept->getIntAttribute (c.faceKeys[i]), faceValue (i)) << c.faceKeys[i];

        hw::Processor again { c.unit() };
        restore (again, saved);
        EXPECT_EQ (chunkOf (again), saved) << "a restored save saves the same";
    }
}
