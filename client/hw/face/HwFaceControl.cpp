/*
 * Turns a control's spec and its bound parameter or view property into a position in 0..1, an
 * angle and a lit state, and turns clicks, drags, double-clicks and wheel steps back into
 * parameter changes wrapped in host gestures. The constructor looks up the parameter, attaches it
 * so value changes repaint, and loads the control's images. position() and setPosition() are the
 * hub that the angle, lamp and mouse code go through. Knob drags and wheel bursts open a gesture
 * on the attachment that mouseUp, the wheel timer or the destructor must close. Meters and level
 * lamps change only through feed(), called once per UI tick, where a damped spring carries the
 * needle towards a target taken from that tick's meter frames.
 */
#include "HwFaceControl.h"

#include "HwProcessor.h"
#include "HwVuScale.h"

#include <cmath>

namespace tallowfen::hw
{
namespace
{
    constexpr float degreesToRadians = 0.017453292f;
    constexpr float leverSwingDegrees = 70.0f; // an art-less lever swings -35..+35 degrees
    constexpr float silentDb = -120.0f; // meter floor
    constexpr float idleLevelDb = -40.0f; // what a level needle shows without signal to read
    constexpr float grLampDb = -0.5f; // "gr" lamp lights beyond this much reduction
    constexpr float aboveThresholdDb = -0.1f; // "above"/"below" lamps switch here

    /** To the nearest integer, ties to even (the default rounding mode). */
    int roundEven (double x) { return (int) std::nearbyint (x); }

