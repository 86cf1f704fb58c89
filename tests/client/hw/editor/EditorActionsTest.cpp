/*
 * Drives the editor's menus, keys, shortcuts, file dialogs and alerts against a live Processor
 * held in a Session, with HOME moved to a fresh temporary folder so that preset files land there.
 * The fixture installs seams that record each popup menu and file chooser instead of showing it. A
 * test reads the rows with rowsOf and later calls the stored result or finish callback as if the
 * user had chosen. Helpers learn one MIDI mapping, read a parameter in display units and make a
 * gesture like a knob drag. Several tests destroy the editor and then fire a kept callback,
 * expecting nothing to reach the processor.
 */
#include "EditorSession.h"
#include "HwEditor.h"
#include "HwPresetFile.h"
#include "HwProcessor.h"
#include "MenuRows.h"
#include "MessageLoop.h"
#include "Snapshot.h"
#include "Unit.h"

#include <gtest/gtest.h>

#include <optional>

namespace tallowfen::hw
{
namespace
{
    using test::MenuRow;
    using test::rowsOf;

    // Appended to the labels of items that open a dialog, as in "Save preset" + ellipsis.
    const juce::String ellipsis = juce::String::fromUTF8 ("\xe2\x80\xa6");

    /** This unit with five presets, two of them in a group of two and one alone in a group. */
    UnitSpec groupedUnit()
    {
        // A name with " / " goes into a submenu named for the part before it, for example
        // "Drums>Tight". Program indexes follow this list from 0, and menu ids are index + 1, so
        // Drums / Loose is program 3 and menu id 4.
        auto u = kestrine::makeUnit();
        u.presets = { { "Init", {} },
                      { "Drums / Tight", { { "threshold", -5.0f } } },
                      { "Vocal", { { "threshold", 3.0f } } },
                      { "Drums / Loose", { { "threshold", -10.0f }, { "makeup", 4.0f } } },
                      { "Bus / Glue", { { "threshold", 0.0f } } } };
        return u;
    }

    using test::runBlockWithCc;
    using test::Session;

    /** This unit as a build of another version would make it. */
    UnitSpec unitOfVersion (const juce::String& version)
    {
        auto u = kestrine::makeUnit();
        u.product.version = version;
        return u;
    }

    /** What a test saw of a menu that showMenuAt would have opened. */
    struct ShownMenu
    {
        juce::PopupMenu menu;
        juce::PopupMenu::Options options;
        std::function<void (int)> result;
    };

    /** What a test saw of a file dialog that launchChooser would have opened. */
    struct ShownChooser
    {
        juce::String title;
        juce::File initial;
        int flags = 0;
        std::function<void (const juce::File&)> finish;
    };

    /** Lets the message loop run until done() holds, for at most two seconds. */
    template <typename Done>
    bool pumpUntil (Done done)
    {
        // Two seconds bounds each wait, so a callback that never comes fails the test instead of
        // hanging it.
        return tallowfen::test::pumpUntil (done, 2000);
    }

    juce::StringArray buttonsOf (juce::AlertWindow& alert)
    {
        juce::StringArray names;
        for (auto* child : alert.getChildren())
            if (auto* b = dynamic_cast<juce::TextButton*> (child))
                names.add (b->getButtonText());
        return names;
    }

    /** The alert's message: the framework keeps it only in the accessible description, after
        the title and ". ". */
    juce::String messageOf (const juce::AlertWindow& alert)
    {
        return alert.getDescription().fromFirstOccurrenceOf (alert.getName() + ". ", false, false);
    }

    juce::TextButton* button (juce::AlertWindow& alert, const juce::String& text)
    {
        for (auto* child : alert.getChildren())
            if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->getButtonText() == text)
                return b;
        return nullptr;
    }

    bool press (juce::AlertWindow& alert, int keyCode)
    {
        // The call through Component& still dispatches to the alert's own key handling; the result
        // tells whether the key was used.
        return static_cast<juce::Component&> (alert).keyPressed (juce::KeyPress (keyCode));
    }

    void learnOneMapping (Processor& p)
    {
        // Arms learning for threshold, runs one audio block that carries a controller message,
        // then runs the timer callback that turns the armed learn into a mapping. Being an ASSERT
        // inside a helper, a failure leaves only this function; the test goes on with the failure
        // recorded.
        p.midiLearn().armFor ("threshold");
        runBlockWithCc (p, 74, 1, 100);
        p.midiLearn().timerCallback();
        ASSERT_EQ (p.midiLearn().getMappings().size(), 1);
    }

    float valueOf (Processor& p, const char* id)
    {
        auto* param = p.parameter (id);
        // Parameters hold a normalised 0 to 1 value; this converts it back to display units such
        // as dB, so expectations read like the knob.
        return param->convertFrom0to1 (param->getValue());
    }

    /** A user gesture on a parameter, as a knob drag makes it. */
    void drag (Processor& p, const char* id, float displayValue)
    {
        auto* param = p.parameter (id);
        // Wrapping the change in a begin/end gesture makes it one undo step; the UNDO, REDO and
        // shortcut tests count on one step per drag.
        param->beginChangeGesture();
        param->setValueNotifyingHost (param->convertTo0to1 (displayValue));
        param->endChangeGesture();
    }
} // namespace

//==============================================================================
// Points the user's home (and so Documents and the preset folder) at a fresh temporary folder,
// and takes PATH away so that nothing a test opens in the file browser or web browser starts.
class EditorActions : public testing::Test
{
protected:
    // Saves both variables before changing them so TearDown can put them back exactly, including
    // the case where one was never set.
    void SetUp() override
    {
        keep ("HOME", oldHome);
        keep ("PATH", oldPath);

        // A Uuid in the folder name gives each test its own home, so files from one test never
        // show up in another's preset listing.
        home = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tf-actions-" + juce::Uuid().toString());
        ASSERT_TRUE (home.createDirectory());
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        ::setenv ("PATH", home.getChildFile ("no-programs").getFullPathName().toRawUTF8(), 1);
    }

    // The environment is restored before the folder is removed, so nothing runs with HOME pointing
    // at a deleted folder.
    void TearDown() override
    {
        restore ("HOME", oldHome);
        restore ("PATH", oldPath);
        home.deleteRecursively();
    }

