#pragma once

#include "HwDisplay.h"

namespace tallowfen::hw
{

/** A new display of `kind`, made with the editor's look-and-feel and the unit's face; null for
    a value that names no kind. Message thread. */
std::unique_ptr<Display> makeDisplay (DisplayKind kind, const LookAndFeel& lookAndFeel, const FaceSpec& face);

/** The traces a display of `kind` offers switches for, without making one; none for most kinds.
    Any thread. */
std::vector<Display::TraceKey> traceKeysOf (DisplayKind kind);

} // namespace tallowfen::hw
