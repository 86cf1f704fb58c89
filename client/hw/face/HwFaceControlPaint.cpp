/*
 * Draws one faceplate control from its spec. paint first checks the strip mode (a row of segments
 * or a lit key) and otherwise picks a painter by the spec's kind. Each painter tries the unit's
 * art in order: a frame of the strip image (chosen by knobFrame, vuFrame or the position), then a
 * filmstrip, then a rotated cap. Only when none of these draws does it fall back to vector
 * drawing. The meter's vector face is split in two: vuFaceLayout measures where its scale, labels,
 * "VU" and caption fit, and paintVuFace draws that layout.
 */
#include "HwFaceControl.h"
#include "HwOutlineBox.h"
#include "HwTheme.h"
#include "HwVuScale.h"

#include <algorithm>
#include <cmath>

// How a face control draws itself: the unit's art first (frame strip, filmstrip, rotated cap),
// else generic vector bodies; without panel art also the scale marks the art would carry.

namespace tallowfen::hw
{
namespace
{
    constexpr float degreesToRadians = 0.017453292f;
    constexpr float labelDistance = 1.01f; // meter scale labels, needle lengths from the pivot
    constexpr float minScaleReach = 0.5f; // a meter's scale shrinks to no less than this to fit its face
    constexpr float reachStep = 0.01f; // how finely a meter's scale shrinks to fit
    constexpr float labelGap = 2.0f; // px between the needle's tip and a shrunk scale's labels
    constexpr float textGap = 1.0f; // px between a meter's lifted caption, "VU" and the face's edge
    // The order in which crowded meter labels keep their place: the ends and 0 first.
    constexpr std::array<int, 11> vuLabelPriority { 0, -20, 3, -10, -5, -3, 1, -1, 2, -7, -2 };

    // Uses the current floating-point rounding mode; under the default round-to-nearest, halves go
    // to the even neighbour, so 0.5 gives 0, 1.5 gives 2 and 2.5 gives 2.
    int roundEven (double x) { return (int) std::nearbyint (x); }

    /** The point at angle a (radians, clockwise from 12 o'clock) and distance d from c. */
    juce::Point<float> polar (juce::Point<float> c, float a, float d)
    {
        // Screen y grows downward, hence the minus: a = 0 lands d above c, a = pi/2 lands d to its
        // right.
        return { c.x + d * std::sin (a), c.y - d * std::cos (a) };
    }

    void fillCircle (juce::Graphics& g, juce::Point<float> c, float diameter)
    {
        g.fillEllipse (juce::Rectangle<float> (diameter, diameter).withCentre (c));
    }

    void radialLine (juce::Graphics& g, juce::Point<float> c, float a, float from, float to, float thickness)
    {
        // Tick rings are built from these short segments, each running from radius from to radius
        // to along one angle.
        g.drawLine ({ polar (c, a, from), polar (c, a, to) }, thickness);
    }
} // namespace

void FaceControl::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();

    // The strip mode wins over the spec's kind: 2 draws segments and 1 draws a key, whatever the
    // kind; any other value falls through to the kind.
    if (stripMode == 2)
        return paintSegments (g, b);
    if (stripMode == 1)
        return paintStripKey (g, b);

    switch (spec.kind)
    {
        case ControlSpec::knob:
        case ControlSpec::selector:
            return paintKnob (g, b);
        case ControlSpec::lever:
        case ControlSpec::toggle:
            return paintLever (g, b);
        case ControlSpec::vu:
            return paintVu (g, b);
        case ControlSpec::lamp:
            return paintLamp (g, b);
        // A display draws nothing here.
        case ControlSpec::display:
            return;
    }
}

bool FaceControl::paintFrame (juce::Graphics& g, int frame) const
{
    const auto& strip = spec.strip;
    // False without drawing, so each caller can fall back to the next kind of art.
    if (! stripImage.isValid() || ! strip.isValid())
        return false;

    const int n = strip.count;
    // The frame is clamped, so callers may pass an unclamped index. Example: a horizontal strip
    // 640 px wide with 64 frames gives fw = 10, and frame 70 reads x 630 to 640.
    const int index = juce::jlimit (0, n - 1, frame);
    const int fw = strip.horizontal ? stripImage.getWidth() / n : stripImage.getWidth();
    const int fh = strip.horizontal ? stripImage.getHeight() : stripImage.getHeight() / n;

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    // The frame is stretched over the whole component rather than the bounds passed to the caller.
    g.drawImage (stripImage, 0, 0, getWidth(), getHeight(), strip.horizontal ? index * fw : 0, strip.horizontal ? 0 : index * fh, fw, fh, false);
    return true;
}