    // An unset variable leaves `into` empty, which makes restore unset it again instead of setting
    // it to an empty string.
    static void keep (const char* name, std::optional<std::string>& into)
    {
        if (const char* v = std::getenv (name))
            into = v;
    }

    static void restore (const char* name, const std::optional<std::string>& value)
    {
        if (value.has_value())
            ::setenv (name, value->c_str(), 1);
        else
            ::unsetenv (name);
    }

    // The preset folder the editor lists and writes under the fake home; the model argument
    // selects the per-model subfolder.
    juce::File presetFolder (const char* model = "TF-RK") const
    {
        return home.getChildFile ("Documents").getChildFile ("Tallowfen").getChildFile (model).getChildFile ("Presets");
    }

    /** Captures every menu and file dialog the editor would open. */
    void capture (Editor& ed)
    {
        // From here on, a menu or chooser the editor would open is pushed onto menus or choosers
        // with its callback, and nothing appears on screen.
        Editor::Seams seams;
        seams.menuPresenter = [this] (const juce::PopupMenu& m, const juce::PopupMenu::Options& o, std::function<void (int)> r)
        { menus.push_back ({ m, o, std::move (r) }); };
        seams.chooserPresenter = [this] (const Editor::ChooserRequest& r, std::function<void (const juce::File&)> finish)
        { choosers.push_back ({ r.title, r.initialFile, r.flags, std::move (finish) }); };
        ed.setSeams (std::move (seams));
    }

    juce::File home;
    std::optional<std::string> oldHome, oldPath;
    std::vector<ShownMenu> menus;
    std::vector<ShownChooser> choosers;
};

//==============================================================================
TEST_F (EditorActions, MenusOfThisUnitWithNoSavedPresets)
{
    Session s;
    auto& ed = s.ed();

    // MenuRow is path, id, enabled, ticked; "---" is a separator and "Parent>" the row that opens
    // a submenu. Init is ticked as the current program, and the User submenu holds one disabled
    // line while no files exist.
    const std::vector<MenuRow> presets = {
        { "Init", 1, true, true },
        { "---" },
        { "User>", 0, true, false },
        { "User>No saved presets yet", -1, false, false },
    };

    // The full menu adds the commands with ids from 20001; "Clear all MIDI mappings" stays
    // disabled while there is no mapping.
    std::vector<MenuRow> full = presets;
    full.insert (full.end(), {
                                 { "---" },
                                 { "Reset to default", 20001, true, false },
                                 { "Save preset" + ellipsis, 20002, true, false },
                                 { "Load preset" + ellipsis, 20003, true, false },
                                 { "Open presets folder", 20004, true, false },
                                 { "---" },
                                 { "MIDI Learn", 20005, true, false },
                                 { "Clear all MIDI mappings", 20006, false, false },
                                 { "---" },
                                 { "Check for updates" + ellipsis, 20007, true, false },
                                 { "Manual", 20008, true, false },
                             });

    const std::vector<MenuRow> midi = {
        { "MIDI Learn", 3, true, false },
        { "Or right-click any control", -1, false, false },
        { "---" },
        { "Clear all MIDI mappings", 2, false, false },
    };

    // Window-size ids are 100 + the percentage, so 175 is 75 % and 300 is 200 %; 100 % is ticked
    // at the default 1480 x 576 size.
    const std::vector<MenuRow> settings = {
        { "Window size>", 0, true, false },
        { "Window size>75 %", 175, true, false },
        { "Window size>100 %", 200, true, true },
        { "Window size>125 %", 225, true, false },
        { "Window size>150 %", 250, true, false },
        { "Window size>200 %", 300, true, false },
        { "Show displays and advanced", 4, true, true },
        { "---" },
        { "# MIDI" },
        { "MIDI Learn", 3, true, false },
        { "Clear all MIDI mappings", 2, false, false },
        { "---" },
        { "Third-party notices" + ellipsis, -1, true, false }, // the framework's id for an item with its own action
        { "---" },
        { "About TF-RK" + ellipsis, 1, true, false },
        { "Version " TF_VERSION, -1, false, false },
    };

    EXPECT_EQ (rowsOf (ed.buildMainMenu (false)), presets);
    EXPECT_EQ (rowsOf (ed.buildMainMenu (true)), full);
    EXPECT_EQ (rowsOf (ed.buildMidiMenu()), midi);
    EXPECT_EQ (rowsOf (ed.buildSettingsMenu()), settings);
    EXPECT_FALSE (presetFolder().exists()) << "listing the folder does not create it";

    // Learn mode on and one mapping: ticks and enabled states follow.
    learnOneMapping (s.processor);
    s.processor.midiLearn().setLearnMode (true);
    // 2220 x 864 is 150 % of 1480 x 576, so the tick moves from the 100 % row to the 150 % row.
    ed.setSize (2220, 864);

    const auto fullNow = rowsOf (ed.buildMainMenu (true));
    // Index 10 is MIDI Learn: four preset rows, a separator, four file commands and another
    // separator come first.
    EXPECT_EQ (fullNow[10], (MenuRow { "MIDI Learn", 20005, true, true }));
    EXPECT_EQ (fullNow[11], (MenuRow { "Clear all MIDI mappings", 20006, true, false }));
    EXPECT_EQ (rowsOf (ed.buildMidiMenu())[0], (MenuRow { "MIDI Learn", 3, true, true }));
    EXPECT_EQ (rowsOf (ed.buildMidiMenu())[3], (MenuRow { "Clear all MIDI mappings", 2, true, false }));

    const auto settingsNow = rowsOf (ed.buildSettingsMenu());
    // Indexes 2 and 4 are the 100 % and 150 % rows, 9 and 10 the MIDI rows under the MIDI heading.
    EXPECT_EQ (settingsNow[2], (MenuRow { "Window size>100 %", 200, true, false }));
    EXPECT_EQ (settingsNow[4], (MenuRow { "Window size>150 %", 250, true, true }));
    EXPECT_EQ (settingsNow[9], (MenuRow { "MIDI Learn", 3, true, true }));
    EXPECT_EQ (settingsNow[10], (MenuRow { "Clear all MIDI mappings", 2, true, false }));
}

