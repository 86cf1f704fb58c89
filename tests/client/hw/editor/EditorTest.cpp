/*
 * Tests for the unit's editor: each test builds a Session, which is a processor plus the editor it
 * creates. Tests then either drive the editor directly or send MIDI through the processor, and
 * check window geometry, the tick timer, tooltips, the MIDI learn menus and PNG snapshots. The
 * helpers below find a face control by id, flatten a popup menu into rows that can be compared,
 * and write a snapshot at a window scale. Learn results reach the editor only when
 * midiLearn().timerCallback() runs, so the tests call it by hand after each block that carries a
 * controller.
 */
#include "EditorSession.h"
#include "HwEditor.h"
#include "HwProcessor.h"
#include "Snapshot.h"
#include "Unit.h"

#include <gtest/gtest.h>

namespace tallowfen::hw
{
namespace
{
    const juce::String enDash = juce::String::fromUTF8 ("\xe2\x80\x93");
    const juce::String leftArrow = juce::String::fromUTF8 ("\xe2\x86\x90");

    using test::runBlockWithCc;
    using test::Session;

    // Throws instead of returning null, so a mistyped id fails the test with the id in the message
    // rather than crashing on a null reference.
    const ControlSpec& control (const Editor& editor, const juce::String& id)
    {
        const auto* spec = editor.getFaceLayout().find (id);
        if (spec == nullptr)
            throw std::runtime_error (("no control " + id).toStdString());
        return *spec;
    }

    // One top-level popup entry as a value, so that a whole menu can be checked with a single
    // EXPECT_EQ.
    struct MenuItem
    {
        int id;
        juce::String text;
        bool enabled;
        bool operator== (const MenuItem& o) const { return id == o.id && text == o.text && enabled == o.enabled; }
    };

    // Flattens only the top level of the menu. Separators become id 0 "---" and section headers
    // become id 0 "# Text", and both are marked disabled whatever the item says.
    std::vector<MenuItem> itemsOf (const juce::PopupMenu& menu)
    {
        std::vector<MenuItem> items;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            if (item.isSeparator)
                items.push_back ({ 0, "---", false });
            else if (item.isSectionHeader)
                items.push_back ({ 0, "# " + item.text, false });
            else
                items.push_back ({ item.itemID, item.text, item.isEnabled });
        }
        return items;
    }

    // googletest finds this overload through argument-dependent lookup, so failed menu comparisons
    // print ids, texts and a disabled mark.
    void PrintTo (const MenuItem& m, std::ostream* os) { *os << m.id << " " << m.text << (m.enabled ? "" : " (disabled)"); }

    /** Writes the editor as the window shows it at a window scale. */
    void snapshotAt (Editor& editor, const juce::String& name, float scale)
    {
        // Scales the base size, so 0.75 on a 1480 x 576 base gives 1110 x 432.
        editor.setSize (juce::roundToInt ((float) editor.getBaseWidth() * scale), juce::roundToInt ((float) editor.getBaseHeight() * scale));
        const auto file = test::snapshotFolder().getChildFile (name + "@" + juce::String (juce::roundToInt (scale * 100.0f)) + ".png");
        // FileOutputStream appends to an existing file, so the old snapshot is removed first to
        // avoid a corrupt PNG.
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        // ASSERT_TRUE in a void helper returns only from the helper; the calling test goes on
        // running.
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (editor.snapshot (1.0f), out));
    }
} // namespace

