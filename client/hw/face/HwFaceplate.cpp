/*
 * Builds and paints the unit's front panel as a component, placing the controls over the art. The
 * constructor loads the art through the face spec's loader, resolves "auto" badge inks from it,
 * and creates one FaceControl per non-display control; VU meters under a "meter_face" zone get the
 * brand wordmark. resized maps each control's art rectangle to faceplate pixels through
 * scaleFactor. paint draws the art and brand, or a placeholder panel whose texts come from
 * placeholderTexts, and paintOverChildren adds the MIDI-learn rings on top. feed forwards each UI
 * tick to every control.
 */
#include "HwFaceplate.h"

#include "HwArtInk.h"
#include "HwFaceArt.h"
#include "HwBrand.h"
#include "HwProcessor.h"

#include <cmath>

namespace tallowfen::hw
{
namespace
{
    const juce::String meterFaceId { "meter_face" };
    constexpr int grainSeed = 47; // the same grain on every paint
    constexpr float learnPulseRate = 0.006f; // radians per ms: a period of about 1.05 s
    constexpr float nameClearance = 8.0f; // art px between a switch's body and a name drawn close to it
    constexpr float handleReach = 1.09f; // a drawn lever's tip, past the handle's end, in half widths
    constexpr float captionGap = 3.0f; // art px between a lifted caption and the names below it
    constexpr float noteGap = 16.0f; // art px between the placeholder note and the corner screw

    // Keeps scaled sizes from shrinking below a readable floor, e.g. a 19 px font at scale 0.25
    // gives 4.75, raised to 7.
    float minAbove (float value, float floor) { return std::max (value, floor); }

