/*
 * Draws an EQ display: held pre and post spectra, the stored response curve, one draggable node
 * per band on that curve, and, on tall glass, a card per band. feed analyses the input and output
 * mid windows and lets the held spectra fall slowly. Bands reach their parameters through a lookup
 * function set by setBands, and each band's frequency comes either from a plain value or from an
 * index into its Hz table. Dragging a node turns x into a frequency and y into a gain and writes
 * both inside begin/end gestures. Painting runs in this order: legend, grids, clipped spectra and
 * curve, nodes, cards.
 */
#include "HwEqCurveDisplay.h"

#include "HwOutlineBox.h"
#include "HwTheme.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tallowfen::hw
{

namespace
{
    // setBands uses this range whenever it is given one of 0 or below.
    constexpr float defaultRangeDb = 18.0f;
    constexpr float cardsMinGlass = 300.0f; // glass height from which the band cards show
    constexpr float stripHeight = 74.0f;
    constexpr float plotInsetLeft = 30.0f, plotInsetTop = 30.0f, plotWidthLoss = 64.0f;
    constexpr float plotBottomGap = 16.0f, stripGap = 26.0f;
    constexpr float nodeSize = 18.0f, nodeGrab = 4.0f;
    // The fall is counted per analysed tick, not per paint, so ticks without new samples do not
    // lower the hold.
    constexpr float heldFallDb = 1.5f; // per analysed tick
    constexpr float spectrumTopDb = -6.0f, spectrumSpanDb = 90.0f;
    constexpr float spectrumStepPx = 2.0f;
    constexpr int spectrumTaps = 9; // quarter-semitone taps over +-1 semitone
    // This floor keeps log10 away from 0: a power of 1e-14 reads as -140 dB.
    constexpr double powerFloor = 1.0e-14;
    constexpr float kHz = 1000.0f;

    juce::Font kerned (juce::Font font, float kerning)
    {
        font.setExtraKerningFactor (kerning);
        return font;
    }

    // normalised returns the parameter's 0..1 value; plainValue maps that value into the
    // parameter's own range.
    float normalised (const juce::RangedAudioParameter& p) { return p.getValue(); }

    float plainValue (const juce::RangedAudioParameter& p) { return p.convertFrom0to1 (p.getValue()); }

    void setPlain (juce::RangedAudioParameter& p, float value)
    {
        const auto& range = p.getNormalisableRange();
        // The value is snapped to a legal one before it is normalised, so an out-of-range or
        // between-step target lands on the nearest allowed value.
        p.setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (value)));
    }

    juce::String signedDb (float db)
    {
        // Magnitudes under 0.05 dB become 0, so "-0.0" never appears. A "+" is added only above
        // 0.05: 0.3 gives "+0.3 dB", -0.3 gives "-0.3 dB" and 0.04 gives "0.0 dB".
        if (std::abs (db) < 0.05f)
            db = 0.0f;

        return (db > 0.05f ? "+" : "") + juce::String (db, 1) + " dB";
    }

    // Power of the held spectrum at a fractional bin, linear between the two neighbours.
    double powerAt (const Spectrum::Bins& bins, double bin)
    {
        // The clamp keeps k + 1 inside the array and never reads the DC bin. The bins hold dB, so
        // each neighbour is converted to power before interpolating: bin 10.25 gives p10 +
        // 0.25·(p11 − p10).
        bin = std::clamp (bin, 1.0, (double) Spectrum::numBins - 2);
        const auto k = (int) bin;
        const auto t = bin - k;
        const auto p0 = std::pow (10.0, bins[(size_t) k] / 10.0);
        const auto p1 = std::pow (10.0, bins[(size_t) k + 1] / 10.0);
        return p0 + t * (p1 - p0);
    }
} // namespace

EqCurveDisplay::EqCurveDisplay (const LookAndFeel& lf) : Display (lf, "Response")
{
    titleRow = false;
    preHeld.fill (Spectrum::floorDb);
    postHeld.fill (Spectrum::floorDb);
    path.preallocateSpace (3 * 1024);
    fill.preallocateSpace (3 * 1024);
}

EqCurveDisplay::~EqCurveDisplay()
{
    // A display destroyed mid-drag closes its open gestures, so the host never sees an unmatched
    // begin.
    if (dragBand >= 0)
        setGestures (false);
}