TEST (Editor, OpensAt100PercentWithTheStripOpenAndScalesFrom75To200Percent)
{
    Session s;
    ASSERT_NE (s.editor, nullptr);
    EXPECT_TRUE (s.processor.hasEditor());
    auto& ed = *s.editor;

    EXPECT_TRUE ((bool) s.processor.getViewProperty ("displayOpen", true));
    EXPECT_TRUE (ed.isDisplayOpen());
    EXPECT_EQ (ed.shape(), Editor::Shape::oneU);
    EXPECT_EQ (ed.earCrop(), 0.0f);
    EXPECT_EQ (ed.getWidth(), 1480);
    EXPECT_EQ (ed.getHeight(), 576);
    EXPECT_FALSE (ed.isTimerRunning());

    auto* c = ed.getConstrainer();
    ASSERT_NE (c, nullptr);
    // The minimum is 75% of the 1480 x 576 base and the maximum is 200%.
    EXPECT_EQ (c->getMinimumWidth(), 1110);
    EXPECT_EQ (c->getMinimumHeight(), 432);
    EXPECT_EQ (c->getMaximumWidth(), 2960);
    EXPECT_EQ (c->getMaximumHeight(), 1152);
    EXPECT_DOUBLE_EQ (c->getFixedAspectRatio(), 1480.0 / 576.0);

    struct Case
    {
        int width;
        float content, ui;
    };

    // Each case gives a width with its expected content scale and look-and-feel scale. At 500 px,
    // below the constrainer's minimum, the content still scales by 500 / 1480 = 0.3378, but the UI
    // scale stops at 0.5.
    const Case cases[] = { { 1110, 0.75f, 0.75f }, { 2960, 2.0f, 2.0f }, { 500, 0.3378f, 0.5f }, { 1480, 1.0f, 1.0f } };

    for (const auto& k : cases)
    {
        // The height is taken from the fixed aspect ratio: 1110 * 576 / 1480 = 432.
        ed.setSize (k.width, juce::roundToInt ((float) k.width * 576.0f / 1480.0f));
        float sx = 0.0f, sy = 0.0f;
        // The content scale is read from the transform as the x distance between the images of
        // (0,0) and (1,0).
        ed.getContent().getTransform().transformPoint (sx, sy);
        float ux = 1.0f, uy = 0.0f;
        ed.getContent().getTransform().transformPoint (ux, uy);
        EXPECT_NEAR (ux - sx, k.content, 1.0e-4f) << k.width;
        EXPECT_NEAR (ed.getLookAndFeel().uiScale, k.ui, 1.0e-4f) << k.width;
        // Notices cover the whole editor in window pixels, while the content keeps its base bounds
        // and is scaled only by its transform.
        EXPECT_EQ (ed.getNotices().getBounds(), ed.getLocalBounds()) << k.width;
        EXPECT_EQ (ed.getContent().getBounds(), juce::Rectangle<int> (0, 0, 1480, 576)) << k.width;
        // The strip lives in content coordinates: the same rectangle at every scale.
        EXPECT_EQ (ed.getDisplayUnit()->getBounds(), juce::Rectangle<int> (24, 216, 1432, 306)) << k.width;
    }

    // Closing the strip keeps the scale and gives back the closed height.
    ed.setSize (1110, 432);
    ed.setDisplayOpen (false);
    EXPECT_EQ (ed.getWidth(), 1110);
    // At 75% the closed height of 192 px is 256 base pixels.
    EXPECT_EQ (ed.getHeight(), 192);
    EXPECT_FALSE (ed.getDisplayUnit()->isVisible());
    ed.setDisplayOpen (true);
    EXPECT_EQ (ed.getHeight(), 432);
}

TEST (Editor, PartsSitWhereTheLayoutPutsThem)
{
    Session s;
    auto& ed = *s.editor;

    EXPECT_EQ (ed.getMenuBar().getBounds(), juce::Rectangle<int> (0, 0, 1480, 52));
    EXPECT_EQ (ed.getFaceplate()->getBounds(), juce::Rectangle<int> (24, 70, 1432, 132));
    // With no ear crop there is no clipping component, so the faceplate sits directly in the
    // content.
    EXPECT_EQ (ed.getFaceplate()->getParentComponent(), &ed.getContent()); // no crop: no clip
    EXPECT_EQ (ed.getDisplayUnit()->getBounds(), juce::Rectangle<int> (24, 216, 1432, 306));
    EXPECT_TRUE (ed.getDisplayUnit()->isVisible());
    EXPECT_EQ (ed.getInfoBar().getBounds(), juce::Rectangle<int> (24, 536, 1432, 26));
    EXPECT_FALSE (ed.getNotices().isVisible());
    EXPECT_EQ (ed.getNotices().getParentComponent(), &ed); // never scaled with the content
    EXPECT_EQ (ed.getMenuBar().caption, "Console Bus Compressor");

    // A splash-screen child would be drawn over the faceplate.
    for (auto* child : ed.getChildren())
        EXPECT_EQ (dynamic_cast<juce::JUCESplashScreen*> (child), nullptr) << "nothing covers the faceplate";
}

