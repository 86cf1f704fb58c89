// The face art checked against what the editor needs from it: every image at the size and frame
// grid the layout gives, the legends printed where the controls' positions point, a plain
// finish-coloured band at the top (the editor samples it for the panel finish), a light plate
// under the name badge (painted in dark ink), and the meter's marks at the layout's angles.
// A "layout proof" image is written for a person to look at.

#include "UnitFaceLayout.h"
#include "UnitImage.h"
#include "UnitResources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using tallowfen::hw::ControlSpec;
using tallowfen::hw::FaceLayout;

namespace
{
juce::String resourceOf (const ControlSpec::Strip& strip)
{
    return strip.image.fromLastOccurrenceOf ("/", false, false);
}

// Legend ink is near black; the brushed panel stays far above this.
constexpr float inkBrightness = 0.35f;

bool isInk (juce::Colour c)
{
    return c.getAlpha() > 200 && c.getPerceivedBrightness() < inkBrightness;
}

// Art pixels at distance lo..hi from centre within +-halfWidth degrees of the angle (clockwise
// from 12 o'clock) that are legend ink.
int inkInSector (const juce::Image& art, juce::Point<float> centre, float angle, float halfWidth, float lo, float hi)
{
    int n = 0;
    for (int y = juce::jmax (0, (int) (centre.y - hi)); y < juce::jmin (art.getHeight(), (int) (centre.y + hi) + 1); ++y)
        for (int x = juce::jmax (0, (int) (centre.x - hi)); x < juce::jmin (art.getWidth(), (int) (centre.x + hi) + 1); ++x)
        {
            const auto d = juce::Point<float> (x + 0.5f, y + 0.5f) - centre;
            const auto r = d.getDistanceFromOrigin();
            const auto a = juce::radiansToDegrees (std::atan2 (d.x, -d.y));
            if (r >= lo && r <= hi && std::abs (a - angle) <= halfWidth && isInk (art.getPixelAt (x, y)))
                ++n;
        }
    return n;
}

int inkInBox (const juce::Image& art, juce::Rectangle<int> box)
{
    int n = 0;
    box = box.getIntersection (art.getBounds());
    for (int y = box.getY(); y < box.getBottom(); ++y)
        for (int x = box.getX(); x < box.getRight(); ++x)
            n += isInk (art.getPixelAt (x, y)) ? 1 : 0;
    return n;
}

int alphaAt (const juce::Image& img, int x, int y)
{
    return img.getPixelAt (x, y).getAlpha();
}

juce::Point<float> centreOf (const ControlSpec& c)
{
    return c.kind == ControlSpec::knob ? juce::Point<float> (c.cx, c.cy) : c.bounds.getCentre();
}

class FaceArt : public ::testing::Test
{
protected:
    const FaceLayout layout = unitFaceLayout();
    const juce::Image art = kestrine::image (layout.art);
};
} // namespace

TEST_F (FaceArt, EveryImageHasTheLayoutsSizeAndFrameGrid)
{
    ASSERT_TRUE (layout.problems.isEmpty()) << layout.problems.joinIntoString ("\n");
    ASSERT_TRUE (art.isValid());
    EXPECT_EQ (art.getWidth(), (int) layout.width);
    EXPECT_EQ (art.getHeight(), (int) layout.height);

    for (const auto& c : layout.controls)
    {
        SCOPED_TRACE (c.id);
        const auto& s = c.strip;
        ASSERT_TRUE (s.isValid());
        const auto img = kestrine::image (resourceOf (s));
        ASSERT_TRUE (img.isValid());
        // Frames are whole pixels stacked one above the other.
        EXPECT_FALSE (s.horizontal);
        EXPECT_EQ ((float) img.getWidth(), s.frameW);
        EXPECT_EQ ((float) img.getHeight(), s.count * s.frameH);
        // One frame per switch position; knob and meter frames span the control's angles.
        if (c.kind == ControlSpec::selector || c.kind == ControlSpec::lever)
            EXPECT_EQ (s.count, c.positions);
        else
        {
            EXPECT_EQ (s.angleFirst, c.minAngle);
            EXPECT_EQ (s.angleLast, c.maxAngle);
        }
        // Drawn at the art's own scale in both directions, within a pixel.
        EXPECT_NEAR (s.drawW / s.frameW, s.drawH / s.frameH, 1.5f / s.frameH);
        EXPECT_TRUE (art.getBounds().toFloat().expanded (0.5f).contains (c.artRect()));
        // Nothing of a control is cut off at its frame's edge (a meter face fills its frame).
        if (c.kind != ControlSpec::vu)
            for (int f = 0; f < s.count; ++f)
            {
                const juce::Rectangle<int> frame (0, f * (int) s.frameH, (int) s.frameW, (int) s.frameH);
                int edge = 0;
                for (int i = frame.getX(); i < frame.getRight(); ++i)
                    edge = std::max ({ edge, alphaAt (img, i, frame.getY()), alphaAt (img, i, frame.getBottom() - 1) });
                for (int i = frame.getY(); i < frame.getBottom(); ++i)
                    edge = std::max ({ edge, alphaAt (img, frame.getX(), i), alphaAt (img, frame.getRight() - 1, i) });
                EXPECT_LT (edge, 8) << "frame " << f;
            }
    }
}