TEST_F (EditorActions, GroupedPresetsAndUserFilesInNaturalOrder)
{
    Session s { groupedUnit() };
    auto& ed = s.ed();
    s.processor.setCurrentProgram (3); // Drums / Loose

    // Ungrouped presets come first, then each group in the order its first member appears; ids
    // keep each preset's position + 1, so Vocal is 3 and Bus / Glue is 5.
    EXPECT_EQ (rowsOf (ed.buildMainMenu (false)), (std::vector<MenuRow> {
                                                      { "Init", 1, true, false },
                                                      { "Vocal", 3, true, false },
                                                      { "---" },
                                                      { "Drums>", 0, true, false },
                                                      { "Drums>Tight", 2, true, false },
                                                      { "Drums>Loose", 4, true, true },
                                                      { "Bus>", 0, true, false },
                                                      { "Bus>Glue", 5, true, false },
                                                      { "---" },
                                                      { "User>", 0, true, false },
                                                      { "User>No saved presets yet", -1, false, false },
                                                  }));

    // Three presets, and what the listing leaves out: another extension, a folder named like a
    // preset and a preset one level down.
    for (const auto* name : { "Mix 10", "mix 2", "Bass" })
        ASSERT_TRUE (PresetFile::save (s.processor, presetFolder().getChildFile (name)).ok) << name;
    ASSERT_TRUE (presetFolder().getChildFile ("notes.txt").replaceWithText ("x"));
    ASSERT_TRUE (presetFolder().getChildFile ("Folder.kestrinepreset").createDirectory());
    ASSERT_TRUE (PresetFile::save (s.processor, presetFolder().getChildFile ("Old").getChildFile ("Deep")).ok);
    s.processor.setCurrentProgram (3);

    const std::vector<MenuRow> user = {
        { "User>", 0, true, false },
        { "User>Bass", 10000, true, false },
        { "User>mix 2", 10001, true, false },
        { "User>Mix 10", 10002, true, false },
    };

    auto rows = rowsOf (ed.buildMainMenu (false));
    // The User submenu is the last four rows; user-file ids count up from 10000 in listing order.
    EXPECT_EQ (std::vector<MenuRow> (rows.end() - 4, rows.end()), user);
    ASSERT_EQ (ed.getUserPresetFiles().size(), 3);
    // getUserPresetFiles follows the same order, so index 1 is the file behind id 10001.
    EXPECT_EQ (ed.getUserPresetFiles()[1], presetFolder().getChildFile ("mix 2.kestrinepreset"));

    // Loading mix 2 from the menu ticks it and nothing else.
    ed.chooseMainItem (10001);
    EXPECT_EQ (s.processor.getUserPresetName(), "mix 2");
    rows = rowsOf (ed.buildMainMenu (false));
    for (const auto& row : rows)
        EXPECT_EQ (row.ticked, row.path == "User>mix 2") << row.path;
}

TEST_F (EditorActions, UserPresetIdsStayBelowTheCommandsHoweverManyFiles)
{
    Session s;
    auto& ed = s.ed();
    // Three more files than the menu may list, so the cap and the overflow line both show.
    const int files = Editor::maxUserPresetItems + 3;
    ASSERT_TRUE (presetFolder().createDirectory());
    for (int i = 0; i < files; ++i)
        ASSERT_TRUE (presetFolder().getChildFile ("P" + juce::String (i) + ".kestrinepreset").create());

    const auto rows = rowsOf (ed.buildMainMenu (true));
    int userItems = 0, highest = 0;
    for (const auto& row : rows)
    {
        if (row.path.startsWith ("User>") && row.id > 0)
        {
            ++userItems;
            highest = std::max (highest, row.id);
        }
    }

    // With ids counting up from 10000, a full list ends at 19999, below the command ids that start
    // at 20001.
    EXPECT_EQ (userItems, Editor::maxUserPresetItems);
    EXPECT_EQ (highest, 19999);
    EXPECT_EQ (ed.getUserPresetFiles().size(), Editor::maxUserPresetItems);

    const auto last = std::find_if (rows.rbegin(), rows.rend(), [] (const MenuRow& r)
                                    { return r.path.startsWith ("User>"); });
    // The files over the cap are counted on a disabled line at the end of the User submenu.
    EXPECT_EQ (*last, (MenuRow { "User>3 more in the presets folder", -1, false, false }));

    // The first command after the presets still means itself.
    drag (s.processor, "threshold", -7.0f);
    // Had a user-file id taken the reset command's number, a file would load; instead threshold
    // goes back to its default of 15 and no alert opens.
    ed.chooseMainItem (Editor::resetItem);
    EXPECT_FLOAT_EQ (valueOf (s.processor, "threshold"), 15.0f);
    EXPECT_TRUE (ed.openAlerts().isEmpty()) << "no preset file was loaded";
}

