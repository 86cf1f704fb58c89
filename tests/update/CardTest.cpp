/*
 * Drives the update checker and its overlay card through each state and checks the texts, the
 * layout, the transitions and which download page opens. Each test builds a test::Host whose
 * checker uses quiet seams. A job started by checkNow or startDownload is dropped at once with
 * stopJob. The test then calls the result methods (checkFinished, downloadVerifying,
 * downloadVerified, installerChecked) directly, as a finished job would. States are the integers
 * the rows use: 0 with the card hidden, then 1 checking, 2 up to date, 3 available, 4 downloading,
 * 5 verifying, 6 ready to install, 7 installer opened and 8 failed. Only the launcher paths run a
 * real process, and its result arrives through the message loop.
 */
#include "CheckerTestSupport.h"
#include "HwEditor.h"
#include "HwProcessor.h"
#include "Snapshot.h"
#include "Unit.h"
#include "UpdateOverlay.h"

#include <gtest/gtest.h>

using namespace tallowfen::update;
using test::Host;

namespace
{

// Appended to the titles and status lines that describe work still in progress.
const juce::String ellipsis = juce::String::fromUTF8 ("\xe2\x80\xa6");
constexpr int deadlineMs = 5000;
constexpr int settleMs = 200; // long enough for a queued result to arrive

// An address no test may reach: refused by the address rule before any request.
const juce::String refusedUrl = "https://elsewhere.example/hello";

// Seams for a macOS build whose launcher is a shell exiting with *exitCode.
UpdateChecker::Seams macSeams (std::shared_ptr<int> exitCode)
{
    // Starts from quietSeams and replaces only the platform key and the launcher.
    auto s = test::quietSeams();
    s.platformKey = "mac-universal";
    // The lambda keeps the shared_ptr and reads *exitCode only when the launcher runs, so a row's
    // launcherExit decides whether opening the installer succeeds. The launcher's arguments are
    // ignored.
    s.launcher = [exitCode] (const juce::StringArray&)
    { return startProcess ({ "/bin/sh", "-c", "exit " + juce::String (*exitCode) }); };
    return s;
}

std::shared_ptr<InstallerFile> installerFile (const test::PrivateTemp& temp)
{
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
    // returning void. A null file is therefore reported here and then fails wherever it is used.
    auto f = test::heldInstaller (temp.folder);
    EXPECT_NE (f, nullptr);
    return f;
}

// Brings a checker to state (1 to 8) through the same calls jobs and buttons make; the jobs it
// starts reach nothing and are dropped before a synthetic result stands in for theirs.
void driveTo (UpdateChecker& c, int state, const std::shared_ptr<InstallerFile>& file, CheckResult result = test::availableResult (refusedUrl))
{
    // Every path starts by checking and dropping that job at once, so no live check result can
    // arrive later and override the result given below.
    c.checkNow();
    c.stopJob();

    if (state == UpdateChecker::checking)
        return;

    // Only the verdict kind changes. The rest of the result is the same as the one that leads to
    // state 3.
    if (state == UpdateChecker::noUpdate)
        result.verdict.kind = Verdict::upToDate;

    // Failed is reached through hashRefused, without any checkFinished, so the result argument
    // plays no part in this state.
    if (state == UpdateChecker::failed)
    {
        c.hashRefused();
        return;
    }

    c.checkFinished (result);

    // Covers states 2 and 3, which both settle on checkFinished alone.
    if (state <= UpdateChecker::updateAvailable)
        return;

    c.startDownload();
    c.stopJob();

    if (state == UpdateChecker::downloading)
        return;

    // After startDownload the state is 4. downloadVerifying moves it to 5 and downloadVerified to
    // 6, as the Transitions rows show.
    c.downloadVerifying();

    if (state == UpdateChecker::verifying)
        return;

    c.downloadVerified (file);

    // State 7 needs a live launch. openInstaller moves back to verifying, its job is dropped, and
    // installerChecked with true starts the launcher. The pump waits for the launcher's result,
    // which with exit 0 ends in 7.
    if (state == UpdateChecker::installerOpened)
    {
        c.openInstaller();
        c.stopJob();
        c.installerChecked (file->file, true);
        test::pumpUntil ([&]
                         { return c.getState() != UpdateChecker::verifying; },
                         deadlineMs);
    }
}

} // namespace

