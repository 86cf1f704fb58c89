#include "CheckerTestSupport.h"
#include "HttpsTestSupport.h"
#include "HwEditor.h"
#include "HwProcessor.h"
#include "Unit.h"
#include "UpdateJobPark.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tallowfen::update;
using test::Host;
using test::server;

namespace
{

constexpr int deadlineMs = 30000;
constexpr int settleMs = 300;

const juce::String didNotFinish = "The update could not be downloaded (";
const juce::String didNotFinishEnd = "). Nothing was installed. Try again, or get the installer from the download page.";

// A macOS build whose launcher is record_args.sh: it records the arguments after the launcher's
// own three ("/usr/bin/open", "-b", "com.apple.installer") and exits with exitCode.
struct Launcher
{
    explicit Launcher (const juce::File& folder, int exitCodeIn) : record (folder.getChildFile ("launched.txt")), exitCode (exitCodeIn) {}

    UpdateChecker::Seams seams()
    {
        auto s = test::quietSeams();
        s.manifestAddress = server ("/updates/manifest.json");
        s.platformKey = "mac-universal";
        s.osVersion = []
        { return Version::parse ("14.2"); };
        s.launcher = [this] (const juce::StringArray& args)
        {
            given = args;
            juce::StringArray real { "/bin/sh", TF_RECORD_ARGS, record.getFullPathName(), juce::String (exitCode) };
            for (int i = 3; i < args.size(); ++i)
                real.add (args[i]);
            return startProcess (real);
        };
        return s;
    }

    juce::File record;
    int exitCode;
    juce::StringArray given; // what the checker handed its launcher
};

// A folder this user does not own: a system folder (when the tests do not run as its owner, or
// the user namespace does not map that owner), else one of a service's own.
juce::File anotherUsersFolder()
{
    juce::Array<juce::File> candidates { juce::File ("/usr/share") };

    for (const auto* parent : { "/var/cache", "/var/lib", "/home", "/run" })
        candidates.addArray (juce::File (parent).findChildFiles (juce::File::findDirectories, false));

    for (const auto& f : candidates)
    {
        struct stat s
        {
        };

        if (::lstat (f.getFullPathName().toRawUTF8(), &s) == 0 && S_ISDIR (s.st_mode) && s.st_uid != ::geteuid())
            return f;
    }

    return {};
}

bool reaches (UpdateChecker& c, int state)
{
    return test::pumpUntil ([&]
                            { return c.getState() == state; },
                            deadlineMs);
}

// Straight to state 3 with a synthetic check that found the installer at url.
void offer (UpdateChecker& c, const juce::String& url, juce::int64 size = 5)
{
    c.checkNow();
    c.stopJob();
    c.checkFinished (test::availableResult (url, size, test::helloSha256, "mac-universal"));
    ASSERT_EQ (c.getState(), UpdateChecker::updateAvailable);
}

} // namespace

TEST (UpdateDownload, FailuresEndInTheirTextsWithTheFolderGone)
{
    struct Row
    {
        juce::String url;
        juce::String title, body;
        bool requested; // whether the server may see a request
    };

    const juce::String refused = "The installer's address is not one we trust.";
    const Row rows[] = {
        { "http://127.0.0.1/hello", "Download refused", refused, false },
        { server ("/hello", 8443), "Download refused", refused, false },
        { "https://unlisted.example/hello", "Download refused", refused, false },
        { server ("/hell"), "The download didn't finish", didNotFinish + "the download stopped part way (4 of 5 bytes)" + didNotFinishEnd, true },
        { server ("/jello"), "The download could not be verified", "It did not match the signed update information, so it was deleted and not opened. Try again, or get the "
                                                                   "installer from the download page.",
          true },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.url);
        test::PrivateTemp temp;
        Host host (1480, 576, test::quietSeams());
        auto& c = *host.checker;
        const auto requestsBefore = test::serverLog().size();

        offer (c, row.url);
        host.overlay().primary.onClick();
        ASSERT_TRUE (reaches (c, UpdateChecker::failed));

        EXPECT_EQ (host.overlay().title.getText(), row.title);
        EXPECT_EQ (host.overlay().body.getText(), row.body);
        EXPECT_TRUE (temp.downloadFolders().isEmpty()) << "a download folder was left";
        EXPECT_EQ (c.getDownloadFile(), juce::File());
        if (! row.requested)
            EXPECT_EQ (test::serverLog().size(), requestsBefore) << "a refused address was fetched";
    }
}