TEST (Editor, TickRunsOnlyWhileShowing)
{
    Session s;
    auto& ed = *s.editor;
    juce::Component window;
    window.setSize (ed.getWidth(), ed.getHeight());
    window.addAndMakeVisible (ed);
    // The timer depends on actually being on screen, not only on having a parent.
    EXPECT_FALSE (ed.isTimerRunning()); // not on screen yet

    window.addToDesktop (0);
    window.setVisible (true);
    EXPECT_TRUE (ed.isTimerRunning());

    ed.setVisible (false);
    EXPECT_FALSE (ed.isTimerRunning());
    ed.setVisible (true);
    EXPECT_TRUE (ed.isTimerRunning());

    // Removing the editor from a showing window stops the tick as well.
    window.removeChildComponent (&ed);
    EXPECT_FALSE (ed.isTimerRunning());
}

TEST (Editor, DestructionCutsEveryLinkFromTheProcessor)
{
    Processor processor { kestrine::makeUnit() };
    processor.prepareToPlay (48000.0, 64);

    {
        // The editor lives only inside this scope, so the checks after the closing brace see the
        // processor after the editor has been destroyed.
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        EXPECT_TRUE ((bool) processor.midiLearn().onChange);
        // Set by hand so the test can show that destruction turns it off again.
        processor.taps().wantSamples = true; // as if a display wanted samples
    }

    EXPECT_FALSE ((bool) processor.midiLearn().onChange);
    EXPECT_FALSE (processor.taps().wantSamples.load());

    // MIDI learn may report changes after the editor has gone.
    processor.midiLearn().armFor ("threshold");
    // Controller 74, channel 1, value 10, delivered within one 64-sample block.
    runBlockWithCc (processor, 74, 1, 10);
    processor.midiLearn().timerCallback();
    EXPECT_EQ (processor.midiLearn().getState(), MidiLearn::State::learned);
}

