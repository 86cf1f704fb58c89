#pragma once

#include "HwUnitDefinition.h"

#include <vector>

namespace kestrine
{

/** The unit's fifteen parameters in host order: ids, names, ranges, defaults, labels, help,
    captions and groups. The one place their ranges live: the port reads them from here too.
    Pure; any thread. */
std::vector<tallowfen::hw::ParamSpec> makeParameters();

} // namespace kestrine