int FaceControl::knobFrame() const
{
    const auto& strip = spec.strip;
    // -1 tells paintKnob that there is no strip to draw.
    if (! stripImage.isValid() || ! strip.isValid())
        return -1;

    const float p = position();
    // A count of at least 1 keeps n - 1 non-negative.
    const int n = std::max (1, strip.count);

    // A knob whose strip names an angle range picks the frame that shows its current angle.
    // Example: a strip from -150 to 150 degrees with 61 frames at angle 0 gives 150 / 300 * 60 =
    // 30.
    if (spec.kind == ControlSpec::knob && strip.angleLast != strip.angleFirst)
        return roundEven ((angleDegrees (p) - strip.angleFirst) / (strip.angleLast - strip.angleFirst) * (float) (n - 1));

    // Otherwise the frames are spread evenly over the position: 5 frames at position 0.3 give 1.2,
    // which rounds to 1.
    return roundEven ((double) p * (n - 1));
}

int FaceControl::vuFrame() const
{
    const auto& strip = spec.strip;
    // Equal angles give no range to map into, so frame 0 is used; paintFrame still checks that a
    // strip exists.
    if (strip.angleLast == strip.angleFirst)
        return 0;

    const float theta = spec.minAngle + (spec.maxAngle - spec.minAngle) * vuPos;
    // The needle angle for vuPos is mapped into the strip's range. Example: a -42 to 42 sweep at
    // vuPos 0.5 gives 0; a strip from -45 to 45 with 91 frames then gives 90 * 45 / 90 = 45.
    return roundEven ((float) (strip.count - 1) * (theta - strip.angleFirst) / (strip.angleLast - strip.angleFirst));
}