TEST (Editor, TooltipsOfTheUnitsControls)
{
    Session s;
    auto& ed = *s.editor;

    const juce::String nl = "\n";
    struct Case
    {
        const char* control;
        juce::String tooltip;
    };

    // Each tooltip has up to three lines: "LABEL: value", a description, and a range line ending
    // with the double-click default. Stepped controls list their steps instead, the switch has no
    // range line, and unbound controls show only the label.
    const Case cases[] = {
        { "threshold", "THRESHOLD: 15.0" + nl + "Where compression starts: turn it down for more. -15 to +15 on the dial: the detector's -40 dB to -5 dB." + nl + "-15.0 " + enDash + " 15.0. Double-click for 15.0." },
        { "makeup", "MAKE-UP: 0.0 dB" + nl + "Gain after the compressor, to bring the level back up." + nl + "0.0 dB " + enDash + " 15.0 dB. Double-click for 0.0 dB." },
        { "attack", "ATTACK - mS: .1 ms" + nl + "How fast the compressor clamps down: fast catches transients, slow lets them punch through." + nl + ".1 ms / .3 ms / 1 ms / 3 ms / 10 ms / 30 ms." },
        { "ratio", "RATIO: 1.5:1" + nl + "How strongly the level over the threshold is reduced: 2:1 and 4:1 glue a mix, 10:1 limits." + nl + "1.5:1 / 2:1 / 3:1 / 4:1 / 5:1 / 10:1." },
        { "release", "RELEASE - S: .1 s" + nl + "How fast it lets go: short pumps with the beat, long holds the mix steady." + nl + ".1 s / .3 s / .6 s / 1.2 s / Auto." },
        { "comp_in", "COMPRESSOR IN: On" + nl + "Switches the unit in and out." },
        { "sc_in", "EXTERNAL SIDE-CHAIN IN" }, // bound to nothing
        { "gr", "dB COMPRESSION" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ed.tooltipFor (control (ed, c.control)), c.tooltip) << c.control;

    // The switch is worded for the unit: bypass on means the unit is off.
    s.processor.parameter (bypassId)->setValueNotifyingHost (1.0f);
    // Only the worded state changes; the description line stays the same.
    EXPECT_EQ (ed.tooltipFor (control (ed, "comp_in")), "COMPRESSOR IN: Off (bypassed)" + nl + "Switches the unit in and out.");

    // Controls the strip makes for itself: no label falls back to the parameter's name; a view
    // control names the chosen entry; a toggle has no range line.
    ControlSpec mix;
    mix.id = "advanced.mix";
    mix.param = "mix";
    // Without a label the first line falls back to the parameter's own name, "Mix".
    EXPECT_EQ (ed.tooltipFor (mix), "Mix: 100 %" + nl + "Blends the compressed signal with the dry input, for parallel compression." + nl + "0 % " + enDash + " 100 %. Double-click for 100 %.");

    ControlSpec turbo;
    turbo.id = "advanced.turbo";
    turbo.param = "turbo";
    turbo.label = "TURBO";
    EXPECT_EQ (ed.tooltipFor (turbo), "TURBO: Off" + nl + "Links the two channels' detectors and moves the sidechain filter and mid band: a tighter, more aggressive grip.");

    ControlSpec view;
    view.id = "meterMode";
    view.param = "view:meterMode";
    view.label = "METER";
    view.labels = { "GR", "IN", "OUT" };
    // A "view:" parameter reads the view property and names the label at that index.
    EXPECT_EQ (ed.tooltipFor (view), "METER: GR");
    s.processor.setViewProperty ("meterMode", 2);
    EXPECT_EQ (ed.tooltipFor (view), "METER: OUT");
    s.processor.setViewProperty ("meterMode", 7);
    // Index 7 is outside the three labels, so only the label is shown, without a colon.
    EXPECT_EQ (ed.tooltipFor (view), "METER");
}

TEST (Editor, LearnFlowFromArmingToForgetting)
{
    Session s;
    auto& ed = *s.editor;
    auto& learn = s.processor.midiLearn();
    const auto& threshold = control (ed, "threshold");

    // Item ids: 1 arms learn, 2 shows or forgets the mapping, 3 clears all mappings, and 4 is
    // cancel, which takes item 1's place while armed. Items 2 and 3 are disabled while nothing is
    // mapped.
    EXPECT_EQ (itemsOf (ed.learnMenuFor (threshold)),
               (std::vector<MenuItem> { { 0, "# THRESHOLD", false }, { 1, "MIDI Learn", true }, { 2, "No MIDI controller mapped", false }, { 0, "---", false }, { 3, "Clear all MIDI mappings", false } }));

    ed.chooseLearnItem (threshold, Editor::learnItem);
    EXPECT_EQ (ed.armedParam(), "threshold");
    EXPECT_EQ (ed.learnBanner(), "Move a MIDI controller for THRESHOLD");
    // The bar signature ends with the banner, so a banner change is enough to make the bar redraw.
    EXPECT_TRUE (ed.barSignature().endsWith ("|Move a MIDI controller for THRESHOLD"));
    EXPECT_EQ (itemsOf (ed.learnMenuFor (threshold))[1], (MenuItem { 4, "Cancel MIDI Learn", true }));

    runBlockWithCc (s.processor, 74, 1, 100);
    // Until this call the captured controller stays pending and the editor still shows the armed
    // state.
    learn.timerCallback(); // completes the learn and reports it to the editor

    EXPECT_EQ (ed.armedParam(), "");
    EXPECT_EQ (ed.learnBanner(), "THRESHOLD " + leftArrow + " CC 74 (channel 1)");
    EXPECT_EQ (itemsOf (ed.learnMenuFor (threshold)),
               (std::vector<MenuItem> { { 0, "# THRESHOLD", false }, { 1, "MIDI Learn", true }, { 2, "Forget CC 74 (channel 1)", true }, { 0, "---", false }, { 3, "Clear all MIDI mappings", true } }));

    ed.chooseLearnItem (threshold, Editor::forgetItem);
    EXPECT_TRUE (learn.getMappings().isEmpty());

    // A control without a parameter has no learn menu, and clicks in learn mode do nothing.
    const auto& scIn = control (ed, "sc_in");
    // A control with no parameter gets an empty menu rather than disabled items.
    EXPECT_EQ (ed.learnMenuFor (scIn).getNumItems(), 0);
    learn.setLearnMode (true);
    // In learn mode a click on a parameterless control arms nothing and leaves the last learn
    // banner in place.
    ed.learnClicked (scIn);
    EXPECT_EQ (ed.armedParam(), "");
    EXPECT_EQ (ed.learnBanner(), "THRESHOLD " + leftArrow + " CC 74 (channel 1)"); // still within 2.5 s

    // In learn mode a click arms; cancelling falls back to the learn-mode prompt.
    ed.learnClicked (control (ed, "makeup"));
    EXPECT_EQ (ed.learnBanner(), "Move a MIDI controller for MAKE-UP");
    // Cancelling returns learn to idle, but learn mode itself stays on, so the banner goes back to
    // the mode's prompt.
    ed.chooseLearnItem (control (ed, "makeup"), Editor::cancelItem);
    EXPECT_EQ (learn.getState(), MidiLearn::State::idle);
    EXPECT_EQ (ed.learnBanner(), "MIDI Learn: click a control, then move a controller");
}

TEST (Editor, CaptureWithNothingArmedOutsideLearnModeIsDropped)
{
    Session s;
    auto& learn = s.processor.midiLearn();

    // startLearn is called with no parameter armed and learn mode off, so the captured controller
    // has nowhere to go.
    learn.startLearn();
    runBlockWithCc (s.processor, 20, 3, 64);
    learn.timerCallback();

    EXPECT_EQ (learn.getState(), MidiLearn::State::idle);
    EXPECT_TRUE (learn.getMappings().isEmpty());
}

TEST (Editor, InfoBarShowsTheDefaultSentenceAndTheHoveredKey)
{
    Session s;
    auto& ed = *s.editor;
    // The info bar stays empty until something is hovered.
    EXPECT_EQ (ed.getInfoBar().text, "");

    // What the tick puts in the info bar when the mouse rests on a key.
    ed.getMenuBar().mouseMove (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(),
                                                 ed.getMenuBar().keyArea ("SETTINGS").getCentre(),
                                                 {},
                                                 0.0f,
                                                 0.0f,
                                                 0.0f,
                                                 0.0f,
                                                 0.0f,
                                                 &ed.getMenuBar(),
                                                 &ed.getMenuBar(),
                                                 juce::Time::getCurrentTime(),
                                                 {},
                                                 juce::Time::getCurrentTime(),
                                                 1,
                                                 false));
    // infoTextUnder reads the tooltip that the hover set on the menu bar; the text is already a
    // single line.
    EXPECT_EQ (UiTick::infoTextUnder (&ed.getMenuBar(), ed), "Settings: window size, MIDI, notices, about");
}

