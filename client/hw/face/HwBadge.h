#pragma once

#include "HwFaceLayout.h"
#include "HwTheme.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <vector>

namespace tallowfen::hw
{

/** The lines of a brand badge, built from its kind and stacked inside its rectangle. Building
    and stacking are pure so that sizes and places can be checked without drawing. Message
    thread (fonts and the image cache). */
namespace badge
{
    /** One line of a badge. */
    struct Part
    {
        float height = 0.0f; // line height, px
        float gap = 0.0f; // space above the line, px
        juce::String text; // what the line shows; empty for the word mark
        std::function<void (juce::Graphics&, juce::Rectangle<float>)> draw; // draws the line into its box
    };

    /** The lines of a badge `h` pixels high, in the order they stack. Emblems and vertical
        texts draw directly and have none. */
    std::vector<Part> partsOf (const FaceLayout::Badge& badge, float h, const Theme& theme,
                               const juce::String& model, const juce::String& description);

    /** Where each line goes inside rect: stacked top to bottom, the block placed by valign
        ("top", "bottom", else centred). */
    std::vector<juce::Rectangle<float>> stack (const std::vector<Part>& parts, juce::Rectangle<float> rect,
                                               const juce::String& valign);

    /** Whether the badge shows a tagline under its name. */
    bool hasTagline (const FaceLayout::Badge& badge, float h);
} // namespace badge

/** Paints a badge into rect (faceplate pixels) in the badge's ink: its lines, or its emblem or
    vertical text. model and description are the product's. */
void paintBadge (juce::Graphics& g, const FaceLayout::Badge& badge, juce::Rectangle<float> rect, const Theme& theme,
                 const juce::String& model, const juce::String& description);

} // namespace tallowfen::hw
