/*
 * Handles the editor's menu-bar keys, builds the popup menus they open, carries out the chosen
 * items and maps the editor's undo and redo shortcuts. A key click goes through keyClicked, which
 * either acts on the processor directly or builds a menu and hands it to showMenuAt. The chosen id
 * then comes back asynchronously to chooseMainItem or chooseSettingsItem. Ids decide which handler
 * runs, so each menu must be paired with the handler that understands its ids. buildMainMenu also
 * snapshots the user preset files into userPresetFiles, and chooseMainItem later resolves user
 * preset ids against that snapshot.
 */
#include "HwEditor.h"

#include "HwPresetFile.h"
#include "HwProcessor.h"

// The menu-bar keys, the menus they open, what their items do, and the editor's shortcuts.

namespace tallowfen::hw
{
namespace
{
    const juce::String groupSeparator { Preset::groupSeparator };
    const juce::String ellipsis = juce::String::fromUTF8 ("\xe2\x80\xa6");

    struct WindowSize
    {
        // Menu item id; the label and the resize in chooseSettingsItem both use id -
        // windowSizeBase as the percentage.
        int id;
        // Used only to tick the entry matching the current width; the resize itself is derived
        // from id.
        double factor;
    };

    constexpr WindowSize windowSizes[] = { { 175, 0.75 }, { 200, 1.0 }, { 225, 1.25 }, { 250, 1.5 }, { 300, 2.0 } };
    // Example: at 1.249 times baseWidth, the 1.25 entry is ticked because the difference of 0.001
    // is under 0.01.
    constexpr double sizeTickTolerance = 0.01; // a size is ticked while the width ratio is this close

    bool hasMappings (const Processor& p)
    {
        return ! p.midiLearn().getMappings().isEmpty();
    }

    // The learn item shows a tick while learn mode is on, and the clear item is disabled when
    // there is nothing to clear.
    void addLearnItems (juce::PopupMenu& menu, const Processor& p, int learnId, int clearId)
    {
        menu.addItem (learnId, "MIDI Learn", true, p.midiLearn().isLearnMode());
        menu.addItem (clearId, "Clear all MIDI mappings", hasMappings (p));
    }
} // namespace

//==============================================================================
void Editor::keyClicked (const juce::String& key)
{
    // Routes results from the main and PRESET menus, which use main-menu ids.
    const auto toMain = [this] (int id)
    { chooseMainItem (id); };
    // Routes results from the MIDI and SETTINGS menus, whose ids are the settings ids.
    const auto toSettings = [this] (int id)
    { chooseSettingsItem (id); };

    if (key == "MENU")
        showMenuAt (buildMainMenu (true), menuBar.keyArea (key), toMain);
    else if (key == "PRESET")
        showMenuAt (buildMainMenu (false), menuBar.keyArea (key), toMain);
    else if (key == "PREV")
        processor.stepPreset (-1);
    else if (key == "NEXT")
        processor.stepPreset (1);
    else if (key == "A")
        processor.selectCompareSlot (Processor::Slot::A);
    else if (key == "B")
        processor.selectCompareSlot (Processor::Slot::B);
    else if (key == "COPY")
        processor.copyAToB();
    else if (key == "UNDO")
        processor.undoHistory().undo();
    else if (key == "REDO")
        processor.undoHistory().redo();
    else if (key == "SAVE")
        launchSaveChooser();
    else if (key == "MIDI")
        showMenuAt (buildMidiMenu(), menuBar.keyArea (key), toSettings);
    else if (key == "VIEW")
        setDisplayOpen (! isDisplayOpen());
    else if (key == "SETTINGS")
        showMenuAt (buildSettingsMenu(), menuBar.keyArea (key), toSettings);
    else if (key == "HELP" && processor.unit.product.manualUrl.isNotEmpty())
        juce::URL (processor.unit.product.manualUrl).launchInDefaultBrowser();

    // Repaints after every key so its state, such as the compare slot, preset name or undo
    // availability, shows at once.
    menuBar.repaint();
}

bool Editor::keyPressed (const juce::KeyPress& key)
{
    auto& learn = processor.midiLearn();

    // Escape is consumed only while learning is on or a learn step is in progress; otherwise it
    // returns false and the host gets the key.
    if (key.isKeyCode (juce::KeyPress::escapeKey) && (learn.getState() != MidiLearn::State::idle || learn.isLearnMode()))
    {
        learn.setLearnMode (false);
        learn.cancel();
        repaintLearnParts();
        return true;
    }

    const auto mods = key.getModifiers();

    // Only Command (Ctrl outside macOS) without Alt counts as a shortcut; any other combination is
    // left unhandled.
    if (! mods.isCommandDown() || mods.isAltDown())
        return false;

    // Lowercased so that a key code arriving as 'Z' or 'Y' still matches.
    const auto code = juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) key.getKeyCode());

    if (code == 'z')
    {
        // Command+Z undoes and Command+Shift+Z redoes; both go through keyClicked so the menu bar
        // repaints.
        keyClicked (mods.isShiftDown() ? "REDO" : "UNDO");
        return true;
    }

    // Command+Y redoes, while Command+Shift+Y is not handled.
    if (code == 'y' && ! mods.isShiftDown())
    {
        keyClicked ("REDO");
        return true;
    }

    return false;
}