//==============================================================================
void FaceControl::paintKnob (juce::Graphics& g, juce::Rectangle<float> b) const
{
    const auto& theme = lookAndFeel.theme;
    const float p = position();

    // A frame of -1 skips paintFrame and goes on to the filmstrip.
    if (const int frame = knobFrame(); frame >= 0 && paintFrame (g, frame))
        return;

    if (filmstripImage.isValid())
    {
        const int iw = filmstripImage.getWidth(), ih = filmstripImage.getHeight();
        const int shorter = std::max (1, std::min (iw, ih));
        // Without a frame count, the count is how many squares of the shorter side fit along the
        // longer one: 128 x 1280 gives 10 frames.
        const int count = spec.frames > 0 ? spec.frames : std::max (1, std::max (iw, ih) / shorter);
        // An image wider than it is tall holds its frames side by side; otherwise they are
        // stacked.
        const bool sideBySide = iw > ih;
        const int index = juce::jlimit (0, count - 1, roundEven ((double) p * (count - 1)));
        const int fw = sideBySide ? iw / count : iw;
        const int fh = sideBySide ? ih : ih / count;

        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (filmstripImage, juce::roundToInt (b.getX()), juce::roundToInt (b.getY()), juce::roundToInt (b.getWidth()), juce::roundToInt (b.getHeight()), sideBySide ? index * fw : 0, sideBySide ? 0 : index * fh, fw, fh, false);
        return;
    }

    // A switch placed by its bounds names no centre (cx, cy stay 0): it turns about the middle
    // of its bounds, as a lever does.
    const bool hasBounds = spec.bounds.getWidth() > 0.0f && spec.bounds.getHeight() > 0.0f;
    // The art centre is used only for a switch or knob placed by a centre and radius.
    const auto c = spec.r > 0.0f && ! hasBounds ? artCentre() : b.getCentre();
    // A given radius is in art units and is scaled; otherwise the radius is half the shorter side
    // of the bounds.
    const float r = spec.r > 0.0f ? spec.r * scale : std::min (b.getWidth(), b.getHeight()) / 2.0f;
    const float a = angleFor (p);

    if (capImage.isValid())
    {
        const float iw = (float) capImage.getWidth(), ih = (float) capImage.getHeight();
        // The order matters. The cap is centred on the origin, rotated about its own middle,
        // scaled so its longer side spans the diameter 2r, and only then moved to c.
        const auto t = juce::AffineTransform::translation (-iw / 2.0f, -ih / 2.0f)
                           .rotated (a)
                           .scaled (2.0f * r / std::max (iw, ih))
                           .translated (c);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImageTransformed (capImage, t, false);
        return;
    }

    // In radians, for the tick ring and the display arc.
    const float minA = spec.minAngle * degreesToRadians, maxA = spec.maxAngle * degreesToRadians;

    if (! hasArt)
    {
        if (spec.kind == ControlSpec::selector)
        {
            g.setColour ((onDisplay ? theme.displayInk : theme.panelInk).withAlpha (0.7f));
            const int n = numPositions();
            for (int i = 0; i < n; ++i)
            {
                // A tick goes at each listed angle when there is one per position; otherwise the
                // ticks are spread evenly. Example: 3 positions over -135 to 135 give -135, 0 and
                // 135.
                const float deg = spec.angles.size() == n ? spec.angles[i]
                                                          : spec.minAngle + (float) i * (spec.maxAngle - spec.minAngle) / (float) (n - 1);
                radialLine (g, c, deg * degreesToRadians, 0.9f * r, r, 2.0f);
            }
        }
        else if (! onDisplay)
        {
            g.setColour (theme.panelInk.withAlpha (0.55f));
            // Eleven ticks at tenths of the sweep; i = 0, 5 and 10 (the ends and the middle) are
            // drawn thicker.
            for (int i = 0; i <= 10; ++i)
                radialLine (g, c, minA + (float) i * (maxA - minA) / 10.0f, 0.93f * r, 0.99f * r, i % 5 == 0 ? 1.6f : 1.0f);
        }
    }

    // On a display, a faint track over the full sweep and an accent arc from the minimum to the
    // current angle are drawn just outside the cap.
    if (onDisplay && parameter != nullptr)
    {
        const float ar = 1.18f * r;
        juce::Path track, value;
        track.addCentredArc (c.x, c.y, ar, ar, 0.0f, minA, maxA, true);
        value.addCentredArc (c.x, c.y, ar, ar, 0.0f, minA, a, true);
        g.setColour (ink.withAlpha (0.14f));
        g.strokePath (track, juce::PathStrokeType (2.0f));
        g.setColour (theme.accent);
        g.strokePath (value, juce::PathStrokeType (2.0f));
    }

    // The cap is an outer disc and a shaded inner disc with an outline; the pointer runs from a
    // quarter of the outer radius to near its edge and is at least 2 px thick.
    const float outer = 0.86f * r, inner = 0.68f * r;
    g.setColour (theme.knobCap.brighter (0.25f));
    fillCircle (g, c, 2.0f * outer);
    g.setGradientFill (juce::ColourGradient (theme.knobCap.brighter (0.35f), c.x, c.y - inner, theme.knobCap, c.x, c.y + inner, false));
    fillCircle (g, c, 2.0f * inner);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.drawEllipse (juce::Rectangle<float> (2.0f * inner, 2.0f * inner).withCentre (c), 1.0f);
    g.setColour (theme.knobPointer);
    radialLine (g, c, a, 0.25f * outer, 0.97f * outer, std::max (0.07f * r, 2.0f));
}

