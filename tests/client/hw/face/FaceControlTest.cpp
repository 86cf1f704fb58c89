/*
 * Drives face controls through made-up mouse, wheel and timer events on a test bench and checks
 * what a host would see: parameter values, begin/end gesture pairs, undo steps, learn requests and
 * menus. Most cases build a fresh bench, so values, undo history and the fake host's counters do
 * not carry over. The controls read the bench's nowMs as their clock, and tests move it forward by
 * hand before calling timerCallback, so wheel bursts close at set points in time. Later tests
 * check the mappings behind drawing: hit areas, strip frame indices, needle positions and
 * ballistics, lamp lighting and tooltips.
 */
#include "FaceBench.h"

#include <cmath>
#include <functional>

namespace tallowfen::hw
{
namespace
{
    using test::FaceBench;
    using test::GestureCounter;
    using test::mouseAt;
    using test::notch;

    // Shift on the left button selects the fine drag and wheel steps, as the gesture cases show.
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    const auto shiftLeft = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    // Ctrl on the left button stands in for a right-click and opens the learn menu.
    const auto ctrlLeft = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);

    using Action = std::function<void (FaceControl&, FaceBench&)>;

    juce::Point<float> middle (const FaceControl& c) { return c.getLocalBounds().toFloat().getCentre(); }

    // With clicks == 2 the double-click callback arrives between press and release, matching the
    // order in which JUCE sends a second click.
    void press (FaceControl& c, juce::Point<float> at, juce::ModifierKeys mods = left, int clicks = 1)
    {
        c.mouseDown (mouseAt (c, at, mods, clicks));
        if (clicks == 2)
            c.mouseDoubleClick (mouseAt (c, at, mods, clicks));
        c.mouseUp (mouseAt (c, at, mods, clicks));
    }

    /** A click at a fraction of the control's size; twice: a double-click as the framework
        delivers it (press, release, press, double-click, release). */
    Action clickAt (float fx, float fy, juce::ModifierKeys mods = left, bool twice = false)
    {
        // The position is taken from the control's size when the action runs, so a case still
        // works at any faceplate scale.
        return [=] (FaceControl& c, FaceBench&)
        {
            const juce::Point<float> at ((float) c.getWidth() * fx, (float) c.getHeight() * fy);
            press (c, at, mods);
            if (twice)
                press (c, at, mods, 2);
        };
    }

    /** A drag from the middle through the given offsets, then release. */
    Action dragThrough (std::vector<juce::Point<float>> offsets, juce::ModifierKeys mods = left)
    {
        // Each offset is measured from the press point, not from the previous move, and the
        // release lands on the last offset.
        return [offsets, mods] (FaceControl& c, FaceBench&)
        {
            const auto from = middle (c);
            c.mouseDown (mouseAt (c, from, mods));
            for (const auto d : offsets)
                c.mouseDrag (mouseAt (c, from + d, mods));
            c.mouseUp (mouseAt (c, from + offsets.back(), mods));
        };
    }

    /** Wheel notches of deltaY 1, each `gapMs` after the previous one. */
    Action wheelNotches (int count, double gapMs, juce::ModifierKeys mods = {})
    {
        // Each notch has deltaY +1, so it moves the value up by one wheel step.
        return [count, gapMs, mods] (FaceControl& c, FaceBench& bench)
        {
            for (int i = 0; i < count; ++i)
            {
                if (i > 0)
                {
                    bench.nowMs += gapMs;
                    // The burst timer would have run by now; it ends the gesture only once
                    // 650 ms have passed since the last notch.
                    if (gapMs >= FaceControl::wheelBurstMs)
                        c.timerCallback();
                }
                // When the gap is shorter than the burst time, the timer is not run, so the second
                // notch joins the open gesture.
                c.mouseWheelMove (mouseAt (c, middle (c), mods), notch (1.0f));
            }
        };
    }

