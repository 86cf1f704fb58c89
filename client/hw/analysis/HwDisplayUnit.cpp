/*
 * Builds and drives one unit's analysis strip: a row of displays made from a list of kinds, trace
 * chips in the header, and a band of advanced controls for parameters the face layout does not
 * place. The constructor makes the displays, picks out the transfer, EQ, sine-capture and
 * process-curve ones by dynamic_cast, and creates the probe workers they need. On each feed tick
 * the current parameter values become a request key. Any worker whose last key differs is sent the
 * request, finished results are taken into the displays, and then every display is fed.
 * waitForCurve repeats that cycle with short sleeps until results arrive or a deadline passes.
 */
#include "HwDisplayUnit.h"

#include "HwDisplayFactory.h"
#include "HwEqCurveDisplay.h"
#include "HwGrHistoryDisplay.h"
#include "HwModeLine.h"
#include "HwNeedleDisplay.h"
#include "HwParamReadoutsDisplay.h"
#include "HwProcessCurveDisplay.h"
#include "HwProcessor.h"
#include "HwReadoutsDisplay.h"
#include "HwSineCaptureDisplay.h"
#include "HwTheme.h"
#include "HwTransferDisplay.h"

#include <cmath>
#include <thread>

namespace tallowfen::hw
{
namespace
{
    constexpr float finishSaturation = 0.35f; // share of the finish's colourfulness the strip keeps
    constexpr float rowInsetX = 14.0f, rowInsetY = 8.0f; // display row inside the screen
    constexpr float displayGap = 22.0f; // between neighbouring displays; the divider sits in its middle
    constexpr float chipHeight = 18.0f, chipPadding = 22.0f, chipSpacing = 10.0f, chipFont = 8.5f, chipKerning = 0.2f;
    constexpr float maxSlot = 112.0f, slotMargin = 120.0f, slotStart = 8.0f, groupGap = 18.0f;
    constexpr float maxKnobBox = 52.0f, segmentWidth = 24.0f, buttonHeight = 18.0f;
    constexpr float controlCentreY = 30.0f, buttonTop = 27.0f;
    constexpr float knobRadius = 15.0f, leverRadius = 12.0f;
    constexpr float separatorOffset = 30.0f; // a group's line sits this far left of its first control
    // Values are rounded to millionths when checking for change, so 0.5000004 and 0.5 both round
    // to 500000 and count as unchanged.
    constexpr double keyDecimals = 1.0e6; // the request key's 6 decimals
    constexpr double fallbackRate = 44100.0;

    const juce::String thdField { "{@thd}" };
    const juce::String dash = juce::String::fromUTF8 ("\xe2\x80\x93");

