#pragma once

#include "HwFaceArt.h"
#include "Unit.h"

namespace kestrine
{

/** The unit's embedded image called `name`, decoded as its faceplate decodes it; invalid for an
    unknown name. Message thread. */
inline juce::Image image (const juce::String& name)
{
    static const auto face = makeUnit().face;
    return tallowfen::hw::loadArt (face, name);
}

} // namespace kestrine
