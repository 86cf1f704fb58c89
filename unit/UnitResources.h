#pragma once

#include <juce_core/juce_core.h>

namespace kestrine
{

/** Bytes of the embedded resource called exactly `name` ("controls.json", "knob.png", ...);
    sets sizeOut to its byte count. Null for any other name, sizeOut then untouched. Any thread. */
const unsigned char* data (const juce::String& name, int& sizeOut);

} // namespace kestrine