void EqCurveDisplay::setBands (std::vector<Band> newBands, float newRangeDb, Lookup lookup)
{
    bands = std::move (newBands);
    // A range of 0 or below falls back to 18 dB; the range scales yFor, the level lines and
    // dragging.
    rangeDb = newRangeDb > 0.0f ? newRangeDb : defaultRangeDb;
    paramLookup = std::move (lookup);
    repaint();
}

std::vector<Display::TraceKey> EqCurveDisplay::traceKeys()
{
    return { { "PRE", "tracePre" }, { "POST", "tracePost" }, { "CURVE", "traceCurve" } };
}

juce::String EqCurveDisplay::caption() const
{
    // The caption shows the range rounded to whole dB, so 12.4 appears as 12.
    return juce::String::fromUTF8 ("\xc2\xb1") + juce::String (juce::roundToInt (rangeDb)) + " dB";
}

void EqCurveDisplay::feed (const UiFeed& feed)
{
    // The rate is stored before the early return, so buildSpectrumPath uses the newest rate even
    // on ticks without samples; 44100 is used when the feed reports none.
    sampleRate = feed.sampleRate > 0.0 ? feed.sampleRate : 44100.0;

    // Analysis needs new samples, both mid streams, and a window at least Spectrum::size long;
    // otherwise the held spectra stay as they are.
    if (feed.newSamples <= 0 || feed.inputMid == nullptr || feed.outputMid == nullptr || feed.windowSize < Spectrum::size)
        return;

    spectrum.analyse (feed.inputMid, feed.windowSize, preBins);
    spectrum.analyse (feed.outputMid, feed.windowSize, postBins);

    // The DC bin is never drawn and keeps its start value.
    for (size_t k = 1; k < (size_t) Spectrum::numBins; ++k)
    {
        // Peak hold: a held -20 dB facing a new -30 dB falls to -21.5, while a louder new bin
        // replaces the hold at once.
        preHeld[k] = std::max (preHeld[k] - heldFallDb, preBins[k]);
        postHeld[k] = std::max (postHeld[k] - heldFallDb, postBins[k]);
    }

    // paintSpectra checks hasSpectrum, so the startup floor values are never drawn.
    hasSpectrum = true;
    repaint();
}

//==============================================================================
juce::Rectangle<float> EqCurveDisplay::stripArea() const
{
    const auto g = glass();

    // Cards appear only when there are bands and the glass is at least 300 px tall; they then take
    // a 74-px strip at the bottom of the glass.
    if (bands.empty() || g.getHeight() < cardsMinGlass)
        return {};

    return { g.getX(), g.getBottom() - stripHeight, g.getWidth(), stripHeight };
}

juce::Rectangle<float> EqCurveDisplay::plotArea() const
{
    const auto g = glass();
    const auto strip = stripArea();
    const auto left = g.getX() + plotInsetLeft;
    const auto top = g.getY() + plotInsetTop;
    // Below the plot, 16 px are left for the frequency labels, plus another 26 px above the cards
    // when they show.
    const auto bottom = strip.isEmpty() ? g.getBottom() - plotBottomGap : strip.getY() - stripGap - plotBottomGap;
    // The plot loses 64 px of width: 30 px on the left for dB labels and the rest on the right for
    // the spectrum scale. A 400-px glass gives a 336-px plot starting 30 px in.
    return { left, top, std::max (g.getWidth() - plotWidthLoss, 0.0f), std::max (bottom - top, 0.0f) };
}

float EqCurveDisplay::xFor (float hz) const
{
    const auto plot = plotArea();
    return logplot::xFor (hz, plot.getX(), plot.getWidth());
}

float EqCurveDisplay::yFor (float db) const
{
    const auto plot = plotArea();
    const auto half = plot.getHeight() / 2;
    // 0 dB sits at the vertical centre and ±rangeDb at the edges, clamped beyond them. With an 18
    // dB range on a 200-px plot, +9 dB lands 50 px above the centre.
    return plot.getY() + half - std::clamp (db / rangeDb, -1.0f, 1.0f) * half;
}

//==============================================================================
juce::RangedAudioParameter* EqCurveDisplay::resolve (const juce::String& id) const
{
    // With no lookup, or a band with an empty id, resolve returns null, so callers fall back to
    // fixed values or skip that part.
    return paramLookup != nullptr && id.isNotEmpty() ? paramLookup (id) : nullptr;
}