//==============================================================================
TEST_F (EditorActions, EachMenuItemDoesWhatItSays)
{
    Session s { groupedUnit() };
    auto& ed = s.ed();
    auto& learn = s.processor.midiLearn();
    capture (ed);

    // Nothing at all for a dismissed menu, an information line or an unknown id.
    const auto stateOf = [&]
    {
        juce::MemoryBlock chunk;
        s.processor.getStateInformation (chunk);
        return chunk.toBase64Encoding() + juce::String (ed.getWidth()) + juce::String (ed.openAlerts().size())
               + juce::String ((int) choosers.size());
    };
    const auto before = stateOf();
    // -1 and 0 are not items, 10000 and 19999 name no listed file since none exist, 20000 and
    // 20009 lie just outside the commands, and 30000 is beyond everything.
    for (const int id : { -1, 0, 10000, 19999, 20000, 20009, 30000 })
    {
        ed.chooseMainItem (id);
        EXPECT_EQ (stateOf(), before) << id;
    }
    for (const int id : { -1, 0, 5, 50, 100 })
    {
        ed.chooseSettingsItem (id);
        EXPECT_EQ (stateOf(), before) << id;
    }

    // Programs, exactly as the host would choose them.
    ed.chooseMainItem (4);
    EXPECT_EQ (s.processor.getCurrentProgram(), 3);
    EXPECT_FLOAT_EQ (valueOf (s.processor, "threshold"), -10.0f);
    EXPECT_FLOAT_EQ (valueOf (s.processor, "makeup"), 4.0f);

    // A saved file comes back from the menu.
    ASSERT_TRUE (PresetFile::save (s.processor, presetFolder().getChildFile ("Mine")).ok);
    ed.chooseMainItem (1);
    ed.buildMainMenu (false);
    ed.chooseMainItem (10000);
    EXPECT_EQ (s.processor.getUserPresetName(), "Mine");
    EXPECT_FLOAT_EQ (valueOf (s.processor, "threshold"), -10.0f);

    // Reset leaves the user file behind: no user preset name, program 0, and makeup at its default
    // 0.
    ed.chooseMainItem (Editor::resetItem);
    EXPECT_EQ (s.processor.getUserPresetName(), "");
    EXPECT_EQ (s.processor.getCurrentProgram(), 0);
    EXPECT_FLOAT_EQ (valueOf (s.processor, "makeup"), 0.0f);

    // Save and Load only open their dialogs; capture recorded them in the order asked.
    ed.chooseMainItem (Editor::saveItem);
    ed.chooseMainItem (Editor::loadItem);
    ASSERT_EQ (choosers.size(), 2u);
    EXPECT_EQ (choosers[0].title, "Save preset");
    EXPECT_EQ (choosers[1].title, "Load preset");

    presetFolder().deleteRecursively();
    // Opening the folder creates it again first; with PATH emptied no file browser starts.
    ed.chooseMainItem (Editor::openFolderItem);
    EXPECT_TRUE (presetFolder().isDirectory());

    // Learn mode flips from either menu.
    const std::pair<bool, int> flips[] = { { true, 0 }, { false, 0 }, { true, 1 }, { false, 1 } };
    for (const auto& [on, fromSettings] : flips)
    {
        if (fromSettings)
            ed.chooseSettingsItem (Editor::learnModeSetting);
        else
            ed.chooseMainItem (Editor::learnModeItem);
        EXPECT_EQ (learn.isLearnMode(), on);
    }

    // A fresh mapping is learned before each clear so both clear commands are checked against a
    // non-empty list.
    learnOneMapping (s.processor);
    ed.chooseMainItem (Editor::clearMappingsItem);
    EXPECT_TRUE (learn.getMappings().isEmpty());
    learnOneMapping (s.processor);
    ed.chooseSettingsItem (Editor::clearMappingsSetting);
    EXPECT_TRUE (learn.getMappings().isEmpty());

    int checks = 0;
    ed.onCheckForUpdates = [&checks]
    { ++checks; };
    ed.chooseMainItem (Editor::checkUpdatesItem);
    EXPECT_EQ (checks, 1);

    // Window sizes, from any size.
    struct Size
    {
        int id, width, height;
    };
    // Sizes are the base 1480 x 576 times the percentage: 75 % gives 1110 x 432 and 200 % gives
    // 2960 x 1152, reached from whatever size came before.
    for (const auto& k : { Size { 300, 2960, 1152 }, Size { 175, 1110, 432 }, Size { 250, 2220, 864 }, Size { 200, 1480, 576 } })
    {
        ed.chooseSettingsItem (k.id);
        EXPECT_EQ (ed.getWidth(), k.width) << k.id;
        EXPECT_EQ (ed.getHeight(), k.height) << k.id;
    }

    // The strip's switch follows the stored wish.
    s.processor.setViewProperty ("displayOpen", false);
    // The stored wish was false, so the setting sets it to true.
    ed.chooseSettingsItem (Editor::displaysSetting);
    EXPECT_TRUE ((bool) s.processor.getViewProperty ("displayOpen", false));

    // About opens one alert titled with the model name.
    ed.chooseSettingsItem (Editor::aboutSetting);
    ASSERT_EQ (ed.openAlerts().size(), 1);
    EXPECT_EQ (ed.openAlerts()[0]->getName(), "TF-RK");
}

TEST_F (EditorActions, KeysOpenTheirMenusUnderThemAndActOnTheirResults)
{
    Session s { groupedUnit() };
    auto& ed = s.ed();
    auto& bar = ed.getMenuBar();
    capture (ed);

    struct Case
    {
        const char* key;
        float uiScale;
        juce::String firstRow;
        int result;
    };

    // Results pick: id 5 Bus / Glue, id 4 Drums / Loose, 3 turns learn mode on, and 300 is the 200
    // % window size.
    const Case cases[] = {
        { "MENU", 1.0f, "Init", 5 },
        { "PRESET", 2.0f, "Init", 4 },
        { "MIDI", 1.0f, "MIDI Learn", 3 },
        { "SETTINGS", 2.0f, "Window size>", 300 },
    };

    for (const auto& c : cases)
    {
        // The window size sets the UI scale; item height is 28 times it, 28 at 100 % and 56 at 200
        // %.
        ed.setSize (juce::roundToInt (1480.0f * c.uiScale), juce::roundToInt (576.0f * c.uiScale));
        menus.clear();
        ed.keyClicked (c.key);
        ASSERT_EQ (menus.size(), 1u) << c.key;
        const auto& shown = menus[0];

        EXPECT_EQ (rowsOf (shown.menu)[0].path, c.firstRow) << c.key;
        EXPECT_EQ (shown.options.getStandardItemHeight(), juce::roundToInt (28.0f * c.uiScale)) << c.key;
        EXPECT_EQ (shown.options.getTargetComponent(), &bar) << c.key;
        // Each menu opens under the area of its own key on the menu bar, turned into screen
        // coordinates.
        EXPECT_EQ (shown.options.getTargetScreenArea(), bar.localAreaToGlobal (bar.keyArea (c.key).toNearestInt())) << c.key;
        EXPECT_FALSE (shown.options.getTargetScreenArea().isEmpty()) << c.key;
        // Calling the stored callback stands in for the user picking that id.
        shown.result (c.result);
    }

    // MENU chose Bus / Glue, PRESET then Drums / Loose, MIDI turned learn mode on, SETTINGS
    // made the window 200 %.
    EXPECT_EQ (s.processor.getCurrentProgram(), 3);
    EXPECT_TRUE (s.processor.midiLearn().isLearnMode());
    EXPECT_EQ (ed.getWidth(), 2960);

    // The full menu ends with the commands; the presets menu does not.
    menus.clear();
    ed.keyClicked ("MENU");
    ed.keyClicked ("PRESET");
    ASSERT_EQ (menus.size(), 2u);
    EXPECT_EQ (rowsOf (menus[0].menu).back().path, "Manual");
    EXPECT_EQ (rowsOf (menus[1].menu).back().path, "User>No saved presets yet");

    // An empty area leaves the place to the framework: under the whole bar.
    EXPECT_EQ (ed.menuOptionsFor ({}).getTargetScreenArea(), bar.getScreenBounds());

    // A menu that closes after the editor has gone is dropped.
    s.processor.midiLearn().setLearnMode (false);
    ed.keyClicked ("MIDI");
    // The callback is copied before the editor goes; firing it afterwards must not turn learn mode
    // on.
    auto late = menus.back().result;
    s.editor.reset();
    late (3);
    EXPECT_FALSE (s.processor.midiLearn().isLearnMode());
}