    /** One wheel notch of the given deltas, as a system with "natural" scrolling reports it. */
    Action reversedNotch (float deltaY, float deltaX)
    {
        return [deltaY, deltaX] (FaceControl& c, FaceBench&)
        { c.mouseWheelMove (mouseAt (c, middle (c), {}), notch (deltaY, deltaX, true)); };
    }

    // One table row: it sets a control and a parameter, runs the action and then states everything
    // the host should have seen.
    struct GestureCase
    {
        const char* what;
        const char* control;
        const char* param; // parameter observed
        float start; // its normalised value before
        Action action;
        float expected; // its normalised value after
        int gestures; // begin/end pairs the host saw
        // Undo steps left behind; a gesture that changes nothing leaves none.
        int undoSteps;
        int menus = 0; // learn menus opened
        int learnClicks = 0;
        bool learnMode = false;
    };
} // namespace

// Worked numbers from the table. A plain drag covers the whole range in 250 px, and a Shift drag
// moves 0.02 per 50 px move. A wheel notch moves 0.12, or 0.02 with Shift. Notches that come less
// than wheelBurstMs apart merge into one gesture and one undo step. A selector click in the right
// half steps up one position, which is 0.2 for ratio.
TEST (FaceControl, GesturesReachTheHostAsWholeGesturesAndUndoSteps)
{
    // In "past 0 and half way back" the value follows the total offset from the press: 100 px down
    // would give 0.2 - 0.4, which clamps to 0, and the final 25 px gives 0.2 - 0.1 = 0.1. In the
    // double-click case the first click's gesture changes nothing, so only the reset to default
    // leaves an undo step.
    const std::vector<GestureCase> cases {
        { "drag 250 px up at scale 0.5", "threshold", "threshold", 0.0f, dragThrough ({ { 0, -250 } }), 1.0f, 1, 1 },
        { "drag 1000 px right", "threshold", "threshold", 0.0f, dragThrough ({ { 1000, 0 } }), 1.0f, 1, 1 },
        { "Shift drag 250 px up, re-anchored at each move", "threshold", "threshold", 0.5f, dragThrough ({ { 0, -50 }, { 0, -100 }, { 0, -150 }, { 0, -200 }, { 0, -250 } }, shiftLeft), 0.6f, 1, 1 },
        { "Shift drag stops at the end", "threshold", "threshold", 0.95f, dragThrough ({ { 0, -1000 }, { 0, -1100 } }, shiftLeft), 1.0f, 1, 1 },
        { "drag past 0 and half way back", "threshold", "threshold", 0.2f, dragThrough ({ { 0, 100 }, { 0, 25 } }), 0.1f, 1, 1 },
        { "wheel notch", "threshold", "threshold", 0.5f, wheelNotches (1, 0), 0.62f, 1, 1 },
        { "Shift wheel notch", "threshold", "threshold", 0.5f, wheelNotches (1, 0, juce::ModifierKeys::shiftModifier), 0.52f, 1, 1 },
        { "two notches 600 ms apart", "threshold", "threshold", 0.5f, wheelNotches (2, 600), 0.74f, 1, 1 },
        { "two notches 700 ms apart", "threshold", "threshold", 0.5f, wheelNotches (2, 700), 0.74f, 2, 2 },
        { "reversed wheel notch", "threshold", "threshold", 0.5f, reversedNotch (1.0f, 0.0f), 0.38f, 1, 1 },
        { "reversed sideways notch", "threshold", "threshold", 0.5f, reversedNotch (0.0f, 1.0f), 0.62f, 1, 1 },
        { "double-click to default", "threshold", "threshold", 0.3f, clickAt (0.5f, 0.5f, left, true), 1.0f, 2, 1 },
        { "selector: left half at the first position", "ratio", "ratio", 0.0f, clickAt (0.25f, 0.5f), 0.0f, 0, 0 },
        { "selector: right half steps up", "ratio", "ratio", 0.0f, clickAt (0.75f, 0.5f), 0.2f, 1, 1 },
        { "selector: double-click only steps twice", "attack", "attack", 0.4f, clickAt (0.75f, 0.5f, left, true), 0.8f, 2, 2 },
        { "COMPRESSOR IN: a click sets bypass, inverted", "comp_in", "bypass", 0.0f, clickAt (0.02f, 0.02f), 1.0f, 1, 1 },
        { "COMPRESSOR IN: flips back wherever it lands", "comp_in", "bypass", 1.0f, clickAt (0.98f, 0.98f), 0.0f, 1, 1 },
        { "right-click opens the learn menu", "threshold", "threshold", 0.5f, clickAt (0.5f, 0.5f, right), 0.5f, 0, 0, 1 },
        { "Ctrl-click opens the learn menu", "release", "release", 0.5f, clickAt (0.5f, 0.5f, ctrlLeft), 0.5f, 0, 0, 1 },
        { "right-click without a parameter does nothing", "sc_in", "bypass", 0.0f, clickAt (0.5f, 0.5f, right), 0.0f, 0, 0, 0 },
        { "learn mode: a knob click arms and does not drag", "threshold", "threshold", 0.5f, dragThrough ({ { 0, -100 } }), 0.5f, 0, 0, 0, 1, true },
        { "learn mode: no wheel", "threshold", "threshold", 0.5f, wheelNotches (1, 0), 0.5f, 0, 0, 0, 0, true },
    };

    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.what);
        FaceBench bench;
        // Set before the control is made, so the control sees learn mode from its first event.
        bench.host.learnMode = k.learnMode;
        bench.setNormalised (k.param, k.start);
        // Cleared after the setup write so that only the action's own steps are counted by
        // undoAll.
        bench.processor.undoHistory().clear();
        auto control = bench.make (k.control);
        // Made after setup, so only the gestures caused by the action are counted.
        GestureCounter counter (bench.processor);

        k.action (*control, bench);
        // One second more than any burst lasts, so this timer call closes a wheel gesture that is
        // still open before the end counts are checked.
        bench.nowMs += 1000.0;
        control->timerCallback();

        EXPECT_NEAR (bench.normalised (k.param), k.expected, 1.0e-4f);
        EXPECT_EQ (counter.begins, k.gestures);
        EXPECT_EQ (counter.ends, k.gestures);
        EXPECT_FALSE (control->isDragging());
        EXPECT_FALSE (control->isWheeling());
        EXPECT_EQ (bench.host.menusShown, k.menus);
        EXPECT_EQ (bench.host.learnClicks, k.learnClicks);
        // undoAll also rolls the value back, but each case uses its own bench, so nothing carries
        // over.
        EXPECT_EQ (bench.undoAll(), k.undoSteps);
    }
}

