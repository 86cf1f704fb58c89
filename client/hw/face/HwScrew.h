#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tallowfen::hw
{

constexpr float screwSize = 10.0f; // a screw head's diameter, px

/** A slotted screw head, screwSize across, with its bounds' top-left corner at (x, y): the
    heads that hold the tray and the analysis strip. Message thread. */
void paintScrew (juce::Graphics& g, float x, float y);

} // namespace tallowfen::hw
