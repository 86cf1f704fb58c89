/*
 * Paints the maker's brand on the faceplate in one of two ways, chosen by paintBrand. If the
 * layout has badges, each badge's rect is scaled and handed to paintBadge along with the theme and
 * the product's model code and description. Otherwise paintZones first scans every zone to learn
 * which roles are present, then paints each zone by its id. The ink for each zone comes from
 * inkFor, sampled from the unscaled zone rect. Name text is drawn by paintNameBlock, and the
 * presence flags decide which zone carries the model code and which carries the description.
 */
#include "HwArtInk.h"
#include "HwBadge.h"
#include "HwBrand.h"
#include "HwFaceplate.h"
#include "HwProcessor.h"
#include "HwTheme.h"

// The maker's brand over the faceplate art: the layout's badges, or for a layout without badges
// its brand zones, each in an ink that reads on the art underneath.

namespace tallowfen::hw
{
namespace
{
    const juce::String meterFaceId { "meter_face" };

    // Chooses the wordmark image for the ink. A dark ink (perceived brightness under 0.5), such as
    // the default panelInk, gets brandWordmarkInk; a brighter ink gets brandWordmark.
    juce::Image wordmarkOn (juce::Colour ink)
    {
        return ink.getPerceivedBrightness() < 0.5f ? brandWordmarkInk() : brandWordmark();
    }

    // A zone is the model zone when its id is "model", or when its `was` text contains "model
    // number" in any letter case. Zones with the id wordmark or nameplate are excluded from the
    // second test, so they keep their own role even if their text matches.
    bool isModelZone (const FaceLayout::Zone& z)
    {
        return z.id == "model" || (z.id != "wordmark" && z.id != "nameplate" && z.was.containsIgnoreCase ("model number"));
    }

    // Only the zone's height sets the tile size. The tile is a square with an inset p of 6 % of
    // the height, centred in the zone. For example, h = 50 gives p = 3, a side of 44 and a corner
    // radius of 5.28. The width is not used, so a zone narrower than it is tall lets the tile
    // spill past its sides. The std::max calls keep degenerate heights from producing negative
    // sizes.
    void paintMarkTile (juce::Graphics& g, juce::Rectangle<float> r)
    {
        const float h = r.getHeight();
        const float p = 0.06f * h;
        const float side = std::max (0.0f, h - 2.0f * p);
        const juce::Rectangle<float> tile (r.getX() + r.getWidth() / 2.0f - h / 2.0f + p, r.getY() + p, side, side);
        const float corner = 0.12f * side;

        g.setColour (fixedColour::brandTile);
        g.fillRoundedRectangle (tile, corner);
        g.setColour (juce::Colours::white.withAlpha (0.18f));
        g.drawRoundedRectangle ({ tile.getX() + 1.0f, tile.getY() + 1.0f, std::max (0.0f, side - 2.0f), std::max (0.0f, side - 2.0f) }, corner, 1.0f);

        // The mark is drawn inset by 18 % of the side on every side and is skipped when the image
        // is not valid.
        if (const auto mark = brandMark(); mark.isValid())
            g.drawImage (mark, tile.reduced (0.18f * side), juce::RectanglePlacement::centred);
    }