TEST_F (EditorActions, AMenuLeftOpenOutlivesTheEditorSafely)
{
    auto& modal = *juce::ModalComponentManager::getInstance();
    auto& desktop = juce::Desktop::getInstance();
    const int windowsBefore = desktop.getNumComponents();

    Session s;
    // A real menu window, on the desktop. No message is pumped before the editor goes: a menu
    // closes itself once its process has lost the X focus (or not yet had it), which another
    // test program on the same display can take at any moment.
    s.ed().keyClicked ("SETTINGS");
    ASSERT_EQ (modal.getNumModalComponents(), 1);
    ASSERT_EQ (desktop.getNumComponents(), windowsBefore + 1);
    // The newest desktop component is the menu window the key opened.
    auto* menuWindow = desktop.getComponent (desktop.getNumComponents() - 1);

    // The window may still be up when the editor and its look-and-feel have gone; it draws
    // with the framework's own look then, and closing it delivers nothing.
    s.editor.reset();
    // The snapshot is taken only if the menu is still up, since focus changes can close it.
    if (desktop.getNumComponents() == windowsBefore + 1)
        EXPECT_TRUE (menuWindow->createComponentSnapshot (menuWindow->getLocalBounds()).isValid());

    // Closing all menus and pumping messages must end the modal state and take the window off the
    // desktop.
    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_TRUE (pumpUntil ([&]
                            { return modal.getNumModalComponents() == 0 && desktop.getNumComponents() == windowsBefore; }));
}

TEST_F (EditorActions, KeysWithoutMenusAct)
{
    Session s { groupedUnit() };
    auto& ed = s.ed();
    auto& p = s.processor;
    capture (ed);

    // NEXT and PREV follow menu order, not program index: Init (0), Vocal (2), Drums / Tight (1),
    // Drums / Loose (3), Bus / Glue (4). NEXT from Init lands on Vocal, and two PREVs go back to
    // Init and then wrap to the end.
    ed.keyClicked ("NEXT");
    EXPECT_EQ (p.getCurrentProgram(), 2); // menu order: Init, Vocal, Drums...
    ed.keyClicked ("PREV");
    ed.keyClicked ("PREV");
    EXPECT_EQ (p.getCurrentProgram(), 4); // wraps to Bus / Glue

    // Makeup is dragged to 6 only in slot B; switching back to A shows A's 0. COPY writes A over
    // B, so B then also reads 0.
    ed.keyClicked ("B");
    EXPECT_EQ (p.getCompareSlot(), Processor::Slot::B);
    drag (p, "makeup", 6.0f);
    ed.keyClicked ("A");
    EXPECT_EQ (p.getCompareSlot(), Processor::Slot::A);
    EXPECT_FLOAT_EQ (valueOf (p, "makeup"), 0.0f);
    ed.keyClicked ("COPY");
    ed.keyClicked ("B");
    EXPECT_FLOAT_EQ (valueOf (p, "makeup"), 0.0f) << "A was copied over B";

    drag (p, "makeup", 9.0f);
    // The drag to 9 is one undo step; UNDO returns makeup to 0 and REDO brings 9 back.
    ed.keyClicked ("UNDO");
    EXPECT_FLOAT_EQ (valueOf (p, "makeup"), 0.0f);
    ed.keyClicked ("REDO");
    EXPECT_FLOAT_EQ (valueOf (p, "makeup"), 9.0f);

    ed.keyClicked ("SAVE");
    ASSERT_EQ (choosers.size(), 1u);
    EXPECT_EQ (choosers[0].title, "Save preset");

    p.setViewProperty ("displayOpen", false);
    ed.keyClicked ("VIEW");
    EXPECT_TRUE ((bool) p.getViewProperty ("displayOpen", false));

    // HELP opens the manual in the browser (no browser can start here); unknown names only repaint.
    const auto chunk = [&p]
    {
        juce::MemoryBlock m;
        p.getStateInformation (m);
        return m;
    };
    const auto before = chunk();
    for (const auto* key : { "HELP", "", "menu", "RECALL" })
        ed.keyClicked (key);
    // Unknown names, including lower-case "menu", leave the state as it was, open no menu and add
    // no chooser beyond SAVE's.
    EXPECT_EQ (chunk(), before);
    EXPECT_TRUE (menus.empty());
    EXPECT_EQ (choosers.size(), 1u);
}

