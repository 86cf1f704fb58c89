#pragma once

#include "HwFaceControl.h"
#include "HwFaceHost.h"
#include "HwFaceLayout.h"
#include "HwLookAndFeel.h"
#include "HwUiFeed.h"
#include "HwUnitDefinition.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tallowfen::hw
{

class Processor;

/** The unit's front panel inside the editor: the panel art (or a generic placeholder panel when
    the unit has none), the brand badges and zones over it, one FaceControl per control of the
    face layout laid out over the art at the faceplate's scale, and the MIDI-learn marks over
    them. Brand drawing lives in HwFaceplateBrand.cpp. Message thread only.
*/
class Faceplate : public juce::Component
{
public:
    /** face: the unit's face spec (its image loader); layout: the parsed face layout. */
    Faceplate (Processor& processor, FaceHost& host, const LookAndFeel& lookAndFeel,
               const FaceSpec& face, const FaceLayout& layout);
    ~Faceplate() override;

    /** The panel's finish colour, for the analysis strip's surface; the theme's "panel" without art. */
    juce::Colour finish() const;

    /** The first face control with this id, or null. */
    FaceControl* control (const juce::String& id) const;

    /** A control's art rectangle in faceplate pixels at the present scale. */
    juce::Rectangle<float> areaOf (const ControlSpec& spec) const;

    /** Faceplate pixels per art pixel: the width over the layout's width (1 without one). */
    float scaleFactor() const;

    /** Hands one UI tick to every face control. */
    void feed (const UiFeed& feed);

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    /** The generic panel drawn when the unit has no art. */
    void paintPlaceholder (juce::Graphics& g);

    /** The ink that reads on the art under a rectangle (art pixels); "panelInk" without art. */
    juce::Colour inkFor (juce::Rectangle<float> rect) const;

    /** The layout's badges, or without badges its brand zones, over the art. */
    void paintBrand (juce::Graphics& g);

    bool hasArt() const noexcept { return art.isValid(); }
    const FaceLayout& getLayout() const noexcept { return layout; } // badge inks resolved
    int numControls() const noexcept { return controls.size(); }
    FaceControl* getControl (int index) const noexcept { return controls[index]; }

private:
    void paintZones (juce::Graphics& g, float s);
    void paintNameBlock (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour ink, bool modelStyle, bool hasLogo, bool hasPlate);

    Processor& processor;
    FaceHost& host;
    const LookAndFeel& lookAndFeel;
    FaceLayout layout;
    juce::Image art;
    juce::OwnedArray<FaceControl> controls; // layout order, display kinds left out; later ones on top

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Faceplate)
};

/** Draws the MIDI-learn marks over controls (each placed in g's component): a pulsing ring on
    the control whose parameter is armed, dashed rings on every control with a parameter while
    learn mode is on. */
void paintLearnMarks (juce::Graphics& g, const juce::Array<FaceControl*>& controls, FaceHost& host, const Theme& theme);

} // namespace tallowfen::hw
