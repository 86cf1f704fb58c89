#pragma once

#include "HwUnitDefinition.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace tallowfen::hw
{

/** The host parameters for a unit: one per usable definition, in definition order, then the "bypass" toggle.

    A spec is skipped (no parameter, no message) when its kind is unknown, when a continuous
    range is empty or reversed (min >= max, or a taper whose first and last values are equal),
    or when a choice has fewer than two labels. Message thread, once per processor.
*/
juce::AudioProcessorValueTreeState::ParameterLayout makeLayout (const std::vector<ParamSpec>& specs);

/** True when makeLayout makes a parameter for spec. Any thread. */
bool isUsableSpec (const ParamSpec& spec);

} // namespace tallowfen::hw
