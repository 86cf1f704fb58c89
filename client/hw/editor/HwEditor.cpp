/*
 * Implements the plug-in window. It builds a theme, a face layout, the faceplate, the display unit
 * and the layout geometry from the processor's unit definition, lays them out at base size inside
 * one content component, and scales that component to the window width. While showing, a timer
 * reconciles the display state, feeds meter and sample data to the faceplate and display, and
 * refreshes the menu bar and help line. Whether the analysis strip is open lives in a processor
 * view property: applyDisplayState compares it with displayShown and re-lays out and resizes the
 * window. The editor also answers the face controls for MIDI-learn menus, learn banners and
 * tooltips.
 */
#include "HwEditor.h"

#include "HwBrand.h"
#include "HwEditorFactory.h"
#include "HwFormatValue.h"
#include "HwOutlineBox.h"
#include "HwProcessor.h"
#include "HwTheme.h"
#include "TallowHwBrand.h"

namespace tallowfen::hw
{
namespace
{
    // The view-property key for the strip's open wish; editorViewKeys lists it first.
    const juce::Identifier displayOpenProperty { "displayOpen" };
    const juce::String condensedFamilyName { "Roboto Condensed" };

    Theme buildTheme (const UnitSpec& unit)
    {
        // Colours and sizes come from the unit's JSON; the four typefaces are then filled in from
        // embedded font data.
        auto theme = Theme::fromJson (unit.face.themeJson);

        const auto load = [] (const char* data, int size)
        { return juce::Typeface::createSystemTypefaceFor (data, (size_t) size); };

        theme.regularTypeface = load (TallowHwBrand::DMSansRegular_ttf, TallowHwBrand::DMSansRegular_ttfSize);
        theme.boldTypeface = load (TallowHwBrand::DMSansBold_ttf, TallowHwBrand::DMSansBold_ttfSize);
        theme.condensedTypeface = load (TallowHwBrand::RobotoCondensedRegular_ttf, TallowHwBrand::RobotoCondensedRegular_ttfSize);
        theme.condensedBoldTypeface = load (TallowHwBrand::RobotoCondensedBold_ttf, TallowHwBrand::RobotoCondensedBold_ttfSize);
        theme.condensedFamily = condensedFamilyName;
        return theme;
    }

