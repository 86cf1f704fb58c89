#pragma once

#include "HwDisplayUnit.h"
#include "HwEditorGeometry.h"
#include "HwFaceHost.h"
#include "HwFaceLayout.h"
#include "HwFaceplate.h"
#include "HwLookAndFeel.h"
#include "HwMenuBar.h"
#include "HwPresetFile.h"
#include "HwTheme.h"
#include "HwUiTick.h"
#include "NoticesOverlay.h"
#include "UpdateChecker.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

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

    static constexpr int tooltipDelayMs = 700;
    static constexpr double bannerMs = 2500.0; // a new mapping's banner stays this long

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

    /** Carries out a menu-bar key: the fourteen names of MenuBar::keyNames; any other name only
        repaints the bar. Also called by keyPressed and by the main menu's "Manual" item. */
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

    /** "Check for updates…": starts a check, or brings back the card of one that runs. */
    void checkForUpdates();

    //==============================================================================
    // Key menus, their items and the keyboard (HwEditorActions.cpp)

    /** Fixed commands of the MENU key's menu. */
    enum MainItem
    {
        resetItem = 20001,
        saveItem = 20002,
        loadItem = 20003,
        openFolderItem = 20004,
        learnModeItem = 20005,
        clearMappingsItem = 20006,
        checkUpdatesItem = 20007,
        manualItem = 20008
    };

    /** Items of the SETTINGS and MIDI menus below the window sizes (101 and above). */
    enum SettingsItem
    {
        aboutSetting = 1,
        clearMappingsSetting = 2,
        learnModeSetting = 3,
        displaysSetting = 4
    };

    static constexpr int infoItem = -1; // a disabled information line
    static constexpr int firstUserPresetId = 10000; // user preset i is listed as firstUserPresetId + i
    /** Most user presets listed: their ids stay below the fixed commands however many files the
        folder holds; the rest are counted on one disabled line. */
    static constexpr int maxUserPresetItems = 10000;
    static constexpr int windowSizeBase = 100; // a window size item is this plus its percentage

    /** The presets menu; full adds the commands of the MENU key. Lists the user preset folder
        into userPresetFiles. */
    juce::PopupMenu buildMainMenu (bool full);
    /** The MIDI key's menu. */
    juce::PopupMenu buildMidiMenu();
    /** The SETTINGS key's menu. */
    juce::PopupMenu buildSettingsMenu();

    /** Carries out a main or presets menu result; below 1 does nothing. */
    void chooseMainItem (int id);
    /** Carries out a SETTINGS or MIDI menu result; 0 and below do nothing. */
    void chooseSettingsItem (int id);

    /** Shows menu under area (menu-bar coordinates; an empty area leaves the place to the
        framework) and hands its result, 0 when dismissed, to onResult while the editor exists. */
    void showMenuAt (juce::PopupMenu menu, juce::Rectangle<float> area, std::function<void (int)> onResult);

    /** The options showMenuAt opens a menu with: rows grow with the window scale. */
    juce::PopupMenu::Options menuOptionsFor (juce::Rectangle<float> area);

    /** The user preset files directly inside folder whose names end in extension, in natural
        order without regard to case. Any thread. */
    static juce::Array<juce::File> listUserPresets (const juce::File& folder, const juce::String& extension);

    /** Asked by the main menu's "Check for updates…"; the editor sets it to checkForUpdates. */
    std::function<void()> onCheckForUpdates;

    /** The user preset files the last main or presets menu listed, in menu order. */
    const juce::Array<juce::File>& getUserPresetFiles() const noexcept { return userPresetFiles; }

    //==============================================================================
    // Preset choosers and dialogs (HwEditorDialogs.cpp)

    /** What a file dialog is opened with. */
    struct ChooserRequest
    {
        juce::String title; // the dialog's title
        int flags = 0; // juce::FileBrowserComponent flags
        juce::String patterns; // file pattern offered, e.g. "*.kestrinepreset"
        juce::File initialFile; // file or folder the dialog starts in
    };

    /** Test seams; empty in the product. */
    struct Seams
    {
        /** When set, receives what showMenuAt would open (the menu, its options and the result
            callback) instead of the framework. */
        std::function<void (const juce::PopupMenu&, const juce::PopupMenu::Options&, std::function<void (int)>)> menuPresenter;

        /** When set, receives each new chooser's request and the function to call with its
            result (the empty file for a cancel) instead of opening a dialog. */
        std::function<void (const ChooserRequest&, std::function<void (const juce::File&)>)> chooserPresenter;
    };

    /** Replaces the seams. */
    void setSeams (Seams newSeams) { seams = std::move (newSeams); }

    /** The save dialog's request: the preset folder (created when missing) with a name from the
        current preset. */
    ChooserRequest saveRequest() const;
    /** The load dialog's request on the preset folder (created when missing). */
    ChooserRequest loadRequest() const;

    /** Opens the save dialog; a chosen file goes to saveChosenFile. */
    void launchSaveChooser();
    /** Opens the load dialog; a chosen file goes to loadPresetFile. */
    void launchLoadChooser();

    /** Opens a file dialog for request, replacing (and closing) any earlier one; onFile gets a
        chosen file while the editor exists and this is still the latest dialog. Cancelling does
        nothing. */
    void launchChooser (const ChooserRequest& request, std::function<void (const juce::File&)> onFile);

    /** The save dialog's action: saves, but first asks before replacing an existing preset that
        the chosen name only reaches once the preset extension is added (the dialog checked the
        name as typed). */
    void saveChosenFile (const juce::File& chosen);

    /** Saves or loads a preset file; a failure is shown in an alert. True on success. */
    bool savePresetFile (const juce::File& file);
    bool loadPresetFile (const juce::File& file);

    /** An alert with one "OK" button that Return and Escape close; it deletes itself when
        dismissed and closes with the editor. Does not wait. */
    juce::AlertWindow* showMessage (const juce::String& title, const juce::String& message);

    /** The About alert: the model code over the version, the maker and its web address. */
    juce::AlertWindow* showAbout();

    /** The maker's web address shown in About, a bare domain name. */
    static const char* const makerAddress;

    /** The alerts still open, oldest first. */
    juce::Array<juce::AlertWindow*> openAlerts() const;

    /** The file dialog opened last; null before the first. */
    juce::FileChooser* getFileChooser() const noexcept { return fileChooser.get(); }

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
    update::UpdateChecker& getUpdateChecker() noexcept { return *updateChecker; }
    Faceplate* getFaceplate() const noexcept { return faceplate.get(); }
    DisplayUnit* getDisplayUnit() const noexcept { return displayUnit.get(); }
    juce::Component& getFaceClip() noexcept { return faceClip; }

private:
    juce::AlertWindow* openAlert (const juce::String& title, const juce::String& message);
    void confirmReplace (const juce::File& chosen, const juce::File& target);
    bool reportPresetResult (const PresetFile::Result& result, const juce::String& failureTitle);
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
    std::unique_ptr<update::UpdateChecker> updateChecker; // its card lies over the whole window, unscaled
    UiTick tick; // meter frames, rolling sample windows and the tick interval
    juce::String lastBarSignature;
    double learnedAtMs = 0.0; // when MIDI learn last completed a mapping (ms, high-resolution counter)
    juce::Array<juce::File> userPresetFiles; // what the ids from firstUserPresetId refer to
    std::unique_ptr<juce::FileChooser> fileChooser; // the one file dialog; a new one replaces it
    int chooserGeneration = 0; // moved on by every chooser, so only the latest one's result counts
    std::vector<juce::Component::SafePointer<juce::AlertWindow>> alerts; // closed with the editor
    Seams seams;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Editor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Editor)
};

} // namespace tallowfen::hw
