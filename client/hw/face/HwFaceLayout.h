#pragma once

#include "HwControlSpec.h"
#include "HwUnitDefinition.h"

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <map>

namespace tallowfen::hw
{

/** A unit's front panel read from its face-layout JSON: the art's name and size, the panel in
    millimetres, the brand zones and badges painted over the art, and one ControlSpec per
    control. Reading never fails: every problem becomes a sentence in `problems` and reading
    carries on. A plain value; built once per editor on the message thread, then only read. */
struct FaceLayout
{
    /** A place on the art that held a brand element on the hardware. */
    struct Zone
    {
        juce::String id; // "logo", "badge", "meter_face", ...
        juce::String was; // what the hardware showed there, free text
        juce::Rectangle<float> rect; // art pixels
    };

    /** A brand badge painted over the art (name plate, emblem, text label). */
    struct Badge
    {
        juce::String id; // the zone it covers
        juce::String kind; // "wordmark", "nameplate", "name", "text", "desc", "inline", "vtext", "emblem"
        juce::String align { "left" }; // "left", "center" or "right"
        juce::String valign; // "top", "bottom", anything else centres
        juce::String text; // text of a "text" badge
        juce::String taglineText; // tagline in place of the description
        juce::String tagline { "false" }; // "true", "false" or "auto"
        juce::String font; // font family name; empty for the theme's font
        juce::String direction; // "vtext" reading direction: "up" or "down"
        juce::String textValue; // "vtext" text in place of the description
        bool inkAuto = false; // the faceplate picks the ink from the art under the badge
        float wordmarkFrac = -1.0f, nameFrac = -1.0f, textFrac = -1.0f; // fractions of the height; < 0 = default
        float descFrac = -1.0f, spacing = -1.0f, opacity = -1.0f; // < 0 = default
        juce::Colour ink { 0x00000000 }; // ink colour unless inkAuto
        juce::Rectangle<float> rect; // art pixels
    };

    /** The format tag of the layouts this reader understands. */
    static constexpr const char* formatTag = "tf.hw.controls/1";

    int32_t version = 0; // 1 for the tagged form, else the legacy "version"; 0 before reading
    juce::String format; // the "format" text as read
    juce::Array<Zone> zones; // file order
    juce::Array<Badge> badges; // file order
    juce::Point<float> panelMm; // panel width and height, mm; (0, 0) when not given
    juce::String art; // resource name of the panel art
    float width = 0.0f, height = 0.0f; // art size, art pixels; 0 when not given
    float scale = 2.0f; // art pixels per unscaled editor pixel; >= 1 after the tagged form
    juce::Array<ControlSpec> controls; // file order, controls of an unknown type left out
    juce::StringArray problems; // problem sentences in the order found

    /** Reads a face-layout text. paramIds: the parameters controls may name (the unit's in definition
        order, then "bypass"); bindings: the unit's control id -> binding, applied to the tagged
        form only. Never throws; at worst an empty layout with its problems. Any thread. */
    static FaceLayout parse (const juce::String& json,
                             const juce::StringArray& paramIds,
                             const std::map<juce::String, FaceSpec::Binding>& bindings);

    /** Checks the art size and every control against paramIds, appending problems. */
    void validate (const juce::StringArray& paramIds);

    /** The view properties its controls are bound to or take a meter's mode from, in control
        order, each once. Any thread. */
    juce::StringArray viewProperties() const;

    /** The first control with this id, or null. */
    const ControlSpec* find (const juce::String& id) const;
};

} // namespace tallowfen::hw