    FaceLayout parseLayout (const UnitSpec& unit)
    {
        // Every parameter id plus the bypass id form the ids the layout may bind controls to.
        juce::StringArray known;
        for (const auto& spec : unit.params)
            known.add (spec.id);
        known.add (bypassId);

        return FaceLayout::parse (unit.face.controlsJson, known, unit.face.bindings);
    }

} // namespace

// The editor is created with new and returned as a raw pointer; the caller owns it.
juce::AudioProcessorEditor* createEditorFor (Processor& processor)
{
    return new Editor (processor);
}

juce::StringArray editorViewKeys (const UnitSpec& unit)
{
    // Gathers every view-property key the editor, its layout and its displays use;
    // removeDuplicates (false) compares case-sensitively.
    juce::StringArray keys { displayOpenProperty.toString() };
    keys.addArray (parseLayout (unit).viewProperties());
    keys.addArray (DisplayUnit::viewKeys (unit.face.displays));
    keys.removeEmptyStrings();
    keys.removeDuplicates (false);
    return keys;
}

//==============================================================================
Editor::Editor (Processor& p)
    : juce::AudioProcessorEditor (p),
      processor (p),
      theme (buildTheme (p.unit)),
      lookAndFeel (theme),
      faceLayout (parseLayout (p.unit)),
      content (*this),
      menuBar (lookAndFeel, brandWordmark(), p.unit.product.modelCode),
      infoBar (*this)
{
    setLookAndFeel (&lookAndFeel);
    tooltipWindow.setLookAndFeel (&lookAndFeel);

    // These are made here rather than in the initialiser list, and geometry has to follow the
    // display unit because geometryInputs reads its preferred height.
    faceplate = std::make_unique<Faceplate> (processor, *this, lookAndFeel, processor.unit.face, faceLayout);
    displayUnit = std::make_unique<DisplayUnit> (processor, *this, lookAndFeel, faceLayout, processor.unit.face.displays);
    geometry.emplace (geometryInputs());

    addAndMakeVisible (content);
    content.addAndMakeVisible (menuBar);
    content.addChildComponent (tray);

    // With cropped ears the faceplate sits in faceClip, which clips it. faceClip ignores clicks
    // itself but passes them to its children.
    if (earCrop() > 0.0f)
    {
        faceClip.setInterceptsMouseClicks (false, true);
        content.addAndMakeVisible (faceClip);
        faceClip.addAndMakeVisible (*faceplate);
    }
    else
    {
        content.addAndMakeVisible (*faceplate);
    }

    // Added hidden; applyDisplayState shows it when the strip is open.
    content.addChildComponent (*displayUnit);
    content.addAndMakeVisible (infoBar);

    displayUnit->setFinish (faceplate->finish());
    menuBar.caption = processor.unit.product.description;

    // On the editor itself, not the content, so the overlay is never scaled.
    addChildComponent (notices);
    notices.cardColour = theme.card;
    notices.inkColour = theme.cardInk;
    notices.accentColour = theme.accent;
    notices.windowColour = theme.window;
    notices.repaint();

    // The checker gets the editor and the look-and-feel to draw its card over the window.
    updateChecker = std::make_unique<update::UpdateChecker> (processor.unit.product.id, processor.unit.product.version, this, &lookAndFeel);
    onCheckForUpdates = [this]
    { checkForUpdates(); };

    menuBar.onKey = [this] (const juce::String& key)
    { keyClicked (key); };
    menuBar.presetName = [this]
    { return processor.presetDisplayName(); };
    menuBar.compareSlot = [this]
    { return (int) processor.getCompareSlot(); };
    menuBar.canUndo = [this]
    { return UiTick::canUndo (processor); };
    menuBar.canRedo = [this]
    { return UiTick::canRedo (processor); };
    menuBar.learnBanner = [this]
    { return learnBanner(); };
    menuBar.learnMode = [this]
    { return isLearnMode(); };
    menuBar.displayOpen = [this]
    { return isDisplayOpen(); };
    // Set once here: the bar offers the display key only when the unit has displays or advanced
    // displays.
    menuBar.hasDisplays = displayUnit->numDisplays() > 0 || displayUnit->numAdvanced() > 0;

    // Cleared again in the destructor so the learn object never calls into a dead editor.
    processor.midiLearn().onChange = [this]
    { learnStateChanged(); };

    // Only the width is fixed here; applyDisplayState sets baseHeight for the chosen display
    // state.
    baseWidth = geometry->baseWidth();

    setWantsKeyboardFocus (true);
    setResizable (true, true);

    // The stored state always differs from this, so the first call lays out and sizes the window.
    displayShown = ! isDisplayOpen();
    applyDisplayState();
}

Editor::~Editor()
{
    // Stopping first keeps any tick from running while members are torn down.
    stopTimer();
    processor.midiLearn().onChange = {};
    // Withdraws the request for samples so the audio side stops providing them.
    UiTick::publishWantSamples (processor.taps(), false);

    // Alerts and a file dialog sit on the desktop, outside the editor: they go now, before the
    // look-and-feel they draw with.
    fileChooser.reset();
    // Each entry is a SafePointer, so alerts that already closed give null, and deleting null does
    // nothing.
    for (auto& alert : alerts)
        delete alert.getComponent();
    alerts.clear();

    // The look-and-feel is a member that dies after this body, so both links to it are cut first.
    tooltipWindow.setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

EditorGeometry::Inputs Editor::geometryInputs() const
{
    EditorGeometry::Inputs in;
    in.panelMm = faceLayout.panelMm;
    in.artWidth = faceLayout.width;
    in.artHeight = faceLayout.height;
    for (const auto& zone : faceLayout.zones)
        in.brandZones.add (zone.rect);

    const auto& t = lookAndFeel.theme;
    // The brace list fills the sizes in the order its type declares them, so this order must match
    // that declaration.
    in.sizes = { t.windowWidth, t.sideMargin, t.menuBarHeight, t.gapBarUnit, t.gapUnitDisplay, t.earWidth, t.infoBarHeight, t.infoBarGap };
    in.displayHeight = displayUnit->preferredHeight();
    return in;
}

//==============================================================================
void Editor::paint (juce::Graphics& g)
{
    g.fillAll (theme.window);
}

void Editor::resized()
{
    // Only the content is scaled. The look-and-feel gets a matching UI scale for things like menu
    // rows, and the notices overlay covers the unscaled bounds.
    const float s = geometry->contentScale (getWidth());
    content.setTransform (juce::AffineTransform::scale (s));
    lookAndFeel.uiScale = EditorGeometry::uiScaleFor (s);
    notices.setBounds (getLocalBounds());
}

void Editor::visibilityChanged()
{
    updateTimer();
}

void Editor::parentHierarchyChanged()
{
    updateTimer();
}

// Called from visibility and parent-hierarchy changes, so the tick runs only while the editor is
// actually on screen.
void Editor::updateTimer()
{
    if (! isShowing())
    {
        stopTimer();
        return;
    }

    if (! isTimerRunning())
    {
        // The first tick after a pause measures from here, not from before the pause.
        tick.restart (juce::Time::getMillisecondCounterHiRes());
        startTimerHz (UiFeed::tickHz);
    }
}

//==============================================================================
void Editor::layoutContent()
{
    // The content always keeps the base size; its transform from resized does the scaling.
    content.setBounds (0, 0, baseWidth, baseHeight);
    menuBar.setBounds (geometry->menuBarArea());

    tray.setVisible (geometry->hasTray());
    tray.portrait = shape() == Shape::portrait;
    tray.earWidth = lookAndFeel.theme.earWidth;
    tray.setBounds (trayArea().toNearestInt());

    // Where the face sits, and whether it is clipped, depends on whether the strip is open.
    const auto placement = geometry->facePlacement (displayShown);
    if (placement.clipped)
        faceClip.setBounds (placement.clip);
    faceplate->setBounds (placement.face);

    const bool tall = shape() == Shape::portrait;
    // A change of the tall flag alone need not change the display unit's bounds, so it is re-laid
    // out and repainted explicitly.
    if (displayUnit->tallLayout != tall)
    {
        displayUnit->tallLayout = tall;
        displayUnit->resized();
        displayUnit->repaint();
    }

    displayUnit->setBounds (displayArea().toNearestInt());
    infoBar.setBounds (geometry->infoBarArea (baseHeight));
}

bool Editor::isDisplayOpen() const
{
    // With no stored property the strip counts as wanted; it still stays closed when there is
    // nothing to show.
    const bool wanted = (bool) processor.getViewProperty (displayOpenProperty, true);
    return wanted && (displayUnit->numDisplays() > 0 || displayUnit->numAdvanced() > 0);
}

void Editor::setDisplayOpen (bool open)
{
    processor.setViewProperty (displayOpenProperty, open);
    applyDisplayState();
}

void Editor::applyDisplayState()
{
    const bool open = isDisplayOpen();
    const int w = getWidth();

    // A zero width means the window was never sized, as during construction, so that first call
    // always proceeds.
    if (open == displayShown && w > 0)
        return;

    displayShown = open;
    baseHeight = baseHeightFor (open);
    layoutContent();
    displayUnit->setVisible (open);

    const auto limits = geometry->limitsFor (open);
    setResizeLimits (limits.minWidth, limits.minHeight, limits.maxWidth, limits.maxHeight);

    if (auto* constrainer = getConstrainer())
        constrainer->setFixedAspectRatio (limits.aspect);

    // Opening or closing the strip keeps the scale and changes only the height.
    const auto size = geometry->windowSizeFor (open, w);
    // setSize leads to resized, which recomputes the content scale for the new size.
    setSize (size.x, size.y);
    menuBar.repaint();
}

//==============================================================================
void Editor::timerCallback()
{
    const double now = juce::Time::getMillisecondCounterHiRes();

    // Picks up a change to the view property made anywhere else, on the next tick.
    if (isDisplayOpen() != displayShown)
        applyDisplayState();

    // Samples are asked for only while the strip is shown and one of its displays wants them.
    UiTick::publishWantSamples (processor.taps(), displayShown && displayUnit->wantsSamples());

    const UiFeed feed = tick.collect (processor.taps(), processor.getSampleRate(), now);
    faceplate->feed (feed);
    if (displayShown)
        displayUnit->feed (feed);

    // The bar is repainted only when the text it shows changes, not on every tick.
    const auto signature = barSignature();
    if (signature != lastBarSignature)
    {
        lastBarSignature = signature;
        menuBar.repaint();
    }

    if (armedParam().isNotEmpty() || isLearnMode())
    {
        // The learn marks and the MIDI key's dot pulse at the tick rate.
        faceplate->repaint();
        displayUnit->repaint();
        // Only the MIDI key's area, which is where the dot pulses.
        menuBar.repaint (menuBar.keyArea ("MIDI").toNearestInt());
    }

    // The help line shows the tooltip of whatever component is under the mouse, and repaints only
    // when that text changes.
    const auto text = UiTick::infoTextUnder (juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse(), *this);
    if (text != infoBar.text)
    {
        infoBar.text = text;
        infoBar.repaint();
    }
}

juce::String Editor::barSignature() const
{
    return UiTick::barSignature (processor, learnBanner());
}

//==============================================================================
void Editor::checkForUpdates()
{
    updateChecker->checkNow();
}

//==============================================================================
juce::RangedAudioParameter* Editor::parameterOf (const ControlSpec& spec) const
{
    // Controls with no parameter binding, or bound to a "view:" property, have no host parameter.
    if (spec.param.isEmpty() || spec.param.startsWith (viewPrefix))
        return nullptr;

    return processor.parameter (spec.param);
}

juce::String Editor::nameOf (const juce::String& paramId) const
{
    // The parameter's name limited to 32 characters and upper-cased; an unknown id comes back
    // unchanged.
    if (auto* p = processor.parameter (paramId))
        return p->getName (32).toUpperCase();

    return paramId;
}

bool Editor::isLearnMode() const
{
    return processor.midiLearn().isLearnMode();
}

juce::String Editor::armedParam() const
{
    const auto& learn = processor.midiLearn();
    // Empty unless learn is listening for a controller.
    return learn.getState() == MidiLearn::State::listening ? learn.getArmedParamId() : juce::String();
}

juce::String Editor::labelFor (const ControlSpec& spec) const
{
    if (spec.label.isNotEmpty())
        return spec.label;

    if (auto* p = parameterOf (spec))
        return p->getName (64);

    return spec.id;
}

juce::PopupMenu Editor::learnMenuFor (const ControlSpec& spec) const
{
    juce::PopupMenu menu;
    auto* p = parameterOf (spec);

    if (p == nullptr)
        return menu;

    const auto& learn = processor.midiLearn();
    menu.addSectionHeader (labelFor (spec));

    // The armed control is offered a cancel in place of a new learn.
    if (armedParam() == p->paramID)
        menu.addItem (cancelItem, "Cancel MIDI Learn");
    else
        menu.addItem (learnItem, "MIDI Learn");

    // The -1 values stay only when no mapping exists, in which case that branch shows a disabled
    // line instead.
    int cc = -1, channel = -1;
    if (learn.getMappingFor (p->paramID, cc, channel))
        menu.addItem (forgetItem, "Forget CC " + juce::String (cc) + " (channel " + juce::String (channel) + ")");
    else
        menu.addItem (forgetItem, "No MIDI controller mapped", false);

    menu.addSeparator();
    // Enabled only while at least one mapping exists.
    menu.addItem (clearAllItem, "Clear all MIDI mappings", ! learn.getMappings().isEmpty());
    return menu;
}

void Editor::showLearnMenu (const ControlSpec& spec)
{
    auto menu = learnMenuFor (spec);

    // A control without a parameter gets an empty menu, so nothing is shown.
    if (menu.getNumItems() == 0)
        return;

    menu.setLookAndFeel (&lookAndFeel);
    // The menu opens at the mouse, anchored to a 1 × 1 area.
    const auto mouse = juce::Desktop::getMousePosition();
    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (this)
                             .withStandardItemHeight (juce::roundToInt (lookAndFeel.uiScale * LookAndFeel::menuItemHeight))
                             .withTargetScreenArea ({ mouse.x, mouse.y, 1, 1 });

    // The callback may run after the editor is gone, so it goes through a SafePointer. The spec is
    // copied because the caller's reference need not outlive the menu. A result of 0 means the
    // menu was dismissed.
    menu.showMenuAsync (options, [safe = juce::Component::SafePointer<Editor> (this), copy = spec] (int result)
                        {
                            if (result > 0 && safe != nullptr)
                                safe->chooseLearnItem (copy, result); });
}

void Editor::chooseLearnItem (const ControlSpec& spec, int id)
{
    auto& learn = processor.midiLearn();
    auto* p = parameterOf (spec);

    // Learn and forget need a parameter; cancel and clear all act without one.
    if (id == learnItem && p != nullptr)
        learn.armFor (p->paramID);
    else if (id == cancelItem)
        learn.cancel();
    else if (id == forgetItem && p != nullptr)
        learn.removeMapping (p->paramID);
    else if (id == clearAllItem)
        learn.clearAllMappings();

    repaintLearnParts();
}

void Editor::learnClicked (const ControlSpec& spec)
{
    // A "view:" control has no parameter and cannot be learnt.
    if (auto* p = parameterOf (spec))
        processor.midiLearn().armFor (p->paramID);
}

juce::String Editor::tooltipFor (const ControlSpec& spec) const
{
    const auto label = labelFor (spec);

    if (spec.param.startsWith (viewPrefix))
    {
        const auto name = spec.param.substring (viewPrefix.length());
        const int i = (int) processor.getViewProperty (juce::Identifier (name), 0);
        // The view property's integer value picks a label: a value of 2 with labels A, B, C gives
        // "label: C". A value out of range, or a missing property (read as 0 with no labels),
        // gives the label alone.
        return juce::isPositiveAndBelow (i, spec.labels.size()) ? label + ": " + spec.labels[i] : label;
    }

    auto* p = parameterOf (spec);

    if (p == nullptr)
        return label;

    if (p->paramID == bypassId)
    {
        // Worded for the unit's switch: bypass on means the unit is off.
        return label + ": " + (p->getValue() >= 0.5f ? "Off (bypassed)" : "On") + "\nSwitches the unit in and out.";
    }

    // The tooltip grows line by line: the current value, then the help text and the range or
    // choices when the unit describes the parameter.
    auto text = label + ": " + p->getCurrentValueAsText();
    const auto* s = processor.paramSpec (p->paramID);

    if (s == nullptr)
        return text;

    if (s->help.isNotEmpty())
        text << "\n"
             << s->help;

    // Continuous parameters show their range joined by an en dash, plus the default that a
    // double-click restores.
    if (s->kind == ParamSpec::continuous)
        text << "\n"
             << formatValue (*s, s->min) << juce::String::fromUTF8 (" \xe2\x80\x93 ") << formatValue (*s, s->max)
             << ". Double-click for " << formatValue (*s, s->defaultValue) << ".";
    else if (s->kind == ParamSpec::choice)
        text << "\n"
             << s->choices.joinIntoString (" / ") << ".";

    return text;
}

void Editor::learnStateChanged()
{
    // A newly learned mapping stamps learnedAtMs, which starts the banner's bannerMs window.
    auto& learn = processor.midiLearn();

    // A controller caught with nothing armed and learn mode off has nowhere to go.
    if (learn.getState() == MidiLearn::State::captured && learn.getArmedParamId().isEmpty() && ! learn.isLearnMode())
        learn.cancel();
    else if (learn.getState() == MidiLearn::State::learned)
        learnedAtMs = juce::Time::getMillisecondCounterHiRes();

    repaintLearnParts();
}

juce::String Editor::learnBanner() const
{
    // Priority: an armed control, then a mapping learned within bannerMs, then learn mode's
    // instructions, then nothing.
    const auto armed = armedParam();
    if (armed.isNotEmpty())
        return "Move a MIDI controller for " + nameOf (armed);

    const auto& learn = processor.midiLearn();
    // A mapping learned at 10 000 ms keeps its banner until 12 500 ms; zero means nothing has been
    // learned while this editor lived.
    if (learn.getState() == MidiLearn::State::learned && learnedAtMs > 0.0
        && juce::Time::getMillisecondCounterHiRes() - learnedAtMs < bannerMs)
    {
        return nameOf (learn.getLastLearnedParamId()) + juce::String::fromUTF8 (" \xe2\x86\x90 CC ")
               + juce::String (learn.getLearnedCc()) + " (channel " + juce::String (learn.getLearnedChannel()) + ")";
    }

    if (learn.isLearnMode())
        return "MIDI Learn: click a control, then move a controller";

    return {};
}

void Editor::repaintLearnParts()
{
    faceplate->repaint();
    displayUnit->repaint();
    menuBar.repaint();
}

juce::Image Editor::snapshot (float scale)
{
    // The snapshot is clipped to the editor's own bounds.
    return createComponentSnapshot (getLocalBounds(), true, scale);
}

//==============================================================================
void Editor::Content::paint (juce::Graphics& g)
{
    const auto window = owner->lookAndFeel.theme.window;
    // A vertical gradient from the window colour at the top to half as bright at the bottom.
    g.setGradientFill (juce::ColourGradient::vertical (window, 0.0f, window.darker (0.5f), (float) getHeight()));
    g.fillAll();
}

Editor::InfoBar::InfoBar (Editor& editor) : owner (&editor)
{
    // The bar takes no clicks, and neither do its children; clicks pass through it.
    setInterceptsMouseClicks (false, false);
}

void Editor::InfoBar::paint (juce::Graphics& g)
{
    const auto& theme = owner->lookAndFeel.theme;
    const auto b = getLocalBounds().toFloat();
    const float x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();

    g.setColour (fixedColour::infoBarGround);
    g.fillRoundedRectangle (b, 6.0f);
    g.setColour (juce::Colours::white.withAlpha (0.05f));
    g.drawRoundedRectangle (outlineBox (b), 6.0f, 1.0f);

    // 14 px of padding on each side and a tag of at most 44 px; the rest is shared by the help
    // text and the model code. At w = 600: innerW 572, tag 44, rest 528.
    const float innerW = std::max (w - 28.0f, 0.0f);
    const float hh = std::max (h, 0.0f);
    const float tagW = std::min (innerW, 44.0f);
    const float rest = innerW - tagW;
    const auto tagFont = theme.font (8.5f, true).withExtraKerningFactor (0.2f);

    g.setFont (tagFont);
    g.setColour (theme.keyInk);
    g.drawText ("HELP", juce::Rectangle<float> (x + 14.0f, y, tagW, hh), juce::Justification::centredLeft, true);

    const auto model = owner->processor.unit.product.modelCode.toUpperCase();
    // The model code is measured in the tag font with 4 px to spare, and never wider than rest.
    const float lw = std::min (rest, tagFont.getStringWidthFloat (model) + 4.0f);
    g.setColour (theme.inkDim);
    g.drawText (model, juce::Rectangle<float> (x + 14.0f + tagW + rest - lw, y, lw, hh), juce::Justification::centredRight, true);

    // With no tooltip under the mouse, a default usage sentence is shown.
    const auto help = text.isNotEmpty() ? text
                                        : juce::String ("Point at any control to see what it does. Drag a knob up or down, Shift for fine, "
                                                        "double-click to reset. Right-click any control to MIDI learn.");
    g.setColour (theme.keyInk.withAlpha (0.85f));
    g.setFont (theme.font (10.0f, false));
    // The help takes the space between the tag and the model code, less a 12 px gap. It stays on
    // one line and is squeezed to as little as 0.8 of its width before being cut short.
    g.drawFittedText (help,
                      juce::roundToInt (x + 14.0f + tagW),
                      juce::roundToInt (y),
                      juce::roundToInt (std::max (rest - lw - 12.0f, 0.0f)),
                      juce::roundToInt (hh),
                      juce::Justification::centredLeft,
                      1,
                      0.8f);
}

} // namespace tallowfen::hw
