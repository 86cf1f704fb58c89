/*
 * Checks the unit description that kestrine::makeUnit builds: product info, every parameter with
 * its range, labels, captions and help, the single preset, face bindings, displays, mode line,
 * embedded face resources and the port factory. Each test builds its own unit and compares its
 * fields with literal tables, so a change to the description has to be matched by a change to a
 * row here. The last test also drives two ports through prepare and apply to show that each keeps
 * its own settings.
 */
#include "Unit.h"
#include "HwFaceArt.h"
#include "KestrinePort.h"

#include <gtest/gtest.h>

using namespace tallowfen::hw;

namespace
{
// Linear search by id. It returns a pointer into u.params, so the pointer is only valid while u
// lives. It returns null when no parameter has that id.
const ParamSpec* findParam (const UnitSpec& u, const juce::String& id)
{
    for (const auto& p : u.params)
        if (p.id == id)
            return &p;
    return nullptr;
}
} // namespace

TEST (Unit, ProductInfo)
{
    const auto u = kestrine::makeUnit();
    EXPECT_EQ (u.product.id, "Kestrine");
    EXPECT_EQ (u.product.modelCode, "TF-RK");
    EXPECT_EQ (u.product.name, "TF-RK Bus Comp");
    EXPECT_EQ (u.product.description, "Console Bus Compressor");
    EXPECT_EQ (u.product.presetExtension, ".kestrinepreset");
    // Only the scheme and the end of the path are fixed here, so the host between them can change
    // without failing this test.
    EXPECT_TRUE (u.product.manualUrl.startsWith ("https://"));
    EXPECT_TRUE (u.product.manualUrl.endsWith ("/manuals/tf-rk-bus-comp/"));
    EXPECT_EQ (u.product.version, TF_VERSION);
}

TEST (Unit, EveryParameterInHostOrder)
{
    struct Row
    {
        const char* id;
        const char* name;
        int kind;
        float min, max, def;
        const char* unit;
        int decimals;
    };
    // The rows follow the order of u.params, which is the order the host sees. Moving a row here,
    // or a parameter in makeUnit, fails the index-by-index comparison below. The kind column holds
    // raw ParamSpec kind values.
    const Row rows[] = {
        { "threshold", "Threshold", 0, -15, 15, 15, "", 1 },
        { "attack", "Attack", 1, 0, 5, 0, "", 0 },
        { "ratio", "Ratio", 1, 0, 5, 0, "", 0 },
        { "release", "Release", 1, 0, 4, 0, "", 0 },
        { "makeup", "Make-Up", 0, 0, 15, 0, "dB", 1 },
        { "mix", "Mix", 0, 0, 100, 100, "%", 0 },
        { "scHpf", "Sidechain HPF", 0, 20, 500, 20, "Hz", 0 },
        { "boost", "Detector Boost", 0, 0, 10, 0, "dB", 1 },
        { "mid", "Detector Mid", 0, -6, 6, 0, "dB", 1 },
        { "high", "Detector High", 0, 0, 100, 100, "", 0 },
        { "transMix", "Transient Mix", 0, 0, 100, 0, "%", 0 },
        { "transTilt", "Transient Tilt", 0, -6, 6, 0, "", 1 },
        { "turbo", "Turbo", 2, 0, 1, 0, "", 0 },
        { "xformer", "Transformer", 2, 0, 1, 0, "", 0 },
        { "quality", "Quality", 1, 0, 1, 0, "", 0 },
    };

    const auto u = kestrine::makeUnit();
    // ASSERT stops the test on a count mismatch, so the indexed loop never reads past either
    // array.
    ASSERT_EQ (u.params.size(), std::size (rows));
    for (size_t i = 0; i < std::size (rows); ++i)
    {
        const auto& p = u.params[i];
        const auto& r = rows[i];
        SCOPED_TRACE (r.id);
        EXPECT_EQ (p.id, r.id);
        EXPECT_EQ (p.name, r.name);
        EXPECT_EQ (p.kind, r.kind);
        EXPECT_EQ (p.min, r.min);
        EXPECT_EQ (p.max, r.max);
        EXPECT_EQ (p.defaultValue, r.def);
        EXPECT_EQ (p.unit, r.unit);
        EXPECT_EQ (p.decimals, r.decimals);
        // Every parameter here is plain and continuous: skew 1, no interval, no taper, no readout
        // map. Each one must still carry help text.
        EXPECT_EQ (p.skew, 1.0f);
        EXPECT_EQ (p.interval, 0.0f);
        EXPECT_TRUE (p.taper.empty());
        EXPECT_TRUE (p.textAtMin.isEmpty());
        EXPECT_TRUE (p.secondaryUnit.isEmpty());
        EXPECT_TRUE (p.readoutMap.empty());
        EXPECT_FALSE (p.help.isEmpty());
        // A choice parameter has one label for each integer from min to max, so it has max + 1
        // labels. Attack, with max 5, needs six, and those six are listed in ChoiceLabels.
        if (p.kind == ParamSpec::choice)
            EXPECT_EQ (p.choices.size(), (int) p.max + 1);
        else
            EXPECT_TRUE (p.choices.isEmpty());
    }
}

