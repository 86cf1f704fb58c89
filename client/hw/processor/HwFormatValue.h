#pragma once

#include "HwUnitDefinition.h"

#include <juce_core/juce_core.h>

namespace tallowfen::hw
{

/** Text shown for a continuous or choice value that is not a number (NaN) or not finite. */
inline const juce::String invalidValueText { "--" };

/** The one value-to-text rule for parameters: host value strings, tooltips and read-outs.

    value is in display units. Pure; any thread.
*/
juce::String formatValue (const ParamSpec& spec, float value);

} // namespace tallowfen::hw
