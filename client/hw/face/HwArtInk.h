#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tallowfen::hw
{

// Colours read off the panel art: sparse samples, so the cost never depends on the art's
// resolution. Pure functions of the image; message thread (images are not shared across threads).

namespace artInk
{
    const juce::Colour dark { 0xff222326 }; // zone ink on light art
    const juce::Colour light { 0xffe6e7e8 }; // zone ink on dark art
    const juce::Colour badgeDark { 0xff1e1e20 }; // auto badge ink on light art
    const juce::Colour badgeLight { 0xffededea }; // auto badge ink on dark art
} // namespace artInk

/** The panel's finish: the median, by perceived brightness, of the nearly opaque pixels in a
    band near the top of the art, clear of its left and right eighths; fallback when the art is
    invalid or the band holds no such pixel. */
juce::Colour finishOf (const juce::Image& art, juce::Colour fallback);

/** Ink for a badge whose ink is "auto": from the median luminance of a 4-pixel ring around the
    middle of the badge (rect in art pixels); dark ink without art or samples. */
juce::Colour badgeInkOf (const juce::Image& art, juce::Rectangle<float> rect);

/** Ink for a brand zone (rect in art pixels) from the mean brightness of a 16 x 8 grid over the
    art under it; dark ink for an off-art or transparent zone. The art must be valid. */
juce::Colour zoneInkOf (const juce::Image& art, juce::Rectangle<float> rect);

} // namespace tallowfen::hw