float EqCurveDisplay::bandHz (const Band& band) const
{
    if (const auto* p = resolve (band.freqParam))
    {
        // Continuous frequency: the plain value, multiplied by 1000 when the parameter's label is
        // "kHz".
        if (band.hzTable.empty())
            return plainValue (*p) * (p->getLabel() == "kHz" ? kHz : 1.0f);

        const auto n = (int) band.hzTable.size();
        // Stepped frequency: the normalised value selects a table entry. With 5 entries, a value
        // of 0.5 gives index 2; a one-entry table divides by 1 rather than 0.
        const auto index = juce::roundToInt (normalised (*p) * std::max (n - 1, 1));
        return band.hzTable[(size_t) std::clamp (index, 0, n - 1)];
    }

    // A band without a frequency parameter uses its fixedHz, or 1 kHz when that is 0 or below.
    return band.fixedHz > 0.0f ? band.fixedHz : kHz;
}

bool EqCurveDisplay::bandIn (const Band& band) const
{
    // A table band whose selected entry is 0 or below counts as out, whatever its enable parameter
    // says.
    if (! band.hzTable.empty() && bandHz (band) <= 0.0f)
        return false;

    // An enable parameter at 0.5 or above means in; a band without one is always in.
    if (const auto* p = resolve (band.enableParam))
        return normalised (*p) >= 0.5f;

    return true;
}

juce::String EqCurveDisplay::bandValue (const Band& band) const
{
    const auto hz = bandHz (band);

    if (hz <= 0.0f)
        return "OFF";

    if (hz < kHz)
        return juce::String (juce::roundToInt (hz)) + " Hz";

    const auto khz = hz / kHz;
    // Under 10 kHz two decimals are kept, otherwise one. So 1500 Hz becomes "1.50", then "1.5k
    // Hz"; 2000 Hz becomes "2k Hz"; and 12000 Hz becomes "12k Hz".
    auto text = juce::String (khz, khz < 10.0f ? 2 : 1);
    // Always a decimal point in the text, so trimming zeros never reaches the whole number.
    text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    return text + "k Hz";
}

juce::String EqCurveDisplay::bandDetail (const Band& band) const
{
    // Without a lookup there is nothing to read, so the card's detail line stays empty.
    if (paramLookup == nullptr)
        return {};

    const auto in = bandIn (band);
    juce::String text;

    // Bands without a gain parameter only report IN or OUT.
    if (band.gainParam.isEmpty())
        return in ? "IN" : "OUT";

    if (const auto* gain = resolve (band.gainParam))
    {
        // Dial bands show OFF when out. Otherwise they show the measured curve's level at the band
        // frequency, when a curve exists, followed by the gain parameter's own text.
        if (band.dial)
        {
            if (! in)
                return "OFF";

            if (! response.empty())
                text << signedDb (responseAt (bandHz (band))) << juce::String::fromUTF8 (" \xc2\xb7 ");

            text << "DIAL " << gain->getCurrentValueAsText();
        }
        else
        {
            // Non-dial bands show the gain's plain value as signed dB.
            text << signedDb (plainValue (*gain));
        }
    }

    // Q and shape are appended only for bands that have those parameters; a shape of 0.5 or above
    // reads BELL.
    if (const auto* q = resolve (band.qParam))
        text << juce::String::fromUTF8 (" \xc2\xb7 Q ") << q->getCurrentValueAsText();

    if (const auto* shape = resolve (band.shapeParam))
        text << juce::String::fromUTF8 (" \xc2\xb7 ") << (normalised (*shape) >= 0.5f ? "BELL" : "SHELF");

    return text;
}

int EqCurveDisplay::bandsShown() const
{
    return (int) std::count_if (bands.begin(), bands.end(), [this] (const Band& b)
                                { return bandIn (b); });
}

juce::Rectangle<float> EqCurveDisplay::nodeArea (size_t index) const
{
    // Nodes exist only for bands that are in, when a response curve is held and the curve trace is
    // on. Otherwise the empty box makes hit testing and painting skip the band.
    if (index >= bands.size() || ! bandIn (bands[index]) || response.empty() || ! traceOn ("traceCurve"))
        return {};

    const auto hz = bandHz (bands[index]);
    // The node sits on the measured curve at the band's frequency, not at the gain parameter's
    // value.
    return juce::Rectangle<float> (nodeSize, nodeSize).withCentre ({ xFor (hz), yFor (responseAt (hz)) });
}