    void paintLogo (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour ink)
    {
        const auto mark = wordmarkOn (ink);
        if (! mark.isValid())
            return;
        // The std::max guards against a zero-height image. The logo is as wide as 32 % of the zone
        // height at the image's aspect, capped at 95 % of the zone width. For example, a 400 by
        // 100 image in a 200 by 60 zone gives min(190, 76.8) = 76.8 wide and 19.2 tall, centred in
        // the zone.
        const float aspect = (float) mark.getWidth() / (float) std::max (1, mark.getHeight());
        const float lw = std::min (0.95f * r.getWidth(), 0.32f * r.getHeight() * aspect);
        g.drawImage (mark, juce::Rectangle<float> (lw, lw / aspect).withCentre (r.getCentre()));
    }
} // namespace

// Callers pass the rect in unscaled layout coordinates. Without art, every zone gets the theme's
// panelInk.
juce::Colour Faceplate::inkFor (juce::Rectangle<float> rect) const
{
    if (! art.isValid())
        return lookAndFeel.theme.panelInk;
    return zoneInkOf (art, rect);
}

void Faceplate::paintBrand (juce::Graphics& g)
{
    // s maps layout units to component pixels and is applied to every badge and zone rect before
    // drawing.
    const float s = scaleFactor();
    const auto& product = processor.unit.product;

    if (layout.badges.isEmpty())
        return paintZones (g, s);

    for (const auto& badge : layout.badges)
    {
        if (badge.id == meterFaceId)
            continue; // the meter draws that mark itself
        const auto r = badge.rect;
        paintBadge (g, badge, { r.getX() * s, r.getY() * s, r.getWidth() * s, r.getHeight() * s }, lookAndFeel.theme, product.modelCode, product.description);
    }
}

void Faceplate::paintZones (juce::Graphics& g, float s)
{
    // All flags are gathered before anything is painted, so each zone's choice depends on the
    // whole layout rather than on zone order. hasPlate is set by a wordmark zone as well as by a
    // nameplate zone.
    bool hasLogo = false, hasWordmark = false, hasPlate = false, hasModel = false;
    for (const auto& z : layout.zones)
    {
        hasLogo = hasLogo || z.id == "logo";
        hasWordmark = hasWordmark || z.id == "wordmark";
        hasPlate = hasPlate || z.id == "wordmark" || z.id == "nameplate";
        hasModel = hasModel || isModelZone (z);
    }

    const auto& theme = lookAndFeel.theme;
    const auto& description = processor.unit.product.description;

    for (const auto& z : layout.zones)
    {
        // The ink is picked from the unscaled rect, but drawing uses the scaled rect r.
        const auto ink = inkFor (z.rect);
        const juce::Rectangle<float> r (z.rect.getX() * s, z.rect.getY() * s, z.rect.getWidth() * s, z.rect.getHeight() * s);

        // The model test runs first, so a matching zone never reaches the later branches. It
        // paints only when there is no wordmark zone, because a wordmark zone then carries the
        // model code. Zone ids not listed here draw nothing.
        if (isModelZone (z))
        {
            if (! hasWordmark)
                paintNameBlock (g, r, ink, true, hasLogo, hasPlate);
        }
        else if (z.id == "wordmark")
        {
            paintNameBlock (g, r, ink, false, hasLogo, hasPlate);
        }
        else if (z.id == "nameplate")
        {
            // With no model zone, the nameplate carries the full name block. With one, it shows
            // only the description, uppercased, bold at 42 % of its height, on one line that may
            // be squeezed to 60 % width.
            if (! hasModel)
                paintNameBlock (g, r, ink, false, hasLogo, hasPlate);
            else if (description.isNotEmpty())
            {
                g.setColour (ink.withAlpha (0.85f));
                g.setFont (theme.font (0.42f * r.getHeight(), true).withExtraKerningFactor (0.2f));
                g.drawFittedText (description.toUpperCase(), r.toNearestInt(), juce::Justification::centredLeft, 1, 0.6f);
            }
        }
        else if (z.id == "badge" || z.id == "emblem")
        {
            paintMarkTile (g, r);
        }
        else if (z.id == "logo")
        {
            paintLogo (g, r, ink);
        }
    }
}

// Stacks its parts downward from 6 % below the zone top: an optional wordmark image, then the
// model code, then the description. Model style centres the text and uses 34 % of the height for
// the model code; otherwise the text is left-aligned at 30 %. Example with h = 100, not model
// style, and a wordmark image: the image is 16 tall at y 6, the model code box starts at y 33 and
// is 34.5 tall, and the description starts at y 69 with a 9 px font.
void Faceplate::paintNameBlock (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour ink, bool modelStyle, bool hasLogo, bool hasPlate)
{
    const auto& theme = lookAndFeel.theme;
    const auto& product = processor.unit.product;
    const float h = r.getHeight();
    const float f = modelStyle ? 0.34f : 0.3f;
    const auto justification = modelStyle ? juce::Justification::centred : juce::Justification::centredLeft;
    float ty = r.getY() + 0.06f * h;

    // The wordmark image is drawn only in the wordmark or nameplate style, and only when no logo
    // zone shows it already.
    if (! modelStyle && ! hasLogo)
    {
        if (const auto mark = wordmarkOn (ink); mark.isValid())
        {
            const float mh = 0.16f * h;
            g.setOpacity (0.9f);
            g.drawImage (mark, { r.getX(), ty, (float) mark.getWidth() * mh / (float) mark.getHeight(), mh });
            g.setOpacity (1.0f);
            // The next line starts below the image height plus an 11 % gap.
            ty += 0.16f * h + 0.11f * h;
        }
    }

    g.setColour (ink.withAlpha (0.92f));
    g.setFont (theme.font (f * h, true).withExtraKerningFactor (0.06f));
    g.drawFittedText (product.modelCode.toUpperCase(), juce::Rectangle<float> (r.getX(), ty, r.getWidth(), 1.15f * f * h).toNearestInt(), justification, 1, 0.7f);

    // In model style with a plate zone present, the description is left out because the nameplate
    // draws it.
    if (product.description.isNotEmpty() && (! modelStyle || ! hasPlate))
    {
        // The description font is never smaller than 6 px, however short the zone.
        const float d = std::max (0.09f * h, 6.0f);
        g.setColour (ink.withAlpha (0.8f));
        g.setFont (theme.font (d, false).withExtraKerningFactor (0.3f));
        g.drawFittedText (product.description.toUpperCase(), juce::Rectangle<float> (r.getX(), ty + 1.2f * f * h, r.getWidth(), 1.4f * d).toNearestInt(), justification, 1, 0.6f);
    }
}

} // namespace tallowfen::hw