TEST_F (FaceArt, LegendsArePrintedAtTheControlsPositions)
{
    ASSERT_TRUE (art.isValid());
    for (const auto& c : layout.controls)
    {
        SCOPED_TRACE (c.id);
        const auto centre = centreOf (c);
        if (c.kind == ControlSpec::knob)
            for (const auto& [value, angle] : c.scalePoints)
                EXPECT_GT (inkInSector (art, centre, angle, 8.0f, 80.0f, 100.0f), 15) << "scale " << value;
        if (c.kind == ControlSpec::selector)
            for (int i = 0; i < c.angles.size(); ++i)
                EXPECT_GT (inkInSector (art, centre, c.angles[i], 8.0f, 82.0f, 115.0f), 15) << c.labels[i];
        if (c.kind == ControlSpec::lever)
        {
            // First state above the handle, second below: angles 0 and 180.
            const auto area = c.artRect().toNearestInt();
            EXPECT_GT (inkInBox (art, { area.getCentreX() - 25, area.getY() - 24, 50, 22 }), 15) << c.labels[0];
            EXPECT_GT (inkInBox (art, { area.getCentreX() - 25, area.getBottom() + 2, 50, 24 }), 15) << c.labels[1];
        }
        if (c.kind != ControlSpec::vu)
        {
            // The caption above the control, below the top band.
            EXPECT_GT (inkInBox (art, { (int) centre.x - 40, 14, 80, 40 }), 40) << "caption";
        }
    }
}

TEST_F (FaceArt, TopBandIsOpaqueAndFinishColoured)
{
    ASSERT_TRUE (art.isValid());
    // The band the editor samples for the panel finish: rows H/20 to H/8, columns W/8 to 7W/8.
    const int w = art.getWidth(), h = art.getHeight();
    std::vector<juce::Colour> samples;
    for (int y = h / 20; y < h / 8; y += juce::jmax (1, (h / 8 - h / 20) / 6))
        for (int x = w / 8; x < 7 * w / 8; x += juce::jmax (1, w / 64))
            samples.push_back (art.getPixelAt (x, y));
    ASSERT_EQ (samples.size(), 8u * 48u);

    std::sort (samples.begin(), samples.end(), [] (auto a, auto b) { return a.getPerceivedBrightness() < b.getPerceivedBrightness(); });
    const auto finish = samples[samples.size() / 2];
    // A light, neutral metal.
    EXPECT_GT (finish.getPerceivedBrightness(), 0.6f);
    EXPECT_LT (std::abs (finish.getRed() - finish.getBlue()), 16);

    int nearFinish = 0;
    for (const auto& c : samples)
    {
        EXPECT_EQ (c.getAlpha(), 255);
        nearFinish += std::abs (c.getPerceivedBrightness() - finish.getPerceivedBrightness()) < 0.06f ? 1 : 0;
    }
    // Only the captions and the meter bezel reach into the band.
    EXPECT_GT (nearFinish, (int) samples.size() * 3 / 4);
}

