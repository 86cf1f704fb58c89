#pragma once

#include "HwProcessor.h"

namespace tallowfen::hw
{

/** Renders a mode-line template against the processor's current parameter values. A field
    "{id}" shows the parameter's value text; "{id|a|b|c}" picks the label nearest the
    parameter's normalised position (halves to the even neighbour). A field that names no
    parameter vanishes, an unclosed "{" is copied with the rest. Message thread. */
juce::String expandModeLine (const Processor& processor, const juce::String& lineTemplate);

} // namespace tallowfen::hw
