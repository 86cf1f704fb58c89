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

/** One text of the placeholder panel: a caption, a position name, a knob's scale label or the
    panel's own note, as the panel draws it. Faceplate pixels; message thread. */
struct PanelText
{
    enum Role : int32_t
    {
        caption = 0,
        positionName = 1,
        scaleLabel = 2,
        note = 3
    };

    juce::String text;
    juce::Font font;
    juce::Rectangle<float> box; // the box the text is fitted into, faceplate pixels
    juce::Justification justification { juce::Justification::centred };
    int32_t control = -1; // index into the layout's controls; -1 for the panel's own note
    Role role = caption;

    /** The line the text covers inside its box: its width (at most the box's) by the font's height. */
    juce::Rectangle<float> lineBox() const;
};

/** The unit's front panel inside the editor: the panel art (or a generic placeholder panel when
    the unit has none), the brand badges and zones over it, one FaceControl per control of the
    face layout laid out over the art at the faceplate's scale, and the MIDI-learn marks over
    them. Brand drawing lives in HwFaceplateBrand.cpp. Message thread only.
*/
class Faceplate : public juce::Component
{
public:
    /** face: the unit's face spec, whose art bytes artLoader decodes; layout: the parsed face layout. */
    Faceplate (Processor& processor, FaceHost& host, const LookAndFeel& lookAndFeel, const FaceSpec& face, const FaceLayout& layout);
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

    /** The placeholder's captions, position names, knob scale labels and note, in drawing order,
        at the present size. */
    juce::Array<PanelText> placeholderTexts() const;

    /** The placeholder's four screw heads, faceplate pixels: top left, top right, bottom left, bottom right. */
    juce::Array<juce::Rectangle<float>> placeholderScrews() const;

    /** The ink that reads on the art under a rectangle (art pixels); "panelInk" without art. */
    juce::Colour inkFor (juce::Rectangle<float> rect) const;

    /** The layout's badges, or without badges its brand zones, over the art. */
    void paintBrand (juce::Graphics& g);

    /** Whether the panel art loaded (else the placeholder panel shows). */
    bool hasArt() const noexcept { return art.isValid(); }
    /** The faceplate's copy of the layout, with "auto" badge inks resolved. */
    const FaceLayout& getLayout() const noexcept { return layout; }
    /** The face controls in layout order (display kinds left out); null past the end. */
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
