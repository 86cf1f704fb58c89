/*
 * Turns a brand badge's layout entry into drawing. partsOf builds one Part per line from the
 * badge's kind, each holding its height, the gap above it and a draw closure with its own copies
 * of font, colour and text; stack turns heights and gaps into line rectangles; paintBadge pairs
 * the two by index. Vertical text and emblems skip the parts and paint straight into the
 * rectangle. Sizes are fractions of the badge height, defaulted when negative and capped in
 * pixels.
 */
#include "HwBadge.h"

#include "HwBrand.h"
#include "HwTheme.h"

#include <cmath>

namespace tallowfen::hw
{
namespace
{
    // Fonts are 1.3 times the line height, so a 10 px line draws with a 13 px font; the draw
    // closures widen their boxes to make room.
    constexpr float fontPerLine = 1.3f; // a line's font is this much taller than the line
    constexpr float minFitScale = 0.6f; // narrowest horizontal squeeze of a fitted line
    constexpr float taglineMinHeight = 28.0f; // "auto" taglines need this much badge height, px
    constexpr float maxWordmarkHeight = 13.0f; // px
    constexpr float maxLineHeight = 26.0f; // px
    constexpr float maxDescHeight = 9.0f; // px

    /** The badge's value when given (>= 0), else the default. */
    float given (float value, float fallback) { return value >= 0.0f ? value : fallback; }

    juce::Justification alignmentOf (const FaceLayout::Badge& b)
    {
        // Any value other than "center" or "right", including empty, aligns left.
        if (b.align == "center")
            return juce::Justification::centred;
        if (b.align == "right")
            return juce::Justification::centredRight;
        return juce::Justification::centredLeft;
    }

    juce::Font badgeFont (const FaceLayout::Badge& b, const Theme& theme, float height, bool bold)
    {
        // The condensed typeface is used only when the badge names the theme's condensed family
        // and that face is loaded; otherwise the theme's font at this height and weight.
        if (b.font.isNotEmpty() && b.font == theme.condensedFamily)
        {
            const auto& face = bold ? theme.condensedBoldTypeface : theme.condensedTypeface;
            if (face != nullptr)
                return juce::Font (face).withHeight (height);
        }
        return theme.font (height, bold);
    }

    /** x of something `width` wide placed in line by the badge's alignment. */
    float placeX (const FaceLayout::Badge& b, juce::Rectangle<float> line, float width)
    {
        // Same alignment rule as alignmentOf applied to a measured width: width 40 in a line from
        // 10 to 110 starts at 70 right-aligned, 40 centred, 10 left.
        if (b.align == "right")
            return line.getRight() - width;
        if (b.align == "center")
            return line.getCentreX() - width / 2.0f;
        return line.getX();
    }

    /** The word mark that reads on this ink: black on light ink's opposite, white otherwise. */
    juce::Image wordmarkFor (juce::Colour ink)
    {
        return ink.getPerceivedBrightness() < 0.5f ? brandWordmarkInk() : brandWordmark();
    }

    badge::Part textPart (const FaceLayout::Badge& b, const Theme& theme, const juce::String& text, float size, bool bold, float kerning, float alpha, float gap)
    {
        const auto font = badgeFont (b, theme, fontPerLine * size, bold).withExtraKerningFactor (kerning);
        const auto colour = b.ink.withAlpha (alpha);
        const auto justification = alignmentOf (b);

        badge::Part part;
        part.height = size;
        part.gap = gap;
        part.text = text;
        // Everything is captured by value, so a Part stays drawable after the badge and theme it
        // was built from are gone.
        part.draw = [font, colour, justification, text] (juce::Graphics& g, juce::Rectangle<float> line)
        {
            // The font is taller than the line: the box reaches 2 px above and below it.
            g.setFont (font);
            g.setColour (colour);
            g.drawFittedText (text, line.withY (line.getY() - 2.0f).withHeight (line.getHeight() + 4.0f).toNearestInt(), justification, 1, minFitScale);
        };
        return part;
    }

    badge::Part wordmarkPart (const FaceLayout::Badge& b, float h)
    {
        // Defaults are 0.16 of a nameplate's height and 0.6 otherwise, capped at 13 px: a 40 px
        // nameplate gives 6.4 px, a 40 px word mark badge 24 capped to 13.
        const float height = std::min (given (b.wordmarkFrac, b.kind == "nameplate" ? 0.16f : 0.6f) * h, maxWordmarkHeight);
        const float opacity = given (b.opacity, 0.86f);
        const auto image = wordmarkFor (b.ink);

        badge::Part part;
        part.height = height;
        part.draw = [b, image, opacity] (juce::Graphics& g, juce::Rectangle<float> line)
        {
            if (! image.isValid())
                return;
            const float iw = (float) image.getWidth(), ih = (float) image.getHeight();
            // Width follows the line height at the image's aspect, capped at the line width, and
            // mh is recomputed from that width so the aspect holds: a 1000 x 100 image in a 13 px
            // high, 100 px wide line draws 100 x 10.
            const float w = std::min (iw * line.getHeight() / std::max (1.0f, ih), line.getWidth());
            const float mh = ih * w / std::max (1.0f, iw);
            g.setOpacity (opacity);
            g.drawImage (image, { placeX (b, line, w), line.getCentreY() - mh / 2.0f, w, mh });
            // Opacity is reset so later drawing on the same context is not faded.
            g.setOpacity (1.0f);
        };
        return part;
    }

