#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tallowfen::hw
{

// The maker's marks, decoded from the embedded brand resources through juce::ImageCache, so
// that repeated calls share one image. An image that cannot be decoded comes back invalid and
// callers skip drawing it. Message thread (the image cache is a shared singleton).

/** The word mark in white, 987 x 101 pixels with alpha. */
juce::Image brandWordmark();

/** The word mark in black ink, 987 x 101 pixels with alpha. */
juce::Image brandWordmarkInk();

/** The maker's mark, light on transparency, 512 x 512 pixels. */
juce::Image brandMark();

} // namespace tallowfen::hw