TEST_F (EditorActions, KeyboardShortcuts)
{
    Session s;
    auto& ed = s.ed();
    auto& p = s.processor;
    auto& learn = p.midiLearn();

    const auto cmd = juce::ModifierKeys::commandModifier;
    const auto shift = juce::ModifierKeys::shiftModifier;
    const auto alt = juce::ModifierKeys::altModifier;

    enum Learn
    {
        idle,
        mode,
        armed
    };

    struct Case
    {
        int keyCode;
        int mods;
        Learn learnBefore;
        bool used;
        float makeupAfter; // makeup starts at 9 dB with one undo step behind it (0 dB)
    };

    // Undo takes Cmd+Z whatever the letter case; redo takes Cmd+Shift+Z or Cmd+Y. Other modifiers,
    // or no Cmd, leave the key unused. Escape is used only while learning is on or armed.
    const Case cases[] = {
        { 'z', cmd, idle, true, 0.0f },
        { 'Z', cmd, idle, true, 0.0f },
        { 'z', cmd | shift, idle, true, 9.0f }, // nothing to redo here; redo itself is below
        { 'y', cmd, idle, true, 9.0f },
        { 'y', cmd | shift, idle, false, 9.0f },
        { 'z', cmd | alt, idle, false, 9.0f },
        { 'z', 0, idle, false, 9.0f },
        { 'z', shift, idle, false, 9.0f },
        { juce::KeyPress::escapeKey, 0, idle, false, 9.0f },
        { juce::KeyPress::escapeKey, 0, mode, true, 9.0f },
        { juce::KeyPress::escapeKey, 0, armed, true, 9.0f },
    };

    for (const auto& c : cases)
    {
        // Each case starts from its learn state and from makeup 0 then 9, so undo would return to
        // 0 and redo has nothing waiting.
        learn.setLearnMode (c.learnBefore == mode);
        if (c.learnBefore == armed)
            learn.armFor ("threshold");
        drag (p, "makeup", 0.0f);
        drag (p, "makeup", 9.0f);

        const bool used = ed.keyPressed (juce::KeyPress (c.keyCode, juce::ModifierKeys (c.mods), 0));
        EXPECT_EQ (used, c.used) << c.keyCode << " " << c.mods;
        EXPECT_FLOAT_EQ (valueOf (p, "makeup"), c.makeupAfter) << c.keyCode << " " << c.mods;
        // Checked for every case: the idle ones must not turn learning on, and Escape must end
        // both learn mode and an armed learn.
        EXPECT_FALSE (learn.isLearnMode()) << c.keyCode << " " << c.mods;
        EXPECT_EQ (learn.getState(), MidiLearn::State::idle) << c.keyCode << " " << c.mods;
    }

    // Redo after an undo, with Shift and with Y.
    for (const auto& redoKey : { juce::KeyPress ('z', juce::ModifierKeys (cmd | shift), 0), juce::KeyPress ('y', juce::ModifierKeys (cmd), 0) })
    {
        // A fresh drag before each undo makes the redo step that the redo key then replays.
        drag (p, "makeup", 9.0f);
        ASSERT_TRUE (ed.keyPressed (juce::KeyPress ('z', juce::ModifierKeys (cmd), 0)));
        ASSERT_FLOAT_EQ (valueOf (p, "makeup"), 0.0f);
        EXPECT_TRUE (ed.keyPressed (redoKey));
        EXPECT_FLOAT_EQ (valueOf (p, "makeup"), 9.0f) << redoKey.getTextDescription();
    }
}

