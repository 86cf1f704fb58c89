/*
 * Assembles the unit's whole definition. It sets the product texts, the parameter list, one Init
 * preset and a factory for the processing port. It also builds the face: controls and theme text
 * read from embedded resources, bindings from face controls to parameter ids, an art loader, four
 * displays, the gain-reduction meter source and the mode line.
 */
#include "Unit.h"

#include "KestrinePort.h"
#include "Parameters.h"
#include "UnitResources.h"

namespace kestrine
{
namespace
{
    using tallowfen::hw::DisplayKind;
    using tallowfen::hw::FaceSpec;
    using tallowfen::hw::UnitSpec;

    // The manual lives on the maker's download host.
    constexpr const char* manualUrl = "https://downloads.tallowfen.com/manuals/tf-rk-bus-comp/";

    // Shown on the read-outs display; the separators are " · " (U+00B7).
    constexpr const char* modeLineUtf8 = "RATIO {ratio|1.5|2|3|4|5|10} \xc2\xb7 ATK {attack|.1|.3|1|3|10|30} "
                                         "\xc2\xb7 {release|REL .1|REL .3|REL .6|REL 1.2|AUTO}";

    // Full scale of the gain-reduction read-outs and history, in dB.
    constexpr float grScaleDb = 12.0f;

    // A missing resource gives an empty string, so an absent controls.json or theme.json yields
    // empty text rather than an error.
    juce::String resourceText (const char* name)
    {
        int size = 0;
        if (const auto* bytes = data (name, size))
            return juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes), size);
        return {};
    }

    // invert is set only for comp_in, which binds to the bypass parameter.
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

    u.params = makeParameters();

    tallowfen::hw::Preset init;
    init.name = "Init";
    u.presets.push_back (std::move (init));

    // Each call makes a new port, so every caller owns its own instance.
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
    // An unknown art name gives null bytes and size 0. This relies on the null check, not on size,
    // because data leaves size untouched on a miss.
    u.face.artData = [] (const juce::String& name)
    {
        int size = 0;
        const auto* bytes = data (name, size);
        return tallowfen::hw::ArtBytes { bytes, bytes != nullptr ? static_cast<size_t> (size) : 0 };
    };
    u.face.themeJson = resourceText ("theme.json");
    u.face.displays = { DisplayKind::Readouts, DisplayKind::GrHistory, DisplayKind::Transfer, DisplayKind::Needle };
    u.face.meterSource = "gr";
    u.face.modeLine = juce::String::fromUTF8 (modeLineUtf8);
    u.face.grScaleDb = grScaleDb;

    return u;
}

} // namespace kestrine
