#pragma once

#include "HwPort.h"

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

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
    juce::String id;              // state type, preset product attribute, update manifest key
    juce::String modelCode;       // shown to users; preset product name and folder
    juce::String name;            // product name
    juce::String description;     // one-line description
    juce::String presetExtension; // user preset extension, with its dot
    juce::String manualUrl;       // address of the manual page
    juce::String version;         // version text
};

/** One unit parameter; values are in display units. */
struct ParamSpec
{
    enum Kind : int32_t { continuous = 0, choice = 1, toggle = 2 };

    juce::String id;
    juce::String name;
    int32_t kind = continuous; // any other value: the layout skips the spec
    float min = 0.0f;
    float max = 1.0f;
    float defaultValue = 0.0f; // choice: an index (truncated); toggle: on at >= 0.5
    juce::String unit;         // ":" glues to the number, anything else follows a space
    int32_t decimals = 1;      // <= 0 prints a whole number
    juce::StringArray choices;
    juce::String help;
    juce::String label;        // short caption on faces and in the advanced strip
    juce::String group;        // sort group in the advanced strip
    juce::String textAtMin;    // value text at or below min when not empty
    juce::String badge;        // toggle badge on the face
    float skew = 1.0f;
    float interval = 0.0f;
    std::vector<std::pair<float, float>> taper;         // (position 0..1, value); >= 2 points replace the range
    juce::String secondaryUnit;
    std::vector<std::pair<double, double>> readoutMap;  // (value, read-out); >= 2 points add a read-out
    bool readoutLog = false;
    bool readoutOnly = false;
};

/** A factory preset; parameters not listed take their defaults. */
struct Preset
{
    juce::String name; // " / " places it in a submenu group
    std::vector<std::pair<juce::String, float>> values;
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

/** How the faceplate and the analysis strip present a unit. */
struct FaceSpec
{
    struct Binding
    {
        juce::String paramId;   // empty leaves the control unbound
        bool invert = false;    // shows and sets the inverse of a toggle
        juce::StringArray modes;
        int32_t defaultPosition = 0;
        float onValue = -1.0f;
        juce::String shiftParam;
        int32_t bitMask = 0;
        bool lampParam = false;
    };

    struct EqBand
    {
        juce::String name, tag;
        juce::uint32 colour = 0;
        juce::String freqParam, gainParam, qParam, shapeParam, enableParam, extraParam;
        float fixedHz = 0.0f;
        std::vector<float> hzTable;
        bool dial = false;
    };

    struct ResponseTag
    {
        juce::String label;
        float lowHz = 0.0f, highHz = 0.0f;
        bool flag = false;
    };

    struct ResponsePart
    {
        juce::String name;
        juce::StringArray zeroParams; // set to 0 to measure this part's curve
        std::vector<ResponseTag> tags;
    };

    std::map<juce::String, Binding> bindings; // face control id -> binding
    juce::String controlsJson;
    std::function<juce::Image (const juce::String&)> imageLoader;
    std::vector<DisplayKind> displays;
    juce::String meterSource { "gr" };
    float grScaleDb = 0.0f;
    juce::String modeLine;
    std::vector<std::pair<juce::String, juce::String>> readoutLines; // (label, value template)
    juce::String themeJson;
    std::vector<EqBand> eqBands;
    float curveRangeDb = 18.0f;
    std::vector<ResponsePart> responseParts;
    float responseSeconds = 0.0f; // <= 0 means 0.3 s
    juce::StringArray readoutParams;
};

/** The product definition handed from a unit to the framework. */
struct UnitSpec
{
    ProductInfo product;
    std::vector<ParamSpec> params;
    std::vector<Preset> presets;
    std::function<std::unique_ptr<Port>()> portFactory; // any thread; every call an independent port
    FaceSpec face;
    bool monoSilentRight = true; // one-channel block: right input silent (else a copy of left)
    bool portTakesMono = false;  // one-channel block: no right channel at all; wins over monoSilentRight
};

} // namespace tallowfen::hw
