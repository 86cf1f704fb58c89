#pragma once

#include "HwDisplayUnit.h"
#include "HwEditorGeometry.h"
#include "HwFaceHost.h"
#include "HwFaceLayout.h"
#include "HwFaceplate.h"
#include "HwLookAndFeel.h"
#include "HwMenuBar.h"
#include "HwTheme.h"
#include "HwUiTick.h"
#include "notices/NoticesOverlay.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>

namespace tallowfen::hw
{

class Processor;

/** The plug-in's window. Builds every UI part from the processor's unit definition, owns them
    for its whole life, lays them out at 100 % inside one content component that is scaled to
    the window, runs the 30 Hz tick that moves meters and samples from the audio thread into the
    UI while it is showing, and is the FaceHost every face control talks to (MIDI learn,
    tooltips). Members are declared in construction order; destruction runs in reverse after the
    destructor has cut every link back from the processor. Message thread only.
*/
class Editor : public juce::AudioProcessorEditor,
               public FaceHost,
               public juce::Timer
{
public:
    using Shape = EditorGeometry::Shape;

    /** Holds every visible part; laid out at 100 % and scaled as a whole. */
    class Content : public juce::Component
    {
    public:
        explicit Content (Editor& editor) : owner (&editor) {}
        void paint (juce::Graphics& g) override;

        Editor* owner;
    };

    /** The help line under the unit: the tooltip of whatever is under the mouse. */
    class InfoBar : public juce::Component
    {
    public:
        explicit InfoBar (Editor& editor);
        void paint (juce::Graphics& g) override;

        Editor* owner;
        juce::String text; // help text shown; empty shows the default sentence
    };

    /** Decoration behind narrow and portrait units: a rack tray, or a tray with rails. */
    class Tray : public juce::Component
    {
    public:
        Tray();
        void paint (juce::Graphics& g) override;

        float earWidth = 40.0f; // rack ear width of the narrow tray, px
        bool portrait = false; // rails top and bottom instead of rack ears
    };

    static constexpr int tickHz = 30; // UI tick rate
    static constexpr int tooltipDelayMs = 700;
    static constexpr double bannerMs = 2500.0; // a new mapping's banner stays this long
    static constexpr int learnMenuItemHeight = 28; // learn menu rows at 100 %, px

    /** Learn menu item ids. */
    enum LearnItem
    {
        learnItem = 1,
        forgetItem = 2,
        clearAllItem = 3,
        cancelItem = 4
    };

    /** Builds everything and opens at 100 % of the base size. */
    explicit Editor (Processor& processor);
    /** Stops the tick and cuts MIDI learn's hook and the sample wish before any part goes. */
    ~Editor() override;

    //==============================================================================
    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    //==============================================================================
    // FaceHost
    void showLearnMenu (const ControlSpec& spec) override;
    bool isLearnMode() const override;
    void learnClicked (const ControlSpec& spec) override;
    juce::String armedParam() const override;
    juce::String tooltipFor (const ControlSpec& spec) const override;

    /** The 30 Hz tick: display state, sample wish, meters and samples, menu bar, learn marks, info bar. */
    void timerCallback() override;

    //==============================================================================
    // Layout
    Shape shape() const noexcept { return geometry->shape(); }
    float earCrop() const noexcept { return geometry->earCrop(); }
    juce::Rectangle<float> unitArea() const noexcept { return geometry->unitArea (displayShown); }
    juce::Rectangle<float> trayArea() const noexcept { return geometry->trayArea (displayShown); }
    juce::Rectangle<float> displayArea() const noexcept { return geometry->displayArea (displayShown); }
    float faceHeight() const noexcept { return geometry->faceHeight(); }
    int baseHeightFor (bool open) const noexcept { return geometry->baseHeightFor (open); }

    /** Places every part inside the content at 100 %. */
    void layoutContent();

    /** The stored wish for the analysis strip, and whether there is anything to show in it. */
    bool isDisplayOpen() const;
    /** Stores the wish in the view properties and applies it. */
    void setDisplayOpen (bool open);
    /** Re-lays out and resizes the window when the display state changed, keeping the scale. */
    void applyDisplayState();

    /** Starts the tick while showing and stops it while hidden. */
    void updateTimer();

    //==============================================================================
    // Menu bar, MIDI learn and tooltips

    /** A menu-bar key was pressed. */
    void keyClicked (const juce::String& keyName);

    /** Everything the menu bar shows that can change without the bar being touched. */
    juce::String barSignature() const;

    /** The MIDI-learn message shown on the PRESET field; empty for none. */
    juce::String learnBanner() const;

    /** A control's caption: its label, else its parameter's name, else its id. */
    juce::String labelFor (const ControlSpec& spec) const;

    /** The learn menu of a control; empty for a control without a parameter. */
    juce::PopupMenu learnMenuFor (const ControlSpec& spec) const;

    /** Carries out a learn menu item for a control. */
    void chooseLearnItem (const ControlSpec& spec, int id);

    /** MIDI learn's change hook. */
    void learnStateChanged();

    /** The editor drawn at a scale over its local bounds. */
    juce::Image snapshot (float scale);

    //==============================================================================
    // Read by tests and by parts that anchor on them
    int getBaseWidth() const noexcept { return baseWidth; }
    int getBaseHeight() const noexcept { return baseHeight; }
    bool isDisplayShown() const noexcept { return displayShown; }
    const LookAndFeel& getLookAndFeel() const noexcept { return lookAndFeel; }
    const FaceLayout& getFaceLayout() const noexcept { return faceLayout; }
    MenuBar& getMenuBar() noexcept { return menuBar; }
    InfoBar& getInfoBar() noexcept { return infoBar; }
    Content& getContent() noexcept { return content; }
    tallownotices::Overlay& getNotices() noexcept { return notices; }
    Faceplate* getFaceplate() const noexcept { return faceplate.get(); }
    DisplayUnit* getDisplayUnit() const noexcept { return displayUnit.get(); }
    juce::Component& getFaceClip() noexcept { return faceClip; }

private:
    juce::RangedAudioParameter* parameterOf (const ControlSpec& spec) const;
    juce::String nameOf (const juce::String& paramId) const;
    void repaintLearnParts();
    void loadTypefaces();
    EditorGeometry::Inputs geometryInputs() const;

    Processor& processor;
    Theme theme;
    LookAndFeel lookAndFeel;
    FaceLayout faceLayout;
    int baseWidth = 800, baseHeight = 400; // window size at 100 %, px; replaced during construction
    Content content;
    MenuBar menuBar;
    InfoBar infoBar;
    Tray tray;
    juce::Component faceClip; // holds and clips the faceplate when a 1U unit's ears are cropped
    std::unique_ptr<Faceplate> faceplate;
    std::unique_ptr<DisplayUnit> displayUnit;
    std::optional<EditorGeometry> geometry; // fixed once the display unit says how high it wants to be
    bool displayShown = true; // the display state the layout was last built for
    juce::TooltipWindow tooltipWindow { this, tooltipDelayMs };
    tallownotices::Overlay notices;
    UiTick tick; // meter frames, rolling sample windows and the tick interval
    juce::String lastBarSignature;
    double learnedAtMs = 0.0; // when MIDI learn last completed a mapping (ms, high-resolution counter)

    JUCE_DECLARE_WEAK_REFERENCEABLE (Editor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Editor)
};

} // namespace tallowfen::hw
