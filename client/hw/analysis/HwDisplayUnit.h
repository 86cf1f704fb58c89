#pragma once

#include "HwFaceControl.h"
#include "HwFaceHost.h"
#include "HwFaceLayout.h"
#include "HwLookAndFeel.h"
#include "HwProbe.h"
#include "HwUiFeed.h"
#include "HwUnitDefinition.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace tallowfen::hw
{

class Display;
class EqCurveDisplay;
class ProcessCurveDisplay;
class Processor;
class ReadoutsDisplay;
class SineCaptureDisplay;
class TransferDisplay;

/** The analysis strip under the faceplate: a header with the joined display titles and the
    trace chips, a glass screen with the unit's displays side by side, and the ADVANCED strip
    with a small control for every unit parameter the faceplate has no control for. It owns the
    measurement probes, sends them a request whenever the settings change and hands their
    results to the displays. The editor lays it out, shows it while open, hands it the panel
    finish and feeds it on every tick while open. Message thread only.
*/
class DisplayUnit : public juce::Component
{
public:
    /** A header chip that switches a trace on and off. */
    struct TraceKey
    {
        juce::String label; // text on the chip
        juce::String key; // view property of the trace (bool, default true)
        juce::Rectangle<float> bounds; // the chip, local px; empty until resized
    };

    static constexpr int probeWaitStepMs = 20; // waitForCurve polls this often
    static constexpr float brightFinish = 0.45f; // above this perceived brightness inks turn dark

    /** A strip for the unit's display kinds, in order; kinds that make no display are skipped.
        The processor, host, look-and-feel and layout outlive it. */
    DisplayUnit (Processor& processor, FaceHost& host, const LookAndFeel& lookAndFeel, const FaceLayout& faceLayout, const std::vector<DisplayKind>& kinds);
    /** Stops and joins the probes before the controls and displays go. */
    ~DisplayUnit() override;

    /** The ADVANCED strip's control for parameter id, whose definition may be null: a lever for
        a choice or toggle, else a knob labelled with the definition's label, name or the id. */
    static ControlSpec advancedSpec (const juce::String& id, const ParamSpec* spec);

    /** The header chips a strip of these display kinds shows, left to right, bounds empty. Any thread. */
    static std::vector<TraceKey> traceChipsFor (const std::vector<DisplayKind>& kinds);

    /** Every view property a strip of these display kinds reads or writes: its chips' keys and
        the needle meter's pane. Any thread. */
    static juce::StringArray viewKeys (const std::vector<DisplayKind>& kinds);

    /** The unit's parameters, in definition order, that no control of the face layout binds. */
    static juce::StringArray paramsOffPanel (const Processor& processor, const FaceLayout& faceLayout);

    /** Whether any display needs the sample streams; false without displays. */
    bool wantsSamples() const;

    /** Height the strip asks for, unscaled px; 0 without displays and advanced controls. */
    float preferredHeight() const;

    /** Displays and advanced controls held; the editor opens the strip only when either is above 0. */
    int numDisplays() const noexcept { return (int) displays.size(); }
    int numAdvanced() const noexcept { return (int) advanced.size(); }
    /** Display i in strip order, or the advanced control i in parameter order; null past the end. */
    Display* getDisplay (int i) const noexcept { return i >= 0 && i < numDisplays() ? displays[(size_t) i].get() : nullptr; }
    FaceControl* getAdvanced (int i) const noexcept { return i >= 0 && i < numAdvanced() ? advanced[(size_t) i].get() : nullptr; }

    /** The glass screen and the ADVANCED strip, local px. */
    juce::Rectangle<float> screenArea() const;
    juce::Rectangle<float> stripArea() const;

    /** One editor tick: probes, then every display, then the advanced strip's value texts. */
    void feed (const UiFeed& feedData);

    /** Takes the faceplate's finish colour, muted, as the strip's panel colour; sets the
        advanced controls' ink for it. */
    void setFinish (juce::Colour colour);

    /** The strip's panel colour: the theme's `panel` until setFinish. */
    juce::Colour finish() const noexcept { return finishColour; }

    /** Switches the trace of a view-property key and repaints. */
    void toggleTrace (const juce::String& key);

    /** Sends the probes a request when the settings or the rate (Hz) changed since the last
        one and hands a finished result to its display. */
    void updateCurve (double sampleRate);

    /** Moves a curve into the transfer display, else the EQ display, and repaints it (dropped
        without either). */
    void takeCurve (ProbeCurve curve);
    /** Whether the transfer display, else the EQ display, holds a curve. */
    bool hasCurve() const;
    /** Requests, then waits up to timeoutMs for the probes' results and hands them over; false
        when the deadline passed first. Blocks the message thread. */
    bool waitForCurve (int timeoutMs);

    /** The newest sine capture's THD as the read-out lines show it. */
    juce::String thdText() const { return thdText (lastCapture); }
    /** "–" for a capture without input (none taken yet), else its THD with 2 decimals below
        10 %, 1 from 10 % up, and " %". */
    static juce::String thdText (const SineCapture& capture);

    const juce::String& caption() const noexcept { return captionText; } // the header's joined titles
    const std::vector<TraceKey>& chips() const noexcept { return traceChips; } // header chips, left to right
    const std::vector<float>& dividerPositions() const noexcept { return dividers; } // x of the lines between displays
    /** x of the lines between groups of advanced controls, local px. */
    std::vector<float> separatorPositions() const;
    bool hasTransferProbe() const noexcept { return curveWorker != nullptr && transferDisplay != nullptr; }
    bool hasResponseProbe() const noexcept { return curveWorker != nullptr && transferDisplay == nullptr; } // the EQ display's
    int numResponseProbes() const noexcept { return (int) responseProbes.size(); } // the process curve's: response parts + 1
    bool hasSineProbe() const noexcept { return sineProbe != nullptr; }

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    bool tallLayout = false; // portrait units put the strip beside the tray; written by the editor's layout

private:
    void addDisplay (DisplayKind kind, juce::StringArray& captions, bool& thdWanted);
    void addAdvanced (const juce::String& paramId);
    int chipAt (juce::Point<float> p) const;
    juce::Colour headerInk() const;
    bool refreshRequest (double sampleRate);
    void takeSineCapture();
    bool takeCurveResult();
    void updateCurves (double sampleRate);
    bool processProbesIdle() const;
    void layoutDisplays();
    void layoutChips();
    void layoutAdvanced();
    juce::Rectangle<float> glassArea() const;
    void paintPanel (juce::Graphics& g) const;
    void paintScreen (juce::Graphics& g) const;
    void paintAdvanced (juce::Graphics& g) const;

    Processor& processor;
    FaceHost& host;
    const LookAndFeel& lookAndFeel;
    std::vector<std::unique_ptr<Display>> displays;
    std::vector<std::unique_ptr<FaceControl>> advanced;
    juce::String captionText;
    juce::Colour finishColour;
    juce::StringArray advancedGroups;
    std::vector<float> dividers;
    std::vector<TraceKey> traceChips;
    TransferDisplay* transferDisplay = nullptr;
    EqCurveDisplay* eqDisplay = nullptr; // gets the curve worker's results when there is no transfer display
    ProcessCurveDisplay* processDisplay = nullptr;
    std::vector<SineCaptureDisplay*> sineDisplays; // every one gets each capture
    ReadoutsDisplay* readouts = nullptr;
    SineCapture lastCapture;
    juce::String sineKey;
    juce::String curveKey;
    juce::String processKey;

    // The request as of the last tick; the key text is rebuilt only when a value changes at
    // its 6 decimals, so a steady tick allocates nothing.
    std::vector<float> requestValues;
    std::vector<int64_t> requestRounded;
    bool requestBypassed = false;
    double requestRate = 0.0;
    juce::String requestKey;
    ProbeCurve received; // the newest result, copied under the worker's lock, handed over outside it
    SineCapture receivedCapture;
    std::vector<float> partValues; // a process-curve request: the settings with one part's parameters at 0

    // Declared last so they go first: their threads run a copy of the unit, never the displays.
    std::unique_ptr<BasicProbeWorker<ProbeCurve>> curveWorker; // a transfer probe, else the EQ's response probe
    std::unique_ptr<SineProbe> sineProbe;
    std::vector<std::unique_ptr<ResponseProbe>> responseProbes; // probe c measures the process curve's curve c

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DisplayUnit)
};

} // namespace tallowfen::hw