//==============================================================================
int EqCurveDisplay::hitBand (juce::Point<float> position) const
{
    // The loop does not stop at the first hit, so when nodes overlap the higher index wins.
    int hit = -1;

    for (size_t i = 0; i < bands.size(); ++i)
        if (const auto box = nodeArea (i); ! box.isEmpty() && box.expanded (nodeGrab).contains (position))
            hit = (int) i; // the last band on top wins, as it is drawn last

    return hit;
}

void EqCurveDisplay::setGestures (bool begin)
{
    // The range check covers a drag whose bands were replaced by setBands.
    if (dragBand < 0 || (size_t) dragBand >= bands.size())
        return;

    const auto& band = bands[(size_t) dragBand];

    // Only the frequency and gain are wrapped in gestures, because dragging changes nothing else.
    for (const auto* id : { &band.freqParam, &band.gainParam })
        if (auto* p = resolve (*id))
            begin ? p->beginChangeGesture() : p->endChangeGesture();
}

void EqCurveDisplay::mouseDown (const juce::MouseEvent& e)
{
    // A press while a drag is open (a second button) closes the open gestures first.
    if (dragBand >= 0)
        setGestures (false);

    // A press away from every node leaves dragBand at -1, so the drag that follows moves nothing.
    dragBand = hitBand (e.position);

    if (dragBand >= 0)
        setGestures (true);

    repaint();
}

void EqCurveDisplay::mouseDrag (const juce::MouseEvent& e)
{
    if (dragBand >= 0)
        moveBand ((size_t) dragBand, e.position);
}

void EqCurveDisplay::mouseUp (const juce::MouseEvent&)
{
    // setGestures does nothing when no band is being dragged, so a release after an empty press is
    // harmless.
    setGestures (false);
    dragBand = -1;
    repaint();
}

void EqCurveDisplay::mouseMove (const juce::MouseEvent& e)
{
    setMouseCursor (hitBand (e.position) >= 0 ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::NormalCursor);
}

void EqCurveDisplay::moveBand (size_t index, juce::Point<float> position)
{
    if (index >= bands.size() || paramLookup == nullptr)
        return;

    const auto& band = bands[index];
    const auto plot = plotArea();

    // A plot squeezed to nothing has no scale: dividing by it would send NaN or infinity to the host.
    if (auto* freq = resolve (band.freqParam); freq != nullptr && plot.getWidth() > 0.0f)
    {
        // x is mapped back to Hz along the same log axis that xFor uses.
        const auto hz = logplot::hzAt (position.x, plot.getX(), plot.getWidth());

        if (band.hzTable.empty())
        {
            setPlain (*freq, freq->getLabel() == "kHz" ? hz / kHz : hz);
        }
        else
        {
            int best = -1;
            float bestDistance = 0.0f;

            // Picks the table entry nearest in log distance and skips entries of 0 or below, so a
            // drag never selects OFF. At 700 Hz with entries 500 and 1000: |ln(500/700)| ≈ 0.336
            // and |ln(1000/700)| ≈ 0.357, so 500 wins.
            for (size_t i = 0; i < band.hzTable.size(); ++i)
            {
                const auto entry = band.hzTable[i];

                if (entry <= 0.0f)
                    continue;

                const auto distance = std::abs (std::log (entry / hz));

                if (best < 0 || distance < bestDistance)
                    best = (int) i, bestDistance = distance;
            }

            if (best >= 0)
                freq->setValueNotifyingHost ((float) best / (float) std::max ((int) band.hzTable.size() - 1, 1));
        }
    }

    const auto half = plot.getHeight() / 2;

    if (auto* gain = resolve (band.gainParam); gain != nullptr && half > 0.0f)
    {
        // v is +1 at the plot top, 0 at the centre and -1 at the bottom; it can go past ±1 outside
        // the plot.
        const auto v = (plot.getY() + half - position.y) / half;

        if (band.dial)
        {
            const auto& range = gain->getNormalisableRange();
            // A dial gain spans its whole parameter range over the plot height: the top sets 1,
            // the centre 0.5 and the bottom 0, clamped.
            gain->setValueNotifyingHost (range.convertTo0to1 (range.convertFrom0to1 (std::clamp (0.5f * v + 0.5f, 0.0f, 1.0f))));
        }
        else
        {
            // A plain gain follows the dB scale: with an 18 dB range, halfway up gives +9 dB,
            // which setPlain then snaps.
            setPlain (*gain, v * rangeDb);
        }
    }

    repaint();
}

