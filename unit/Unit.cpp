#include "Unit.h"

#include "KestrinePort.h"
#include "UnitResources.h"

namespace kestrine
{
namespace
{
    using tallowfen::hw::DisplayKind;
    using tallowfen::hw::FaceSpec;
    using tallowfen::hw::ParamSpec;
    using tallowfen::hw::UnitSpec;

    // The manual lives on the maker's download host.
    constexpr const char* manualUrl = "https://downloads.tallowfen.com/manuals/tf-rk-bus-comp/";

    // Shown on the read-outs display; the separators are " · " (U+00B7).
    constexpr const char* modeLineUtf8 = "RATIO {ratio|1.5|2|3|4|5|10} \xc2\xb7 ATK {attack|.1|.3|1|3|10|30} "
                                         "\xc2\xb7 {release|REL .1|REL .3|REL .6|REL 1.2|AUTO}";

    // Full scale of the gain-reduction read-outs and history, in dB.
    constexpr float grScaleDb = 12.0f;

    ParamSpec continuous (const char* id, const char* name, float min, float max, float def, const char* unit, int decimals, const char* help)
    {
        ParamSpec p;
        p.id = id;
        p.name = name;
        p.kind = ParamSpec::continuous;
        p.min = min;
        p.max = max;
        p.defaultValue = def;
        p.unit = unit;
        p.decimals = decimals;
        p.help = help;
        return p;
    }

    ParamSpec choice (const char* id, const char* name, const juce::StringArray& labels, const char* help)
    {
        ParamSpec p;
        p.id = id;
        p.name = name;
        p.kind = ParamSpec::choice;
        p.min = 0.0f;
        p.max = (float) (labels.size() - 1);
        p.defaultValue = 0.0f;
        p.decimals = 0;
        p.choices = labels;
        p.help = help;
        return p;
    }

    ParamSpec toggle (const char* id, const char* name, const char* badge, const char* help)
    {
        ParamSpec p;
        p.id = id;
        p.name = name;
        p.kind = ParamSpec::toggle;
        p.min = 0.0f;
        p.max = 1.0f;
        p.defaultValue = 0.0f;
        p.decimals = 0;
        p.badge = badge;
        p.help = help;
        return p;
    }

    juce::String resourceText (const char* name)
    {
        int size = 0;
        if (const auto* bytes = data (name, size))
            return juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes), size);
        return {};
    }

    FaceSpec::Binding bind (const char* paramId, bool invert = false)
    {
        FaceSpec::Binding b;
        b.paramId = paramId;
        b.invert = invert;
        return b;
    }

} // namespace

