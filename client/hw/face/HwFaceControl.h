#pragma once

#include "HwControlSpec.h"
#include "HwFaceHost.h"
#include "HwLookAndFeel.h"
#include "HwUiFeed.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace tallowfen::hw
{

class Processor;

/** One control drawn on the faceplate or in the analysis strip's advanced controls: a knob, a
    rotary selector, a lever, a toggle, a needle meter or a lamp. It binds to a processor
    parameter (or to a view property when its param is "view:" + name), turns mouse gestures into
    parameter changes inside host change gestures, maps the value to a position and an angle,
    follows the UI tick (needle, lamps) and hands right-clicks and learn-mode clicks to its
    FaceHost. Painting lives in HwFaceControlPaint.cpp. Message thread only.
*/
class FaceControl : public juce::Component,
                    public juce::SettableTooltipClient,
                    public juce::Timer
{
public:
    using ImageLoader = std::function<juce::Image (const juce::String&)>;

    static constexpr int wheelBurstMs = 650; // wheel steps closer than this form one gesture
    static constexpr float dragPixelsAtHalfScale = 250.0f; // full-range drag at scale 0.5, px
    static constexpr float fineFactor = 0.1f; // Shift drag
    static constexpr float wheelStep = 0.12f; // position per wheel notch
    static constexpr float fineWheelStep = 0.02f; // position per wheel notch with Shift
    static constexpr float needleStopLow = -0.03f; // needle end stops, scale positions
    static constexpr float needleStopHigh = 1.08f;
    static constexpr float needleStiffness = 174.09981f; // (2 pi 2.1 Hz)^2
    static constexpr float needleDamping = 21.375397f; // 2 x 0.81 x 2 pi 2.1 Hz
    static constexpr float needleStepSeconds = 0.002f; // integration step at most
    static constexpr float maxTickSeconds = 0.25f; // longer ticks integrate as this

    /** hasArt: the faceplate has panel art (else the control draws its own scale marks);
        loadImage: the unit's art by name (artLoader), or empty. Every member function runs on the
        message thread. */
    FaceControl (Processor& processor, FaceHost& host, const LookAndFeel& lookAndFeel, const ControlSpec& spec, bool hasArt, const ImageLoader& loadImage);
    /** Ends an open drag or wheel gesture, so a closed window never leaves automation touched. */
    ~FaceControl() override;

    //==============================================================================
    /** The present position, 0..1. */
    float position() const;
    /** Moves the control to p (clamped to 0..1); complete: one whole host gesture, else part of the open one. */
    void setPosition (float p, bool complete);
    /** Number of discrete positions, >= 2. */
    int numPositions() const;
    /** The control's angle at position p, radians clockwise from 12 o'clock. */
    float angleFor (float p) const;
    /** The knob scale angle of a value in display units, degrees. */
    float legendDegrees (float value) const;
    /** Whether the control shows lit (a lamp, or a control with an on value). */
    bool isLit() const;
    /** Whether mouse gestures can change anything. */
    bool isInteractive() const;
    /** Selects the control's on value (Shift: switches its shift parameter on). */
    void click (bool shift);
    /** The segment of a segmented strip key under a point in component pixels. */
    int segmentAt (juce::Point<float> point) const;

    /** The needle meter's present mode ("gr", "in", "out", "off", "out+N"). */
    juce::String vuMode() const;
    /** The needle's rest position on its scale. */
    float restValue() const;
    /** The scale position of a level (or an amount of compression) in dB; not clamped. */
    float positionForDb (float db) const;
    /** Where the needle heads for this tick's meter frames. */
    float vuDeflectionTarget (const UiFeed& feed) const;

    /** One UI tick: moves the needle, takes a level lamp's peak, repaints meters and lamps. */
    void feed (const UiFeed& feed);

    /** Advances a mass-spring needle by dt seconds (clamped to 0..0.25) towards target, in steps
        of at most 2 ms, with its end stops. Pure: position and velocity in and out. */
    static void moveNeedle (float& pos, float& velocity, float target, float dt);

    /** The lamp's lit state as it is painted. */
    bool lampLit() const;

    /** Where a meter drawn without art puts its face, scale and captions, component pixels. */
    struct VuFaceLayout
    {
        juce::Rectangle<float> face; // the cream face inside the bezel
        juce::Point<float> pivot; // the needle's pivot
        float length = 0.0f; // the needle's length, px
        float reach = 1.0f; // the scale's radii (ticks, arc, labels) over their full size, 0..1
        juce::Font labelFont { 8.0f }; // the scale labels' font
        juce::Array<juce::Rectangle<float>> labels; // one box per vuMarksDb entry; empty where a crowded label gives way
        juce::Rectangle<float> vuBox, captionBox; // "VU" (empty when it gives way) and the mode caption
        juce::Font vuFont { 9.0f }, captionFont { 7.0f }; // fonts of "VU" and the mode caption
    };
    static constexpr std::array<int, 11> vuMarksDb { -20, -10, -7, -5, -3, -2, -1, 0, 1, 2, 3 }; // scale marks, dB
    /** The meter face at the present size. */
    VuFaceLayout vuFaceLayout() const;
    /** A scale mark's label: "-20" ... "0", "+1" ... "+3". */
    static juce::String vuMarkText (int db);
    /** The meter face's mode caption ("GAIN REDUCTION", "INPUT", "OUTPUT", "OUTPUT +N"). */
    juce::String vuCaption() const;

    //==============================================================================
    // Painting (HwFaceControlPaint.cpp)
    void paint (juce::Graphics& g) override;
    /** Draws one frame of the strip over the whole component; false when there is no strip. */
    bool paintFrame (juce::Graphics& g, int frame) const;
    /** The strip frame a knob or selector shows now; -1 without a strip. */
    int knobFrame() const;
    /** The strip frame the needle shows now (unclamped); 0 with equal strip angles. */
    int vuFrame() const;

    //==============================================================================
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    bool hitTest (int x, int y) override;
    /** Ends the wheel gesture once the burst is over. */
    void timerCallback() override;

    //==============================================================================
    const ControlSpec& getSpec() const noexcept { return spec; } // the control's own copy
    juce::RangedAudioParameter* getParameter() const noexcept { return parameter; } // null without one
    bool isDragging() const noexcept { return dragging; } // a knob drag gesture is open
    bool isWheeling() const noexcept { return wheeling; } // a wheel gesture is open
    float needlePosition() const noexcept { return vuPos; } // scale position, -0.03..1.08
    float needleVelocity() const noexcept { return vuVelocity; } // scale positions per second
    float level() const noexcept { return levelDb; } // a level lamp's last peak, dBFS, >= -120

    juce::Image faceMark; // a mark painted on a meter face; set by the faceplate
    juce::Rectangle<float> faceMarkArea; // where faceMark goes, art pixels
    bool onDisplay = false; // a strip control: display ink and a value arc
    int stripMode = 0; // 0 face control, 1 strip key, 2 segmented strip key
    juce::String caption; // text of a strip key
    juce::Colour ink { juce::Colours::white }; // contrast ink of the surface below
    float scale = 0.5f; // component pixels per art pixel, > 0
    std::function<double()> clock; // milliseconds, monotonic; the wheel burst is timed by it

private:
    bool hasView() const;
    juce::Identifier viewKey() const;
    int viewInt (int fallback) const;
    float angleDegrees (float p) const; // angleFor in degrees
    int indexSteps() const; // m: the highest index of a discrete parameter, >= 1
    juce::Point<float> artCentre() const;
    void refreshTooltip();
    void endWheelBurst();
    void setParameterInGesture (juce::RangedAudioParameter& p, float normalised);

    // Painting (HwFaceControlPaint.cpp)
    void paintKnob (juce::Graphics& g, juce::Rectangle<float> b) const;
    void paintLever (juce::Graphics& g, juce::Rectangle<float> b) const;
    void paintVu (juce::Graphics& g, juce::Rectangle<float> b) const;
    void paintVuFace (juce::Graphics& g, juce::Rectangle<float> b, const VuFaceLayout& face) const;
    float vuMarkAngle (float db) const; // radians
    void paintLamp (juce::Graphics& g, juce::Rectangle<float> b) const;
    void paintStripKey (juce::Graphics& g, juce::Rectangle<float> b) const;
    void paintSegments (juce::Graphics& g, juce::Rectangle<float> b) const;

    Processor& processor;
    FaceHost& host;
    const LookAndFeel& lookAndFeel;
    const ControlSpec spec;
    juce::RangedAudioParameter* parameter = nullptr;
    std::unique_ptr<juce::ParameterAttachment> attachment;
    juce::Image filmstripImage, capImage, stripImage;
    const bool hasArt;
    float dragStart = 0.0f;
    juce::Point<float> dragFrom;
    bool dragging = false;
    bool wheeling = false;
    double lastWheelMs = 0.0; // clock time of the newest wheel step
    float levelDb = -120.0f;
    bool hasLevel = false;
    float vuPos = 0.0f;
    float vuVelocity = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FaceControl)
};

} // namespace tallowfen::hw