//==============================================================================
TEST_F (EditorActions, ChooserRequestsUnderTheUsersHome)
{
    Session s { groupedUnit() };
    auto& ed = s.ed();
    capture (ed);
    // Program 1 is Drums / Tight; the suggested file takes the name after the group, Tight.
    s.processor.setCurrentProgram (1); // Drums / Tight

    ASSERT_FALSE (presetFolder().exists());
    const auto save = ed.saveRequest();
    EXPECT_EQ (save.title, "Save preset");
    // Asserted as a number and as the framework's flags: 2 + 4 + 128 is saveMode, canSelectFiles
    // and warnAboutOverwriting.
    EXPECT_EQ (save.flags, 2 + 4 + 128);
    EXPECT_EQ (save.flags, juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles | juce::FileBrowserComponent::warnAboutOverwriting);
    EXPECT_EQ (save.patterns, "*.kestrinepreset");
    EXPECT_EQ (save.initialFile, presetFolder().getChildFile ("Tight.kestrinepreset"));
    // Building the save request creates the preset folder, so the dialog opens inside it.
    EXPECT_TRUE (presetFolder().isDirectory());

    presetFolder().deleteRecursively();
    const auto load = ed.loadRequest();
    EXPECT_EQ (load.title, "Load preset");
    // 1 + 4 is openMode and canSelectFiles; the dialog starts at the folder itself.
    EXPECT_EQ (load.flags, 1 + 4);
    EXPECT_EQ (load.patterns, "*.kestrinepreset");
    EXPECT_EQ (load.initialFile, presetFolder());
    EXPECT_TRUE (presetFolder().isDirectory());

    // A cancelled save leaves the folder and nothing in it.
    presetFolder().deleteRecursively();
    ed.launchSaveChooser();
    ASSERT_EQ (choosers.size(), 1u);
    EXPECT_EQ (choosers[0].title, "Save preset");
    EXPECT_EQ (choosers[0].flags, 134);
    EXPECT_EQ (choosers[0].initial, presetFolder().getChildFile ("Tight.kestrinepreset"));
    // Finishing with an empty File is a cancel: the folder stays, stays empty, and the editor
    // still holds its chooser.
    choosers[0].finish (juce::File());
    EXPECT_TRUE (presetFolder().isDirectory());
    EXPECT_EQ (presetFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_NE (ed.getFileChooser(), nullptr);

    // Opening the load dialog replaces the save dialog: only its result counts.
    ASSERT_TRUE (PresetFile::save (s.processor, presetFolder().getChildFile ("Kept")).ok);
    s.processor.setCurrentProgram (2);
    ed.launchSaveChooser();
    ed.launchLoadChooser();
    ASSERT_EQ (choosers.size(), 3u);
    // The save dialog's late answer is ignored because the load dialog replaced it, so Stale is
    // never written.
    choosers[1].finish (presetFolder().getChildFile ("Stale.kestrinepreset"));
    EXPECT_FALSE (presetFolder().getChildFile ("Stale.kestrinepreset").exists());
    choosers[2].finish (presetFolder().getChildFile ("Kept.kestrinepreset"));
    EXPECT_EQ (s.processor.getUserPresetName(), "Kept");

    // A dialog that closes after the editor has gone is dropped.
    ed.launchSaveChooser();
    // The finish callback is copied before the editor goes; calling it afterwards must write
    // nothing.
    auto late = choosers.back().finish;
    s.editor.reset();
    late (presetFolder().getChildFile ("Late.kestrinepreset"));
    EXPECT_FALSE (presetFolder().getChildFile ("Late.kestrinepreset").exists());
}

TEST_F (EditorActions, SavingAsksBeforeReplacingAPresetTheExtensionLeadsTo)
{
    Session s;
    auto& ed = s.ed();
    auto& p = s.processor;
    // The file on disk holds makeup 3 while the processor moves on to 7, so any replace would
    // change its text.
    const auto existing = presetFolder().getChildFile ("Bass.kestrinepreset");
    drag (p, "makeup", 3.0f);
    ASSERT_TRUE (PresetFile::save (p, existing).ok);
    const auto original = existing.loadFileAsString();
    drag (p, "makeup", 7.0f);

    // The dialog checked "Bass" as typed; the preset extension makes it Bass.kestrinepreset.
    for (const auto* typed : { "Bass", "Bass.txt" })
    {
        // Both typed names lead to Bass plus the preset extension, an existing file, so the editor
        // asks and writes nothing yet.
        ed.saveChosenFile (presetFolder().getChildFile (typed));
        ASSERT_EQ (ed.openAlerts().size(), 1) << typed;
        auto* ask = ed.openAlerts()[0];
        EXPECT_EQ (ask->getName(), "Replace \"Bass.kestrinepreset\"?");
        EXPECT_EQ (buttonsOf (*ask), (juce::StringArray { "Replace", "Cancel" }));
        EXPECT_EQ (existing.loadFileAsString(), original) << "nothing is written before the answer";

        // Return and Escape keep the file.
        EXPECT_TRUE (press (*ask, juce::String (typed) == "Bass" ? juce::KeyPress::returnKey : juce::KeyPress::escapeKey));
        EXPECT_TRUE (pumpUntil ([&ed]
                                { return ed.openAlerts().isEmpty(); }))
            << typed;
        EXPECT_EQ (existing.loadFileAsString(), original) << typed;
    }

    ed.saveChosenFile (presetFolder().getChildFile ("Bass"));
    ASSERT_EQ (ed.openAlerts().size(), 1);
    // Replace writes the file and makes Bass the current user preset name.
    button (*ed.openAlerts()[0], "Replace")->triggerClick();
    EXPECT_TRUE (pumpUntil ([&ed]
                            { return ed.openAlerts().isEmpty(); }));
    EXPECT_NE (existing.loadFileAsString(), original);
    EXPECT_EQ (p.getUserPresetName(), "Bass");

    // A new name, or the existing file chosen with its extension (the dialog asked), saves at once.
    ed.saveChosenFile (presetFolder().getChildFile ("Lead"));
    ed.saveChosenFile (existing);
    EXPECT_TRUE (ed.openAlerts().isEmpty());
    EXPECT_TRUE (presetFolder().getChildFile ("Lead.kestrinepreset").existsAsFile());

    // The question outliving the editor saves nothing.
    const auto now = existing.loadFileAsString();
    // The question is left open while the editor goes; pumping messages afterwards must not write
    // the file.
    ed.saveChosenFile (presetFolder().getChildFile ("Bass"));
    s.editor.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (existing.loadFileAsString(), now);
}

TEST_F (EditorActions, AFailedLoadOrSaveShowsOneAlertThatReturnAndEscapeClose)
{
    Session s;
    auto& ed = s.ed();
    ASSERT_TRUE (presetFolder().createDirectory());
    const auto broken = presetFolder().getChildFile ("Broken.kestrinepreset");
    ASSERT_TRUE (broken.replaceWithText ("<Kestrine"));

    // The same broken file is loaded twice, once closed with Return and once with Escape; each
    // time exactly one alert opens.
    for (const int key : { (int) juce::KeyPress::returnKey, (int) juce::KeyPress::escapeKey })
    {
        EXPECT_FALSE (ed.loadPresetFile (broken));
        ASSERT_EQ (ed.openAlerts().size(), 1);
        auto* alert = ed.openAlerts()[0];
        EXPECT_EQ (alert->getName(), "The preset was not loaded");
        EXPECT_EQ (messageOf (*alert), "\"Broken.kestrinepreset\" is damaged or incomplete, so it was not loaded.");
        EXPECT_EQ (buttonsOf (*alert), juce::StringArray { "OK" });
        // The alert draws with the editor's look-and-feel and is modal.
        EXPECT_EQ (&alert->getLookAndFeel(), &ed.getLookAndFeel());
        EXPECT_TRUE (alert->isCurrentlyModal());

        EXPECT_TRUE (press (*alert, key));
        EXPECT_TRUE (pumpUntil ([&ed]
                                { return ed.openAlerts().isEmpty(); }))
            << key;
    }

    // A file the save cannot write: its folder is a file.
    const auto blocker = presetFolder().getChildFile ("Blocked");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    EXPECT_FALSE (ed.savePresetFile (blocker.getChildFile ("Mine.kestrinepreset")));
    ASSERT_EQ (ed.openAlerts().size(), 1);
    EXPECT_EQ (ed.openAlerts()[0]->getName(), "The preset was not saved");
    EXPECT_FALSE (messageOf (*ed.openAlerts()[0]).isEmpty());

    EXPECT_TRUE (ed.savePresetFile (presetFolder().getChildFile ("Fine")));
    // The count stays at one, the failed-save alert still open; a successful save adds no alert.
    EXPECT_EQ (ed.openAlerts().size(), 1) << "success shows nothing";
}

TEST_F (EditorActions, AboutNamesTheModelAndVersion)
{
    {
        Session s;
        auto* about = s.ed().showAbout();
        ASSERT_NE (about, nullptr);
        // The alert's title is the model name; its message starts with the version line.
        EXPECT_EQ (about->getName(), "TF-RK");
        EXPECT_EQ (messageOf (*about), "Version " TF_VERSION "\nTallowfen\ntallowfen.com");
        EXPECT_EQ (buttonsOf (*about), juce::StringArray { "OK" });
    }

    // The version line is the unit's own, whatever this build's is.
    Session s { unitOfVersion ("7.8.9") };
    auto* about = s.ed().showAbout();
    ASSERT_NE (about, nullptr);
    EXPECT_TRUE (messageOf (*about).startsWith ("Version 7.8.9\n"));
}

TEST_F (EditorActions, TheUpdateCardNamesTheUnitsOwnVersion)
{
    // Units of versions this product never had: the card must say the unit's, whatever it is.
    {
        Session s { unitOfVersion ("7.8.9") };
        auto& checker = s.ed().getUpdateChecker();
        update::Verdict newer;
        newer.kind = update::Verdict::available;
        newer.release.name = "TF-RK Bus Comp";
        newer.release.version = *update::Version::parse ("8.0");
        // The verdict is handed straight to the checker, so both card texts are checked without a
        // network request.
        checker.checked (newer, "win-x64", std::nullopt);
        EXPECT_EQ (checker.card().body, "You have 7.8.9. What's new:");

        update::Verdict same;
        same.kind = update::Verdict::upToDate;
        checker.checked (same, "win-x64", std::nullopt);
        EXPECT_EQ (checker.card().title, "You're up to date (7.8.9)");
    }

    // From the menu: a version that is no number stops the check before any request, and the
    // card quotes it. Should a check start after all, it reaches only a closed local port.
    Session s { unitOfVersion ("7.8.9b") };
    // 7.8.9b does not parse as a version, so choosing the menu item leaves the checker failed with
    // a card that quotes it; the local address on port 9 only limits what a started check could
    // reach.
    auto& checker = s.ed().getUpdateChecker();
    auto seams = checker.getSeams();
    seams.manifestAddress = "https://127.0.0.1:9/updates/manifest.json";
    checker.setSeams (seams);
    s.ed().chooseMainItem (Editor::checkUpdatesItem);
    EXPECT_EQ (checker.getState(), update::UpdateChecker::failed);
    EXPECT_EQ (checker.card().body, "This build's version (7.8.9b) is not a version number.");
}

TEST_F (EditorActions, AlertsCloseWithTheEditorBeforeItsLookAndFeel)
{
    Session s;
    juce::Component::SafePointer<juce::AlertWindow> message (s.ed().showMessage ("Title", "Text"));
    juce::Component::SafePointer<juce::AlertWindow> about (s.ed().showAbout());
    ASSERT_NE (message.getComponent(), nullptr);
    ASSERT_NE (about.getComponent(), nullptr);

    // Destroying the editor must close both alerts, which the safe pointers show as null, and end
    // all modal state before the look-and-feel goes.
    s.editor.reset();
    EXPECT_EQ (message.getComponent(), nullptr);
    EXPECT_EQ (about.getComponent(), nullptr);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    // Pumping afterwards delivers the alerts' modal-end callbacks while nothing of the editor is
    // left for them to reach.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20); // their modal ends are harmless now
}

//==============================================================================
TEST_F (EditorActions, ScreenshotPack)
{
    const auto writeImage = [] (const juce::Image& image, const juce::String& name)
    {
        const auto file = test::snapshotFolder().getChildFile (name + ".png");
        // A FileOutputStream writes after any bytes already in the file, so the old image is
        // deleted first.
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    };

    // Finds the submenu with this title; when there is none the test fails and an empty menu is
    // drawn.
    const auto subMenu = [] (const juce::PopupMenu& menu, const juce::String& title)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().text == title && it.getItem().subMenu != nullptr)
                return *it.getItem().subMenu;
        ADD_FAILURE() << "no submenu " << title;
        return juce::PopupMenu();
    };

    {
        // Learn mode as the user turns it on: the prompt on the PRESET field, the MIDI key's dot.
        Session s;
        s.processor.midiLearn().setLearnMode (true);
        EXPECT_TRUE (test::writeSnapshot (s.ed(), "editor-learn-mode", 1.0f).existsAsFile());

        s.processor.midiLearn().setLearnMode (false);
        s.ed().getNotices().open();
        EXPECT_TRUE (test::writeSnapshot (s.ed(), "editor-notices", 1.0f).existsAsFile());
    }

    Session s { groupedUnit() };
    auto& ed = s.ed();
    ASSERT_TRUE (PresetFile::save (s.processor, presetFolder().getChildFile ("Mix bus")).ok);
    ASSERT_TRUE (PresetFile::save (s.processor, presetFolder().getChildFile ("Vocal bus")).ok);
    learnOneMapping (s.processor);
    const auto broken = home.getChildFile ("Broken.kestrinepreset");
    ASSERT_TRUE (broken.replaceWithText ("<Kestrine"));

    // The menus are drawn with the editor's own look-and-feel, so the images look as the editor
    // shows them.
    auto& lnf = const_cast<LookAndFeel&> (ed.getLookAndFeel());
    for (const float scale : { 1.0f, 2.0f })
    {
        ed.setSize (juce::roundToInt (1480.0f * scale), juce::roundToInt (576.0f * scale));
        const int rowHeight = juce::roundToInt (28.0f * scale);
        // Names end in "@100" or "@200" after the scale.
        const auto suffix = "@" + juce::String (juce::roundToInt (scale * 100.0f));

        // A factory program ticked at the top level, the mouse on "Save preset…".
        s.processor.setCurrentProgram (2);
        writeImage (test::menuImage (ed.buildMainMenu (true), lnf, rowHeight, 8), "menu-main" + suffix);
        writeImage (test::menuImage (subMenu (ed.buildMainMenu (false), "Drums"), lnf, rowHeight), "menu-presets-group" + suffix);

        // Mix bus sorts before Vocal bus, so it holds the first user-file id and is ticked in
        // User.
        ed.chooseMainItem (Editor::firstUserPresetId); // Mix bus, ticked in User
        writeImage (test::menuImage (ed.buildMainMenu (false), lnf, rowHeight), "menu-presets" + suffix);
        writeImage (test::menuImage (subMenu (ed.buildMainMenu (false), "User"), lnf, rowHeight, 1), "menu-presets-user" + suffix);

        writeImage (test::menuImage (ed.buildMidiMenu(), lnf, rowHeight), "menu-midi" + suffix);
        writeImage (test::menuImage (ed.buildSettingsMenu(), lnf, rowHeight, 0), "menu-settings" + suffix);
        writeImage (test::menuImage (subMenu (ed.buildSettingsMenu(), "Window size"), lnf, rowHeight), "menu-window-size" + suffix);

        // Alerts take the window's scale when they open.
        ed.loadPresetFile (broken);
        ed.saveChosenFile (presetFolder().getChildFile ("Mix bus"));
        ed.showAbout();
        const auto alerts = ed.openAlerts();
        ASSERT_EQ (alerts.size(), 3);
        const char* const names[] = { "alert-not-loaded", "alert-replace", "alert-about" };
        for (int i = 0; i < alerts.size(); ++i)
        {
            writeImage (alerts[i]->createComponentSnapshot (alerts[i]->getLocalBounds()), names[i] + suffix);
            // Each alert is deleted after its image so the next scale starts with no alert open.
            delete alerts[i];
        }
    }
}

} // namespace tallowfen::hw