// A control destroyed while a drag or a wheel burst is open must still send the end of that
// gesture.
TEST (FaceControl, ADestroyedControlEndsItsOpenGestures)
{
    for (const bool wheel : { false, true })
    {
        SCOPED_TRACE (wheel ? "mid-wheel-burst" : "mid-drag");
        FaceBench bench;
        GestureCounter counter (bench.processor);
        {
            auto control = bench.make ("threshold");
            const auto at = middle (*control);
            if (wheel)
            {
                control->mouseWheelMove (mouseAt (*control, at, {}), notch (1.0f));
                ASSERT_TRUE (control->isWheeling());
            }
            else
            {
                control->mouseDown (mouseAt (*control, at));
                control->mouseDrag (mouseAt (*control, at - juce::Point<float> (0, 40)));
                ASSERT_TRUE (control->isDragging());
            }
            EXPECT_EQ (counter.begins, 1);
            EXPECT_EQ (counter.ends, 0);
        }
        EXPECT_EQ (counter.ends, 1);
    }
}

// The drag and the wheel burst keep separate gestures, and releasing the mouse ends only the
// drag's.
TEST (FaceControl, DragAndWheelOpenTogetherEachEndTheirOwnGesture)
{
    FaceBench bench;
    GestureCounter counter (bench.processor);
    auto control = bench.make ("makeup");
    const auto at = middle (*control);

    control->mouseDown (mouseAt (*control, at));
    control->mouseWheelMove (mouseAt (*control, at), notch (1.0f));
    EXPECT_EQ (counter.begins, 2);
    control->mouseUp (mouseAt (*control, at));
    EXPECT_EQ (counter.ends, 1);
    EXPECT_TRUE (control->isWheeling());

    // 649 ms after the notch the burst stays open; at 650 ms it closes, so the test for the end is
    // at least wheelBurstMs, not strictly greater.
    bench.nowMs += 649.0;
    control->timerCallback(); // early: the burst is still on
    EXPECT_TRUE (control->isWheeling());
    bench.nowMs += 1.0;
    control->timerCallback();
    EXPECT_EQ (counter.ends, 2);
}