//==============================================================================
juce::PopupMenu::Options Editor::menuOptionsFor (juce::Rectangle<float> area)
{
    auto options = juce::PopupMenu::Options()
                       .withTargetComponent (&menuBar)
                       .withStandardItemHeight (juce::roundToInt (lookAndFeel.uiScale * LookAndFeel::menuItemHeight));

    // An empty area leaves the menu positioned relative to the menu bar alone instead of under a
    // particular key.
    if (area.getWidth() > 0.0f && area.getHeight() > 0.0f)
        options = options.withTargetScreenArea (menuBar.localAreaToGlobal (area.toNearestInt()));

    return options;
}

void Editor::showMenuAt (juce::PopupMenu menu, juce::Rectangle<float> area, std::function<void (int)> onResult)
{
    menu.setLookAndFeel (&lookAndFeel);
    const auto options = menuOptionsFor (area);

    // The menu can close after the editor has gone: its result is then dropped.
    auto callback = [safe = juce::Component::SafePointer<Editor> (this), onResult = std::move (onResult)] (int result)
    {
        if (safe != nullptr && onResult)
            onResult (result);
    };

    // When a presenter is set, it receives the menu, options and guarded callback in place of the
    // asynchronous popup.
    if (seams.menuPresenter)
        seams.menuPresenter (menu, options, std::move (callback));
    else
        menu.showMenuAsync (options, std::move (callback));
}

//==============================================================================
juce::Array<juce::File> Editor::listUserPresets (const juce::File& folder, const juce::String& extension)
{
    // Matches files in the folder itself only, not in subfolders, and follows symbolic links.
    auto files = folder.findChildFiles (juce::File::findFiles, false, "*" + extension, juce::File::FollowSymlinks::yes);

    // Natural, case-insensitive order, so "Preset 2" comes before "Preset 10"; the stable sort
    // keeps equal names in the order found.
    std::stable_sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
                      { return a.getFileName().compareNatural (b.getFileName(), false) < 0; });
    return files;
}

juce::PopupMenu Editor::buildMainMenu (bool full)
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&lookAndFeel);

    const auto userName = processor.getUserPresetName();
    // When a user preset is active, no factory preset is ticked.
    const bool userActive = userName.isNotEmpty();
    const int current = processor.getCurrentProgram();
    const auto& presets = processor.unit.presets;

    // programOrder keeps each group's presets together, in the order the groups are first met.
    std::vector<std::pair<juce::String, juce::PopupMenu>> groups;

    for (const int i : processor.programOrder())
    {
        // Order entries outside the preset list are skipped rather than indexed.
        if (! juce::isPositiveAndBelow (i, (int) presets.size()))
            continue;

        const auto& name = presets[(size_t) i].name;
        const bool ticked = ! userActive && i == current;

        if (! name.contains (groupSeparator))
        {
            // Ids are the index plus one because a result of 0 means the menu was dismissed;
            // chooseMainItem subtracts one again.
            menu.addItem (i + 1, name, true, ticked);
            continue;
        }

        const auto group = name.upToFirstOccurrenceOf (groupSeparator, false, false);
        // A new submenu starts whenever the group differs from the previous grouped entry, so a
        // group split up in programOrder would appear twice.
        if (groups.empty() || groups.back().first != group)
            groups.emplace_back (group, juce::PopupMenu());

        groups.back().second.addItem (i + 1, name.fromFirstOccurrenceOf (groupSeparator, false, false), true, ticked);
    }

    // Ungrouped presets stay at the top level, and the group submenus follow after a separator.
    if (! groups.empty())
        menu.addSeparator();

    for (auto& [group, items] : groups)
        menu.addSubMenu (group, items);

    const auto& product = processor.unit.product;
    const auto found = listUserPresets (PresetFile::defaultFolder (product), product.presetExtension);

    // Rebuilt on every menu build; chooseMainItem resolves a user preset id by its index into this
    // list.
    userPresetFiles.clearQuick();
    for (int i = 0; i < juce::jmin (found.size(), maxUserPresetItems); ++i)
        userPresetFiles.add (found.getReference (i));

    juce::PopupMenu user;
    for (int i = 0; i < userPresetFiles.size(); ++i)
    {
        const auto name = userPresetFiles.getReference (i).getFileNameWithoutExtension();
        // Ticked when the file name without extension equals the active user preset name.
        user.addItem (firstUserPresetId + i, name, true, name == userName);
    }

    if (found.isEmpty())
        user.addItem (infoItem, "No saved presets yet", false);
    else if (found.size() > userPresetFiles.size())
        user.addItem (infoItem, juce::String (found.size() - userPresetFiles.size()) + " more in the presets folder", false);

    menu.addSeparator();
    menu.addSubMenu ("User", user);

    // The PRESET key's menu stops here.
    if (! full)
        return menu;

    menu.addSeparator();
    menu.addItem (resetItem, "Reset to default");
    menu.addItem (saveItem, "Save preset" + ellipsis);
    menu.addItem (loadItem, "Load preset" + ellipsis);
    menu.addItem (openFolderItem, "Open presets folder");
    menu.addSeparator();
    addLearnItems (menu, processor, learnModeItem, clearMappingsItem);
    menu.addSeparator();
    menu.addItem (checkUpdatesItem, "Check for updates" + ellipsis);
    menu.addItem (manualItem, "Manual", product.manualUrl.isNotEmpty());
    return menu;
}