    badge::Part inlinePart (const FaceLayout::Badge& b, float h, const Theme& theme, const juce::String& model, const juce::String& description)
    {
        // Name and tagline share one line: the name bold at zi, the tagline at 0.82 of that,
        // separated by 0.7 zi; a 30 px badge without nameFrac gives zi 16.5.
        const float zi = std::min (given (b.nameFrac, 0.55f) * h, maxLineHeight);
        const float kerning = given (b.spacing, 0.14f);
        const auto first = model.toUpperCase();
        const auto second = (b.taglineText.isNotEmpty() ? b.taglineText : description).toUpperCase();
        const auto firstFont = badgeFont (b, theme, fontPerLine * zi, true).withExtraKerningFactor (kerning);
        const auto secondFont = badgeFont (b, theme, 0.82f * fontPerLine * zi, false).withExtraKerningFactor (kerning);
        const auto colour = b.ink.withAlpha (given (b.opacity, 0.92f));

        badge::Part part;
        part.height = zi;
        part.text = first + " " + second;
        part.draw = [=] (juce::Graphics& g, juce::Rectangle<float> line)
        {
            const float mw = firstFont.getStringWidthFloat (first);
            const float dw = secondFont.getStringWidthFloat (second);
            const float x = placeX (b, line, mw + 0.7f * zi + dw);
            const float top = line.getY() - 2.0f, height = line.getHeight() + 4.0f;

            g.setColour (colour);
            g.setFont (firstFont);
            // Each box is 2 px wider than its measured text, and drawText clips rather than
            // squeezes.
            g.drawText (first, juce::Rectangle<float> (x, top, mw + 2.0f, height), juce::Justification::centredLeft, true);
            g.setFont (secondFont);
            g.drawText (second, juce::Rectangle<float> (x + mw + 0.7f * zi, top, dw + 2.0f, height), juce::Justification::centredLeft, true);
        };
        return part;
    }

    void paintVerticalText (juce::Graphics& g, const FaceLayout::Badge& b, juce::Rectangle<float> r, const Theme& theme, const juce::String& model, const juce::String& description)
    {
        juce::String text = model;
        // Only "desc" switches to textValue or the description; any other value shows the model.
        if (b.text == "desc")
            text = b.textValue.isNotEmpty() ? b.textValue : description;

        const float w = r.getWidth(), h = r.getHeight();
        const auto c = r.getCentre();
        // The font is sized from the width because, once rotated, the text runs along the badge's
        // height.
        const auto font = badgeFont (b, theme, fontPerLine * std::min (given (b.textFrac, 0.42f) * w, maxLineHeight), true)
                              .withExtraKerningFactor (given (b.spacing, 0.18f));

        const juce::Graphics::ScopedSaveState saved (g);
        const float quarterTurn = juce::MathConstants<float>::halfPi;
        g.addTransform (juce::AffineTransform::rotation (b.direction == "up" ? -quarterTurn : quarterTurn, c.x, c.y));
        g.setFont (font);
        g.setColour (b.ink.withAlpha (given (b.opacity, 0.9f)));
        // The box is r with width and height swapped about the same centre, so after the quarter
        // turn it covers r.
        g.drawFittedText (text.toUpperCase(), juce::Rectangle<float> (c.x - h / 2.0f, c.y - w / 2.0f, h, w).toNearestInt(), juce::Justification::centred, 1, minFitScale);
    }

