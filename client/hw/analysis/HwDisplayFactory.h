#pragma once

#include "HwDisplay.h"

namespace tallowfen::hw
{

/** A new display of `kind`, made with the editor's look-and-feel and the unit's face; null for
    a value that names no kind. Message thread. */
std::unique_ptr<Display> makeDisplay (DisplayKind kind, const LookAndFeel& lookAndFeel, const FaceSpec& face);

} // namespace tallowfen::hw