    // Converts a linear amplitude to dB, floored at silentDb. Zero or negative input gives the
    // floor, so log10 never sees 0. Example: 0.5 gives about -6.02 dB, and 1e-7 (-140 dB) reads
    // -120.
    float dbOf (double linear)
    {
        return linear > 0.0 ? std::max (silentDb, (float) (20.0 * std::log10 (linear))) : silentDb;
    }
} // namespace

FaceControl::FaceControl (Processor& p, FaceHost& h, const LookAndFeel& lf, const ControlSpec& s, bool withArt, const ImageLoader& loadImage)
    : processor (p), host (h), lookAndFeel (lf), spec (s), hasArt (withArt)
{
    // Times wheel bursts. It is a public member, so it can be replaced before any wheel step
    // arrives.
    clock = []
    { return juce::Time::getMillisecondCounterHiRes(); };

    // A param that begins with viewPrefix names a view property, not a processor parameter. No
    // lookup is done for it, parameter stays null, and hasView() takes over.
    if (spec.param.isNotEmpty() && ! spec.param.startsWith (viewPrefix))
        parameter = processor.parameter (spec.param);

    if (parameter != nullptr)
    {
        // On each value change the callback repaints. While the pointer is over the control or
        // dragging it, the callback also asks the host for a fresh tooltip. No undo manager is
        // passed to the attachment.
        attachment = std::make_unique<juce::ParameterAttachment> (
            *parameter, [this] (float)
            {
                                                                      repaint();
                                                                      if (isMouseOverOrDragging())
                                                                          refreshTooltip(); },
            nullptr);
        // Runs the callback once with the present value, so the first paint already follows the
        // parameter.
        attachment->sendInitialUpdate();
    }

    // Without a loader, all three images stay invalid.
    if (loadImage)
    {
        if (spec.filmstrip.isNotEmpty())
            filmstripImage = loadImage (spec.filmstrip);
        if (spec.cap.isNotEmpty())
            capImage = loadImage (spec.cap);
        if (spec.strip.isValid())
            stripImage = loadImage (spec.strip.image.fromLastOccurrenceOf ("/", false, false));
    }

    // A gain-reduction needle starts at rest. A level needle starts where idleLevelDb sits on its
    // scale, so the first ticks do not swing it up from position 0.
    vuPos = vuMode() == "gr" ? restValue() : positionForDb (idleLevelDb);

    // Only movable kinds with a parameter or a view take clicks; other controls let clicks pass to
    // what lies behind them. The false argument also keeps children from taking clicks.
    const bool interactive = isInteractive();
    setInterceptsMouseClicks (interactive, false);
    if (interactive)
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // Mouse enter and exit never repaint the control by themselves.
    setRepaintsOnMouseActivity (false);
}

FaceControl::~FaceControl()
{
    // No wheel-burst callback can run after this point.
    stopTimer();

    // The attachment would leave the host's gesture open for good: the parameter would stay
    // "touched" in the host's automation after the window closed mid-drag.
    if (attachment != nullptr)
    {
        // A knob drag and a wheel burst can both be open at once, each having begun its own
        // gesture, so each one is closed separately.
        if (dragging)
            attachment->endGesture();
        if (wheeling)
            attachment->endGesture();
    }
}

//==============================================================================
bool FaceControl::hasView() const
{
    // A bare viewPrefix with nothing after it is not a view.
    return spec.param.startsWith (viewPrefix) && spec.param.length() > viewPrefix.length();
}

juce::Identifier FaceControl::viewKey() const
{
    return juce::Identifier (spec.param.substring (viewPrefix.length()));
}

int FaceControl::viewInt (int fallback) const
{
    return (int) processor.getViewProperty (viewKey(), fallback);
}

int FaceControl::indexSteps() const
{
    // m turns normalised values into integer step indices. Fewer than 3 steps, or no parameter at
    // all, gives 1, so 0..1 maps to indices 0 and 1. Five steps give m = 4.
    const int steps = parameter != nullptr ? parameter->getNumSteps() : 0;
    return steps < 3 ? 1 : steps - 1;
}

int FaceControl::numPositions() const
{
    // An on value, a bit mask or the toggle kind makes the control two-state, whatever the
    // parameter's step count.
    if (spec.onValue >= 0.0f || spec.bitMask > 0 || spec.kind == ControlSpec::toggle)
        return 2;

    if (parameter != nullptr && parameter->isDiscrete())
    {
        const int steps = parameter->getNumSteps();
        // A discrete parameter with 2..63 steps uses its own count. Outside that range, the spec's
        // positions decide.
        if (steps >= 2 && steps <= 63)
            return steps;
    }

    // spec.positions below 3 becomes 2, so callers that divide by n - 1 never divide by zero.
    return spec.positions < 3 ? 2 : spec.positions;
}

float FaceControl::position() const
{
    // isLit does not call back into position() when onValue >= 0, so this does not recurse.
    if (spec.onValue >= 0.0f)
        return isLit() ? 1.0f : 0.0f;

    if (spec.bitMask > 0 && parameter != nullptr)
    {
        // A bit-mask control reads a single bit of the step index. Example: m = 7 and value 5/7
        // give index 5 (binary 101); mask 4 reads 1 and mask 2 reads 0.
        const int i = roundEven ((double) indexSteps() * parameter->getValue());
        return (i & spec.bitMask) != 0 ? 1.0f : 0.0f;
    }

    if (parameter != nullptr)
    {
        const float v = parameter->getValue();
        return spec.invert ? 1.0f - v : v;
    }

    if (hasView())
    {
        const int n = numPositions();
        // The stored index is clamped to the available positions and spread evenly: index 2 of 5
        // positions gives 0.5.
        const int i = juce::jlimit (0, n - 1, viewInt (spec.defaultPosition));
        return (float) i / (float) (n - 1);
    }

    return 0.0f;
}

void FaceControl::setPosition (float p, bool complete)
{
    p = juce::jlimit (0.0f, 1.0f, p);

    if (parameter != nullptr)
    {
        // Sets or clears only this control's bit and keeps the others. With m = 7, index 5, mask 2
        // and p >= 0.5, the result is 7, so the new value is 7/7 = 1.
        if (spec.bitMask > 0)
        {
            const int m = indexSteps();
            const int i = roundEven ((double) m * parameter->getValue());
            const int next = p >= 0.5f ? (i | spec.bitMask) : (i & ~spec.bitMask);
            p = (float) juce::jlimit (0, m, next) / (float) m;
        }
        else if (spec.invert)
        {
            p = 1.0f - p;
        }

        // The attachment expects the parameter's own units, so the position is denormalised first.
        // An attachment exists whenever parameter does.
        const float v = parameter->convertFrom0to1 (p);
        // complete wraps begin, set and end in one gesture. Otherwise the caller must already have
        // opened one, as a drag or a wheel burst does.
        if (complete)
            attachment->setValueAsCompleteGesture (v);
        else
            attachment->setValueAsPartOfGesture (v);
        return;
    }

    if (hasView())
    {
        // The view stores an integer index: p = 0.6 over 4 positions gives round(1.8) = 2.
        processor.setViewProperty (viewKey(), roundEven ((double) p * (numPositions() - 1)));
        repaint();
        if (auto* parent = getParentComponent())
            parent->repaint();
    }
}

// Maps a display-unit value to a scale angle, piecewise-linearly through scalePoints (pairs of
// value and degrees, taken in ascending value). Values beyond either end clamp to that end's
// angle. Example: points (0, -135) and (10, 135) with v = 2.5 give -135 + 0.25 × 270 = -67.5.
float FaceControl::legendDegrees (float v) const
{
    const auto& points = spec.scalePoints;
    if (points.isEmpty())
        return spec.minAngle;

    if (v <= points.getFirst().first)
        return points.getFirst().second;
    if (v >= points.getLast().first)
        return points.getLast().second;

    for (int i = 1; i < points.size(); ++i)
    {
        const auto [v1, a1] = points[i];
        if (v1 >= v)
        {
            const auto [v0, a0] = points[i - 1];
            // When two neighbouring points share a value, the lower point's angle is used instead
            // of dividing by zero.
            return v1 > v0 ? a0 + (v - v0) / (v1 - v0) * (a1 - a0) : a0;
        }
    }

    return points.getLast().second;
}

float FaceControl::angleFor (float p) const
{
    return angleDegrees (p) * degreesToRadians;
}

// The first matching rule wins: listed angles for switches, scale points for bound knobs, a fixed
// default for unbound knobs, evenly spread lever positions, a flipped toggle, and otherwise a
// linear sweep from minAngle to maxAngle.
float FaceControl::angleDegrees (float p) const
{
    const auto kind = spec.kind;
    const bool switchKind = kind == ControlSpec::selector || kind == ControlSpec::lever || kind == ControlSpec::toggle;
    float degrees;

    if (switchKind && spec.angles.size() >= 2)
    {
        const int count = spec.angles.size();
        // Snaps p to the nearest listed angle: four angles and p = 0.4 give index round(1.2) = 1.
        degrees = spec.angles[juce::jlimit (0, count - 1, roundEven ((double) (count - 1) * p))];
    }
    else if (kind == ControlSpec::knob && parameter != nullptr && ! spec.scalePoints.isEmpty())
    {
        // position() has already applied invert, so it is undone here to look up the parameter's
        // real value on the scale.
        degrees = legendDegrees (parameter->convertFrom0to1 (spec.invert ? 1.0f - p : p));
    }
    else if (kind == ControlSpec::knob && parameter == nullptr && spec.unbound && spec.hasAngleDefault)
    {
        degrees = spec.angleDefault;
    }
    else if (kind == ControlSpec::lever && spec.angles.isEmpty())
    {
        const int n = numPositions();
        const int i = juce::jlimit (0, n - 1, roundEven ((double) p * (n - 1)));
        // Three positions give -35, 0 and +35 degrees. Two positions give -35 and +35.
        degrees = (float) i * leverSwingDegrees / (float) (n - 1) - leverSwingDegrees / 2.0f;
    }
    else if (kind == ControlSpec::toggle && spec.angles.isEmpty())
    {
        degrees = p >= 0.5f ? 0.0f : 180.0f;
    }
    else
    {
        degrees = spec.minAngle + (spec.maxAngle - spec.minAngle) * p;
    }

    return degrees;
}

bool FaceControl::isLit() const
{
    // Without an on value, a control is lit in the upper half of its range.
    if (spec.onValue < 0.0f)
        return position() >= 0.5f;

    // A shift parameter that is switched on lights the control, whatever the control's own value.
    if (spec.shiftParam.isNotEmpty())
        if (auto* s = processor.parameter (spec.shiftParam); s != nullptr && s->getValue() >= 0.5f)
            return true;

    // Here onValue is a normalised value, so it is compared with getValue() within a small
    // tolerance.
    if (parameter != nullptr)
        return std::abs (parameter->getValue() - spec.onValue) < 0.001f;

    if (hasView())
        return viewInt (spec.defaultPosition) == roundEven (spec.onValue);

    return false;
}

bool FaceControl::isInteractive() const
{
    const auto k = spec.kind;
    const bool movable = k == ControlSpec::knob || k == ControlSpec::selector || k == ControlSpec::lever
                         || k == ControlSpec::toggle || k == ControlSpec::lamp;
    // Lamps count as movable, so a lamp bound to a parameter or a view can be clicked.
    return movable && (parameter != nullptr || hasView());
}

// Sends one value with its own begin and end. This serves the shift parameter, which has no
// attachment in this control.
void FaceControl::setParameterInGesture (juce::RangedAudioParameter& p, float normalised)
{
    p.beginChangeGesture();
    p.setValueNotifyingHost (normalised);
    p.endChangeGesture();
}

void FaceControl::click (bool shift)
{
    auto* shiftParam = spec.shiftParam.isNotEmpty() ? processor.parameter (spec.shiftParam) : nullptr;

    if (shiftParam != nullptr && parameter != nullptr)
    {
        // Both parameters move in one click: one undo step, not two.
        processor.undoHistory().checkpoint();
        const UndoHistory::ScopedSuspend quiet (processor.undoHistory());

        // Shift only switches the shift parameter on and leaves this control's parameter alone. A
        // plain click sets the on value and switches shift off. A value already in place is not
        // sent again, so no empty gestures reach the host.
        if (shift)
        {
            if (shiftParam->getValue() != 1.0f)
                setParameterInGesture (*shiftParam, 1.0f);
        }
        else
        {
            if (parameter->getValue() != spec.onValue)
                setParameterInGesture (*parameter, spec.onValue);
            if (shiftParam->getValue() != 0.0f)
                setParameterInGesture (*shiftParam, 0.0f);
        }
    }
    else if (parameter != nullptr && attachment != nullptr)
    {
        // onValue is normalised, while the attachment takes the parameter's own units.
        attachment->setValueAsCompleteGesture (parameter->convertFrom0to1 (spec.onValue));
    }
    else if (hasView())
    {
        // A view stores onValue rounded to an index.
        processor.setViewProperty (viewKey(), roundEven (spec.onValue));
    }

    if (auto* parent = getParentComponent())
        parent->repaint();
    else
        repaint();
}

int FaceControl::segmentAt (juce::Point<float> point) const
{
    // Segments divide the width equally by label count, with at least one segment. Three labels
    // over 90 px put x = 45 in segment 1. Points outside the width clamp to the end segments, and
    // a zero width is treated as 1 px.
    const int k = spec.labels.size() < 2 ? 1 : spec.labels.size();
    const int s = (int) ((float) k * point.x / (float) std::max (getWidth(), 1));
    return juce::jlimit (0, k - 1, s);
}

//==============================================================================
juce::String FaceControl::vuMode() const
{
    // A view-bound source chooses a mode from spec.modes by the stored index. An index out of
    // range falls back to "gr".
    if (spec.source.startsWith (viewPrefix))
    {
        const int i = (int) processor.getViewProperty (juce::Identifier (spec.source.substring (viewPrefix.length())),
                                                       spec.defaultPosition);
        return juce::isPositiveAndBelow (i, spec.modes.size()) ? spec.modes[i] : juce::String ("gr");
    }
    return spec.source;
}

float FaceControl::positionForDb (float x) const
{
    const auto& marks = spec.marks;

    // The marks are pairs of dB and degrees. A level is placed by interpolating between their
    // angles, then normalised over minAngle..maxAngle. Beyond either end mark, the nearest segment
    // is extrapolated. Example: marks (-20, -45) and (0, 45), with min -45 and max 45, put x = -10
    // at angle 0, which is position 0.5.
    if (marks.size() >= 2 && spec.minAngle != spec.maxAngle)
    {
        int j = marks.size() - 1;
        for (int k = 1; k < marks.size(); ++k)
        {
            if (marks[k].first >= x)
            {
                j = k;
                break;
            }
        }

        const auto [v0, a0] = marks[j - 1];
        const auto [v1, a1] = marks[j];
        const float t = v1 == v0 ? 0.0f : (x - v0) / (v1 - v0);
        const float angle = a0 + t * (a1 - a0);
        return (angle - spec.minAngle) / (spec.maxAngle - spec.minAngle);
    }

    // With fewer than two marks or a zero angle span, the shared VU scale places the level.
    return vuScalePosition (x);
}

float FaceControl::restValue() const
{
    // The rest position is angleDefault mapped into the angle span when there is one. Otherwise it
    // is wherever 0 dB sits.
    if (spec.hasAngleDefault && spec.minAngle != spec.maxAngle)
        return (spec.angleDefault - spec.minAngle) / (spec.maxAngle - spec.minAngle);
    return positionForDb (0.0f);
}

float FaceControl::vuDeflectionTarget (const UiFeed& f) const
{
    const auto mode = vuMode();
    // A null frame array or a negative count reads as no frames.
    const int count = f.frames != nullptr ? std::max (f.frameCount, 0) : 0;

    if (mode == "gr")
    {
        // Takes the minimum grDb over the frames that are not bypassed.
        bool any = false;
        float g = 0.0f;
        for (int i = 0; i < count; ++i)
        {
            const auto& frame = f.frames[i];
            if (frame.bypassed)
                continue;
            g = any ? std::min (g, frame.grDb) : frame.grDb;
            any = true;
        }

        // No frames, or every frame bypassed: the needle rests.
        if (! any)
            return restValue();

        // A scale printed as amounts of compression (0, 4, 8, ...) reads the reduction's size.
        const bool amounts = spec.marks.size() >= 2 && spec.marks.getFirst().first >= 0.0f;
        return positionForDb (amounts ? -g : g);
    }

    // Each frame's mean square is weighted by its sample count, so the RMS covers all of the
    // tick's samples. Frames of 100 and 300 samples with 0.01 and 0.05 give 0.04. Any mode except
    // "in" reads the output.
    double sum = 0.0, samples = 0.0;
    for (int i = 0; i < count; ++i)
    {
        const auto& frame = f.frames[i];
        sum += (double) frame.numSamples * (mode == "in" ? frame.inMeanSquare : frame.outMeanSquare);
        samples += frame.numSamples;
    }

    // With no samples, or in "off" mode, the needle idles at idleLevelDb.
    if (samples <= 0.0 || mode == "off")
        return positionForDb (idleLevelDb);

    const float level = dbOf (std::sqrt (sum / samples));
    float headroom = 0.0f;
    // "out+N" lowers the reading by N - 4 dB, and never by less than zero: out+10 subtracts 6 dB,
    // and out+2 subtracts nothing.
    if (mode.startsWith ("out+"))
        headroom = std::max (mode.substring (4).getFloatValue() - 4.0f, 0.0f);

    // The reading is relative to spec.refDbfs: with refDbfs at -18, a -18 dBFS RMS level sits at 0
    // on the scale.
    return positionForDb (level - spec.refDbfs - headroom);
}

// Semi-implicit Euler: each sub-step first updates velocity from the spring towards target less
// the damping, then moves the position by the new velocity. A 16.7 ms tick runs ceil(8.35) = 9
// sub-steps of about 1.86 ms each. A dt of zero or less still runs one step with h = 0, which
// leaves the needle where it is.
void FaceControl::moveNeedle (float& pos, float& velocity, float target, float dt)
{
    dt = juce::jlimit (0.0f, maxTickSeconds, dt);
    const int n = std::max (1, (int) std::ceil (dt / needleStepSeconds));
    const float h = dt / (float) n;

    for (int i = 0; i < n; ++i)
    {
        velocity += (needleStiffness * (target - pos) - needleDamping * velocity) * h;
        pos += h * velocity;

        // At an end stop the needle is pinned. Velocity pushing further out is dropped, and
        // velocity heading back into range is kept.
        if (pos < needleStopLow)
        {
            pos = needleStopLow;
            velocity = std::max (velocity, 0.0f);
        }
        if (pos > needleStopHigh)
        {
            pos = needleStopHigh;
            velocity = std::min (velocity, 0.0f);
        }
    }
}

void FaceControl::feed (const UiFeed& f)
{
    if (spec.kind == ControlSpec::vu)
    {
        moveNeedle (vuPos, vuVelocity, vuDeflectionTarget (f), f.dt);
        repaint();
        return;
    }

    if (spec.kind != ControlSpec::lamp)
        return;

    // Lamps with an "in:" or "out:" source record the tick's peak in dB. With no frames, the
    // previous level is kept and the lamp still repaints.
    const bool in = spec.source.startsWith ("in:");
    if ((in || spec.source.startsWith ("out:")) && f.frames != nullptr && f.frameCount > 0)
    {
        float peak = 0.0f;
        for (int i = 0; i < f.frameCount; ++i)
            peak = std::max (peak, in ? f.frames[i].inPeak : f.frames[i].outPeak);

        levelDb = dbOf (peak);
        hasLevel = true;
    }

    repaint();
}

bool FaceControl::lampLit() const
{
    // A lamp bound to a parameter shows its position. Otherwise its source string decides.
    if (parameter != nullptr)
        return position() >= 0.5f;

    auto* bypass = processor.parameter (bypassId);
    // running is true only when a bypass parameter exists and is off.
    const bool running = bypass != nullptr && bypass->getValue() < 0.5f;
    const float gr = processor.taps().lastGainReduction();
    const auto& source = spec.source;

    if (source == "power")
        return running;
    if (source == "gr")
        return gr < grLampDb;
    if (source == "above")
        return running && gr < aboveThresholdDb;
    if (source == "below")
        return running && gr >= aboveThresholdDb;

    // The remaining sources are key:argument pairs and light only while the unit is running. A
    // view-prefixed source never lights here.
    if (! source.contains (":") || source.startsWith (viewPrefix) || ! running)
        return false;

    const auto key = source.upToFirstOccurrenceOf (":", false, false);
    const auto argument = source.fromFirstOccurrenceOf (":", false, false);

    // "gr:3" lights at 3 dB of reduction or more, that is, when lastGainReduction <= -3.
    if (key == "gr")
        return -gr >= argument.getFloatValue();
    // "in:-6" lights once the tick peak reaches -6 dBFS. It stays dark until a first tick has
    // given a level.
    if (key == "in" || key == "out")
        return hasLevel && levelDb >= argument.getFloatValue();
    if (key == "param")
    {
        // Boolean and discrete parameters light in their upper half, and continuous ones at any
        // value above zero. An unknown parameter name leaves the lamp dark.
        if (auto* p = processor.parameter (argument))
            return (p->isBoolean() || p->isDiscrete()) ? p->getValue() >= 0.5f : p->getValue() > 0.0001f;
    }
    return false;
}

//==============================================================================
juce::Point<float> FaceControl::artCentre() const
{
    // The spec's art-pixel centre, taken relative to its art rectangle and multiplied by scale,
    // gives component pixels.
    const auto art = spec.artRect();
    return { (spec.cx - art.getX()) * scale, (spec.cy - art.getY()) * scale };
}

void FaceControl::refreshTooltip()
{
    setTooltip (host.tooltipFor (spec));
}

void FaceControl::mouseEnter (const juce::MouseEvent&)
{
    refreshTooltip();
}

void FaceControl::mouseDown (const juce::MouseEvent& e)
{
    // Right button or Ctrl opens the learn menu for bound controls and never moves the control. In
    // learn mode, a plain click picks the control for learning instead.
    if (e.mods.isRightButtonDown() || e.mods.isCtrlDown())
    {
        if (parameter != nullptr)
            host.showLearnMenu (spec);
        return;
    }

    if (host.isLearnMode())
    {
        if (parameter != nullptr)
            host.learnClicked (spec);
        return;
    }

    const auto kind = spec.kind;

    // A knob press only opens a drag gesture, anchored at the present position and the press
    // point. mouseUp closes it.
    if (kind == ControlSpec::knob && attachment != nullptr)
    {
        dragStart = position();
        dragFrom = e.position;
        dragging = true;
        attachment->beginGesture();
        return;
    }

    if (spec.onValue >= 0.0f)
    {
        click (e.mods.isShiftDown());
        return;
    }

    const int n = numPositions();

    // Selects the segment under the pointer. Clicking the segment that is already selected sends
    // nothing.
    if (stripMode == 2)
    {
        if (n < 2)
            return;
        const int s = segmentAt (e.position);
        if (s != roundEven ((double) position() * (n - 1)))
            setPosition ((float) s / (float) (n - 1), true);
        return;
    }

    // Strip keys, toggles and lamps flip between the two ends.
    if (stripMode == 1 || kind == ControlSpec::toggle || kind == ControlSpec::lamp)
    {
        setPosition (position() >= 0.5f ? 0.0f : 1.0f, true);
        return;
    }

    // A two-position switch flips on any click. Other switches step one position left or right, by
    // which half was clicked, and a step past an end does nothing.
    if (kind == ControlSpec::selector || kind == ControlSpec::lever)
    {
        const int i = roundEven ((double) position() * (n - 1));
        int next;
        if (n == 2)
        {
            next = 1 - i;
        }
        else
        {
            next = juce::jlimit (0, n - 1, e.position.x < (float) getWidth() / 2.0f ? i - 1 : i + 1);
            if (next == i)
                return;
        }
        setPosition ((float) next / (float) (n - 1), true);
    }
}

void FaceControl::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging || attachment == nullptr)
        return;

    const bool fine = e.mods.isShiftDown();
    // Vertical motion counts fully and horizontal motion at a quarter. The sum is divided by
    // dragPixelsAtHalfScale times twice the scale, with that factor floored at 0.25. At scale 0.5,
    // 250 px upwards covers the full range, or 2500 px with Shift. Outside fine mode p stays
    // relative to the press, so after dragging past an end, the knob moves again only once the
    // pointer comes back into range.
    const float d = ((e.position.x - dragFrom.x) * 0.25f + (dragFrom.y - e.position.y))
                    / (dragPixelsAtHalfScale * std::max (2.0f * scale, 0.25f)) * (fine ? fineFactor : 1.0f);
    float p = dragStart + d;

    if (fine)
    {
        // Fine mode re-anchors at every move, so letting go of Shift never makes the knob jump.
        p = juce::jlimit (0.0f, 1.0f, p);
        dragStart = p;
        dragFrom = e.position;
    }

    setPosition (p, false);
}

