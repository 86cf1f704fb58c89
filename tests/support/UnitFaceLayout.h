#pragma once

#include "HwFaceLayout.h"
#include "Unit.h"

// The unit's face layout as the editor reads it: its own parameters in definition order, then bypass,
// with the unit's bindings.
inline tallowfen::hw::FaceLayout unitFaceLayout()
{
    const auto unit = kestrine::makeUnit();
    juce::StringArray ids;
    for (const auto& p : unit.params)
        ids.add (p.id);
    ids.add (tallowfen::hw::bypassId);
    return tallowfen::hw::FaceLayout::parse (unit.face.controlsJson, ids, unit.face.bindings);
}
