/*
 * Picks colours from panel art by sampling sparse pixel grids through read-only BitmapData.
 * finishOf returns a sampled colour, the brightness median of a band near the top; badgeInkOf and
 * zoneInkOf choose between fixed artInk inks by thresholding a luminance median around a badge's
 * middle or a mean brightness under a zone.
 */
#include "HwArtInk.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tallowfen::hw
{
namespace
{
    constexpr int opaqueAlpha = 201; // finish samples: nearly opaque pixels only
    constexpr int countedAlpha = 128; // zone samples: at least half opaque
    constexpr float lightArtBrightness = 0.45f; // zones over brighter art take the dark ink
    constexpr float lightArtLuminance = 0.5f; // badges over brighter art take the dark ink
    constexpr int ringWidth = 4; // pixels sampled around the middle of a badge

    // std::nearbyint follows the current rounding mode, which by default sends halves to the even
    // neighbour: 2.5 gives 2, 3.5 gives 4.
    int roundEven (double x) { return (int) std::nearbyint (x); }

    float luminance (juce::Colour c)
    {
        return 0.2126f * c.getFloatRed() + 0.7152f * c.getFloatGreen() + 0.0722f * c.getFloatBlue();
    }
} // namespace

juce::Colour finishOf (const juce::Image& art, juce::Colour fallback)
{
    if (! art.isValid())
        return fallback;

    const int w = art.getWidth(), h = art.getHeight();
    // Six rows across the band: for h 800 it covers rows 40 to 90 in steps of 10, and w 1280 gives
    // columns 160 to 1100 in steps of 20.
    const int rowStep = std::max (1, (h / 8 - h / 20) / 6);
    const int columnStep = std::max (1, w / 64);
    const juce::Image::BitmapData pixels (art, juce::Image::BitmapData::readOnly);

    std::vector<juce::Colour> samples;
    for (int y = h / 20; y < h / 8; y += rowStep)
    {
        for (int x = w / 8; x < 7 * w / 8; x += columnStep)
        {
            const auto c = pixels.getPixelColour (x, y);
            if (c.getAlpha() >= opaqueAlpha)
                samples.push_back (c.withAlpha ((juce::uint8) 255));
        }
    }

    if (samples.empty())
        return fallback;

    std::stable_sort (samples.begin(), samples.end(), [] (juce::Colour a, juce::Colour b)
                      { return a.getPerceivedBrightness() < b.getPerceivedBrightness(); });
    // The middle element after sorting is the median; with an even count it is the upper of the
    // two.
    return samples[samples.size() / 2];
}

juce::Colour badgeInkOf (const juce::Image& art, juce::Rectangle<float> r)
{
    if (! art.isValid())
        return artInk::badgeDark;

    // The inner box is the middle 40% of the badge, e.g. r (100, 50, 50, 20) gives x0 115, y0 56,
    // w0 20, h0 8; samples come from the band around it, skipping the box and pixels off the art.
    const int x0 = roundEven (r.getX() + 0.3f * r.getWidth());
    const int y0 = roundEven (r.getY() + 0.3f * r.getHeight());
    const int w0 = roundEven (0.4f * r.getWidth());
    const int h0 = roundEven (0.4f * r.getHeight());
    const juce::Rectangle<int> inner (x0, y0, w0, h0);
    const juce::Image::BitmapData pixels (art, juce::Image::BitmapData::readOnly);

    std::vector<float> samples;
    for (int row = y0 - ringWidth; row <= y0 + h0 + ringWidth; ++row)
    {
        for (int column = x0 - ringWidth; column <= x0 + w0 + ringWidth; ++column)
        {
            const bool inside = column >= x0 && column < x0 + w0 && row >= y0 && row < y0 + h0;
            if (inside || ! art.getBounds().contains (column, row))
                continue;
            samples.push_back (luminance (pixels.getPixelColour (column, row)));
        }
    }

    if (samples.empty())
        return artInk::badgeDark;

    std::sort (samples.begin(), samples.end());
    // A dark surround, median luminance 0.5 or less, takes the light ink.
    return samples[samples.size() / 2] <= lightArtLuminance ? artInk::badgeLight : artInk::badgeDark;
}

juce::Colour zoneInkOf (const juce::Image& art, juce::Rectangle<float> rect)
{
    // Clipping first keeps the grid on the art; a zone wholly off the art has zero size and gets
    // the dark ink.
    const auto clipped = rect.getIntersection (art.getBounds().toFloat());
    const int w = roundEven (clipped.getWidth()), h = roundEven (clipped.getHeight());
    if (w <= 0 || h <= 0)
        return artInk::dark;

    const int left = roundEven (clipped.getX()), top = roundEven (clipped.getY());
    const juce::Image::BitmapData pixels (art, juce::Image::BitmapData::readOnly);
    double sum = 0.0;
    int counted = 0;

    // Steps of h/8 and w/16 give about 8 rows by 16 columns: a 160 x 40 zone is sampled every 10
    // px across and 5 px down.
    for (int y = top; y < top + h; y += std::max (1, h / 8))
    {
        for (int x = left; x < left + w; x += std::max (1, w / 16))
        {
            if (! art.getBounds().contains (x, y))
                continue;
            const auto c = pixels.getPixelColour (x, y);
            if (c.getAlpha() < countedAlpha)
                continue;
            sum += c.getPerceivedBrightness();
            ++counted;
        }
    }

    // Zones averaging above 0.45 count as light art and take the dark ink, as do zones with no
    // pixel of alpha 128 or more.
    if (counted == 0 || (float) (sum / counted) > lightArtBrightness)
        return artInk::dark;
    return artInk::light;
}

} // namespace tallowfen::hw
