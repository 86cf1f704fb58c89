#pragma once

#include "HwPort.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace tallowfen::hw
{

/** Id of the bypass parameter appended after the unit's own parameters. */
inline const juce::String bypassId { "bypass" };

/** Product identity and texts. */
struct ProductInfo
{
    juce::String id; // state type, preset product attribute, update manifest key
    juce::String modelCode; // shown to users; preset product name and folder
    juce::String name; // product name
    juce::String description; // one-line description
    juce::String presetExtension; // user preset extension, with its dot
    juce::String manualUrl; // address of the manual page
    juce::String version; // version text
};

/** One unit parameter; values are in display units. */
struct ParamSpec
{
    enum Kind : int32_t
    {
        continuous = 0,
        choice = 1,
        toggle = 2
    };

    juce::String id; // parameter id: host, state, presets, MIDI mappings, bindings
    juce::String name; // name shown to hosts
    int32_t kind = continuous; // any other value: the layout makes no parameter of it
    float min = 0.0f; // minimum; a choice's first index (0)
    float max = 1.0f; // maximum; a choice's last index
    float defaultValue = 0.0f; // choice: an index (truncated); toggle: on at >= 0.5
    juce::String unit; // ":" glues to the number, anything else follows a space
    int32_t decimals = 1; // <= 0 prints a whole number
    juce::StringArray choices; // choice labels in index order
    juce::String help; // tooltip and info-bar text
    juce::String label; // short caption on faces and in the advanced strip
    juce::String group; // sort group in the advanced strip
    juce::String textAtMin; // value text at or below min when not empty
    juce::String badge; // toggle badge on the face
    float skew = 1.0f; // continuous range skew, 1 = linear
    float interval = 0.0f; // continuous range step, 0 = continuous
    std::vector<std::pair<float, float>> taper; // (position 0..1, value); >= 2 points replace the range
    juce::String secondaryUnit; // unit of the secondary read-out
    std::vector<std::pair<double, double>> readoutMap; // (value, read-out); >= 2 points add a read-out
    bool readoutLog = false; // interpolate readoutMap in log10 of the read-out
    bool readoutOnly = false; // the mapped read-out replaces the primary value text
};

/** A factory preset; parameters not listed take their defaults. */
struct Preset
{
    static constexpr const char* groupSeparator = " / "; // a name's group comes before it, its label after

    juce::String name; // " / " places it in a submenu group
    std::vector<std::pair<juce::String, float>> values; // (parameter id, value in display units)
};

/** Analysis-strip display kinds; any other value makes no display. */
enum class DisplayKind : int32_t
{
    Readouts = 0,
    GrHistory = 1,
    Transfer = 2,
    EqCurve = 3,
    Envelope = 4,
    Harmonics = 5,
    Needle = 6,
    ProcessCurve = 7,
    StereoScope = 8,
    ParamReadouts = 9,
    Waveform = 10,
    Waveshaper = 11,
    HarmonicBars = 12
};

/** The bytes of one embedded art file, as stored (PNG); the face side decodes them. The bytes
    live as long as the program. */
struct ArtBytes
{
    const void* data = nullptr; // first byte, or null when there is no such file
    size_t size = 0; // byte count
};

/** How the faceplate and the analysis strip present a unit. */
struct FaceSpec
{
    struct Binding
    {
        juce::String paramId; // empty leaves the control unbound
        bool invert = false; // shows and sets the inverse of a toggle
        juce::StringArray modes; // mode names of a meter
        int32_t defaultPosition = 0; // default position index (view-bound controls)
        float onValue = -1.0f; // normalised value a click selects and lights at; < 0 = none
        juce::String shiftParam; // parameter a Shift-click switches on
        int32_t bitMask = 0; // > 0: bits of a discrete index this control switches
        bool lampParam = false; // a lamp bound here keeps its parameter
    };

    struct EqBand
    {
        juce::String name, tag; // band name and its short tag
        juce::uint32 colour = 0; // ARGB
        juce::String freqParam, gainParam, qParam, shapeParam, enableParam, extraParam; // parameter ids
        float fixedHz = 0.0f; // Hz when there is no frequency parameter
        std::vector<float> hzTable; // Hz per step of a stepped frequency parameter
        bool dial = false; // the gain parameter is a dial, not a gain in dB
    };

    struct ResponseTag
    {
        juce::String label; // tag text
        float lowHz = 0.0f, highHz = 0.0f; // band edges in Hz
        bool flag = false; // tag flag, read by the process-curve display
    };

    struct ResponsePart
    {
        juce::String name; // curve name
        juce::StringArray zeroParams; // set to 0 to measure this part's curve
        std::vector<ResponseTag> tags; // labelled frequency bands
    };

    std::map<juce::String, Binding> bindings; // face control id -> binding
    juce::String controlsJson; // face-layout document
    std::function<ArtBytes (const juce::String&)> artData; // encoded face art by name; empty when missing; any thread
    std::vector<DisplayKind> displays; // analysis-strip displays in strip order
    juce::String meterSource { "gr" }; // source id of the needle meter
    float grScaleDb = 0.0f; // full scale of gain-reduction displays, dB
    juce::String modeLine; // read-outs mode line template
    std::vector<std::pair<juce::String, juce::String>> readoutLines; // (label, value template)
    juce::String themeJson; // theme document
    std::vector<EqBand> eqBands; // bands of the EQ-response display
    float curveRangeDb = 18.0f; // half-height of EQ and process-curve plots, dB
    std::vector<ResponsePart> responseParts; // curves of the process-curve display
    float responseSeconds = 0.0f; // response probe settle time, s; <= 0 means 0.3 s
    juce::StringArray readoutParams; // parameters shown by the parameter read-outs
};

/** The product definition handed from a unit to the framework. */
struct UnitSpec
{
    ProductInfo product; // identity and texts
    std::vector<ParamSpec> params; // host order = order of the values Port::apply receives
    std::vector<Preset> presets; // factory presets, offered as host programs
    std::function<std::unique_ptr<Port>()> portFactory; // any thread; every call an independent port
    FaceSpec face; // faceplate and analysis-strip presentation
    bool monoSilentRight = true; // one-channel block: right input silent (else a copy of left)
    bool portTakesMono = false; // one-channel block: no right channel at all; wins over monoSilentRight
};

} // namespace tallowfen::hw