UnitSpec makeUnit()
{
    UnitSpec u;

    u.product.id = "Kestrine";
    u.product.modelCode = "TF-RK";
    u.product.name = "TF-RK Bus Comp";
    u.product.description = "Console Bus Compressor";
    u.product.presetExtension = ".kestrinepreset";
    u.product.manualUrl = manualUrl;
    u.product.version = "1.0.1";

    u.params = {
        continuous ("threshold", "Threshold", -15.0f, 15.0f, 15.0f, "", 1, "Where compression starts: turn it down for more. -15 to +15 on the dial: the "
                                                                           "detector's -40 dB to -5 dB."),
        choice ("attack", "Attack", { ".1 ms", ".3 ms", "1 ms", "3 ms", "10 ms", "30 ms" }, "How fast the compressor clamps down: fast catches transients, slow lets them punch "
                                                                                            "through."),
        choice ("ratio", "Ratio", { "1.5:1", "2:1", "3:1", "4:1", "5:1", "10:1" }, "How strongly the level over the threshold is reduced: 2:1 and 4:1 glue a mix, 10:1 "
                                                                                   "limits."),
        choice ("release", "Release", { ".1 s", ".3 s", ".6 s", "1.2 s", "Auto" }, "How fast it lets go: short pumps with the beat, long holds the mix steady."),
        continuous ("makeup", "Make-Up", 0.0f, 15.0f, 0.0f, "dB", 1, "Gain after the compressor, to bring the level back up."),
        continuous ("mix", "Mix", 0.0f, 100.0f, 100.0f, "%", 0, "Blends the compressed signal with the dry input, for parallel compression."),
        continuous ("scHpf", "Sidechain HPF", 20.0f, 500.0f, 20.0f, "Hz", 0, "Keeps the low end from driving the compressor; the filter sits above the reading "
                                                                             "(about 120 Hz at 20, 20 Hz with TURBO). Raise it so the kick and bass pump the mix "
                                                                             "less."),
        continuous ("boost", "Detector Boost", 0.0f, 10.0f, 0.0f, "dB", 1, "Drives the detector's saturation harder: the compressor reacts more to dense "
                                                                           "material."),
        continuous ("mid", "Detector Mid", -6.0f, 6.0f, 0.0f, "dB", 1, "A mid band (1.6 kHz) in the detector: more or less reaction to vocals and snares."),
        continuous ("high", "Detector High", 0.0f, 100.0f, 100.0f, "", 0, "How loud the detector hears the signal, the top end most: turn it down and the "
                                                                          "compressor works harder, mostly on bright sounds."),
        continuous ("transMix", "Transient Mix", 0.0f, 100.0f, 0.0f, "%", 0, "Blends a transient detector into the sidechain: the compressor answers attacks "
                                                                             "more than sustain."),
        continuous ("transTilt", "Transient Tilt", -6.0f, 6.0f, 0.0f, "", 1, "Shapes the transient detector: toward attacks or toward the tail."),
        toggle ("turbo", "Turbo", "TURBO", "Links the two channels' detectors and moves the sidechain filter and mid band: a "
                                           "tighter, more aggressive grip."),
        toggle ("xformer", "Transformer", "XFMR", "Puts the input and output transformers' saturation in the path."),
        choice ("quality", "Quality", { "1x", "2x" }, "2x runs the gain stage oversampled: cleaner when it works hard; 64 samples of "
                                                      "latency."),
    };

    // Captions and groups of the parameters that live in the advanced strip, in spec order.
    const std::pair<const char*, const char*> captions[] = {
        { "MIX", "level" },
        { "SC HPF", "sidechain" },
        { "BOOST", "tone" },
        { "MID", "tone" },
        { "HIGH", "tone" },
        { "TRANS MIX", "transient" },
        { "TRANS TILT", "transient" },
        { "TURBO", "character" },
        { "XFORMER", "character" },
        { "QUALITY", "character" },
    };
    constexpr size_t firstStripParam = 5;
    for (size_t i = 0; i < std::size (captions); ++i)
    {
        u.params[firstStripParam + i].label = captions[i].first;
        u.params[firstStripParam + i].group = captions[i].second;
    }

    tallowfen::hw::Preset init;
    init.name = "Init";
    u.presets.push_back (std::move (init));

    u.portFactory = []() -> std::unique_ptr<tallowfen::hw::Port>
    { return std::make_unique<KestrinePort>(); };

    u.monoSilentRight = true;

    u.face.controlsJson = resourceText ("controls.json");
    u.face.bindings = {
        { "threshold", bind ("threshold") },
        { "makeup", bind ("makeup") },
        { "attack", bind ("attack") },
        { "ratio", bind ("ratio") },
        { "release", bind ("release") },
        { "comp_in", bind ("bypass", true) },
        { "sc_in", bind ("") },
        { "gr", bind ("gr") },
    };
    u.face.imageLoader = [] (const juce::String& name)
    { return image (name); };
    u.face.themeJson = resourceText ("theme.json");
    u.face.displays = { DisplayKind::Readouts, DisplayKind::GrHistory, DisplayKind::Transfer, DisplayKind::Needle };
    u.face.meterSource = "gr";
    u.face.modeLine = juce::String::fromUTF8 (modeLineUtf8);
    u.face.grScaleDb = grScaleDb;

    return u;
}

} // namespace kestrine