void FaceControl::mouseUp (const juce::MouseEvent&)
{
    if (dragging && attachment != nullptr)
        attachment->endGesture();
    dragging = false;
}

void FaceControl::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown() || e.mods.isCtrlDown() || host.isLearnMode() || spec.kind != ControlSpec::knob)
        return;

    if (parameter != nullptr)
    {
        // getDefaultValue is normalised. Inverting it here means setPosition's own inversion lands
        // back on the default.
        const float d = parameter->getDefaultValue();
        // The second press opened a drag gesture: the reset belongs to it.
        setPosition (spec.invert ? 1.0f - d : d, ! dragging);
    }
}

void FaceControl::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (spec.kind != ControlSpec::knob || attachment == nullptr || host.isLearnMode())
        return;

    // Uses whichever axis moved more. A horizontal delta counts with its sign flipped.
    float delta = std::abs (wheel.deltaX) < std::abs (wheel.deltaY) ? wheel.deltaY : -wheel.deltaX;
    if (delta == 0.0f)
        return;

    const double now = clock();

    // A burst whose timer has not run yet (a busy message loop) is over all the same.
    if (wheeling && now - lastWheelMs >= wheelBurstMs)
        endWheelBurst();

    if (! wheeling)
    {
        attachment->beginGesture();
        wheeling = true;
    }

    if (wheel.isReversed)
        delta = -delta;

    // One notch moves 0.12 of the range, or 0.02 with Shift, scaled by the wheel delta.
    // setPosition clamps the result.
    setPosition (position() + delta * (e.mods.isShiftDown() ? fineWheelStep : wheelStep), false);
    lastWheelMs = now;
    // Each step restarts the timer, so the gesture ends wheelBurstMs after the newest step.
    startTimer (wheelBurstMs);
}

