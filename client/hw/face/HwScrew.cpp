/*
 * Paints a screw head as a disc with a radial gradient lit from near its top-left, then fills a
 * thin slot across the disc's centre.
 */
#include "HwScrew.h"

#include "HwTheme.h"

namespace tallowfen::hw
{

void paintScrew (juce::Graphics& g, float x, float y)
{
    g.setGradientFill (juce::ColourGradient (fixedColour::screwLight, x + 3.5f, y + 3.0f, fixedColour::screwDark, x + screwSize, y + screwSize, true));
    g.fillEllipse (x, y, screwSize, screwSize);

    juce::Path slot;
    slot.addRectangle (-3.5f, -0.6f, 7.0f, 1.2f);
    // The slot is built around the origin, so the rotation turns it about its own centre before
    // the translation moves it onto the disc.
    slot.applyTransform (juce::AffineTransform::rotation (-0.61f).translated (x + screwSize / 2.0f, y + screwSize / 2.0f));
    g.setColour (fixedColour::screwSlot);
    g.fillPath (slot);
}

} // namespace tallowfen::hw