TEST (UpdateCard, Transitions)
{
    // Each step is one action on the checker or the card. The number paired with it in a row is
    // the state expected right after that step.
    enum Step
    {
        check, // "Check for updates…"
        drop, // the running job is dropped so a synthetic result can stand in
        upToDate, // check results
        available,
        failedCheck,
        primary, // buttons and keys
        secondary,
        escape,
        otherKey,
        clickDimmed,
        hideCard,
        verifying, // download and installer job results
        verified,
        accepted,
        refused,
        pump // the message loop runs: queued results of live jobs arrive
    };

    struct Row
    {
        const char* name;
        std::vector<std::pair<Step, int>> steps; // step and the state after it
        // The exit status that the macSeams launcher returns for this row. Only "launcher fails"
        // sets 1, and that row ends in 8.
        int launcherExit = 0;
    };

    // Example trace for "download, verify, open": available gives 3, and primary starts a
    // download, giving 4. After the drop, verifying gives 5 and verified gives 6. Primary opens
    // the installer and goes back to 5, accepted stays at 5, and the pump delivers the launcher's
    // exit 0, giving 7. A last primary (OK) closes the card, giving 0.
    const Row rows[] = {
        { "up to date, Escape closes", { { check, 1 }, { drop, 1 }, { upToDate, 2 }, { escape, 0 } } },
        { "up to date, OK closes", { { check, 1 }, { drop, 1 }, { upToDate, 2 }, { primary, 0 } } },
        { "check failed", { { check, 1 }, { drop, 1 }, { failedCheck, 8 }, { secondary, 0 } } },
        { "download, verify, open",
          { { check, 1 }, { drop, 1 }, { available, 3 }, { primary, 4 }, { drop, 4 }, { verifying, 5 }, { verified, 6 }, { primary, 5 }, { drop, 5 }, { accepted, 5 }, { pump, 7 }, { primary, 0 } } },
        { "launcher fails", { { check, 1 }, { drop, 1 }, { available, 3 }, { primary, 4 }, { drop, 4 }, { verifying, 5 }, { verified, 6 }, { primary, 5 }, { drop, 5 }, { accepted, 5 }, { pump, 8 } }, 1 },
        { "re-check refuses", { { check, 1 }, { drop, 1 }, { available, 3 }, { primary, 4 }, { drop, 4 }, { verifying, 5 }, { verified, 6 }, { primary, 5 }, { drop, 5 }, { refused, 8 } } },
        { "later", { { check, 1 }, { drop, 1 }, { available, 3 }, { secondary, 0 } } },
        { "ready, later", { { check, 1 }, { drop, 1 }, { available, 3 }, { primary, 4 }, { drop, 4 }, { verifying, 5 }, { verified, 6 }, { escape, 0 } } },
        // A stopped job's queued result never arrives.
        { "Cancel in 1", { { check, 1 }, { secondary, 0 }, { pump, 0 } } },
        { "Escape in 1", { { check, 1 }, { escape, 0 }, { pump, 0 } } },
        { "Cancel in 4", { { check, 1 }, { drop, 1 }, { available, 3 }, { primary, 4 }, { secondary, 0 }, { pump, 0 } } },
        { "Escape in 4", { { check, 1 }, { drop, 1 }, { available, 3 }, { primary, 4 }, { escape, 0 }, { pump, 0 } } },
        // The refused address's result arrives: the download was not replaced.
        { "check in 4 only shows the card",
          { { check, 1 }, { drop, 1 }, { available, 3 }, { primary, 4 }, { hideCard, 4 }, { check, 4 }, { pump, 8 } } },
        { "Escape in 5", { { check, 1 }, { drop, 1 }, { available, 3 }, { primary, 4 }, { drop, 4 }, { verifying, 5 }, { escape, 5 } } },
        { "dimmed area and keys", { { check, 1 }, { drop, 1 }, { available, 3 }, { clickDimmed, 3 }, { otherKey, 3 } } },
        { "new check after failure", { { check, 1 }, { drop, 1 }, { failedCheck, 8 }, { check, 1 } } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        test::PrivateTemp temp;
        const auto file = installerFile (temp);
        // Each row gets a fresh temp folder, installer file, host and exit value, so no state
        // carries over from one row to the next.
        Host host (1480, 576, macSeams (std::make_shared<int> (row.launcherExit)));
        auto& c = *host.checker;

        for (const auto& [step, expected] : row.steps)
        {
            switch (step)
            {
                case check:
                    c.checkNow();
                    break;
                case drop:
                    c.stopJob();
                    break;
                case upToDate:
                {
                    auto r = test::availableResult (refusedUrl);
                    r.verdict.kind = Verdict::upToDate;
                    c.checkFinished (r);
                    break;
                }
                case available:
                    c.checkFinished (test::availableResult (refusedUrl));
                    break;
                case failedCheck:
                    c.checkFinished (CheckResult::failure ("No answer."));
                    break;
                case primary:
                    host.overlay().primary.onClick();
                    break;
                case secondary:
                    host.overlay().secondary.onClick();
                    break;
                case escape:
                    // keyPressed must return true: the card consumes Escape as well as acting on
                    // it.
                    EXPECT_TRUE (host.overlay().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
                    break;
                case otherKey:
                    // Command-z, space, return and a plain letter must all be consumed by the card
                    // while it is shown, even in a state where they trigger nothing.
                    for (const auto& key : { juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0), juce::KeyPress (juce::KeyPress::spaceKey), juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress ('a') })
                        EXPECT_TRUE (host.overlay().keyPressed (key)) << "a key reached what lies under the card";
                    break;
                case clickDimmed:
                {
                    // The point (20, 20) lies outside the card, yet the overlay itself must be the
                    // component found there, so a click on the dimmed area never reaches the
                    // editor.
                    const juce::Point<int> outside { 20, 20 };
                    ASSERT_FALSE (host.overlay().getCard().contains (outside));
                    EXPECT_EQ (host.owner.getComponentAt (outside), &host.overlay()) << "the dimmed area lets a click through";
                    break;
                }
                case hideCard:
                    host.overlay().setVisible (false);
                    break;
                case verifying:
                    c.downloadVerifying();
                    break;
                case verified:
                    c.downloadVerified (file);
                    break;
                case accepted:
                    c.installerChecked (file->file, true);
                    break;
                case refused:
                    c.installerChecked (file->file, false);
                    break;
                // When a live result must arrive, the wait may run up to deadlineMs. For an
                // expected 0 only the short settleMs bound applies, leaving time for a wrongly
                // queued result to show up before the check below.
                case pump:
                    test::pumpUntil ([&]
                                     { return c.getState() == expected; },
                                     expected == 0 ? settleMs : deadlineMs);
                    break;
            }

            EXPECT_EQ (c.getState(), expected) << "after step " << step;
            // hideCard hides the overlay directly while the state stays at 4, so visibility is not
            // compared after that step.
            if (step != hideCard)
                EXPECT_EQ (host.overlay().isVisible(), expected != 0) << "after step " << step;
        }
    }
}

TEST (UpdateCard, TextsOfEveryState)
{
    struct Row
    {
        int state;
        juce::String title, body, primary, secondary;
    };

    // The product name that the nameless pass replaces with "this plug-in" in titles and bodies.
    const juce::String name = "TF-RK Bus Comp";
    // An empty button text means the button is hidden, which the isVisible checks below require.
    const Row rows[] = {
        { 1, "Checking for updates" + ellipsis, "Asking the Tallowfen update server for the latest version.", "", "Cancel" },
        { 2, "You're up to date (1.0.1)", "There is no newer version of TF-RK Bus Comp.", "OK", "" },
        { 3, "Version 1.0.2 is available", "You have 1.0.1. What's new:", "Download and install", "Later" },
        { 4, "Downloading TF-RK Bus Comp 1.0.2" + ellipsis, "You can keep working while it downloads.", "", "Cancel" },
        { 5, "Checking the download" + ellipsis, "Making sure it is exactly the signed release.", "", "" },
        { 6, "Close your DAW to finish", "The installer opens next. Save your session and quit your DAW (and any other app using TF-RK Bus Comp) before "
                                         "you click Install -- a plug-in that is in use cannot be replaced.",
          "Open the installer",
          "Later" },
        { 7, "The installer is open", "Save your work, close your DAW, then follow the installer's steps. TF-RK Bus Comp 1.0.2 is ready the next time "
                                      "you open your DAW.",
          "OK",
          "" },
        { 8, "The download could not be verified", "It did not match the signed update information, so it was deleted and not opened. Try again, or get the "
                                                   "installer from the download page.",
          "Open download page",
          "Close" },
    };

    // The second pass clears the release name. For example, state 4's title must then read
    // "Downloading this plug-in 1.0.2" and state 2's body "There is no newer version of this
    // plug-in.". Button labels are never changed by this swap.
    for (const bool nameless : { false, true })
        for (const auto& row : rows)
        {
            SCOPED_TRACE (juce::String (row.state) + (nameless ? " nameless" : ""));
            test::PrivateTemp temp;
            Host host (1480, 576, macSeams (std::make_shared<int> (0)));
            auto result = test::availableResult (refusedUrl);
            if (nameless)
                result.verdict.release.name = {};
            // Each row gets a fresh host and installer file. For state 7 the macSeams launcher
            // exits 0, so the launch succeeds.
            driveTo (*host.checker, row.state, installerFile (temp), result);
            ASSERT_EQ (host.checker->getState(), row.state);

            const auto swap = [&] (const juce::String& s)
            { return nameless ? s.replace (name, "this plug-in") : s; };
            auto& o = host.overlay();
            EXPECT_EQ (o.title.getText(), swap (row.title));
            EXPECT_EQ (o.body.getText(), swap (row.body));
            EXPECT_EQ (o.primary.getButtonText(), row.primary);
            EXPECT_EQ (o.secondary.getButtonText(), row.secondary);
            EXPECT_EQ (o.primary.isVisible(), row.primary.isNotEmpty());
            EXPECT_EQ (o.secondary.isVisible(), row.secondary.isNotEmpty());
            // The notes show only in state 3. The bar and the status line show only while
            // downloading or verifying.
            EXPECT_EQ (o.notes.isVisible(), row.state == 3);
            EXPECT_EQ (o.bar.isVisible(), row.state == 4 || row.state == 5);
            EXPECT_EQ (o.status.isVisible(), row.state == 4 || row.state == 5);
        }
}

TEST (UpdateCard, NotesVersionAndSystemTexts)
{
    test::PrivateTemp temp;
    {
        Host host;
        auto result = test::availableResult (refusedUrl);
        result.verdict.release.notes = {};
        // Stops at state 3, so no installer file is needed and an empty pointer is passed.
        driveTo (*host.checker, 3, {}, result);
        EXPECT_EQ (host.overlay().notes.getText(), "(No release notes.)");
    }
    {
        // Refused before any job starts: straight to 8, never through 1.
        Host host;
        // A checker of its own, built with version "1.0.1a". That version does not parse, so
        // checkNow fails at once.
        UpdateChecker own ("Kestrine", "1.0.1a", &host.owner, nullptr, test::quietSeams());
        own.checkNow();
        EXPECT_EQ (own.getState(), UpdateChecker::failed);
        EXPECT_EQ (own.getOverlay()->title.getText(), "Couldn't check for updates");
        EXPECT_EQ (own.getOverlay()->body.getText(), "This build's version (1.0.1a) is not a version number.");
    }

    struct Row
    {
        const char* platform;
        const char* os; // nullptr: unknown
        int kind;
        juce::String title, body;
    };

    // Each row passes a platform key and an OS version straight to checked. A null os becomes
    // nullopt, and the body then leaves out the computer's version, as the macOS row shows. The
    // noProduct row leaves the release unset, so its body says "this plug-in".
    const Row rows[] = {
        { "win-x64", "8.1", Verdict::osTooOld, "Version 1.0.2 needs a newer Windows", "It needs Windows 10 or later, and this computer has 8.1. The version you have keeps working." },
        { "mac-universal", nullptr, Verdict::osTooOld, "Version 1.0.2 needs a newer macOS", "It needs macOS 10 or later. The version you have keeps working." },
        { "mac-universal", "14.2", Verdict::noInstaller, "Version 1.0.2 is available", "There is no installer for macOS in this update yet. Please get it from the download page." },
        { "win-x64", "10", Verdict::noProduct, "You're up to date (1.0.1)", "There is no newer version of this plug-in." },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.title);
        Host host;
        // checkNow followed by stopJob leaves the checker in state 1 with no job running, so
        // checked is the only result it ever sees.
        host.checker->checkNow();
        host.checker->stopJob();
        Verdict v;
        v.kind = row.kind;
        if (row.kind != Verdict::noProduct)
        {
            v.release.name = "TF-RK Bus Comp";
            v.release.version = *Version::parse ("1.0.2");
            v.installer.min_os = "10";
        }
        host.checker->checked (v, row.platform, row.os == nullptr ? std::nullopt : Version::parse (row.os));
        EXPECT_EQ (host.overlay().title.getText(), row.title);
        EXPECT_EQ (host.overlay().body.getText(), row.body);
    }
}