void FaceControl::endWheelBurst()
{
    stopTimer();
    if (wheeling && attachment != nullptr)
        attachment->endGesture();
    wheeling = false;
}

void FaceControl::timerCallback()
{
    const double left = wheelBurstMs - (clock() - lastWheelMs);

    // Timers may fire a little early; the burst lasts until 650 ms after the newest step.
    if (wheeling && left > 0.0)
    {
        // Rearms the timer for the time still left, rounded up and at least 1 ms.
        startTimer (std::max (1, (int) std::ceil (left)));
        return;
    }

    endWheelBurst();
}

bool FaceControl::hitTest (int x, int y)
{
    // Meters, displays and unbound controls never take the mouse, so their clicks pass through.
    if (spec.kind == ControlSpec::vu || spec.kind == ControlSpec::display || (parameter == nullptr && ! hasView()))
        return false;

    if (stripMode != 0)
        return getLocalBounds().contains (x, y);

    // A non-knob control with non-empty bounds takes hits over its whole component.
    if (spec.kind != ControlSpec::knob && spec.bounds.getWidth() > 0.0f && spec.bounds.getHeight() > 0.0f)
        return true;

    const auto c = artCentre();
    const float radius = spec.r > 0.0f ? spec.r * scale : (float) std::min (getWidth(), getHeight()) / 2.0f;
    // A knob takes hits up to 5% beyond its radius from the art centre. Without spec.r, the radius
    // is half the component's smaller side.
    return c.getDistanceFrom ({ (float) x, (float) y }) <= 1.05f * radius;
}

} // namespace tallowfen::hw