    // Degrees run clockwise from straight up: 0 lands d above c, 90 lands d to the right, 180
    // below.
    juce::Point<float> polar (juce::Point<float> c, float degrees, float d)
    {
        const float a = juce::degreesToRadians (degrees);
        return { c.x + d * std::sin (a), c.y - d * std::cos (a) };
    }
} // namespace

Faceplate::Faceplate (Processor& p, FaceHost& h, const LookAndFeel& lf, const FaceSpec& face, const FaceLayout& l)
    : processor (p), host (h), lookAndFeel (lf), layout (l)
{
    // With no loader or no art name, art stays an invalid image, and paint falls back to the
    // placeholder.
    const auto loadImage = artLoader (face);
    if (loadImage && layout.art.isNotEmpty())
        art = loadImage (layout.art);

    // This must run after the art loads, since the ink is sampled from the art under the badge; it
    // edits the faceplate's own copy of the layout.
    for (auto& badge : layout.badges)
        if (badge.inkAuto)
            badge.ink = badgeInkOf (art, badge.rect);

    bool meterBadge = false;
    for (const auto& badge : layout.badges)
        meterBadge = meterBadge || badge.id == meterFaceId;

    for (const auto& spec : layout.controls)
    {
        if (spec.kind == ControlSpec::display)
            continue;

        auto* c = controls.add (std::make_unique<FaceControl> (processor, host, lookAndFeel, spec, art.isValid(), loadImage));
        addAndMakeVisible (c);

        // Only VU controls get a face mark, and only when the layout has no badges at all or has a
        // "meter_face" badge.
        if (spec.kind != ControlSpec::vu || ! (layout.badges.isEmpty() || meterBadge))
            continue;

        const auto area = spec.artRect();
        for (const auto& zone : layout.zones)
        {
            // Zero-sized zones or control areas never claim the mark. The loop does not stop at a
            // match, so when several meter zones overlap the meter, the last one in file order
            // wins.
            const bool sized = zone.rect.getWidth() > 0.0f && zone.rect.getHeight() > 0.0f && area.getWidth() > 0.0f && area.getHeight() > 0.0f;
            if (zone.id == meterFaceId && sized && zone.rect.intersects (area))
            {
                c->faceMark = brandWordmarkInk();
                c->faceMarkArea = zone.rect;
            }
        }
    }
}

Faceplate::~Faceplate()
{
    // Children go in reverse order of construction.
    while (! controls.isEmpty())
        controls.removeLast();
}

juce::Colour Faceplate::finish() const
{
    return finishOf (art, lookAndFeel.theme.panel);
}

FaceControl* Faceplate::control (const juce::String& id) const
{
    // A linear scan in layout order, so a duplicate id resolves to the first control; display
    // kinds are never found because no control is made for them.
    for (auto* c : controls)
        if (c->getSpec().id == id)
            return c;
    return nullptr;
}

float Faceplate::scaleFactor() const
{
    // E.g. a faceplate 600 px wide over a layout 1200 art px wide gives 0.5. Without a layout
    // width, art pixels map one to one.
    return layout.width > 0.0f ? (float) getWidth() / layout.width : 1.0f;
}

juce::Rectangle<float> Faceplate::areaOf (const ControlSpec& spec) const
{
    const float s = scaleFactor();
    const auto r = spec.artRect();
    // The same factor scales both axes, so controls line up with the stretched art only when the
    // faceplate keeps the art's aspect ratio.
    return { r.getX() * s, r.getY() * s, r.getWidth() * s, r.getHeight() * s };
}

void Faceplate::resized()
{
    const float s = scaleFactor();
    for (auto* c : controls)
    {
        // The scale is set before setBounds, so it is already current when the control's bounds
        // change.
        c->scale = s;
        const auto a = areaOf (c->getSpec());
        // Flooring the left and top edges and ceiling the right and bottom keeps the whole
        // fractional area inside the bounds, e.g. x 10.4 to 20.6 gives left 10, width 11.
        const int left = (int) std::floor (a.getX()), top = (int) std::floor (a.getY());
        c->setBounds (left, top, (int) std::ceil (a.getRight()) - left, (int) std::ceil (a.getBottom()) - top);
    }
}

void Faceplate::feed (const UiFeed& f)
{
    for (auto* c : controls)
        c->feed (f);
}

//==============================================================================
void Faceplate::paint (juce::Graphics& g)
{
    // The placeholder paints brand zones itself, so this path returns without calling paintBrand.
    if (! art.isValid())
        return paintPlaceholder (g);

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    // The art is stretched over the full local bounds, which matches the width-based scaleFactor
    // used for the controls.
    g.drawImage (art, getLocalBounds().toFloat());
    paintBrand (g);
}

void Faceplate::paintOverChildren (juce::Graphics& g)
{
    // Builds the plain pointer list that the free paintLearnMarks takes.
    juce::Array<FaceControl*> list;
    for (auto* c : controls)
        list.add (c);
    paintLearnMarks (g, list, host, lookAndFeel.theme);
}

void Faceplate::paintPlaceholder (juce::Graphics& g)
{
    const auto& theme = lookAndFeel.theme;
    const float s = scaleFactor();
    const float h = (float) getHeight();
    const auto bounds = getLocalBounds().toFloat();

    // The fill runs from a lighter panel colour at the top to a darker one at the bottom.
    g.setGradientFill (juce::ColourGradient::vertical (theme.panel.brighter (0.12f), 0.0f, theme.panel.darker (0.12f), h));
    g.fillAll();

    // The fixed seed repeats the same pattern on every paint. Every second row gets a 1 px line,
    // white or black at 2.5% alpha.
    juce::Random grain (grainSeed);
    for (int y = 0; y < getHeight(); y += 2)
    {
        g.setColour ((grain.nextBool() ? juce::Colours::white : juce::Colours::black).withAlpha (0.025f));
        g.fillRect (0, y, getWidth(), 1);
    }

    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.drawRect (bounds, 1.0f);

    // Each screw is a dark disc crossed by a lighter slot 25.2 art px long.
    for (const auto& screw : placeholderScrews())
    {
        const auto c = screw.getCentre();
        g.setColour (theme.panel.darker (0.35f));
        g.fillEllipse (screw);
        g.setColour (theme.panel.brighter (0.3f));
        g.drawLine (c.x - 12.6f * s, c.y, c.x + 12.6f * s, c.y, 1.5f);
    }

    // With brand zones, the layout's brand is drawn. Otherwise a wordmark and the upper-cased
    // model code are drawn at fixed art-pixel positions.
    if (! layout.zones.isEmpty())
    {
        paintBrand (g);
    }
    else
    {
        if (const auto mark = brandWordmarkInk(); mark.isValid())
            g.drawImage (mark, { 170.0f * s, 70.0f * s, 600.0f * s, minAbove (30.0f * s, 0.0f) },
                         juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yMid);
        g.setColour (theme.panelInk);
        g.setFont (theme.font (minAbove (58.0f * s, 10.0f), true).withExtraKerningFactor (0.04f));
        g.drawText (processor.unit.product.modelCode.toUpperCase(), juce::Rectangle<float> (170.0f * s, 106.0f * s, 600.0f * s, minAbove (64.0f * s, 0.0f)),
                    juce::Justification::centredLeft, true);
    }

    for (const auto& t : placeholderTexts())
    {
        // The panel's own note is drawn at 45% of the panel ink's alpha so it reads fainter.
        g.setColour (t.role == PanelText::note ? theme.panelInk.withAlpha (0.45f) : theme.panelInk);
        g.setFont (t.font);
        g.drawText (t.text, t.box, t.justification, true);
    }
}

juce::Array<juce::Rectangle<float>> Faceplate::placeholderScrews() const
{
    const float s = scaleFactor();
    const float w = (float) getWidth(), h = (float) getHeight();
    juce::Array<juce::Rectangle<float>> screws;
    // The centres sit at 2.5% and 97.5% of the width and 8% and 92% of the height. The order is
    // top left, top right, bottom left, bottom right; placeholderTexts relies on this when it
    // takes the last one as the bottom-right screw.
    for (const auto& [fx, fy] : { std::pair { 0.025f, 0.08f }, { 0.975f, 0.08f }, { 0.025f, 0.92f }, { 0.975f, 0.92f } })
        screws.add (juce::Rectangle<float> (36.0f * s, 36.0f * s).withCentre ({ fx * w, fy * h }));
    return screws;
}

juce::Array<PanelText> Faceplate::placeholderTexts() const
{
    const auto& theme = lookAndFeel.theme;
    const float s = scaleFactor();
    juce::Array<PanelText> texts;

    for (int index = 0; index < layout.controls.size(); ++index)
    {
        const auto& spec = layout.controls.getReference (index);
        const auto r = areaOf (spec);
        const auto kind = spec.kind;
        const auto centre = r.getCentre();
        const int k = spec.labels.size();

        juce::Array<PanelText> names;
        juce::Array<float> nameDegrees;
        if ((kind == ControlSpec::selector || kind == ControlSpec::lever || kind == ControlSpec::toggle) && k > 0)
        {
            const auto font = theme.font (minAbove (19.0f * s, 7.0f), true);
            for (int i = 0; i < k; ++i)
            {
                float degrees;
                // Explicit angles are used only when there is one per label. A toggle puts label 1
                // at the top and every other label at the bottom. Otherwise the labels are spread
                // evenly from -35 to 35 degrees, e.g. k = 3 gives -35, 0 and 35, and a single
                // label sits at -35.
                if (spec.angles.size() == k)
                    degrees = spec.angles[i];
                else if (kind == ControlSpec::toggle)
                    degrees = i == 1 ? 0.0f : 180.0f;
                else
                    degrees = (float) i * 70.0f / (float) (std::max (k, 2) - 1) - 35.0f;

                // Names sit 34 art px beyond the control's half width, measured from its centre.
                const auto at = polar (centre, degrees, r.getWidth() / 2.0f + 34.0f * s);
                names.add ({ spec.labels[i], font, juce::Rectangle<float> (170.0f * s, 30.0f * s).withCentre (at), juce::Justification::centred, index, PanelText::positionName });
                nameDegrees.add (degrees);
            }
        }

        // Captions go below lamps and above every other kind. The box is 4 times the control's
        // width for a lamp and 2.2 times for the rest.
        if (spec.label.isNotEmpty() && kind != ControlSpec::vu && kind != ControlSpec::display)
        {
            const bool lamp = kind == ControlSpec::lamp;
            const float cy = lamp ? r.getBottom() + 23.8f * s : r.getY() - 25.5f * s;
            PanelText caption { spec.label, theme.font (minAbove (26.0f * s, 8.0f), true),
                                juce::Rectangle<float> ((lamp ? 4.0f : 2.2f) * r.getWidth(), 34.0f * s).withCentre ({ r.getCentreX(), cy }),
                                juce::Justification::centred, index, PanelText::caption };

            // The caption counts as crowded when any name's drawn line overlaps the caption's
            // drawn line.
            bool crowded = false;
            for (const auto& name : names)
                crowded = crowded || name.lineBox().intersects (caption.lineBox());

            // Names printed around a switch body that fills its whole area reach up into the
            // caption: they close in on the body, just clear of its ticks and handle, and the
            // caption rises above the highest of them.
            if (crowded)
            {
                const bool handle = kind == ControlSpec::lever || kind == ControlSpec::toggle;
                const float body = r.getWidth() / 2.0f * (handle ? handleReach : 1.0f);
                float top = caption.box.getCentreY();
                for (int i = 0; i < names.size(); ++i)
                {
                    auto& name = names.getReference (i);
                    const auto line = name.lineBox();
                    const float a = juce::degreesToRadians (nameDegrees[i]);
                    // Adds the name's half extent along the direction it sits: the sine term uses
                    // its width and the cosine term its height. E.g. at 0 degrees this is body +
                    // 8s + half the line height.
                    const float hug = body + nameClearance * s + std::abs (std::sin (a)) * line.getWidth() / 2.0f
                                      + std::abs (std::cos (a)) * line.getHeight() / 2.0f;
                    // The result is capped at the usual distance, so names only move inward.
                    const float d = std::min (r.getWidth() / 2.0f + 34.0f * s, hug);
                    name.box = name.box.withCentre (polar (centre, nameDegrees[i], d));
                    top = std::min (top, name.lineBox().getY());
                }
                // Puts the caption's centre half a font height plus captionGap above the highest
                // name. The min below ensures the caption only moves up.
                const float lifted = top - captionGap * s - caption.font.getHeight() / 2.0f;
                caption.box = caption.box.withCentre ({ caption.box.getCentreX(), std::min (caption.box.getCentreY(), lifted) });
            }
            texts.add (caption);
        }

        // Names are added after their caption, so they are drawn after it.
        texts.addArray (names);

        // A knob with exactly two labels gets them as scale labels, 12 degrees past its end angles
        // and 18 art px outside its radius.
        if (kind == ControlSpec::knob && k == 2)
        {
            const auto font = theme.font (minAbove (18.0f * s, 7.0f), false);
            const float d = r.getWidth() / 2.0f + 18.0f * s;
            texts.add ({ spec.labels[0], font, juce::Rectangle<float> (120.0f * s, 26.0f * s).withCentre (polar (centre, spec.minAngle - 12.0f, d)),
                         juce::Justification::centred, index, PanelText::scaleLabel });
            texts.add ({ spec.labels[1], font, juce::Rectangle<float> (120.0f * s, 26.0f * s).withCentre (polar (centre, spec.maxAngle + 12.0f, d)),
                         juce::Justification::centred, index, PanelText::scaleLabel });
        }
    }

    // The note ends left of the bottom-right screw, which sits in its corner.
    const auto bounds = getLocalBounds().toFloat();
    const auto screw = placeholderScrews().getLast();
    // E.g. width 1000 at s = 1: the last screw starts at x 957, so right = max(40, 43 + 16) = 59
    // and the note ends at x 941.
    const float right = std::max (40.0f * s, bounds.getRight() - screw.getX() + noteGap * s);
    const auto area = bounds.withTrimmedLeft (40.0f * s).withTrimmedRight (right).reduced (0.0f, 14.0f * s);
    texts.add ({ "placeholder panel", theme.font (minAbove (18.0f * s, 8.0f), false), area, juce::Justification::bottomRight, -1, PanelText::note });
    return texts;
}

juce::Rectangle<float> PanelText::lineBox() const
{
    // The width is capped at the box's, and the box's justification places the line, so the result
    // is where the text actually sits.
    const juce::Rectangle<float> line (std::min (font.getStringWidthFloat (text), box.getWidth()), font.getHeight());
    return justification.appliedToRectangle (line, box);
}

//==============================================================================
void paintLearnMarks (juce::Graphics& g, const juce::Array<FaceControl*>& controls, FaceHost& host, const Theme& theme)
{
    const auto armed = host.armedParam();
    const bool learning = host.isLearnMode();
    const double t = juce::Time::getMillisecondCounterHiRes();
    // The pulse swings between 0.5 and 1.0 of full strength.
    const float pulse = 0.75f + 0.25f * (float) std::sin (learnPulseRate * t);

    for (auto* c : controls)
    {
        auto* p = c->getParameter();
        // Controls without a parameter cannot be learned, so they get no mark.
        if (p == nullptr)
            continue;

        const auto b = c->getBounds().toFloat();
        // The ring reaches 5 px outside the control's bounds on each side, in the painting
        // component's pixels, not scaled.
        const juce::Rectangle<float> ring (b.getX() - 5.0f, b.getY() - 5.0f, minAbove (b.getWidth() + 10.0f, 0.0f), minAbove (b.getHeight() + 10.0f, 0.0f));

        // This case is checked first, so the armed control shows the pulsing ring even in learn
        // mode. An empty armed id matches nothing.
        if (armed.isNotEmpty() && armed == p->paramID)
        {
            g.setColour (theme.learn.withAlpha (0.25f * pulse));
            g.drawEllipse (ring, 7.0f);
            g.setColour (theme.learn.withAlpha (0.95f * pulse));
            g.drawEllipse (ring, 2.0f);
        }
        else if (learning)
        {
            juce::Path outline, dashed;
            outline.addEllipse (ring);
            const float dashes[] = { 5.0f, 4.0f };
            // The dashes are 5 px on and 4 px off.
            juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt).createDashedStroke (dashed, outline, dashes, 2);
            g.setColour (theme.learn.withAlpha (0.7f));
            g.fillPath (dashed);
        }
    }
}

} // namespace tallowfen::hw
