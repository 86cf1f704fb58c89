#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

namespace kestrine
{

/** Bytes of the embedded resource called exactly `name` ("controls.json", "knob.png", ...);
    sets sizeOut to its byte count. Null for any other name, sizeOut then untouched. Any thread. */
const unsigned char* data (const juce::String& name, int& sizeOut);

/** The embedded image called `name`, decoded once and shared through juce::ImageCache; an
    invalid image for an unknown name. Message thread (the image cache is a shared singleton). */
juce::Image image (const juce::String& name);

} // namespace kestrine