    void paintEmblem (juce::Graphics& g, juce::Rectangle<float> r)
    {
        const float q = std::min (r.getWidth(), r.getHeight());
        const auto square = juce::Rectangle<float> (q, q).withCentre (r.getCentre());

        g.setGradientFill (juce::ColourGradient::vertical (fixedColour::emblemTop, square.getY(), fixedColour::emblemBottom, square.getBottom()));
        g.fillRoundedRectangle (square, 4.0f);

        g.setColour (juce::Colours::white.withAlpha (0.18f));
        const float y = std::round (square.getY() + 1.0f);
        g.drawLine (square.getX() + 3.0f, y, square.getRight() - 3.0f, y, 1.0f);

        g.setColour (juce::Colours::black.withAlpha (0.6f));
        g.drawRoundedRectangle (square, 4.0f, 1.0f);

        const auto mark = brandMark();
        if (! mark.isValid())
            return;
        // The mark takes 72% of the square's width at its own aspect; max(1) guards a zero-width
        // image.
        const float mw = 0.72f * q;
        const float mh = (float) mark.getHeight() * mw / (float) std::max (1, mark.getWidth());
        g.drawImage (mark, juce::Rectangle<float> (mw, mh).withCentre (square.getCentre()));
    }
} // namespace

//==============================================================================
bool badge::hasTagline (const FaceLayout::Badge& b, float h)
{
    // "auto" shows the tagline only on badges at least 28 px high; otherwise only "true" shows it.
    return b.tagline == "auto" ? h >= taglineMinHeight : b.tagline == "true";
}

std::vector<badge::Part> badge::partsOf (const FaceLayout::Badge& b, float h, const Theme& theme, const juce::String& model, const juce::String& description)
{
    std::vector<Part> parts;
    const auto& kind = b.kind;

    // Kinds are tested independently, so a nameplate gets its word mark first, then its name and
    // tagline; an unknown kind yields no parts.
    if (kind == "wordmark" || kind == "nameplate")
        parts.push_back (wordmarkPart (b, h));

    if (kind == "nameplate" || kind == "name")
    {
        const bool tagline = hasTagline (b, h);
        // Default name fraction: 0.3 for a nameplate, 0.34 for a name with a tagline, 0.8 without;
        // a 40 px name badge with an auto tagline gives zn 13.6.
        const float fallback = kind == "nameplate" ? 0.3f : (tagline ? 0.34f : 0.8f);
        const float zn = std::min (given (b.nameFrac, fallback) * h, maxLineHeight);
        const float alpha = given (b.opacity, 0.9f);
        parts.push_back (textPart (b, theme, model.toUpperCase(), zn, true, given (b.spacing, 0.08f), alpha, kind == "nameplate" ? 0.11f * h : 0.0f));

        if (tagline)
        {
            // The tagline is 0.36 of the name with a 5.6 px floor and a gap of 0.7 of its own
            // height: zn 13.6 gives zt 5.6 and a gap of 3.92.
            const float zt = std::max (0.36f * zn, 5.6f);
            const auto text = (b.taglineText.isNotEmpty() ? b.taglineText : description).toUpperCase();
            parts.push_back (textPart (b, theme, text, zt, false, 0.32f, 0.85f * alpha, 0.7f * zt));
        }
    }

    if (kind == "text")
        parts.push_back (textPart (b, theme, b.text, std::min (given (b.textFrac, 0.42f) * h, maxLineHeight), true, given (b.spacing, 0.12f), given (b.opacity, 0.92f), 0.0f));

    if (kind == "desc")
        parts.push_back (textPart (b, theme, description.toUpperCase(), std::min (given (b.descFrac, 0.42f) * h, maxDescHeight), false, given (b.spacing, 0.24f), given (b.opacity, 0.9f), 0.0f));

    if (kind == "inline")
        parts.push_back (inlinePart (b, h, theme, model, description));

    return parts;
}

std::vector<juce::Rectangle<float>> badge::stack (const std::vector<Part>& parts, juce::Rectangle<float> r, const juce::String& valign)
{
    // The total includes every gap, the first part's too, so the first line starts that gap below
    // the block's top.
    float total = 0.0f;
    for (const auto& part : parts)
        total += part.gap + part.height;

    // Centred by default: lines of 13.6 and 3.92 + 5.6 px total 23.12, so in a rect from y 0 to 40
    // the block starts at 8.44.
    float top = r.getY() + r.getHeight() / 2.0f - total / 2.0f;
    if (valign == "top")
        top = r.getY();
    else if (valign == "bottom")
        top = r.getBottom() - 2.0f - total;

    std::vector<juce::Rectangle<float>> lines;
    for (const auto& part : parts)
    {
        top += part.gap;
        lines.emplace_back (r.getX(), top, r.getWidth(), part.height);
        top += part.height;
    }
    return lines;
}

void paintBadge (juce::Graphics& g, const FaceLayout::Badge& b, juce::Rectangle<float> rect, const Theme& theme, const juce::String& model, const juce::String& description)
{
    if (b.kind == "vtext")
        return paintVerticalText (g, b, rect, theme, model, description);
    if (b.kind == "emblem")
        return paintEmblem (g, rect);

    const auto parts = badge::partsOf (b, rect.getHeight(), theme, model, description);
    const auto lines = badge::stack (parts, rect, b.valign);
    for (size_t i = 0; i < parts.size(); ++i)
        parts[i].draw (g, lines[i]);
}

} // namespace tallowfen::hw