//==============================================================================
void EqCurveDisplay::paintGlass (juce::Graphics& g, juce::Rectangle<float> area)
{
    const auto& theme = lookAndFeel->theme;
    g.setColour (theme.displayGlass);
    g.fillRect (area);

    const auto plot = plotArea();
    paintLegend (g, plot, area);
    paintGrids (g, plot);

    {
        juce::Graphics::ScopedSaveState clip (g);
        // The clip keeps spectra and curve segments out of the label margins; the nodes are drawn
        // after it, so a node at the plot edge is not cut.
        g.reduceClipRegion (plot.getSmallestIntegerContainer());
        paintSpectra (g, plot);
        paintResponse (g, plot);
    }

    paintNodes (g);

    if (const auto strip = stripArea(); ! strip.isEmpty())
        paintCards (g, strip);
}

void EqCurveDisplay::paintLegend (juce::Graphics& g, juce::Rectangle<float> plot, juce::Rectangle<float> area)
{
    const auto& theme = lookAndFeel->theme;
    // The legend is a 16-px row at the top of the glass, starting at the plot's left edge.
    auto row = juce::Rectangle<float> (plot.getX(), area.getY(), std::max (area.getRight() - plot.getX(), 0.0f), 16.0f);
    const auto font = kerned (theme.font (8.5f, true), 0.18f);
    g.setFont (font);

    const struct
    {
        const char* text;
        juce::Colour colour;
        float gap;
    } labels[] = {
        { "RESPONSE", theme.displayInk, 26.0f },
        { "EQ", theme.traceA, 12.0f },
        { "SPECTRUM POST", theme.traceB.interpolatedWith (juce::Colours::white, 0.55f), 12.0f },
        { "PRE", theme.displayInk.withMultipliedAlpha (0.55f), 0.0f },
    };

    auto x = row.getX();

    for (const auto& label : labels)
    {
        const auto width = font.getStringWidthFloat (label.text);
        g.setColour (label.colour);
        g.drawText (label.text, juce::Rectangle<float> (x, row.getY(), width + 1.0f, row.getHeight()), juce::Justification::centredLeft, false);
        // Each label is placed right after the previous one's width plus its gap.
        x += width + label.gap;
    }

    g.setColour (theme.displayInk.withMultipliedAlpha (0.8f));
    g.setFont (kerned (theme.font (8.5f, false), 0.12f));
    // The range caption is right-aligned to end at the plot's right edge.
    g.drawText (caption(), row.withRight (std::max (plot.getRight(), row.getX())), juce::Justification::centredRight, false);
}

void EqCurveDisplay::paintGrids (juce::Graphics& g, juce::Rectangle<float> plot)
{
    const auto& theme = lookAndFeel->theme;

    for (const auto hz : logplot::gridHz)
    {
        const auto x = xFor (hz);
        // Decade lines use the full grid colour; the others use half its alpha.
        g.setColour (logplot::isDecadeLine (hz) ? theme.displayGrid : theme.displayGrid.withMultipliedAlpha (0.5f));
        g.drawVerticalLine (juce::roundToInt (x), plot.getY(), plot.getBottom());
        drawGridLabel (g, logplot::gridLabel (hz), { x - 20.0f, plot.getBottom() + 3.0f, 40.0f, 12.0f }, juce::Justification::centred);
    }

    for (const auto v : levelLines (rangeDb))
    {
        const auto y = yFor ((float) v);
        // The 0 dB line is drawn stronger than the rest.
        g.setColour (theme.displayGrid.withMultipliedAlpha (v == 0 ? 1.6f : 0.5f));
        g.drawHorizontalLine (juce::roundToInt (y), plot.getX(), plot.getRight());
        drawGridLabel (g, (v > 0 ? "+" : "") + juce::String (v), { plot.getX() - 30.0f, y - 7.0f, 25.0f, 14.0f }, juce::Justification::centredRight);
    }

    g.setColour (theme.displayInk.withMultipliedAlpha (0.45f));
    g.setFont (theme.font (7.5f, false));

    // These labels match the spectrum scale, which runs from -6 dB at the top over 90 dB: -24 dB
    // sits (−6+24)/90 = 0.2 of the way down, and likewise 0.467 for -48 and 0.733 for -72.
    for (const auto& [db, at] : { std::pair { -24, 0.2f }, std::pair { -48, 0.467f }, std::pair { -72, 0.733f } })
        g.drawText (juce::String (db), juce::Rectangle<float> (plot.getRight() + 4.0f, plot.getY() + at * plot.getHeight() - 7.0f, 28.0f, 14.0f), juce::Justification::centredLeft, false);
}