TEST_F (FaceArt, NameBadgeSitsOnALightPlainPlate)
{
    ASSERT_TRUE (art.isValid());
    for (const auto& badge : layout.badges)
    {
        if (badge.kind != "name")
            continue;
        // The grid the badge painter samples to pick its ink: light art asks for dark ink.
        const auto r = badge.rect.getIntersection (art.getBounds().toFloat()).toNearestInt();
        ASSERT_FALSE (r.isEmpty());
        float lo = 1.0f, hi = 0.0f, sum = 0.0f;
        int n = 0;
        for (int x = r.getX(); x < r.getRight(); x += juce::jmax (1, r.getWidth() / 16))
            for (int y = r.getY(); y < r.getBottom(); y += juce::jmax (1, r.getHeight() / 8))
            {
                const auto c = art.getPixelAt (x, y);
                ASSERT_EQ (c.getAlpha(), 255);
                const auto b = c.getPerceivedBrightness();
                lo = std::min (lo, b);
                hi = std::max (hi, b);
                sum += b;
                ++n;
            }
        EXPECT_GT (sum / (float) n, 0.8f);
        // Nothing printed under it.
        EXPECT_LT (hi - lo, 0.05f);
    }
}

TEST_F (FaceArt, MeterMarksSitAtTheLayoutsAnglesAndThePivotIsHidden)
{
    const auto* gr = layout.find ("gr");
    ASSERT_NE (gr, nullptr);
    const auto& s = gr->strip;
    const auto strip = kestrine::image (resourceOf (s));
    ASSERT_TRUE (strip.isValid());
    const int fw = (int) s.frameW, fh = (int) s.frameH;

    // The pivot lies below the window, so the needle comes up from out of sight.
    EXPECT_GT (gr->pivotY, gr->artRect().getBottom());

    // The face without its needle: at every pixel the brightest of all frames.
    juce::Image face (juce::Image::ARGB, fw, fh, true);
    for (int y = 0; y < fh; ++y)
        for (int x = 0; x < fw; ++x)
        {
            juce::Colour best;
            for (int f = 0; f < s.count; ++f)
            {
                const auto c = strip.getPixelAt (x, f * fh + y);
                if (c.getPerceivedBrightness() > best.getPerceivedBrightness() || f == 0)
                    best = c;
            }
            face.setPixelAt (x, y, best);
        }

    // Frame pixels per art pixel, and the pivot in frame pixels.
    const float k = s.frameW / s.drawW;
    const juce::Point<float> pivot ((gr->pivotX - s.posX) * k, (gr->pivotY - s.posY) * k);
    for (const auto& [value, angle] : gr->marks)
        EXPECT_GT (inkInSector (face, pivot, angle, 1.5f, 0.6f * gr->needle * k, 0.95f * gr->needle * k), 8) << "mark " << value;
}

TEST_F (FaceArt, LayoutProof)
{
    ASSERT_TRUE (art.isValid());
    juce::Image proof (juce::Image::ARGB, art.getWidth(), art.getHeight(), true);
    {
        juce::Graphics g (proof);
        g.drawImageAt (art, 0, 0);

        // Every control at its default frame, its art rectangle and its centre.
        for (const auto& c : layout.controls)
        {
            const auto& s = c.strip;
            const auto strip = kestrine::image (resourceOf (s));
            const auto area = c.artRect();
            int frame = 0;
            if (c.kind == ControlSpec::knob || c.kind == ControlSpec::vu)
            {
                const float rest = c.kind == ControlSpec::knob ? c.angleDefault : c.minAngle;
                frame = juce::roundToInt ((rest - s.angleFirst) / (s.angleLast - s.angleFirst) * (s.count - 1));
            }
            else
                frame = c.defaultPosition;
            if (strip.isValid())
                g.drawImage (strip, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                             0, juce::roundToInt (frame * s.frameH), (int) s.frameW, (int) s.frameH);

            g.setColour (juce::Colours::magenta);
            g.drawRect (area, 1.5f);
            const auto centre = c.kind == ControlSpec::vu ? area.getCentre() : centreOf (c);
            g.setColour (juce::Colours::cyan);
            g.drawLine (centre.x - 8, centre.y, centre.x + 8, centre.y, 1.5f);
            g.drawLine (centre.x, centre.y - 8, centre.x, centre.y + 8, 1.5f);
            if (c.kind == ControlSpec::vu)
                g.fillEllipse (juce::Rectangle<float> (6, 6).withCentre ({ c.pivotX, juce::jmin (c.pivotY, (float) art.getHeight() - 4) }));
        }
        g.setColour (juce::Colours::orange);
        for (const auto& z : layout.zones)
            g.drawRect (z.rect, 1.5f);
    }

    const juce::File dir (TF_SNAPSHOT_DIR);
    ASSERT_TRUE (dir.createDirectory());
    const auto file = dir.getChildFile ("layout-proof.png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (proof, out));
}