TEST (UpdateCard, ProgressTexts)
{
    test::PrivateTemp temp;
    Host host;
    // The download's total is 10,000,000 bytes and the card shows it as 10.0 MB. A report of
    // 2,500,000 bytes therefore reads 2.5 MB, 25 % and a bar value of 0.25.
    driveTo (*host.checker, 4, {}, test::availableResult (refusedUrl, 10000000));
    auto& o = host.overlay();

    // Before any report.
    EXPECT_EQ (o.status.getText(), "0.0 of 10.0 MB");
    EXPECT_EQ (o.bar.text(), "0%");

    host.checker->downloadProgress (2500000);
    EXPECT_EQ (o.status.getText(), "2.5 of 10.0 MB");
    EXPECT_EQ (o.bar.text(), "25%");
    EXPECT_DOUBLE_EQ (o.bar.value, 0.25);

    host.checker->downloadVerifying();
    EXPECT_EQ (o.status.getText(), "Checking size and checksum" + ellipsis);
    // Once verifying starts, the status text changes, the bar value drops below zero and the bar
    // shows no text.
    EXPECT_LT (o.bar.value, 0.0) << "the bar is not busy";
    EXPECT_EQ (o.bar.text(), "");
}

TEST (UpdateCard, Layout)
{
    struct Row
    {
        int w, h, state;
        int cardX, cardWidth;
    };

    // The card is 460 wide and centred, so on a 1480-wide owner it sits at (1480 - 460) / 2 = 510.
    // On a 200-wide owner it shrinks to 168 = 200 - 2 * 16 and sits at x 16.
    const Row rows[] = {
        { 1480, 256, 1, 510, 460 },
        { 1480, 256, 3, 510, 460 },
        { 1480, 256, 4, 510, 460 },
        { 1480, 256, 6, 510, 460 },
        { 1480, 576, 1, 510, 460 },
        { 1480, 576, 3, 510, 460 },
        { 1480, 576, 4, 510, 460 },
        { 1480, 576, 8, 510, 460 },
        { 200, 120, 3, 16, 168 },
        { 200, 120, 4, 16, 168 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.w) + " x " + juce::String (row.h) + " state " + juce::String (row.state));
        test::PrivateTemp temp;
        Host host (row.w, row.h);
        driveTo (*host.checker, row.state, installerFile (temp));
        auto& o = host.overlay();
        const auto card = o.getCard();

        EXPECT_EQ (o.getBounds(), host.owner.getLocalBounds());
        EXPECT_EQ (card.getX(), row.cardX);
        EXPECT_EQ (card.getWidth(), row.cardWidth);
        // The card may be at most 32 px shorter than the owner, and it is centred vertically using
        // integer halves.
        EXPECT_LE (card.getHeight(), row.h - 32);
        EXPECT_EQ (card.getCentreY(), row.h / 2 - card.getHeight() / 2 + card.getHeight() / 2);

        // The button positions below assume the 460-wide card at x 510, so narrow rows stop here.
        if (row.w < 492)
            continue;

        // Buttons: 34 high on the content's bottom, the primary at its right end, the secondary
        // 10 px left of where the primary starts (or would end).
        const int contentRight = card.getRight() - 22;
        // 510 + 460 - 22 = 948: the content ends 22 px inside the card's right edge.
        EXPECT_EQ (contentRight, 948);
        for (auto* b : { &o.primary, &o.secondary })
            if (b->isVisible())
            {
                EXPECT_EQ (b->getHeight(), 34);
                EXPECT_EQ (b->getBottom(), card.getBottom() - 22);
            }

        if (o.primary.isVisible())
        {
            EXPECT_EQ (o.primary.getRight(), 948);
            if (o.secondary.isVisible())
                EXPECT_EQ (o.secondary.getRight(), o.primary.getX() - 10);
        }
        else
        {
            // With no primary, the secondary ends at 948 - 10 = 938.
            EXPECT_EQ (o.secondary.getRight(), 938) << "the lone Cancel";
        }

        // Nothing leaves the card.
        for (auto* child : o.getChildren())
            if (child->isVisible() && child != &o.bar)
                EXPECT_TRUE (card.contains (child->getBounds())) << child->getComponentID() << " " << child->getBounds().toString();
    }

    // The window follows the owner.
    test::PrivateTemp temp;
    Host host (1480, 256);
    driveTo (*host.checker, 3, {});
    // Resizing the owner while the card is shown must give the overlay the new bounds and centre
    // the card again.
    host.owner.setSize (1480, 576);
    EXPECT_EQ (host.overlay().getBounds(), host.owner.getLocalBounds());
    EXPECT_EQ (host.overlay().getCard().getY(), 576 / 2 - host.overlay().getCard().getHeight() / 2);
}