void FaceControl::paintLever (juce::Graphics& g, juce::Rectangle<float> b) const
{
    const int n = numPositions();
    // Example: 3 positions at position 0.5 give frame 1.
    if (paintFrame (g, roundEven ((double) position() * (n - 1))))
        return;

    const bool hasBounds = spec.bounds.getWidth() > 0.0f && spec.bounds.getHeight() > 0.0f;
    const auto c = spec.r > 0.0f && ! hasBounds ? artCentre() : b.getCentre();
    // Unlike the knob, the lever's vector radius always comes from the bounds, never from spec.r.
    const float r = std::min (b.getWidth(), b.getHeight()) / 2.0f;

    if (! hasArt)
    {
        g.setColour (lookAndFeel.theme.panelInk.withAlpha (0.25f));
        fillCircle (g, c, 1.2f * r);
    }

    g.setColour (fixedColour::bushing);
    fillCircle (g, c, 0.8f * r);

    const auto tip = polar (c, angleFor (position()), 0.92f * r);
    juce::Path path;
    path.startNewSubPath (c);
    path.lineTo (tip);
    g.setColour (fixedColour::handleEdge);
    // The handle is stroked twice, wide in the edge colour and then narrow in the handle colour,
    // so a rim shows around it; a ball caps the tip.
    g.strokePath (path, juce::PathStrokeType (0.26f * r, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (fixedColour::handle);
    g.strokePath (path, juce::PathStrokeType (0.16f * r, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    fillCircle (g, tip, 0.34f * r);
}

void FaceControl::paintVu (juce::Graphics& g, juce::Rectangle<float> b) const
{
    const auto art = spec.artRect();
    // vuPos is mapped into the spec's sweep, in radians, for the vector needle.
    const float theta = (spec.minAngle + (spec.maxAngle - spec.minAngle) * vuPos) * degreesToRadians;

    if (paintFrame (g, vuFrame()))
    {
        if (faceMark.isValid() && faceMarkArea.getWidth() > 0.0f && faceMarkArea.getHeight() > 0.0f)
        {
            // The mark area is moved from art coordinates into the component: subtract the art
            // origin, then multiply by scale.
            const juce::Rectangle<float> area ((faceMarkArea.getX() - art.getX()) * scale, (faceMarkArea.getY() - art.getY()) * scale, faceMarkArea.getWidth() * scale, faceMarkArea.getHeight() * scale);
            const float mh = 0.24f * area.getHeight();
            const float mw = mh * (float) faceMark.getWidth() / (float) std::max (1, faceMark.getHeight());
            // The mark is 24% of the area's height and keeps the image's aspect; its bottom sits
            // half a mark height above the area's bottom.
            const juce::Rectangle<float> mark (area.getCentreX() - mw / 2.0f, area.getBottom() - mh / 2.0f - mh, mw, mh);
            g.setOpacity (0.75f);
            g.drawImage (faceMark, mark);
            // Opacity is reset so that later drawing is not faded.
            g.setOpacity (1.0f);
        }
        return;
    }

    // Same art-to-component mapping. Example: pivotX 120, art x 100 and scale 2 give x 40.
    const juce::Point<float> pivot ((spec.pivotX - art.getX()) * scale, (spec.pivotY - art.getY()) * scale);
    float length = spec.needle * scale;

    if (! hasArt)
    {
        const auto face = vuFaceLayout();
        paintVuFace (g, b, face);
        length *= face.reach; // the needle keeps to the scale it reads
    }

    // The needle starts 18% out from the pivot and is at least 1.2 px thick. Its shadow, offset 2
    // px, is drawn first so that the needle lies on top of it.
    const float thickness = std::max (0.008f * length, 1.2f);
    const juce::Line<float> needleLine (polar (pivot, theta, 0.18f * length), polar (pivot, theta, length));
    g.setColour (juce::Colours::black.withAlpha (0.25f));
    g.drawLine ({ needleLine.getStart().translated (2.0f, 2.0f), needleLine.getEnd().translated (2.0f, 2.0f) }, thickness);
    g.setColour (fixedColour::needleInk);
    g.drawLine (needleLine, thickness);
}

float FaceControl::vuMarkAngle (float db) const
{
    const float position = vuScalePosition (db);
    // dB are turned into a scale position by vuScalePosition, then placed in the needle's sweep.
    return (spec.minAngle + (spec.maxAngle - spec.minAngle) * position) * degreesToRadians;
}

FaceControl::VuFaceLayout FaceControl::vuFaceLayout() const
{
    const auto b = getLocalBounds().toFloat();
    const auto art = spec.artRect();
    VuFaceLayout f;
    // The face is inset by 3.5% of the width on every side.
    f.face = b.reduced (0.035f * b.getWidth()); // never below zero size
    f.pivot = { (spec.pivotX - art.getX()) * scale, (spec.pivotY - art.getY()) * scale };
    f.length = spec.needle * scale;

    const float L = f.length;

    const auto fontFor = [&] (float reach)
    { return lookAndFeel.theme.font (std::max (0.075f * reach * L, 8.0f), true); };
    f.labelFont = fontFor (1.0f);
    for (const int db : vuMarksDb)
        f.labels.add (juce::Rectangle<float> (0.2f * L, 0.1f * L).withCentre (polar (f.pivot, vuMarkAngle ((float) db), labelDistance * L)));

    bool clipped = false;
    for (const auto& box : f.labels)
        clipped = clipped || ! b.contains (box);

    // A pivot well below the meter's window pushes the top labels out of the component. The
    // scale (and the needle with it) then shrinks about the pivot until every label's text,
    // put just past the needle's tip, sits on the face; labels too close to read apart (the
    // -3, -2, -1 run on a short scale) give way in order of importance, their ticks stay.
    if (clipped && L > 0.0f)
    {
        const auto textAt = [&] (int db, float reach, const juce::Font& font)
        {
            const float a = vuMarkAngle ((float) db);
            const float w = font.getStringWidthFloat (vuMarkText (db)) + 2.0f, h = font.getHeight();
            // The distance keeps a text box just beyond the needle's tip: half the box's extent
            // along the radius is added, |sin a| * w / 2 + |cos a| * h / 2. Example: with reach *
            // L = 100 and h = 10, a label straight up sits at max(101, 100 + 2 + 5) = 107.
            const float d = std::max (labelDistance * reach * L, reach * L + labelGap + std::abs (std::sin (a)) * w / 2.0f + std::abs (std::cos (a)) * h / 2.0f);
            return juce::Rectangle<float> (w, h).withCentre (polar (f.pivot, a, d));
        };

        // The loop stops at the first reach whose labels all fit. If none fits, the loop leaves at
        // about 0.5, and the max below holds the reach there despite float steps.
        for (f.reach = 1.0f; f.reach > minScaleReach; f.reach -= reachStep)
        {
            const auto font = fontFor (f.reach);
            bool fits = true;
            for (const int db : vuMarksDb)
                fits = fits && f.face.contains (textAt (db, f.reach, font));
            if (fits)
                break;
        }
        f.reach = std::max (f.reach, minScaleReach);
        f.labelFont = fontFor (f.reach);

        juce::Array<juce::Rectangle<float>> kept;
        // Labels are taken in priority order; a label that overlaps one already kept gets an empty
        // box, which paintVuFace skips while still drawing its tick.
        for (const int db : vuLabelPriority)
        {
            const int i = (int) (std::find (vuMarksDb.begin(), vuMarksDb.end(), db) - vuMarksDb.begin());
            const auto line = textAt (db, f.reach, f.labelFont);
            bool clear = true;
            for (const auto& k : kept)
                clear = clear && ! k.intersects (line);
            if (clear)
                kept.add (line);
            f.labels.set (i, clear ? line : juce::Rectangle<float>());
        }
    }

    // The boxes are placed in needle lengths from the pivot: "VU" spans 0.5L to 0.34L above it,
    // and the caption 0.32L to 0.22L.
    f.vuFont = lookAndFeel.theme.font (std::max (0.11f * L, 9.0f), true);
    f.captionFont = lookAndFeel.theme.font (std::max (0.06f * L, 7.0f), true);
    f.vuBox = { f.pivot.x - 0.2f * L, f.pivot.y - 0.5f * L, 0.4f * L, 0.16f * L };
    f.captionBox = { f.pivot.x - 0.5f * L, f.pivot.y - 0.32f * L, L, 0.1f * L };

    // The same pivot puts the caption below the face: its line rises onto the face's bottom
    // edge and takes "VU" up with it, above the caption's line.
    if (! b.contains (f.captionBox))
    {
        // The lift is how far the caption's text, plus textGap, reaches past the face's bottom; it
        // is zero when the caption already fits.
        const float lift = std::max (f.captionBox.getCentreY() + f.captionFont.getHeight() / 2.0f + textGap - f.face.getBottom(), 0.0f);
        f.vuBox.translate (0.0f, -lift);
        f.captionBox.translate (0.0f, -lift);
        const float vuBottom = f.captionBox.getCentreY() - f.captionFont.getHeight() / 2.0f - textGap;
        // "VU" moves up further only if it would still overlap the caption's text.
        f.vuBox.setCentre (f.vuBox.getCentreX(), std::min (f.vuBox.getCentreY(), vuBottom - f.vuFont.getHeight() / 2.0f));

        // On a face too small for both, the scale keeps its ticks and "VU" gives way.
        const auto vu = juce::Justification (juce::Justification::centred)
                            .appliedToRectangle (juce::Rectangle<float> (f.vuFont.getStringWidthFloat ("VU"), f.vuFont.getHeight()), f.vuBox);
        // The inner radius of the ticks, less a gap; a "VU" corner beyond it would run into the
        // ticks, so the box is emptied and paintVuFace skips it.
        const float ticks = 0.86f * f.reach * L - textGap;
        for (const auto corner : { vu.getTopLeft(), vu.getTopRight() })
            if (corner.getDistanceFrom (f.pivot) > ticks)
                f.vuBox = {};
    }
    return f;
}

juce::String FaceControl::vuMarkText (int db)
{
    // Example: 3 gives "+3"; 0 and -7 stay "0" and "-7".
    return db > 0 ? "+" + juce::String (db) : juce::String (db);
}

void FaceControl::paintVuFace (juce::Graphics& g, juce::Rectangle<float> b, const VuFaceLayout& f) const
{
    // l is the scale's radius after shrinking; every tick, label and arc is placed from it, while
    // L only sizes the fonts and boxes.
    const float L = f.length, l = f.reach * L;
    const float span = spec.maxAngle - spec.minAngle;
    const auto angleAt = [this, span] (float position)
    { return (spec.minAngle + span * position) * degreesToRadians; };

    g.setColour (fixedColour::meterBezel);
    // The bezel fills the whole bounds, and the inset face is drawn over it.
    g.fillRoundedRectangle (b, 4.0f);

    g.setGradientFill (juce::ColourGradient::vertical (fixedColour::meterFaceTop, f.face.getY(), fixedColour::meterFaceBottom, f.face.getBottom()));
    g.fillRoundedRectangle (f.face, 3.0f);

    g.setFont (f.labelFont);
    for (size_t i = 0; i < vuMarksDb.size(); ++i)
    {
        const int db = vuMarksDb[i];
        const float a = vuMarkAngle ((float) db);
        g.setColour (db > 0 ? fixedColour::meterRed : fixedColour::meterInk);
        // Marks above 0 dB are red, and the 0 dB tick is thicker.
        radialLine (g, f.pivot, a, 0.86f * l, 0.93f * l, db == 0 ? 2.0f : 1.2f);
        if (! f.labels[(int) i].isEmpty())
            g.drawText (vuMarkText (db), f.labels[(int) i], juce::Justification::centred, true);
    }

    juce::Path red;
    // A red band along the inner edge of the ticks, between two fixed scale positions.
    red.addCentredArc (f.pivot.x, f.pivot.y, 0.86f * l, 0.86f * l, 0.0f, angleAt (0.685714f), angleAt (1.0000286f), true);
    g.setColour (fixedColour::meterRed);
    g.strokePath (red, juce::PathStrokeType (0.025f * l));

    g.setColour (fixedColour::meterInk);
    g.setFont (f.vuFont);
    if (! f.vuBox.isEmpty())
        g.drawText ("VU", f.vuBox, juce::Justification::centred, true);

    g.setFont (f.captionFont);
    // The caption is always drawn, even when "VU" has given way.
    g.drawText (vuCaption(), f.captionBox, juce::Justification::centred, true);
}

juce::String FaceControl::vuCaption() const
{
    const auto mode = vuMode();
    // Example: "out+10" gives "OUTPUT +10"; any mode that is not matched gives "OUTPUT".
    return mode == "gr"               ? juce::String ("GAIN REDUCTION")
           : mode.startsWith ("out+") ? "OUTPUT +" + mode.substring (4)
           : mode == "in"             ? juce::String ("INPUT")
                                      : juce::String ("OUTPUT");
}

void FaceControl::paintLamp (juce::Graphics& g, juce::Rectangle<float> b) const
{
    const bool lit = lampLit();

    // Frame 1 shows the lamp lit and frame 0 unlit.
    if (paintFrame (g, lit ? 1 : 0))
    {
        const bool levelLamp = spec.source.startsWith ("out:") || spec.source.startsWith ("in:");
        // Only a lit level lamp (its source starts with "out:" or "in:") with a colour gets a glow
        // on top of its frame.
        if (! lit || ! levelLamp || spec.colour.isTransparent())
            return;

        const auto c = artCentre();
        // The radius is at least 2 px; the glow fades to transparent at 2.2 rho, which is the
        // radius of the filled circle.
        const float rho = std::max (spec.r * scale, 2.0f);
        g.setGradientFill (juce::ColourGradient (spec.colour.withAlpha (0.85f), c, spec.colour.withAlpha (0.0f), c.translated (2.2f * rho, 0.0f), true));
        fillCircle (g, c, 4.4f * rho);
        g.setColour (spec.colour.brighter (0.6f));
        fillCircle (g, c, 0.9f * rho);
        return;
    }

    const auto c = b.getCentre();
    const float rho = std::min (b.getWidth(), b.getHeight()) / 2.0f;

    if (! hasArt)
    {
        g.setColour (fixedColour::lampLens);
        fillCircle (g, c, 1.3f * rho);
    }

    if (! lit)
        return;

    // The vector glow fades out at rho from the centre, and the core is drawn over it.
    g.setGradientFill (juce::ColourGradient (fixedColour::lampGlow, c, fixedColour::lampGlow.withAlpha ((juce::uint8) 0), c.translated (rho, 0.0f), true));
    g.fillEllipse (b);
    g.setColour (fixedColour::lampCore);
    fillCircle (g, c, 0.5f * rho);
}

void FaceControl::paintStripKey (juce::Graphics& g, juce::Rectangle<float> b) const
{
    const auto& theme = lookAndFeel.theme;
    const auto r = outlineBox (b);

    g.setGradientFill (juce::ColourGradient::vertical (fixedColour::stripKeyTop, r.getY(), fixedColour::stripKeyBottom, r.getBottom()));
    g.fillRoundedRectangle (r, 4.0f);
    g.setColour (juce::Colours::white.withAlpha (0.12f));
    g.drawRoundedRectangle (r, 4.0f, 1.0f);

    const juce::Point<float> lamp (r.getX() + 10.0f, r.getY() + r.getHeight() / 2.0f);
    // The key counts as on from the halfway position up.
    const bool on = position() >= 0.5f;
    if (on)
    {
        g.setColour (theme.accent.withAlpha (0.35f));
        fillCircle (g, lamp, 10.0f);
    }
    g.setColour (on ? theme.accent : fixedColour::lampOff);
    fillCircle (g, lamp, 5.0f);

    g.setColour (fixedColour::stripKeyText.withAlpha (on ? 0.95f : 0.7f));
    g.setFont (theme.font (8.0f, true).withExtraKerningFactor (0.14f));
    // The text starts 17 px in, clear of the lamp 10 px from the left, and keeps a 5 px right
    // margin; its width never goes below zero.
    g.drawText (caption.toUpperCase(),
                juce::Rectangle<float> (r.getX() + 17.0f, r.getY(), std::max (std::max (r.getWidth() - 17.0f, 0.0f) - 5.0f, 0.0f), r.getHeight()),
                juce::Justification::centred,
                true);
}

void FaceControl::paintSegments (juce::Graphics& g, juce::Rectangle<float> b) const
{
    const auto& theme = lookAndFeel.theme;
    const auto r = outlineBox (b);
    // There are fewer than two labels in a single segment. Example: 3 labels at position 0.5
    // select segment 1.
    const int k = spec.labels.size() < 2 ? 1 : spec.labels.size();
    const int selected = roundEven ((double) position() * (k - 1));

    g.setColour (fixedColour::stripKeyBottom);
    g.fillRoundedRectangle (r, 4.0f);
    g.setFont (theme.font (8.4f, true));

    for (int i = 0; i < k; ++i)
    {
        const juce::Rectangle<float> segment (r.getX() + (float) i * r.getWidth() / (float) k, r.getY(), r.getWidth() / (float) k, r.getHeight());
        if (i == selected)
        {
            g.setColour (theme.accent);
            g.fillRoundedRectangle (segment.getX() + 1.0f, segment.getY() + 1.0f, std::max (segment.getWidth() - 2.0f, 0.0f), std::max (segment.getHeight() - 2.0f, 0.0f), 3.0f);
        }
        g.setColour (i == selected ? fixedColour::segmentTextOn : fixedColour::segmentText);
        g.drawText (spec.labels[i], segment, juce::Justification::centred, true);
    }

    // The outline is drawn last so that it sits over the selected fill.
    g.setColour (juce::Colours::white.withAlpha (0.12f));
    g.drawRoundedRectangle (r, 4.0f, 1.0f);
}

} // namespace tallowfen::hw