TEST (Editor, SnapshotsAtTheSmallestOpeningAndLargestWindowScales)
{
    for (const float scale : { 0.75f, 1.0f, 2.0f })
    {
        // Each scale uses a fresh session, so each snapshot starts from the editor's opening
        // state.
        Session s;
        snapshotAt (*s.editor, "editor", scale);
    }

    // Learn armed, a key hovered, B selected and a help text in the info bar.
    Session s;
    auto& ed = *s.editor;
    s.processor.selectCompareSlot (Processor::Slot::B);
    ed.chooseLearnItem (control (ed, "threshold"), Editor::learnItem);
    // Newlines become three spaces, which puts the multi-line tooltip on one line the way the info
    // bar shows hovered text.
    ed.getInfoBar().text = ed.tooltipFor (control (ed, "threshold")).replace ("\n", "   ");
    snapshotAt (ed, "editor-learning", 1.0f);
}

TEST (Editor, TraySnapshots)
{
    for (const bool portrait : { false, true })
    {
        Editor::Tray tray;
        tray.portrait = portrait;
        // A landscape rack tray of 1152 x 388 and a portrait tray of 320 x 636, each written at
        // scale 1.
        tray.setSize (portrait ? 320 : 1152, portrait ? 636 : 388);
        EXPECT_TRUE (test::writeSnapshot (tray, portrait ? "tray-portrait" : "tray-rack", 1.0f).existsAsFile());
    }
}

} // namespace tallowfen::hw
