/*
 * Decodes each of the three brand PNGs from embedded binary data through juce::ImageCache, which
 * keeps the decoded images so later calls reuse them.
 */
#include "HwBrand.h"

#include "TallowHwBrand.h"

namespace tallowfen::hw
{

juce::Image brandWordmark()
{
    return juce::ImageCache::getFromMemory (TallowHwBrand::tallowfenwordmarkwhite_png, TallowHwBrand::tallowfenwordmarkwhite_pngSize);
}

juce::Image brandWordmarkInk()
{
    return juce::ImageCache::getFromMemory (TallowHwBrand::tallowfenwordmarkblack_png, TallowHwBrand::tallowfenwordmarkblack_pngSize);
}

juce::Image brandMark()
{
    return juce::ImageCache::getFromMemory (TallowHwBrand::tallowfenmark_png, TallowHwBrand::tallowfenmark_pngSize);
}

} // namespace tallowfen::hw