// The card over the editor in every state, at 100 % and 200 %, for a person to look at.
TEST (UpdateCard, Snapshots)
{
    // For each state, a fresh processor and editor are built, and the editor's own checker is
    // given macSeams with launcher exit 0.
    for (int state = 1; state <= 8; ++state)
    {
        test::PrivateTemp temp;
        tallowfen::hw::Processor processor { kestrine::makeUnit() };
        std::unique_ptr<tallowfen::hw::Editor> editor { dynamic_cast<tallowfen::hw::Editor*> (processor.createEditor()) };
        ASSERT_NE (editor, nullptr);
        auto& checker = editor->getUpdateChecker();
        checker.setSeams (macSeams (std::make_shared<int> (0)));

        // Ten megabytes where the card shows the size; elsewhere the held file's own five bytes,
        // which the installer check before opening (state 7) must find.
        auto result = test::availableResult (refusedUrl, state == UpdateChecker::downloading ? 10000000 : 5);
        result.verdict.release.notes = "Smoother release of the detector at high ratios.\nThe VU meter's needle settles faster.\n"
                                       "Presets load without a click.";
        driveTo (checker, state, installerFile (temp), result);
        // The downloading snapshot shows progress partway through, 2.5 of 10.0 MB, rather than the
        // empty start.
        if (state == 4)
            checker.downloadProgress (2500000);
        ASSERT_EQ (checker.getState(), state);

        // Each state is written at scale 1 and scale 2. The test only checks that each file
        // exists.
        for (const float scale : { 1.0f, 2.0f })
            EXPECT_TRUE (tallowfen::test::writeSnapshot (*editor, "update_card_" + juce::String (state), scale).existsAsFile());

        editor.reset();
    }
}