juce::PopupMenu Editor::buildMidiMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&lookAndFeel);
    menu.addItem (learnModeSetting, "MIDI Learn", true, processor.midiLearn().isLearnMode());
    menu.addItem (infoItem, "Or right-click any control", false);
    menu.addSeparator();
    menu.addItem (clearMappingsSetting, "Clear all MIDI mappings", hasMappings (processor));
    return menu;
}

juce::PopupMenu Editor::buildSettingsMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&lookAndFeel);

    juce::PopupMenu sizes;
    // Compares the current width with the unscaled base width to find which size entry to tick.
    const double ratio = (double) getWidth() / (double) baseWidth;
    for (const auto& size : windowSizes)
        sizes.addItem (size.id, juce::String (size.id - windowSizeBase) + " %", true, std::abs (ratio - size.factor) < sizeTickTolerance);

    menu.addSubMenu ("Window size", sizes);
    // Enabled only when the display unit has at least one display or advanced item to show.
    menu.addItem (displaysSetting, "Show displays and advanced", displayUnit->numDisplays() > 0 || displayUnit->numAdvanced() > 0, isDisplayOpen());

    menu.addSeparator();
    menu.addSectionHeader ("MIDI");
    addLearnItems (menu, processor, learnModeSetting, clearMappingsSetting);

    menu.addSeparator();
    tallownotices::addMenuItem (menu, notices);

    const auto& product = processor.unit.product;
    menu.addSeparator();
    menu.addItem (aboutSetting, "About " + product.modelCode + ellipsis);
    menu.addItem (infoItem, "Version " + product.version, false);
    return menu;
}

//==============================================================================
void Editor::chooseMainItem (int id)
{
    // A dismissed menu reports 0, which is ignored.
    if (id < 1)
        return;

    auto& learn = processor.midiLearn();

    // The id ranges rely on every preset id being below firstUserPresetId and every user preset id
    // being below resetItem.
    if (id < firstUserPresetId)
    {
        processor.setCurrentProgram (id - 1);
    }
    else if (id < resetItem)
    {
        const int i = id - firstUserPresetId;
        // Guards against ids beyond the snapshot taken when the menu was built.
        if (i < userPresetFiles.size())
            loadPresetFile (userPresetFiles[i]);
    }
    else if (id == resetItem)
        processor.resetToDefaults();
    else if (id == saveItem)
        launchSaveChooser();
    else if (id == loadItem)
        launchLoadChooser();
    else if (id == openFolderItem)
        PresetFile::ensureDefaultFolder (processor.unit.product).startAsProcess();
    else if (id == learnModeItem)
        learn.setLearnMode (! learn.isLearnMode());
    else if (id == clearMappingsItem)
        learn.clearAllMappings();
    else if (id == checkUpdatesItem && onCheckForUpdates)
        onCheckForUpdates();
    else if (id == manualItem)
        keyClicked ("HELP");

    // Runs after every chosen item, so learn-related controls also refresh after a preset change.
    repaintLearnParts();
}

void Editor::chooseSettingsItem (int id)
{
    auto& learn = processor.midiLearn();

    if (id == aboutSetting)
        showAbout();
    else if (id == clearMappingsSetting)
    {
        learn.clearAllMappings();
        repaintLearnParts();
    }
    else if (id == learnModeSetting)
    {
        learn.setLearnMode (! learn.isLearnMode());
        repaintLearnParts();
    }
    else if (id == displaysSetting)
        setDisplayOpen (! isDisplayOpen());
    else if (id > windowSizeBase)
    {
        // The factor is the same percentage the menu label showed divided by 100, and the height
        // scales by it too so the proportions are kept.
        const double factor = (double) (id - windowSizeBase) / 100.0;
        setSize (juce::roundToInt (baseWidth * factor), juce::roundToInt (baseHeight * factor));
    }
}

} // namespace tallowfen::hw