    bool isBypassed (const Processor& p)
    {
        const auto* bypass = p.getBypassParameter();
        // Bypass counts as on from a normalised value of 0.5. A processor with no bypass parameter
        // is never bypassed.
        return bypass != nullptr && bypass->getValue() >= 0.5f;
    }
} // namespace

DisplayUnit::DisplayUnit (Processor& p, FaceHost& h, const LookAndFeel& lf, const FaceLayout& faceLayout, const std::vector<DisplayKind>& kinds)
    : processor (p), host (h), lookAndFeel (lf), finishColour (lf.theme.panel)
{
    juce::StringArray captions;
    bool thdWanted = false;

    // Displays are made in the order of kinds, which is also their left-to-right order in
    // layoutDisplays. Captions and thdWanted build up as each one is added.
    for (const auto kind : kinds)
        addDisplay (kind, captions, thdWanted);

    traceChips = traceChipsFor (kinds);

    // If several displays share a class, the last one found is kept as the transfer or EQ display.
    // Every sine-capture display is collected.
    for (const auto& d : displays)
    {
        if (auto* t = dynamic_cast<TransferDisplay*> (d.get()))
            transferDisplay = t;
        if (auto* e = dynamic_cast<EqCurveDisplay*> (d.get()))
            eqDisplay = e;
        if (auto* sine = dynamic_cast<SineCaptureDisplay*> (d.get()))
            sineDisplays.push_back (sine);
    }

    const auto& face = processor.unit.face;
    // A face response time of zero or less falls back to the probe's default settle time.
    const auto settleSeconds = face.responseSeconds > 0.0f ? (double) face.responseSeconds : ResponseProbe::defaultSettleSeconds;

    // A sine probe is made if any readout line asks for THD or any sine-capture display is
    // present.
    if (thdWanted || ! sineDisplays.empty())
        sineProbe = std::make_unique<SineProbe> (processor.unit);

    // The transfer display is checked first. With both a transfer and an EQ display, the single
    // curve worker is a transfer probe, and takeCurve also prefers the transfer display.
    if (transferDisplay != nullptr)
    {
        curveWorker = std::make_unique<TransferProbe> (processor.unit);
    }
    else if (eqDisplay != nullptr)
    {
        auto response = std::make_unique<ResponseProbe> (processor.unit);
        response->settleSeconds = settleSeconds;
        curveWorker = std::move (response);
        // With an EQ worker, these two words replace the captions collected from the display
        // titles.
        captions = { "RESPONSE", "SPECTRUM" };
    }

    for (const auto& d : displays)
    {
        if (auto* process = dynamic_cast<ProcessCurveDisplay*> (d.get()))
        {
            processDisplay = process;

            // The loop runs responseParts.size() + 1 times, so a face with two parts gets three
            // probes.
            for (size_t c = 0; c <= face.responseParts.size(); ++c)
            {
                auto probe = std::make_unique<ResponseProbe> (processor.unit);
                probe->settleSeconds = settleSeconds;
                responseProbes.push_back (std::move (probe));
            }
        }
    }

    captionText = captions.joinIntoString (juce::String::fromUTF8 (" \xc2\xb7 "));

    // Each unit parameter not bound to a face control gets an advanced control, in the order of
    // the unit's parameter list.
    for (const auto& id : paramsOffPanel (processor, faceLayout))
        addAdvanced (id);

    // These three arrays are sized once to the parameter count, and refreshRequest and
    // updateCurves index them by parameter position.
    requestValues.resize (processor.unitParameters().size());
    requestRounded.resize (processor.unitParameters().size());
    partValues.resize (processor.unitParameters().size());
}

DisplayUnit::~DisplayUnit()
{
    // The workers' threads never touch a display, but a result must not arrive half-handed.
    responseProbes.clear();
    curveWorker.reset();
    sineProbe.reset();
}

std::vector<DisplayUnit::TraceKey> DisplayUnit::traceChipsFor (const std::vector<DisplayKind>& kinds)
{
    const auto has = [&kinds] (DisplayKind k)
    { return std::find (kinds.begin(), kinds.end(), k) != kinds.end(); };

    // Each chip holds a label, a view-property key and bounds, which stay empty until layoutChips
    // sets them.
    std::vector<TraceKey> chips;

    // The waveshaper (kind 11) draws its loop whatever the chips say, so it brings none.
    if (has (DisplayKind::GrHistory))
        chips = { { "INPUT", "traceIn", {} }, { "OUTPUT", "traceOut", {} }, { "GR", "traceGr", {} } };
    else if (has (DisplayKind::Waveform) || has (DisplayKind::HarmonicBars))
        chips = { { "INPUT", "traceIn", {} }, { "OUTPUT", "traceOut", {} }, { "HARMONICS", "traceHarm", {} } };

    // An EQ response without a transfer curve has the strip's probe, and its chips lead.
    if (has (DisplayKind::EqCurve) && ! has (DisplayKind::Transfer))
        chips = { { "PRE", "tracePre", {} }, { "POST", "tracePost", {} }, { "CURVE", "traceCurve", {} } };

    // The kinds' own trace keys follow the fixed chips, skipping any key already present, so two
    // kinds offering one key give a single chip.
    for (const auto kind : kinds)
        for (const auto& [label, key] : traceKeysOf (kind))
            if (std::none_of (chips.begin(), chips.end(), [&key = key] (const TraceKey& c)
                              { return c.key == key; }))
                chips.push_back ({ label, key, {} });

    return chips;
}

juce::StringArray DisplayUnit::viewKeys (const std::vector<DisplayKind>& kinds)
{
    // Lists every view key the strip may read for these kinds without building a display: the chip
    // keys, plus the needle's mode key when a needle is present.
    juce::StringArray keys;
    for (const auto& chip : traceChipsFor (kinds))
        keys.add (chip.key);

    if (std::find (kinds.begin(), kinds.end(), DisplayKind::Needle) != kinds.end())
        keys.add (NeedleDisplay::modeKey);

    return keys;
}

void DisplayUnit::addDisplay (DisplayKind kind, juce::StringArray& captions, bool& thdWanted)
{
    const auto& face = processor.unit.face;
    auto d = makeDisplay (kind, lookAndFeel, face);
    // A kind makeDisplay cannot build is skipped and adds neither a caption nor a component.
    if (d == nullptr)
        return;

    // Readout displays add no caption to the header text.
    if (kind != DisplayKind::Readouts && kind != DisplayKind::ParamReadouts)
        captions.add (d->title.toUpperCase());

    // The hooks capture this, so they reach the processor through the unit that owns the display.
    d->getView = [this] (const juce::String& key, const juce::var& fallback)
    { return processor.getViewProperty (juce::Identifier (key), fallback); };
    d->setView = [this] (const juce::String& key, const juce::var& value)
    { processor.setViewProperty (juce::Identifier (key), value); };
    d->parameter = [this] (const juce::String& id)
    { return processor.parameter (id); };

    if (auto* history = dynamic_cast<GrHistoryDisplay*> (d.get()))
    {
        // fixedScale always follows the face. The current scale is overwritten only for a positive
        // range, so zero leaves the display's own scale.
        history->fixedScale = face.grScaleDb;
        if (face.grScaleDb > 0.0f)
            history->scale = face.grScaleDb;
        history->repaint();
    }

    if (auto* eq = dynamic_cast<EqCurveDisplay*> (d.get()))
        eq->setBands (face.eqBands, face.curveRangeDb, [this] (const juce::String& id)
                      { return processor.parameter (id); });

    if (auto* params = dynamic_cast<ParamReadoutsDisplay*> (d.get()); params != nullptr && face.modeLine.isNotEmpty())
        params->modeLine = [this, line = face.modeLine]
        { return expandModeLine (processor, line); };

    if (auto* r = dynamic_cast<ReadoutsDisplay*> (d.get()))
    {
        readouts = r;
        if (face.modeLine.isNotEmpty())
            r->modeLine = [this, line = face.modeLine]
            { return expandModeLine (processor, line); };

        for (const auto& [label, lineTemplate] : face.readoutLines)
        {
            // thdWanted becomes true once any readout template contains the THD field, and stays
            // true after that.
            thdWanted = thdWanted || lineTemplate.contains (thdField);
            // Each line expands its template on every call, putting the current THD text in place
            // of the field before the mode-line expansion.
            r->lines.push_back ({ label, [this, t = lineTemplate]
                                  { return expandModeLine (processor, t.replace (thdField, thdText())); } });
        }
    }

    addAndMakeVisible (*d);
    displays.push_back (std::move (d));
}

juce::StringArray DisplayUnit::paramsOffPanel (const Processor& p, const FaceLayout& faceLayout)
{
    juce::StringArray bound;
    // A parameter counts as placed when a control names it. Controls whose param starts with
    // viewPrefix are left out of that count.
    for (const auto& c : faceLayout.controls)
        if (c.param.isNotEmpty() && ! c.param.startsWith (viewPrefix))
            bound.add (c.param);

    juce::StringArray off;
    for (const auto& spec : p.unit.params)
        if (! bound.contains (spec.id))
            off.add (spec.id);
    return off;
}

ControlSpec DisplayUnit::advancedSpec (const juce::String& id, const ParamSpec* s)
{
    const bool lever = s != nullptr && (s->kind == ParamSpec::choice || s->kind == ParamSpec::toggle);
    // The label prefers the spec's label, then its name, then the bare id. A null spec gives the
    // id.
    const auto label = s == nullptr ? id : s->label.isNotEmpty() ? s->label
                                       : s->name.isNotEmpty()    ? s->name
                                                                 : id;

    ControlSpec spec;
    spec.id = "advanced." + id;
    spec.param = id;
    spec.label = label.toUpperCase();
    spec.kind = lever ? ControlSpec::lever : ControlSpec::knob;
    // Centre and radius are equal, so the control's circle fills a square of twice the radius at
    // the origin.
    spec.cx = spec.cy = spec.r = lever ? leverRadius : knobRadius;
    spec.minAngle = -135.0f;
    spec.maxAngle = 135.0f;
    spec.positions = 2;
    if (s != nullptr && s->kind == ParamSpec::choice)
        spec.labels = s->choices;
    return spec;
}

void DisplayUnit::addAdvanced (const juce::String& id)
{
    const auto* s = processor.paramSpec (id);
    const auto spec = advancedSpec (id, s);
    auto c = std::make_unique<FaceControl> (processor, host, lookAndFeel, spec, false, FaceControl::ImageLoader());
    c->onDisplay = true;
    if (s != nullptr && s->kind == ParamSpec::choice)
    {
        // layoutAdvanced gives mode 2 one segment per choice label and mode 1 a button the width
        // of a knob box. Parameters of any other kind stay knobs.
        c->stripMode = 2;
        c->caption = {};
    }
    else if (s != nullptr && s->kind == ParamSpec::toggle)
    {
        c->stripMode = 1;
        // A toggle with no badge is captioned ON.
        c->caption = s->badge.isNotEmpty() ? s->badge : juce::String ("ON");
    }
    // At construction finishColour is still the theme's panel colour; setFinish later recomputes
    // the ink.
    c->ink = finishColour.getPerceivedBrightness() > brightFinish ? juce::Colours::black : juce::Colours::white;
    c->scale = 1.0f;
    addAndMakeVisible (*c);
    advanced.push_back (std::move (c));
    // advancedGroups stays parallel to advanced. A parameter without a spec gets the empty group.
    advancedGroups.add (s != nullptr ? s->group : juce::String());
}

bool DisplayUnit::wantsSamples() const
{
    return std::any_of (displays.begin(), displays.end(), [] (const auto& d)
                        { return d->wantsSamples(); });
}

float DisplayUnit::preferredHeight() const
{
    // A unit with neither displays nor advanced controls takes no height. Otherwise the header
    // always counts, and the display and strip bands count only when present.
    if (displays.empty() && advanced.empty())
        return 0.0f;

    const auto& t = lookAndFeel.theme;
    return (displays.empty() ? 0.0f : t.displayHeight) + t.unitHeader + (advanced.empty() ? 0.0f : t.advancedHeight);
}

//==============================================================================
juce::Rectangle<float> DisplayUnit::screenArea() const
{
    const auto& t = lookAndFeel.theme;
    const float w = (float) getWidth(), h = (float) getHeight();

    if (tallLayout)
    {
        // The tall layout uses 30 px side margins, a 40 px top and 30 px below. A height of 300
        // with an advanced band of 60 gives a screen 300 - 70 - 60 = 170 tall.
        const float sh = displays.empty() ? 0.0f : std::max (h - 40.0f - 30.0f - (advanced.empty() ? 0.0f : t.advancedHeight), 0.0f);
        return { 30.0f, 40.0f, w - 60.0f, sh };
    }

    // Otherwise the screen sits under the header between the ears, 14 px past each one, and is the
    // theme's display height tall.
    return { t.earWidth + 14.0f, t.unitHeader, w - 2.0f * (t.earWidth + 14.0f), displays.empty() ? 0.0f : t.displayHeight };
}

juce::Rectangle<float> DisplayUnit::stripArea() const
{
    const auto s = screenArea();
    // The advanced band lies directly under the screen and is zero tall when there are no advanced
    // controls.
    return { s.getX(), s.getBottom(), s.getWidth(), advanced.empty() ? 0.0f : lookAndFeel.theme.advancedHeight };
}

void DisplayUnit::resized()
{
    layoutDisplays();
    layoutChips();
    layoutAdvanced();
}

void DisplayUnit::layoutDisplays()
{
    const auto screen = screenArea();
    const juce::Rectangle<float> row (screen.getX() + rowInsetX, screen.getY() + rowInsetY, std::max (screen.getWidth() - 2.0f * rowInsetX, 0.0f), std::max (screen.getHeight() - 2.0f * rowInsetY, 0.0f));
    const int n = (int) displays.size();
    // Example: a 500 px row with three displays preferring 0, 120 and 0 leaves two shared
    // displays, so share = (500 - 120 - 2 * 22) / 2 = 168.
    int free = 0;
    float preferred = 0.0f;
    for (const auto& d : displays)
    {
        preferred += d->preferredWidth();
        free += d->preferredWidth() <= 0.0f ? 1 : 0;
    }

    // Fixed widths beyond the row would make the share negative and walk x backwards over the
    // displays before; the shared displays then get nothing instead.
    const float share = free > 0 ? std::max ((row.getWidth() - preferred - displayGap * (float) (n - 1)) / (float) free, 0.0f) : 0.0f;

    dividers.clear();
    float x = row.getX(), remaining = row.getWidth();
    for (int i = 0; i < n; ++i)
    {
        auto& d = *displays[(size_t) i];
        const float pw = d.preferredWidth();
        // Each width is capped by what remains, so the displays never run past the row's right
        // edge.
        const float w = std::min (pw <= 0.0f ? share : pw, remaining);
        d.setBounds (juce::roundToInt (x), juce::roundToInt (row.getY()), juce::roundToInt (w), juce::roundToInt (row.getHeight()));
        x += w;
        remaining -= w;

        if (i + 1 < n)
        {
            // The divider is placed at the middle of a full gap even when the remaining width cuts
            // the actual gap short.
            dividers.push_back (x + displayGap / 2.0f);
            const float gap = std::min (remaining, displayGap);
            x += gap;
            remaining -= gap;
        }
    }
}

void DisplayUnit::layoutChips()
{
    auto font = lookAndFeel.theme.font (chipFont, true);
    font.setExtraKerningFactor (chipKerning);
    // Chips are placed right to left from this edge, so the last chip sits rightmost. Each is as
    // wide as its label in the kerned chip font plus padding.
    float right = tallLayout ? (float) getWidth() - 30.0f : (float) getWidth() - lookAndFeel.theme.earWidth - 18.0f;
    const float top = tallLayout ? 16.0f : (lookAndFeel.theme.unitHeader - chipHeight) / 2.0f;

    for (auto it = traceChips.rbegin(); it != traceChips.rend(); ++it)
    {
        const float w = font.getStringWidthFloat (it->label) + chipPadding;
        it->bounds = { right - w, top, w, chipHeight };
        right -= w + chipSpacing;
    }
}

void DisplayUnit::layoutAdvanced()
{
    if (advanced.empty())
        return;

    const auto a = stripArea();
    // Slots share the band less a margin, capped at maxSlot. A 600 px band with 4 controls gives
    // min(480 / 4, 112) = 112, and the knob box is then min(112 - 8, 52) = 52.
    const float slot = std::min ((a.getWidth() - slotMargin) / (float) advanced.size(), maxSlot);
    const float k = std::min (slot - 8.0f, maxKnobBox);
    float start = a.getX() + slotStart;

    for (size_t i = 0; i < advanced.size(); ++i)
    {
        if (i > 0)
            start += slot + (advancedGroups[(int) i] != advancedGroups[(int) i - 1] ? groupGap : 0.0f);

        auto& c = *advanced[i];
        const juce::Point<float> centre (start + slot / 2.0f, a.getY() + controlCentreY);
        juce::Rectangle<float> box;

        if (c.stripMode == 1)
            box = { centre.x - k / 2.0f, a.getY() + buttonTop, k, buttonHeight };
        else if (c.stripMode == 2)
        {
            // Segments are 24 px per choice label, with at least two, capped at the slot less 8;
            // three labels give 72 px.
            const float w = std::min ((float) std::max (c.getSpec().labels.size(), 2) * segmentWidth, slot - 8.0f);
            box = { centre.x - w / 2.0f, a.getY() + buttonTop, w, buttonHeight };
        }
        else
            box = juce::Rectangle<float> (2.0f * c.getSpec().r, 2.0f * c.getSpec().r).withCentre (centre);

        // Bounds are rounded outwards to whole pixels, so the control never loses part of its box.
        c.setBounds (box.getSmallestIntegerContainer());
    }
}

//==============================================================================
void DisplayUnit::feed (const UiFeed& feedData)
{
    // Probe results are taken before the displays are fed, so a curve finished since the last tick
    // reaches its display on this tick.
    updateCurve (feedData.sampleRate);

    for (auto& d : displays)
        d->feed (feedData);

    // The value texts under the knobs follow the parameters.
    if (! advanced.empty())
        repaint (stripArea().getSmallestIntegerContainer());
}

bool DisplayUnit::refreshRequest (double sampleRate)
{
    // A rebuild is also forced on the first call, while the key is still empty, and whenever the
    // sample rate changes.
    bool changed = requestKey.isEmpty() || sampleRate != requestRate;

    for (size_t i = 0; i < processor.unitParameters().size(); ++i)
    {
        const float v = processor.unitParameters()[i]->getValue();
        const auto rounded = (int64_t) std::llround ((double) v * keyDecimals);
        requestValues[i] = v;
        changed = changed || rounded != requestRounded[i];
        requestRounded[i] = rounded;
    }

    const bool bypassed = isBypassed (processor);
    changed = changed || bypassed != requestBypassed;
    requestBypassed = bypassed;
    requestRate = sampleRate;

    if (changed)
    {
        juce::String key;
        // The key holds each value to 6 decimals, a bypass mark and the rate, so workers compare
        // one string instead of value lists.
        for (const auto v : requestValues)
            key << juce::String ((double) v, 6) << ",";
        key << (bypassed ? "B" : "-") << juce::String (sampleRate);
        requestKey = key;
    }

    return changed;
}

void DisplayUnit::updateCurve (double sampleRate)
{
    // With no worker of any kind there is nothing to request, and the parameter scan is skipped.
    if (sineProbe == nullptr && curveWorker == nullptr && processDisplay == nullptr)
        return;

    refreshRequest (sampleRate);

    // Each worker hears of a change once: its key is the request it was last sent.
    const auto send = [&] (auto& worker, juce::String& sentKey)
    {
        if (requestKey == sentKey)
            return;

        sentKey = requestKey;
        worker.request (requestValues, sampleRate, requestBypassed);
    };

    if (sineProbe != nullptr)
    {
        send (*sineProbe, sineKey);
        // The capture is taken on every tick, not only after a send, since a result can finish
        // several ticks after its request.
        takeSineCapture();
    }

    updateCurves (sampleRate);

    if (curveWorker != nullptr)
    {
        send (*curveWorker, curveKey);
        takeCurveResult();
    }
}

void DisplayUnit::updateCurves (double sampleRate)
{
    if (processDisplay == nullptr)
        return;

    // All process probes are sent again together whenever the key differs from the one they last
    // saw.
    if (requestKey != processKey)
    {
        processKey = requestKey;
        const auto& parts = processor.unit.face.responseParts;
        // n limits the scan to positions present in both the value array and the unit's parameter
        // list.
        const auto n = std::min (requestValues.size(), processor.unit.params.size());

        for (size_t c = 0; c < responseProbes.size(); ++c)
        {
            // Each probe starts from a fresh copy of all values, so the zeros set for one part
            // never carry into the next.
            partValues = requestValues;

            // Curve c shows the unit with part c - 1 taken out: its parameters at 0.
            for (size_t j = 0; c > 0 && j < n; ++j)
                if (parts[c - 1].zeroParams.contains (processor.unit.params[j].id))
                    partValues[j] = 0.0f;

            responseProbes[c]->request (partValues, sampleRate, requestBypassed);
        }
    }

    // Results are collected on every call, each into its own curve slot as it finishes, whether or
    // not a request was just sent.
    for (size_t c = 0; c < responseProbes.size(); ++c)
        if (responseProbes[c]->take (received))
            processDisplay->setCurve (c, received);
}

bool DisplayUnit::processProbesIdle() const
{
    // Idle means every probe reports neither busy nor pending. An empty probe list counts as idle.
    return std::all_of (responseProbes.begin(), responseProbes.end(), [] (const auto& probe)
                        {
        const auto st = probe->status();
        return ! st.busy && ! st.pending; });
}

void DisplayUnit::takeSineCapture()
{
    if (! sineProbe->take (receivedCapture))
        return;

    lastCapture = receivedCapture;
    // Readouts repaint so that lines using the THD field show the new capture.
    if (readouts != nullptr)
        readouts->repaint();

    for (auto* d : sineDisplays)
    {
        d->capture = lastCapture;
        d->repaint();
    }
}

bool DisplayUnit::takeCurveResult()
{
    // take() copies under the worker's lock; the display gets it here, outside that lock.
    if (! curveWorker->take (received))
        return false;

    takeCurve (received);
    return true;
}

void DisplayUnit::takeCurve (ProbeCurve curve)
{
    // The transfer display takes the curve if there is one, otherwise the EQ display does. With
    // neither, the curve is dropped.
    if (transferDisplay != nullptr)
    {
        transferDisplay->curve = std::move (curve);
        transferDisplay->repaint();
    }
    else if (eqDisplay != nullptr)
    {
        eqDisplay->response = std::move (curve);
        eqDisplay->repaint();
    }
}

bool DisplayUnit::hasCurve() const
{
    if (transferDisplay != nullptr)
        return ! transferDisplay->curve.empty();

    return eqDisplay != nullptr && ! eqDisplay->response.empty();
}

bool DisplayUnit::waitForCurve (int timeoutMs)
{
    // Without a running sample rate, requests use 44.1 kHz.
    const double rate = processor.getSampleRate() > 0.0 ? processor.getSampleRate() : fallbackRate;
    const double deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    const auto beforeDeadline = [deadline]
    { return juce::Time::getMillisecondCounterHiRes() < deadline; };
    const auto pause = []
    { std::this_thread::sleep_for (std::chrono::milliseconds (probeWaitStepMs)); };

    if (processDisplay != nullptr)
    {
        // Each pass sends and takes through updateCurve until every process probe is idle and the
        // display has curves, or the deadline passes. The extra call afterwards takes anything
        // that finished during the last pause.
        for (updateCurve (rate); beforeDeadline() && ! (processProbesIdle() && processDisplay->hasCurves()); updateCurve (rate))
            pause();

        updateCurve (rate);

        // Missing process curves fail the wait before the sine and curve workers are polled.
        if (! processDisplay->hasCurves())
            return false;
    }

    // This call makes sure the sine and curve workers have been sent the current key before they
    // are polled.
    updateCurve (rate);

    if (sineProbe != nullptr)
    {
        for (;;)
        {
            if (! beforeDeadline())
                return false;

            const auto st = sineProbe->status();
            // A ready result is taken and checked again on the next pass. Busy, pending or still
            // no capture means wait. Anything else means a capture is in hand, which ends the
            // loop.
            if (! st.busy && ! st.pending && st.ready)
                takeSineCapture();
            else if (st.busy || st.pending || lastCapture.input.empty())
                pause();
            else
                break;
        }
    }

    if (curveWorker == nullptr)
        return true;

    for (;;)
    {
        if (! beforeDeadline())
            return false;

        const auto st = curveWorker->status();
        // A ready result counts as success even if take() then yields nothing, as long as a curve
        // is already shown.
        if (! st.busy && ! st.pending && st.ready)
            return takeCurveResult() || hasCurve();
        // An idle worker with no new result but a curve already shown also succeeds. With no curve
        // at all, the loop waits until the deadline.
        if (! st.busy && ! st.pending && hasCurve())
            return true;
        pause();
    }
}

std::vector<float> DisplayUnit::separatorPositions() const
{
    std::vector<float> xs;
    // A separator goes 30 px left of the first control of each new group, never before the first
    // control.
    for (size_t i = 1; i < advanced.size(); ++i)
        if (advancedGroups[(int) i] != advancedGroups[(int) i - 1])
            xs.push_back ((float) advanced[i]->getX() - separatorOffset);
    return xs;
}

juce::String DisplayUnit::thdText (const SineCapture& capture)
{
    // A capture with no input yet shows a dash.
    if (capture.input.empty())
        return dash;

    const float thd = capture.thdPercent;
    // THD under 10 % gets two decimals and otherwise one: 3.456 gives "3.46 %" and 12.34 gives
    // "12.3 %".
    return juce::String (thd, thd < 10.0f ? 2 : 1) + " %";
}

//==============================================================================
void DisplayUnit::toggleTrace (const juce::String& key)
{
    const juce::Identifier id (key);
    // An unset key reads as on, so the first toggle turns the trace off.
    const bool on = (bool) processor.getViewProperty (id, true);
    processor.setViewProperty (id, ! on);
    repaint();
}

int DisplayUnit::chipAt (juce::Point<float> p) const
{
    for (size_t i = 0; i < traceChips.size(); ++i)
        if (traceChips[i].bounds.contains (p))
            return (int) i;
    return -1;
}

void DisplayUnit::mouseDown (const juce::MouseEvent& e)
{
    // layoutChips never lets chips overlap, so at most one chip toggles per press.
    for (const auto& chip : traceChips)
        if (chip.bounds.contains (e.position))
            toggleTrace (chip.key);
}

void DisplayUnit::mouseMove (const juce::MouseEvent& e)
{
    // Shows a pointing hand over a chip so that chips read as clickable.
    setMouseCursor (chipAt (e.position) >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void DisplayUnit::setFinish (juce::Colour colour)
{
    // Towards grey by perceived brightness, so the strip sits with the panel without copying it.
    const float r = colour.getFloatRed(), g = colour.getFloatGreen(), b = colour.getFloatBlue();
    // y is the Rec. 709 luma of the colour. Each channel is pulled to 35 % of its distance from y:
    // pure red gives y 0.2126 and red 0.2126 + 0.7874 * 0.35 ≈ 0.488.
    const float y = 0.2126f * r + 0.7152f * g + 0.0722f * b;
    const auto mute = [y] (float c)
    { return juce::jlimit (0.0f, 1.0f, y + (c - y) * finishSaturation); };
    finishColour = juce::Colour::fromFloatRGBA (mute (r), mute (g), mute (b), 1.0f);

    // Control ink is judged on the colour as given, while headerInk judges the muted finishColour.
    const auto ink = colour.getPerceivedBrightness() > brightFinish ? juce::Colours::black : juce::Colours::white;
    for (auto& c : advanced)
    {
        c->ink = ink;
        c->repaint();
    }
    repaint();
}

juce::Colour DisplayUnit::headerInk() const
{
    // Header ink is a fixed light-panel or dark-panel colour at 82 % opacity.
    return (finishColour.getPerceivedBrightness() > brightFinish ? fixedColour::headerInkOnLight : fixedColour::headerInkOnDark).withAlpha (0.82f);
}

} // namespace tallowfen::hw
