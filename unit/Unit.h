#pragma once

#include "HwUnitDefinition.h"

namespace kestrine
{

/** The complete definition of the TF-RK Bus Comp: product texts, the fifteen parameters, the
    factory preset, the port factory, the face bindings, displays and embedded art. Pure: reads
    only the embedded resources. Any thread. */
tallowfen::hw::UnitSpec makeUnit();

} // namespace kestrine