// A launcher that does not answer in time is a failure, and the card keeps running meanwhile.
TEST (UpdateCard, TheLaunchWaitIsBoundedAndDoesNotBlock)
{
    test::PrivateTemp temp;
    auto seams = test::quietSeams();
    seams.platformKey = "mac-universal";
    // sleep keeps the launcher running for seven seconds, so the checker has to give up after
    // launchWaitMs instead of seeing an exit.
    seams.launcher = [] (const juce::StringArray&)
    { return startProcess ({ "/bin/sleep", "7" }); };
    Host host (1480, 576, seams);
    auto& c = *host.checker;
    const auto file = installerFile (temp);
    driveTo (c, UpdateChecker::readyToInstall, file);

    c.openInstaller();
    c.stopJob();
    const auto start = juce::Time::getMillisecondCounter();
    // installerChecked with true starts the launcher and must return at once. The check below
    // bounds the time it took to half of launchWaitMs.
    c.installerChecked (file->file, true);
    // A message thread that waited for the launcher would have waited out all of the launch wait.
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, (juce::uint32) UpdateChecker::launchWaitMs / 2)
        << "the message thread waited for the launcher";

    bool ran = false;
    // A callback queued and run while the state is still verifying shows that the message loop
    // keeps turning during the launch wait.
    juce::MessageManager::callAsync ([&ran]
                                     { ran = true; });
    ASSERT_TRUE (test::pumpUntil ([&]
                                  { return ran; },
                                  deadlineMs));
    EXPECT_EQ (c.getState(), UpdateChecker::verifying);

    // Waits up to launchWaitMs plus deadlineMs. The state must not leave verifying before
    // launchWaitMs has passed, and it must end in failed with a body that says where the installer
    // was saved.
    ASSERT_TRUE (test::pumpUntil ([&]
                                  { return c.getState() != UpdateChecker::verifying; },
                                  UpdateChecker::launchWaitMs + deadlineMs));
    EXPECT_GE (juce::Time::getMillisecondCounter() - start, (juce::uint32) UpdateChecker::launchWaitMs);
    EXPECT_EQ (c.getState(), UpdateChecker::failed);
    EXPECT_TRUE (host.overlay().body.getText().startsWith ("macOS would not open the installer. It is saved at "));
}