// What was verified once is checked again right before it is opened, and what is opened is the
// very file that was hashed: another file put at its path, even with the same bytes, is refused.
TEST (UpdateDownload, AFileChangedBeforeOpeningIsRefused)
{
    enum Change
    {
        deleted,
        replacedByOther, // different bytes
        swappedForSameBytes, // another file of the same bytes renamed over it
        linkedToSameBytes // a link to a file of the same bytes in its place
    };

    for (const auto change : { deleted, replacedByOther, swappedForSameBytes, linkedToSameBytes })
    {
        SCOPED_TRACE (change);
        test::PrivateTemp temp;
        Launcher launcher (temp.folder, 0);
        Host host (1480, 576, launcher.seams());
        auto& c = *host.checker;

        offer (c, server ("/hello"));
        host.overlay().primary.onClick();
        ASSERT_TRUE (reaches (c, UpdateChecker::readyToInstall));
        const auto file = c.getDownloadFile();
        ASSERT_TRUE (file.existsAsFile());

        const auto planted = temp.folder.getChildFile ("planted.pkg");
        planted.replaceWithText ("hello");

        switch (change)
        {
            case deleted:
                file.deleteFile();
                break;
            case replacedByOther:
                file.replaceWithText ("jello");
                break;
            case swappedForSameBytes:
                ASSERT_TRUE (planted.moveFileTo (file));
                break;
            case linkedToSameBytes:
                ASSERT_TRUE (file.deleteFile());
                ASSERT_TRUE (planted.createSymbolicLink (file, true));
                break;
        }

        host.overlay().primary.onClick();
        EXPECT_EQ (c.getState(), UpdateChecker::verifying);
        ASSERT_TRUE (reaches (c, UpdateChecker::failed));
        EXPECT_EQ (host.overlay().title.getText(), "The download could not be verified");
        EXPECT_EQ (host.overlay().body.getText(), "It did not match the signed update information, so it was deleted and not "
                                                  "opened. Try again, or get the installer from the download page.");
        EXPECT_EQ (c.getDownloadFile(), juce::File());
        EXPECT_TRUE (temp.downloadFolders().isEmpty());
        EXPECT_TRUE (launcher.given.isEmpty()) << "an unverified file was handed to the launcher";

        if (change == linkedToSameBytes)
            EXPECT_EQ (planted.loadFileAsString(), "hello") << "deleted through the link";
    }
}

