#pragma once

#include "HwUnitDefinition.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>

namespace tallowfen::hw
{

/** The face art called `name`, decoded from the unit's `artData` once and shared through
    juce::ImageCache; an invalid image when the unit has no art of that name. Message thread (the
    image cache is a shared singleton). */
juce::Image loadArt (const FaceSpec& face, const juce::String& name);

/** loadArt bound to `face`, which must outlive it; empty when the unit has no art at all, so
    controls fall back to their vector drawing. Message thread. */
std::function<juce::Image (const juce::String&)> artLoader (const FaceSpec& face);

} // namespace tallowfen::hw