// "Open download page": the release's own page when it is https on an allowed host (the
// manifest's or the maker's) and free of what a command line could read as its own, exactly as
// written; else the maker's site. Then the card closes.
TEST (UpdateCard, DownloadPage)
{
    const juce::String maker = "https://maker.example/";
    const juce::String listed = "https://www.tallowfen.example/";

    struct Row
    {
        juce::String page, opened;
    };

    // The first three rows open exactly as written: the listed host, the maker's host with a query
    // and a fragment, and a percent-encoded path. The rest fall back to the maker's site: empty,
    // plain http, other schemes, an unlisted host, an explicit port, a command substitution and a
    // very long path.
    std::vector<Row> rows {
        { listed + "kestrine/1.0.2", listed + "kestrine/1.0.2" },
        { "https://maker.example/kestrine?from=card#top", "https://maker.example/kestrine?from=card#top" },
        { listed + "kestrine%201.0.2?a=%24", listed + "kestrine%201.0.2?a=%24" },
        { "", maker },
        { "http://www.tallowfen.example/kestrine", maker },
        { "javascript:alert(1)", maker },
        { "file:///etc/passwd", maker },
        { "https://unlisted.example/kestrine", maker },
        { "https://www.tallowfen.example:8443/kestrine", maker },
        { listed + "$(touch pwned)", maker },
        { listed + juce::String::repeatedString ("a", 4096), maker },
    };

    // Each of these characters, placed raw inside an otherwise acceptable path, sends the click to
    // the maker's site instead.
    for (const auto* c : { " ", "\t", "\n", "\r", "\"", "'", "$", "`", ";", "|", "&", "<", ">", "(", ")", "{", "}" })
        rows.push_back ({ listed + "kestrine" + c + "1.0.2", maker });

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.page.substring (0, 80));
        test::PrivateTemp temp;
        juce::StringArray opened;
        auto seams = test::quietSeams();
        seams.makerSite = maker;
        // Records each URL instead of opening a browser, so the test can compare exactly what
        // would have been opened.
        seams.openBrowser = [&opened] (const juce::URL& url)
        { opened.add (url.toString (true)); };
        Host host (1480, 576, seams);
        auto result = test::availableResult (refusedUrl);
        // The listed host is added to the allowed hosts. The noInstaller verdict leaves the
        // checker failed after checkFinished, with the primary button opening the download page.
        result.allowedHosts.add ("www.tallowfen.example");
        result.verdict.kind = Verdict::noInstaller;
        result.verdict.release.page = row.page;
        driveTo (*host.checker, UpdateChecker::updateAvailable, {}, result);
        ASSERT_EQ (host.checker->getState(), UpdateChecker::failed);

        // One click must open exactly one URL, return the checker to idle and hide the card.
        host.overlay().primary.onClick();
        EXPECT_EQ (opened, juce::StringArray (row.opened));
        EXPECT_EQ (host.checker->getState(), UpdateChecker::idle);
        EXPECT_FALSE (host.overlay().isVisible());
    }
}
