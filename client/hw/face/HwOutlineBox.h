#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tallowfen::hw
{

/** Where a 1-pixel outline of box goes: half a pixel in on every side (never narrower than
    nothing), so the stroke covers whole pixels just inside the box instead of smearing across
    its edges. Any thread; pure. */
inline juce::Rectangle<float> outlineBox (juce::Rectangle<float> box) noexcept
{
    return box.reduced (0.5f);
}

} // namespace tallowfen::hw