TEST (FaceControl, HitTestingFollowsTheKnobCircleAndTheSwitchBounds)
{
    FaceBench bench;
    const float s = 0.25f;
    auto threshold = bench.make ("threshold", s);
    auto attack = bench.make ("attack", s);
    auto gr = bench.make ("gr", s);
    auto scIn = bench.make ("sc_in", s);

    // The knob's centre inside its strip frame, drawn 150/112 times the strip's size.
    const float k = 150.0f / 112.0f;
    const juce::Point<float> c (k * 45.23f * s, k * 45.67f * s);
    const float reach = 1.05f * 53.0f * s;
    EXPECT_TRUE (threshold->hitTest ((int) c.x, (int) c.y));
    EXPECT_TRUE (threshold->hitTest ((int) c.x, (int) std::floor (c.y + reach - 0.5f)));
    EXPECT_FALSE (threshold->hitTest ((int) c.x, (int) std::ceil (c.y + reach + 0.5f)));
    EXPECT_FALSE (threshold->hitTest (0, 0));

    // The selector is hit anywhere in its bounds, even at the corner, while the meter and the
    // input without a parameter take no hits.
    EXPECT_TRUE (attack->hitTest (0, 0));
    EXPECT_FALSE (gr->hitTest (10, 10));
    EXPECT_FALSE (scIn->hitTest (10, 10));
    EXPECT_FALSE (scIn->isInteractive());
    EXPECT_FALSE (gr->isInteractive());
}

TEST (FaceControl, StripFramesFollowPositionsAndAngles)
{
    FaceBench bench;
    auto threshold = bench.make ("threshold");
    auto makeup = bench.make ("makeup");
    auto release = bench.make ("release");
    auto attack = bench.make ("attack");
    auto gr = bench.make ("gr");

    struct Case
    {
        const char* what;
        FaceControl& control;
        const char* param;
        float value; // display units
        int frame;
    };
    // The threshold spans -15..+15 dB over frames 0..63, so 0 dB falls on 31.5; release and attack
    // use their position index as the frame.
    const Case cases[] {
        { "threshold at 0: 31.5 rounds to even", *threshold, "threshold", 0.0f, 32 },
        { "threshold at +15", *threshold, "threshold", 15.0f, 63 },
        { "threshold at -15", *threshold, "threshold", -15.0f, 0 },
        { "make-up at 0 dB (-75 degrees)", *makeup, "makeup", 0.0f, 16 },
        { "make-up at 15 dB", *makeup, "makeup", 15.0f, 63 },
        { "release at its last position", *release, "release", 4.0f, 4 },
        { "attack at 3/5", *attack, "attack", 3.0f, 3 },
    };

    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.what);
        auto* p = bench.processor.parameter (k.param);
        // The value is given in display units and turned into the normalised form that the
        // parameter stores.
        p->setValueNotifyingHost (p->convertTo0to1 (k.value));
        EXPECT_EQ (k.control.knobFrame(), k.frame);
    }

    EXPECT_EQ (gr->vuFrame(), 0); // at rest

    // Frames outside the strip draw its end frames.
    const auto drawn = [&] (int frame)
    {
        juce::Image image (juce::Image::ARGB, gr->getWidth(), gr->getHeight(), true);
        juce::Graphics g (image);
        EXPECT_TRUE (gr->paintFrame (g, frame));
        return image;
    };
    const auto same = [] (const juce::Image& a, const juce::Image& b)
    {
        // Comparing every third pixel in each direction is enough to tell the end frames apart.
        for (int y = 0; y < a.getHeight(); y += 3)
            for (int x = 0; x < a.getWidth(); x += 3)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };
    // paintFrame clamps the index, so -2 draws frame 0 and 68 draws frame 63.
    EXPECT_TRUE (same (drawn (-2), drawn (0)));
    EXPECT_TRUE (same (drawn (68), drawn (63)));
    EXPECT_FALSE (same (drawn (0), drawn (63)));
}