TEST (Unit, ChoiceLabels)
{
    const auto u = kestrine::makeUnit();
    // The label arrays are compared whole, so both order and spelling matter. Release's fifth
    // label is Auto rather than a time.
    EXPECT_EQ (findParam (u, "attack")->choices,
               juce::StringArray ({ ".1 ms", ".3 ms", "1 ms", "3 ms", "10 ms", "30 ms" }));
    EXPECT_EQ (findParam (u, "ratio")->choices,
               juce::StringArray ({ "1.5:1", "2:1", "3:1", "4:1", "5:1", "10:1" }));
    EXPECT_EQ (findParam (u, "release")->choices,
               juce::StringArray ({ ".1 s", ".3 s", ".6 s", "1.2 s", "Auto" }));
    EXPECT_EQ (findParam (u, "quality")->choices, juce::StringArray ({ "1x", "2x" }));
}

TEST (Unit, CaptionsGroupsAndBadges)
{
    struct Row
    {
        const char* id;
        const char* label;
        const char* group;
        const char* badge;
    };
    // The five main dials carry no caption, group or badge. Only turbo and xformer have a badge,
    // and xformer's badge differs from its caption.
    const Row rows[] = {
        { "threshold", "", "", "" },
        { "attack", "", "", "" },
        { "ratio", "", "", "" },
        { "release", "", "", "" },
        { "makeup", "", "", "" },
        { "mix", "MIX", "level", "" },
        { "scHpf", "SC HPF", "sidechain", "" },
        { "boost", "BOOST", "tone", "" },
        { "mid", "MID", "tone", "" },
        { "high", "HIGH", "tone", "" },
        { "transMix", "TRANS MIX", "transient", "" },
        { "transTilt", "TRANS TILT", "transient", "" },
        { "turbo", "TURBO", "character", "TURBO" },
        { "xformer", "XFORMER", "character", "XFMR" },
        { "quality", "QUALITY", "character", "" },
    };
    const auto u = kestrine::makeUnit();
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.id);
        const auto* p = findParam (u, r.id);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->label, r.label);
        EXPECT_EQ (p->group, r.group);
        EXPECT_EQ (p->badge, r.badge);
    }
}

TEST (Unit, HelpTextsAreExact)
{
    // Only these five help texts are pinned word for word. The other parameters only have to be
    // non-empty, as EveryParameterInHostOrder checks.
    const std::pair<const char*, const char*> rows[] = {
        { "threshold", "Where compression starts: turn it down for more. -15 to +15 on the dial: the "
                       "detector's -40 dB to -5 dB." },
        { "release", "How fast it lets go: short pumps with the beat, long holds the mix steady." },
        { "scHpf", "Keeps the low end from driving the compressor; the filter sits above the reading "
                   "(about 120 Hz at 20, 20 Hz with TURBO). Raise it so the kick and bass pump the mix "
                   "less." },
        { "high", "How loud the detector hears the signal, the top end most: turn it down and the "
                  "compressor works harder, mostly on bright sounds." },
        { "quality", "2x runs the gain stage oversampled: cleaner when it works hard; 64 samples of "
                     "latency." },
    };
    const auto u = kestrine::makeUnit();
    for (const auto& [id, help] : rows)
        EXPECT_EQ (findParam (u, id)->help, help) << id;
}

TEST (Unit, InitPresetLeavesEveryParameterAtItsDefault)
{
    const auto u = kestrine::makeUnit();
    // The single preset has an empty values map, so loading it changes nothing and each parameter
    // keeps the default from the table in EveryParameterInHostOrder.
    ASSERT_EQ (u.presets.size(), 1u);
    EXPECT_EQ (u.presets[0].name, "Init");
    EXPECT_TRUE (u.presets[0].values.empty());
}

TEST (Unit, MonoFeedsSilenceOnTheRight)
{
    const auto u = kestrine::makeUnit();
    // A mono input is fed to the port as stereo with a silent right channel, rather than passed to
    // the port as a single channel.
    EXPECT_TRUE (u.monoSilentRight);
    EXPECT_FALSE (u.portTakesMono);
}

