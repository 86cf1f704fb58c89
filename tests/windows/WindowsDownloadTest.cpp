#include "UpdateChecker.h"
#include "UpdateFiles.h"
#include "UpdateTestSupport.h"
#include "WindowsTestSupport.h"

#include <gtest/gtest.h>

// The Windows update checker as a user meets it, under Wine, against the scripted HTTPS server of
// tests/update/https_harness.sh on loopback: the manifest and the installer come through WinINet,
// the installer is written and held through the Windows file, and the shell starts it. The
// server serves the stand-in setup program (SetupStandIn.cpp) as release 1.0.2.
namespace
{
using namespace tallowfen::update;

constexpr int deadlineMs = 60000;

// Runs the message loop until the checker leaves state.
bool leaves (UpdateChecker& checker, int state)
{
    return tallowfen::test::pumpUntil ([&]
                                       { return checker.getState() != state; },
                                       deadlineMs);
}

// What the card says, and the requests the server has seen, for a failure's message.
juce::String shown (const UpdateChecker& checker)
{
    const auto card = checker.card();
    Connection connection;
    const auto log = connection.get ("https://localhost/log", 1 << 20);
    return card.title + " / " + card.body + "\nrequests the server saw: " + (log.error.isEmpty() ? log.body.toString() : log.error);
}
} // namespace

TEST (WindowsUpdate, DownloadsHoldsAndStartsTheInstaller)
{
    auto seams = UpdateChecker::Seams::production();
    // The harness's certificate names the server "localhost"; Wine checks names, not addresses.
    seams.manifestAddress = "https://localhost/win/updates/manifest.json";
    seams.key = test::test1Key();
    seams.osVersion = []
    { return Version::parse ("10"); };
    seams.openBrowser = [] (const juce::URL&) {};
    ASSERT_EQ (seams.platformKey, "win-x64");

    auto checker = std::make_unique<UpdateChecker> ("Kestrine", "1.0.1", nullptr, nullptr, seams);
    checker->checkNow();
    ASSERT_TRUE (leaves (*checker, UpdateChecker::checking));
    ASSERT_EQ (checker->getState(), UpdateChecker::updateAvailable) << shown (*checker);

    checker->startDownload();
    ASSERT_TRUE (leaves (*checker, UpdateChecker::downloading));
    ASSERT_TRUE (leaves (*checker, UpdateChecker::verifying));
    ASSERT_EQ (checker->getState(), UpdateChecker::readyToInstall) << shown (*checker);

    const auto installer = checker->getDownloadFile();
    const auto folder = installer.getParentDirectory();
    EXPECT_EQ (installer.getFileName(), "Kestrine-1.0.2-Setup.exe");
    EXPECT_EQ (folder.getParentDirectory(), updatesFolder());
    tallowfen::test::expectHeldForStarting (installer);

    checker->openInstaller();
    ASSERT_TRUE (leaves (*checker, UpdateChecker::verifying));
    EXPECT_EQ (checker->getState(), UpdateChecker::installerOpened) << shown (*checker);

    const auto mark = folder.getChildFile ("ran.txt");
    EXPECT_TRUE (test::waitUntil ([&mark]
                                  { return mark.existsAsFile(); },
                                  tallowfen::test::otherProgramMs))
        << "the shell did not start the installer";

    // The checker lets go of the file when it goes; then the folder can be deleted, once the
    // started program has ended.
    checker.reset();
    EXPECT_TRUE (tallowfen::test::removeOnceLetGo (folder, "Kestrine")) << folder.getFullPathName();
}