std::vector<int> EqCurveDisplay::levelLines (float range)
{
    // Lines run from −r to r in steps of 6 dB above a 12 dB range, else 3 dB. A range of 18 gives
    // seven lines from -18 to 18; a range of 7.5 truncates to 7, giving -7, -4, -1, 2 and 5.
    const auto r = (int) range;
    const auto step = range > 12.0f ? 6 : 3;
    std::vector<int> lines;

    for (auto v = -r; v <= r; v += step)
        lines.push_back (v);

    return lines;
}

void EqCurveDisplay::buildSpectrumPath (const Spectrum::Bins& held, juce::Rectangle<float> plot)
{
    path.clear();
    auto first = true;
    // Multiplying Hz by this factor gives a fractional FFT bin.
    const auto binsPerHz = Spectrum::size / sampleRate;

    // The curve is sampled every 2 px; the 0.01 slack lets the right edge itself be included.
    for (auto x = plot.getX(); x <= plot.getRight() + 0.01f; x += spectrumStepPx)
    {
        // x is mapped to Hz on the log axis, with the plot width floored at 1 to avoid dividing by
        // 0.
        const auto hz = std::pow (10.0, logplot::log10LowHz + logplot::decades * (x - plot.getX()) / std::max (plot.getWidth(), 1.0f));
        double sum = 0.0;

        for (int k = 0; k < spectrumTaps; ++k)
            sum += powerAt (held, hz * std::pow (2.0, (k - 4) / 48.0) * binsPerHz);

        const auto level = (float) (10.0 * std::log10 (std::max (sum / spectrumTaps, powerFloor)));
        // -6 dB maps to the plot top and -96 dB to the bottom, clamped between them.
        const auto y = plot.getY() + plot.getHeight() * std::clamp ((spectrumTopDb - level) / spectrumSpanDb, 0.0f, 1.0f);

        // std::exchange returns true only on the first pass, which starts the subpath.
        if (std::exchange (first, false))
            path.startNewSubPath (x, y);
        else
            path.lineTo (x, y);
    }
}

void EqCurveDisplay::paintSpectra (juce::Graphics& g, juce::Rectangle<float> plot)
{
    if (! hasSpectrum)
        return;

    const auto& theme = lookAndFeel->theme;

    // Both spectra share path and fill: post is painted as a filled area, then pre is rebuilt into
    // path and turned into a dashed outline in fill.
    if (traceOn ("tracePost"))
    {
        buildSpectrumPath (postHeld, plot);
        logplot::paintSpectrumArea (g, path, fill, plot, theme.traceB);
    }

    if (traceOn ("tracePre"))
    {
        buildSpectrumPath (preHeld, plot);
        const float dashes[] = { 2.0f, 2.0f };
        juce::PathStrokeType (0.8f).createDashedStroke (fill, path, dashes, 2);
        g.setColour (juce::Colours::white.withAlpha (0.24f));
        g.fillPath (fill);
    }
}