TEST (Unit, FaceBindings)
{
    struct Row
    {
        const char* control;
        const char* param;
        bool invert;
    };
    // Each face control maps to a parameter id. comp_in drives bypass inverted, sc_in has no
    // parameter, and gr is bound to the same id that meterSource names in DisplaysAndMeter.
    const Row rows[] = {
        { "threshold", "threshold", false },
        { "makeup", "makeup", false },
        { "attack", "attack", false },
        { "ratio", "ratio", false },
        { "release", "release", false },
        { "comp_in", "bypass", true },
        { "sc_in", "", false },
        { "gr", "gr", false },
    };
    const auto u = kestrine::makeUnit();
    // The size check, combined with a find for each row, means the map holds exactly these eight
    // controls and no others.
    ASSERT_EQ (u.face.bindings.size(), std::size (rows));
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.control);
        const auto it = u.face.bindings.find (r.control);
        ASSERT_NE (it, u.face.bindings.end());
        const auto& b = it->second;
        EXPECT_EQ (b.paramId, r.param);
        EXPECT_EQ (b.invert, r.invert);
        EXPECT_TRUE (b.modes.isEmpty());
        EXPECT_EQ (b.defaultPosition, 0);
        EXPECT_EQ (b.onValue, -1.0f);
        EXPECT_TRUE (b.shiftParam.isEmpty());
        EXPECT_EQ (b.bitMask, 0);
        EXPECT_FALSE (b.lampParam);
    }
    // Ties the literal "bypass" in the table above to the shared bypassId constant, so renaming
    // either one fails here.
    EXPECT_EQ (u.face.bindings.at ("comp_in").paramId, bypassId);
}

TEST (Unit, DisplaysAndMeter)
{
    const auto u = kestrine::makeUnit();
    // The vector comparison is ordered, so reordering the displays fails even if the same four are
    // present.
    const std::vector<DisplayKind> expected { DisplayKind::Readouts, DisplayKind::GrHistory, DisplayKind::Transfer, DisplayKind::Needle };
    EXPECT_EQ (u.face.displays, expected);
    EXPECT_EQ (u.face.meterSource, "gr");
    EXPECT_EQ (u.face.grScaleDb, 12.0f);
    EXPECT_TRUE (u.face.readoutLines.empty());
    EXPECT_TRUE (u.face.eqBands.empty());
    EXPECT_EQ (u.face.curveRangeDb, 18.0f);
    EXPECT_TRUE (u.face.responseParts.empty());
    EXPECT_EQ (u.face.responseSeconds, 0.0f);
    EXPECT_TRUE (u.face.readoutParams.isEmpty());
}

TEST (Unit, ModeLineIsUtf8WithMiddleDots)
{
    const auto u = kestrine::makeUnit();
    const juce::String dot = juce::String::charToString ((juce::juce_wchar) 0x00B7);
    const juce::String expected = "RATIO {ratio|1.5|2|3|4|5|10} " + dot + " ATK {attack|.1|.3|1|3|10|30} " + dot
                                  + " {release|REL .1|REL .3|REL .6|REL 1.2|AUTO}";
    // Each braced group starts with a parameter id followed by as many texts as that parameter has
    // choices: six for ratio and attack, five for release.
    EXPECT_EQ (u.face.modeLine, expected);
    // Exactly two separators, each a single U+00B7 code point (two bytes in UTF-8).
    EXPECT_EQ (u.face.modeLine.length(), 105);
    EXPECT_EQ (strlen (u.face.modeLine.toRawUTF8()), 107u);
}

TEST (Unit, FaceTextsComeFromTheEmbeddedResources)
{
    const auto u = kestrine::makeUnit();
    // Only fragments of the JSON texts are checked, so the files can grow without breaking this
    // test.
    EXPECT_TRUE (u.face.controlsJson.contains ("\"tf.hw.controls/1\""));
    EXPECT_TRUE (u.face.themeJson.contains ("\"accent\""));
    ASSERT_TRUE (u.face.artData != nullptr);
    EXPECT_TRUE (tallowfen::hw::loadArt (u.face, "art_bg.png").isValid());
    // Art is looked up by exact name; a near miss gives an invalid image, not a fallback.
    EXPECT_FALSE (tallowfen::hw::loadArt (u.face, "art.png").isValid());
}

TEST (Unit, PortFactoryMakesAnIndependentKestrinePortPerCall)
{
    const auto u = kestrine::makeUnit();
    // Each call must return a new non-null port of the Kestrine type, never a shared instance.
    ASSERT_TRUE (u.portFactory != nullptr);
    auto a = u.portFactory();
    auto b = u.portFactory();
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    EXPECT_NE (a.get(), b.get());
    EXPECT_NE (dynamic_cast<kestrine::KestrinePort*> (a.get()), nullptr);
    EXPECT_NE (dynamic_cast<kestrine::KestrinePort*> (b.get()), nullptr);

    // Settings and modes of one port never reach the other.
    a->prepare (48000.0, 512);
    b->prepare (48000.0, 512);
    // values is sized to the parameter count and indexed by the port's own index constants.
    // Setting quality to 1 selects 2x, which the help text gives as 64 samples of latency.
    std::vector<float> values (u.params.size(), 0.0f);
    values[kestrine::KestrinePort::quality] = 1.0f; // 2x
    a->apply (values.data());
    values[kestrine::KestrinePort::quality] = 0.0f;
    b->apply (values.data());
    EXPECT_EQ (a->latencySamples(), 64);
    EXPECT_EQ (b->latencySamples(), 0);

    // Reference mode is kept per port too: setting it on a leaves b unchanged.
    a->setReference (true);
    EXPECT_TRUE (a->isReference());
    EXPECT_FALSE (b->isReference());
}