TEST (FaceControl, TheNeedleFollowsTheScaleLawAndPegsAtItsStops)
{
    FaceBench bench;
    auto gr = bench.make ("gr");

    // Marks of the unit's meter: 0 at -47, 4 at -30.1, 8 at -10.7, 12 at 9.7, 16 at 28.8, 20 at 44.0 degrees.
    const auto pos = [] (float degrees)
    { return (degrees + 48.5f) / 94.5f; };
    struct Case
    {
        float db;
        float position;
    };
    for (const auto& k : { Case { 0.0f, pos (-47.0f) }, Case { 6.0f, pos (-20.4f) }, Case { 20.0f, pos (44.0f) }, Case { 24.0f, pos (59.2f) }, Case { -4.0f, pos (-63.9f) } })
        EXPECT_NEAR (gr->positionForDb (k.db), k.position, 1.0e-5f) << k.db << " dB";

    EXPECT_NEAR (gr->restValue(), 0.0f, 1.0e-6f);

    // Only bypassed frames: back to rest. The lowest reduction of the tick counts, as an amount.
    MeterFrame frames[3];
    for (auto& f : frames)
    {
        f.numSamples = 512;
        f.bypassed = true;
        f.grDb = -9.0f;
    }
    UiFeed feed;
    feed.frames = frames;
    feed.frameCount = 3;
    // All frames are bypassed, so none counts and the target is the rest position.
    EXPECT_FLOAT_EQ (gr->vuDeflectionTarget (feed), gr->restValue());
    frames[0].bypassed = frames[1].bypassed = false;
    frames[0].grDb = -2.0f;
    frames[1].grDb = -6.0f;
    // The bypassed frame's -9 dB is ignored and the larger of the other two reductions, 6 dB, is
    // used: 6 dB lies at -20.4 degrees, so (−20.4 + 48.5) / 94.5 = 0.297354.
    EXPECT_NEAR (gr->vuDeflectionTarget (feed), 0.297354f, 1.0e-5f);

    // Pegged far past the last mark: the needle stops at 1.08 and the strip shows its last frame.
    frames[1].grDb = -40.0f;
    // 120 ticks give the ballistics time to settle against the stop.
    for (int i = 0; i < 120; ++i)
        gr->feed (feed);
    // Since 1.08 x 94.5 - 48.5 = 53.56 degrees, the stop sits past the last mark at 44 degrees.
    EXPECT_FLOAT_EQ (gr->needlePosition(), FaceControl::needleStopHigh);
    EXPECT_EQ (gr->vuFrame(), 68); // rounded(63 x (53.56 + 48.5) / 94.5): clamped when painted
}