namespace
{

// Offers a download into a temporary folder whose updates folder is updates and expects it refused
// before any request, with the text of a folder that cannot be written.
void expectRefusedBeforeAnyRequest (const juce::File& updates, const juce::File& elsewhere)
{
    Host host (1480, 576, test::quietSeams());
    auto& c = *host.checker;
    const auto requestsBefore = test::serverLog().size();
    offer (c, server ("/hello"));
    host.overlay().primary.onClick();

    EXPECT_EQ (c.getState(), UpdateChecker::failed);
    EXPECT_EQ (host.overlay().title.getText(), "The download didn't finish");
    EXPECT_EQ (host.overlay().body.getText(), didNotFinish + "could not write to " + updates.getFullPathName() + didNotFinishEnd);
    test::pumpUntil ([]
                     { return false; },
                     settleMs);
    EXPECT_EQ (test::serverLog().size(), requestsBefore) << "downloaded into a folder that is not private";
    EXPECT_EQ (elsewhere.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

} // namespace

// An updates folder in a shared temporary folder that another user could fill or swap is
// refused before any request, with the text of a folder that cannot be written.
TEST (UpdateDownload, AnUpdatesFolderNotPrivateIsRefused)
{
    enum Kind
    {
        aLink,
        othersWritable,
        anotherUsers,
        inASharedTemporaryFolderWithoutStickyBit
    };

    for (const auto kind : { aLink, othersWritable, anotherUsers, inASharedTemporaryFolderWithoutStickyBit })
    {
        SCOPED_TRACE (kind);
        test::PrivateTemp temp;
        const auto updates = temp.folder.getChildFile ("Tallowfen Updates");
        const auto elsewhere = temp.folder.getChildFile ("elsewhere");

        // Gone before the temporary folder is deleted, so that deletion never reaches the mount.
        struct Unmount
        {
            ~Unmount()
            {
                if (at.isNotEmpty())
                    ::umount2 (at.toRawUTF8(), MNT_DETACH);
            }

            juce::String at;
        } unmount;

        switch (kind)
        {
            case aLink:
                ASSERT_EQ (::mkdir (elsewhere.getFullPathName().toRawUTF8(), 0700), 0);
                ASSERT_TRUE (elsewhere.createSymbolicLink (updates, true));
                break;
            case othersWritable:
                ASSERT_EQ (::mkdir (updates.getFullPathName().toRawUTF8(), 0700), 0);
                ASSERT_EQ (::chmod (updates.getFullPathName().toRawUTF8(), 0777), 0);
                break;
            case anotherUsers:
            {
                // Another user's folder mounted in its place, in the harness's private mount namespace.
                const auto theirs = anotherUsersFolder();
                ASSERT_NE (theirs, juce::File()) << "no folder of another user found";
                ASSERT_EQ (::mkdir (updates.getFullPathName().toRawUTF8(), 0700), 0);
                ASSERT_EQ (::mount (theirs.getFullPathName().toRawUTF8(), updates.getFullPathName().toRawUTF8(), nullptr, MS_BIND, nullptr), 0);
                unmount.at = updates.getFullPathName();
                break;
            }
            case inASharedTemporaryFolderWithoutStickyBit:
                ASSERT_EQ (::chmod (temp.folder.getFullPathName().toRawUTF8(), 0777), 0);
                break;
        }

        expectRefusedBeforeAnyRequest (updates, elsewhere);
    }
}

// The sticky bit does not restrain a folder's owner: a shared temporary folder another user made
// is refused as well.
TEST (UpdateDownload, AnUpdatesFolderInAnotherUsersSharedTemporaryFolderIsRefused)
{
    test::PrivateTemp temp;

    // The harness's user namespace maps no other user: there it cannot be made.
    if (const auto whyNot = test::giveToAnotherUser (temp.folder); whyNot.isNotEmpty())
        GTEST_SKIP() << "this user may not give a folder away (chown: " << whyNot << ")";

    ASSERT_EQ (::chmod (temp.folder.getFullPathName().toRawUTF8(), 01777), 0);
    expectRefusedBeforeAnyRequest (temp.folder.getChildFile ("Tallowfen Updates"), temp.folder.getChildFile ("elsewhere"));
}

// From the menu item to the installer, through the editor, the real manifest and a real launcher
// process that must get the path with its space as one argument.
TEST (UpdateDownload, EndToEndFromTheMenuToTheLauncher)
{
    for (const int exitCode : { 0, 1 })
    {
        SCOPED_TRACE (exitCode);
        test::PrivateTemp temp;
        Launcher launcher (temp.folder, exitCode);
        // The served release is 1.0.2: the product runs as the release before it, whatever the
        // build's own version is.
        auto unit = kestrine::makeUnit();
        unit.product.version = "1.0.1";
        tallowfen::hw::Processor processor { std::move (unit) };
        std::unique_ptr<tallowfen::hw::Editor> editor { dynamic_cast<tallowfen::hw::Editor*> (processor.createEditor()) };
        ASSERT_NE (editor, nullptr);
        auto& c = editor->getUpdateChecker();
        c.setSeams (launcher.seams());

        editor->chooseMainItem (tallowfen::hw::Editor::checkUpdatesItem);
        EXPECT_EQ (c.getState(), UpdateChecker::checking);
        ASSERT_TRUE (reaches (c, UpdateChecker::updateAvailable));
        EXPECT_EQ (c.getRelease().version.toString(), "1.0.2");

        auto& card = *c.getOverlay();
        EXPECT_EQ (card.getParentComponent(), editor.get());
        card.primary.onClick();
        ASSERT_TRUE (reaches (c, UpdateChecker::readyToInstall));
        const auto file = c.getDownloadFile();
        EXPECT_EQ (file.getFileName(), "Kestrine-1.0.2.pkg");
        EXPECT_EQ (file.getParentDirectory().getParentDirectory(), temp.folder.getChildFile ("Tallowfen Updates"));
        EXPECT_EQ (file.loadFileAsString(), "hello");

        card.primary.onClick();
        const int expected = exitCode == 0 ? UpdateChecker::installerOpened : UpdateChecker::failed;
        ASSERT_TRUE (reaches (c, expected));

        const juce::StringArray macArguments { "/usr/bin/open", "-b", "com.apple.installer", file.getFullPathName() };
        EXPECT_EQ (launcher.given, macArguments);
        ASSERT_TRUE (file.getFullPathName().containsChar (' '));
        EXPECT_EQ (launcher.record.loadFileAsString(), file.getFullPathName() + "\n") << "the path did not arrive as one argument";

        if (exitCode == 0)
            EXPECT_EQ (card.title.getText(), "The installer is open");
        else
        {
            EXPECT_EQ (card.title.getText(), "The installer didn't open");
            EXPECT_EQ (card.body.getText(), "macOS would not open the installer. It is saved at " + file.getFullPathName() + " -- you can open it from there, or get it from the download page.");
            EXPECT_TRUE (file.existsAsFile());
        }
    }
}

// Also run under ThreadSanitizer: the host closes the window while the installer streams in.
TEST (UpdateDownload, EditorClosedMidDownload)
{
    test::PrivateTemp temp;
    constexpr juce::int64 size = 2000000; // about ten seconds from the slow route
    auto processor = std::make_unique<tallowfen::hw::Processor> (kestrine::makeUnit());
    std::unique_ptr<tallowfen::hw::Editor> editor { dynamic_cast<tallowfen::hw::Editor*> (processor->createEditor()) };
    ASSERT_NE (editor, nullptr);
    auto& c = editor->getUpdateChecker();
    c.setSeams (test::quietSeams());

    offer (c, server ("/slow/" + juce::String (size)), size);
    c.startDownload();
    ASSERT_TRUE (test::pumpUntil ([&]
                                  { return c.getBytesReceived() > 0; },
                                  deadlineMs));
    ASSERT_EQ (c.getState(), UpdateChecker::downloading);
    ASSERT_EQ (temp.downloadFolders().size(), 1);

    const auto start = juce::Time::getMillisecondCounter();
    editor.reset();
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, (juce::uint32) test::promptStopMs) << "closing waited for the download";
    EXPECT_TRUE (temp.downloadFolders().isEmpty()) << "the partial download was left";
    EXPECT_EQ (JobPark::parkedCount(), 0);

    // Progress reports still queued find no checker.
    test::pumpUntil ([]
                     { return false; },
                     settleMs);
    processor.reset();
}