void EqCurveDisplay::paintResponse (juce::Graphics& g, juce::Rectangle<float> plot)
{
    // A curve needs at least two points to form a line.
    if (response.size() < 2 || ! traceOn ("traceCurve"))
        return;

    const auto& theme = lookAndFeel->theme;
    path.clear();
    auto first = true;

    for (const auto& [hz, db] : response)
    {
        if (std::exchange (first, false))
            path.startNewSubPath (xFor (hz), yFor (db));
        else
            path.lineTo (xFor (hz), yFor (db));
    }

    const auto zero = yFor (0.0f);
    // The copied curve is closed along the 0 dB line, so the shading lies between the curve and 0
    // dB rather than down to the plot bottom.
    fill = path;
    fill.lineTo (xFor (response.back().first), zero);
    fill.lineTo (xFor (response.front().first), zero);
    fill.closeSubPath();
    g.setColour (theme.traceA.withMultipliedAlpha (0.1f));
    g.fillPath (fill);

    const auto stroke = [&] (float width, float alpha)
    {
        g.setColour (theme.traceA.withMultipliedAlpha (alpha));
        g.strokePath (path, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    };
    // A wide faint stroke under a narrow full one gives the curve a glow.
    stroke (5.0f, 0.22f);
    stroke (2.1f, 1.0f);
    juce::ignoreUnused (plot);
}

void EqCurveDisplay::paintNodes (juce::Graphics& g)
{
    const auto font = lookAndFeel->theme.font (8.0f, true);

    for (size_t i = 0; i < bands.size(); ++i)
    {
        const auto box = nodeArea (i);

        if (box.isEmpty())
            continue;

        const auto colour = juce::Colour (bands[i].colour);
        // The dragged node gets a thicker, fully opaque ring.
        const auto dragged = (int) i == dragBand;
        g.setColour (fixedColour::eqNode);
        g.fillEllipse (box);
        g.setColour (colour.withAlpha (dragged ? 1.0f : 0.95f));
        g.drawEllipse (box.reduced (0.8f), dragged ? 2.2f : 1.6f);
        g.setColour (colour.interpolatedWith (juce::Colours::white, 0.25f));
        g.setFont (font);
        g.drawText (bands[i].tag, box, juce::Justification::centred, false);
    }
}

void EqCurveDisplay::paintCards (juce::Graphics& g, juce::Rectangle<float> strip)
{
    const auto& th = lookAndFeel->theme;
    const auto n = (float) bands.size();
    // n cards share the strip with 8-px gaps and 4 px at each end: a 400-px strip with 4 bands
    // gives (400 − 8 − 24)/4 = 92 px per card.
    const auto cw = std::max ((strip.getWidth() - 8.0f - 8.0f * (n - 1.0f)) / n, 0.0f);

    for (size_t i = 0; i < bands.size(); ++i)
    {
        const auto& band = bands[i];
        const auto card = juce::Rectangle<float> (strip.getX() + 4.0f + (float) i * (cw + 8.0f), strip.getY(), cw, strip.getHeight());
        // Bands that are out are drawn at 40% alpha.
        const auto alpha = bandIn (band) ? 1.0f : 0.4f;
        const auto colour = juce::Colour (band.colour);

        g.setColour (juce::Colours::white.withAlpha (0.02f));
        g.fillRoundedRectangle (card, 7.0f);
        g.setColour (juce::Colours::white.withAlpha (0.07f));
        g.drawRoundedRectangle (outlineBox (card), 7.0f, 1.0f);

        const auto ring = juce::Rectangle<float> (20.6f, 20.6f).withCentre ({ card.getX() + 24.0f, strip.getCentreY() });
        g.setColour (colour.withMultipliedAlpha (alpha));
        g.drawEllipse (ring, 1.4f);
        g.setFont (th.font (9.0f, true));
        g.drawText (band.tag, ring, juce::Justification::centred, false);

        // The text column starts 46 px into the card, to the right of the tag ring.
        auto column = juce::Rectangle<float> (card.getX() + 46.0f, strip.getY() + 12.0f, std::max (cw - 52.0f, 0.0f), std::max (strip.getHeight() - 12.0f, 0.0f));
        g.setColour (th.displayInk.withMultipliedAlpha (alpha));
        g.setFont (kerned (th.font (7.6f, true), 0.2f));
        g.drawText (band.name.toUpperCase(), column.removeFromTop (12.0f), juce::Justification::centredLeft, true);

        g.setColour (th.displayValue.withMultipliedAlpha (alpha));
        g.setFont (th.font (13.0f, true));
        // The value is fitted on one line and may shrink horizontally to 80% before being
        // truncated.
        g.drawFittedText (bandValue (band), column.removeFromTop (std::min (20.0f, column.getHeight())).toNearestInt(), juce::Justification::centredLeft, 1, 0.8f);

        g.setColour (th.traceA.withMultipliedAlpha (alpha));
        g.setFont (kerned (th.font (9.0f, true), 0.04f));
        g.drawFittedText (bandDetail (band), column.toNearestInt(), juce::Justification::centredLeft, 1, 0.7f);
    }
}

} // namespace tallowfen::hw