TEST (FaceControl, ABuiltInVuScaleAndModesFromAViewProperty)
{
    FaceBench bench;
    ControlSpec spec;
    spec.id = "vu";
    spec.kind = ControlSpec::vu;
    spec.minAngle = -48.0f;
    spec.maxAngle = 48.0f;
    spec.x = spec.y = 0.0f;
    spec.w = 200.0f;
    spec.h = 100.0f;
    spec.source = "view:meterMode";
    spec.modes = { "in", "out" };
    auto vu = bench.make (spec);

    // With no unit scale the meter falls back to a built-in law: -20 dB at 0 and 0 dB at 0.685714,
    // which is 24/35.
    EXPECT_NEAR (vu->positionForDb (-20.0f), 0.0f, 1.0e-6f);
    EXPECT_NEAR (vu->positionForDb (0.0f), 0.685714f, 1.0e-5f);
    EXPECT_NEAR (vu->positionForDb (3.0f), 1.0000286f, 1.0e-5f);

    EXPECT_EQ (vu->vuMode(), "in"); // default position 0
    bench.processor.setViewProperty ("meterMode", 1);
    EXPECT_EQ (vu->vuMode(), "out");
    bench.processor.setViewProperty ("meterMode", 5);
    // A mode index beyond the two listed modes reads as "gr".
    EXPECT_EQ (vu->vuMode(), "gr");

    // A level meter fed silence heads below its lowest mark and stops at -0.03.
    bench.processor.setViewProperty ("meterMode", 0);
    MeterFrame silence;
    silence.numSamples = 512;
    UiFeed feed;
    feed.frames = &silence;
    feed.frameCount = 1;
    // Silence reads as -120 dB, and the target adds 18 dB to it before mapping; the result is
    // still below the lowest mark.
    EXPECT_NEAR (vu->vuDeflectionTarget (feed), vu->positionForDb (-120.0f + 18.0f), 1.0e-6f);
    for (int i = 0; i < 60; ++i)
        vu->feed (feed);
    EXPECT_FLOAT_EQ (vu->needlePosition(), FaceControl::needleStopLow);
}

TEST (FaceControl, NeedleBallisticsSettleWithSmallOvershoot)
{
    // A step from rest to full scale at the 30 Hz tick: 2.1 Hz, damping 0.81, so the overshoot
    // is exp(-pi 0.81 / sqrt(1 - 0.81^2)) = 1.3 % of the step.
    float pos = 0.0f, velocity = 0.0f, peak = 0.0f;
    // Three seconds of ticks, long enough for the step response to settle within 0.001.
    for (int tick = 0; tick < 90; ++tick)
    {
        FaceControl::moveNeedle (pos, velocity, 1.0f, 1.0f / 30.0f);
        peak = std::max (peak, pos);
    }
    // The range 1.005..1.02 brackets the expected 1.3 % overshoot.
    EXPECT_GT (peak, 1.005f);
    EXPECT_LT (peak, 1.02f);
    EXPECT_NEAR (pos, 1.0f, 1.0e-3f);

    // Driven past the scale it never goes beyond the stop.
    pos = velocity = 0.0f;
    for (int tick = 0; tick < 90; ++tick)
    {
        FaceControl::moveNeedle (pos, velocity, 1.5f, 1.0f / 30.0f);
        ASSERT_LE (pos, FaceControl::needleStopHigh);
    }
    EXPECT_FLOAT_EQ (pos, FaceControl::needleStopHigh);

    // A stalled UI (a 1 s tick) moves the needle only as far as a quarter of a second would.
    float a = 0.2f, va = 0.0f, b = 0.2f, vb = 0.0f;
    FaceControl::moveNeedle (a, va, 0.9f, 1.0f);
    FaceControl::moveNeedle (b, vb, 0.9f, 0.25f);
    // Exact equality shows that a 1 s step is cut to 0.25 s before any work is done.
    EXPECT_EQ (a, b);
    EXPECT_EQ (va, vb);
}

TEST (FaceControl, LampsLightFromLevelsPowerAndParameters)
{
    FaceBench bench;
    ControlSpec spec;
    spec.id = "lamp";
    spec.kind = ControlSpec::lamp;
    spec.cx = spec.cy = 10.0f;
    spec.r = 6.0f;
    spec.source = "in:-6";
    auto level = bench.make (spec);
    spec.source = "power";
    auto power = bench.make (spec);
    spec.source = "param:xformer";
    auto xformer = bench.make (spec);

    // Feeds one tick made of frames with the given input peaks; only the level lamp is fed.
    const auto tickWith = [&] (std::vector<float> peaks)
    {
        std::vector<MeterFrame> frames (peaks.size());
        for (size_t i = 0; i < peaks.size(); ++i)
        {
            frames[i].inPeak = peaks[i];
            frames[i].numSamples = 256;
        }
        UiFeed feed;
        feed.frames = frames.data();
        feed.frameCount = (int) frames.size();
        level->feed (feed);
    };

    EXPECT_FALSE (level->lampLit());
    // 0.5 is -6.02 dBFS, just under the -6 threshold, so the lamp stays dark; 0.6 in the next tick
    // is about -4.4 dBFS and lights it.
    tickWith ({ 0.1f, 0.5f }); // -6.02 dBFS at most
    EXPECT_FALSE (level->lampLit());
    tickWith ({ 0.2f, 0.6f, 0.1f });
    EXPECT_TRUE (level->lampLit());
    tickWith ({}); // no frames: the last level holds
    EXPECT_TRUE (level->lampLit());
    tickWith ({ 0.0f });
    EXPECT_FALSE (level->lampLit());
    // A zero peak reads as the -120 dB floor rather than minus infinity.
    EXPECT_EQ (level->level(), -120.0f);

    EXPECT_TRUE (power->lampLit());
    EXPECT_FALSE (xformer->lampLit());
    bench.setNormalised ("xformer", 1.0f);
    EXPECT_TRUE (xformer->lampLit());

    tickWith ({ 1.0f });
    // Bypass darkens all three lamps, even the level lamp whose last peak was full scale.
    bench.setNormalised (bypassId, 1.0f); // bypassed: level and parameter lamps go dark
    EXPECT_FALSE (level->lampLit());
    EXPECT_FALSE (power->lampLit());
    EXPECT_FALSE (xformer->lampLit());
}

TEST (FaceControl, PositionsAnglesAndStripKeysOfOtherBindings)
{
    FaceBench bench;

    // COMPRESSOR IN: bypass off reads "in" (position 1); without art its handle points down.
    auto compIn = bench.make (bench.spec ("comp_in"), 0.5f, false);
    // The switch reads "in" when bypass is off, so the position is the inverse of the bypass
    // value.
    EXPECT_EQ (compIn->position(), 1.0f);
    bench.setNormalised (bypassId, 1.0f);
    EXPECT_EQ (compIn->position(), 0.0f);
    EXPECT_NEAR (compIn->angleFor (1.0f), juce::degreesToRadians (180.0f), 1.0e-5f);
    EXPECT_EQ (compIn->angleFor (0.0f), 0.0f);

    // A view-bound segmented key with three labels.
    ControlSpec spec;
    spec.id = "pane";
    spec.kind = ControlSpec::selector;
    spec.param = "view:pane";
    spec.positions = 3;
    spec.labels = { "A", "B", "C" };
    spec.r = 10.0f;
    auto key = bench.make (spec);
    key->stripMode = 2;
    key->setBounds (0, 0, 90, 20);
    // Three positions spread over 0..1 in steps of 0.5, and the three segments divide the 90 px
    // width into 30 px each.
    EXPECT_EQ (key->position(), 0.0f);
    // x = 50 falls in the middle segment (30..60), so the press writes view property 1 and the
    // position becomes 1 / (3 - 1) = 0.5.
    key->mouseDown (mouseAt (*key, { 50.0f, 10.0f }));
    EXPECT_EQ ((int) bench.processor.getViewProperty ("pane", -1), 1);
    EXPECT_EQ (key->position(), 0.5f);
    EXPECT_EQ (key->segmentAt ({ 89.0f, 1.0f }), 2);

    // A toggle without angles points up when on; a lever without angles swings -35..+35.
    spec.kind = ControlSpec::toggle;
    spec.labels.clear();
    auto toggle = bench.make (spec);
    // Positions map to angles with on at 0 radians, pointing up, and off at pi, pointing down.
    EXPECT_EQ (toggle->angleFor (1.0f), 0.0f);
    EXPECT_NEAR (toggle->angleFor (0.0f), juce::MathConstants<float>::pi, 1.0e-5f);
    spec.kind = ControlSpec::lever;
    auto lever = bench.make (spec);
    // The lever maps 0..1 linearly across -35..+35 degrees, so 0.5 lands at 0.
    EXPECT_NEAR (lever->angleFor (0.0f), juce::degreesToRadians (-35.0f), 1.0e-5f);
    EXPECT_NEAR (lever->angleFor (0.5f), 0.0f, 1.0e-5f);
}

TEST (FaceControl, TooltipsComeFromTheHost)
{
    FaceBench bench;
    auto control = bench.make ("ratio");
    // The tooltip is fetched on mouse entry, and FakeHost builds it from the control's id.
    control->mouseEnter (mouseAt (*control, { 1.0f, 1.0f }));
    EXPECT_EQ (control->getTooltip(), "tip: ratio");
}

} // namespace tallowfen::hw

namespace tallowfen::hw
{

// A lamp bound to a parameter acts as a button: a click writes onValue, and with a shiftParam it
// also clears that parameter, while a Shift click sets it instead.
TEST (FaceControl, AClickSelectsTheOnValueAndShiftSwitchesTheShiftParameter)
{
    FaceBench bench;
    ControlSpec spec;
    spec.id = "attack3";
    spec.kind = ControlSpec::lamp;
    spec.param = "attack";
    spec.onValue = 0.6f; // 3 ms
    spec.shiftParam = "turbo";
    spec.r = 10.0f;
    spec.cx = spec.cy = 10.0f;
    auto lamp = bench.make (spec);

    bench.setNormalised ("attack", 0.0f);
    bench.setNormalised ("turbo", 1.0f);
    bench.processor.undoHistory().clear();
    // The lamp is lit because the shift parameter is on, even though attack is away from onValue.
    EXPECT_TRUE (lamp->isLit()); // the shift parameter is on
    EXPECT_EQ (lamp->numPositions(), 2);

    GestureCounter counter (bench.processor);
    lamp->mouseDown (mouseAt (*lamp, { 10.0f, 10.0f }));
    EXPECT_NEAR (bench.normalised ("attack"), 0.6f, 1.0e-6f);
    EXPECT_EQ (bench.normalised ("turbo"), 0.0f);
    // Writing attack and clearing turbo opens one gesture for each parameter.
    EXPECT_EQ (counter.begins, 2); // one gesture per parameter...
    EXPECT_TRUE (lamp->isLit());

    lamp->mouseDown (mouseAt (*lamp, { 10.0f, 10.0f }, shiftLeft));
    EXPECT_EQ (bench.normalised ("turbo"), 1.0f);
    EXPECT_EQ (counter.begins, 3);
    EXPECT_EQ (counter.ends, 3);
    // Two clicks give two undo steps, even though the first click opened two gestures.
    EXPECT_EQ (bench.undoAll(), 2); // ...but one undo step per click

    // Without a shift parameter the click is one complete gesture; a view-bound one sets its property.
    spec.shiftParam = {};
    auto plain = bench.make (spec);
    bench.setNormalised ("attack", 0.0f);
    EXPECT_FALSE (plain->isLit());
    plain->mouseDown (mouseAt (*plain, { 10.0f, 10.0f }));
    EXPECT_NEAR (bench.normalised ("attack"), 0.6f, 1.0e-6f);
    EXPECT_TRUE (plain->isLit());

    spec.param = "view:pane";
    // A view-bound lamp writes onValue as the property itself, so 2.0 becomes view property 2.
    spec.onValue = 2.0f;
    auto view = bench.make (spec);
    EXPECT_FALSE (view->isLit());
    view->mouseDown (mouseAt (*view, { 10.0f, 10.0f }));
    EXPECT_EQ ((int) bench.processor.getViewProperty ("pane", -1), 2);
    EXPECT_TRUE (view->isLit());
}

} // namespace tallowfen::hw
