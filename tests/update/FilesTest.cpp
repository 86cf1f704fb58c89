#include "CheckerTestSupport.h"
#include "UpdateFiles.h"
#include "UpdateInstallerFile.h"
#include "UpdateProgressThrottle.h"
#include "UpdateSha256.h"

#include <gtest/gtest.h>
#include <juce_cryptography/juce_cryptography.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tallowfen::update;

namespace
{

constexpr juce::int64 bigFileBytes = juce::int64 (2) << 30; // sparse: hashing it whole takes seconds

juce::File sparseFile (const juce::File& folder, juce::int64 bytes)
{
    const auto file = folder.getChildFile ("big.bin");
    file.create();
    std::filesystem::resize_file (file.getFullPathName().toStdString(), (std::uintmax_t) bytes);
    return file;
}

// Permission bits of path itself (a link's own when it is one).
int modeOf (const juce::File& f)
{
    struct stat s
    {
    };
    return ::lstat (f.getFullPathName().toRawUTF8(), &s) == 0 ? (int) (s.st_mode & 07777) : -1;
}

// Ages f and everything in it, links themselves included (not what they point at).
void age (const juce::File& f, juce::Time when)
{
    const auto set = [when] (const juce::File& entry)
    {
        const auto ms = when.toMilliseconds();
        const struct timespec times[2] = { { (time_t) (ms / 1000), (long) (ms % 1000) * 1000000 },
                                           { (time_t) (ms / 1000), (long) (ms % 1000) * 1000000 } };
        ::utimensat (AT_FDCWD, entry.getFullPathName().toRawUTF8(), times, AT_SYMLINK_NOFOLLOW);
    };

    for (const auto& entry : f.findChildFiles (juce::File::findFilesAndDirectories, true))
        set (entry);
    set (f);
}

} // namespace

TEST (UpdateFiles, InstallerNamesAndSystemWords)
{
    const auto v = *Version::parse ("1.0.2");
    EXPECT_EQ (installerFileName ("Kestrine", v, "mac-universal"), "Kestrine-1.0.2.pkg");
    EXPECT_EQ (installerFileName ("Kestrine", v, "win-x64"), "Kestrine-1.0.2-Setup.exe");
    EXPECT_EQ (osWord ("mac-universal"), "macOS");
    EXPECT_EQ (osWord ("win-x64"), "Windows");
    EXPECT_EQ (osWord ("linux-x64"), "Linux");
}

TEST (UpdateFiles, DownloadFoldersAreFreshAndPrivateToTmpdir)
{
    test::PrivateTemp temp;
    const auto a = makeDownloadFolder ("Kestrine");
    const auto b = makeDownloadFolder ("Kestrine");
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    EXPECT_TRUE (a->path.isDirectory());
    EXPECT_TRUE (b->path.isDirectory());
    EXPECT_NE (a->path, b->path);
    EXPECT_EQ (a->path.getParentDirectory(), temp.folder.getChildFile ("Tallowfen Updates"));
    EXPECT_TRUE (a->path.getFileName().matchesWildcard ("Kestrine-*", false));
    EXPECT_TRUE (a->path.getFileName().fromFirstOccurrenceOf ("-", false, false).containsOnly ("0123456789abcdef"));
    EXPECT_EQ (modeOf (a->path.getParentDirectory()), 0700);
    EXPECT_EQ (modeOf (a->path), 0700);
}

// A shared temporary folder: an updates folder someone else could fill or swap is refused, and
// nothing is made through it.
TEST (UpdateFiles, AnUpdatesFolderThatIsNotPrivateIsRefused)
{
    enum Kind
    {
        missing,
        privateFolder,
        linkToPrivateFolder,
        groupWritable,
        othersWritable,
        aFile
    };

    const struct
    {
        Kind kind;
        bool usable;
    } rows[] = { { missing, true }, { privateFolder, true }, { linkToPrivateFolder, false }, { groupWritable, false }, { othersWritable, false }, { aFile, false } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.kind);
        test::PrivateTemp temp;
        const auto updates = temp.folder.getChildFile ("Tallowfen Updates");
        const auto target = temp.folder.getChildFile ("elsewhere");
        ASSERT_EQ (updatesFolder(), updates);

        switch (row.kind)
        {
            case missing:
                break;
            case privateFolder:
                ASSERT_EQ (::mkdir (updates.getFullPathName().toRawUTF8(), 0700), 0);
                break;
            case linkToPrivateFolder:
                ASSERT_EQ (::mkdir (target.getFullPathName().toRawUTF8(), 0700), 0);
                ASSERT_TRUE (target.createSymbolicLink (updates, true));
                break;
            case groupWritable:
            case othersWritable:
                ASSERT_EQ (::mkdir (updates.getFullPathName().toRawUTF8(), 0700), 0);
                ASSERT_EQ (::chmod (updates.getFullPathName().toRawUTF8(), row.kind == groupWritable ? 0770 : 0703), 0);
                break;
            case aFile:
                ASSERT_TRUE (updates.replaceWithText ("not a folder"));
                break;
        }

        const auto folder = makeDownloadFolder ("Kestrine");
        EXPECT_EQ (folder != nullptr, row.usable);
        EXPECT_EQ (openUpdatesFolder() != nullptr, row.usable);

        if (row.usable)
            EXPECT_EQ (modeOf (updates), 0700);
        else
            EXPECT_EQ (target.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << "made something through a link";
    }
}

// A temporary folder in which someone else could swap the updates folder for their own: one
// that others may write into without the sticky bit, which keeps them from renaming what they do
// not own, or one another user owns, whom the sticky bit does not restrain. Nothing is made in
// it. The folders above it are not asked: in a user namespace that does not map root, as
// sandboxes make (and the HTTPS harness, run by a user), the system's own folders belong to an
// id unknown there, and every download would be refused.
TEST (UpdateFiles, ATemporaryFolderSomeoneElseCouldSwapThingsInIsRefused)
{
    enum Where
    {
        theTemporaryFolder,
        theFolderAboveIt
    };

    enum Owner
    {
        thisUser,
        anotherUser
    };

    const struct
    {
        Where where;
        mode_t mode;
        Owner owner;
        bool usable;
    } rows[] = {
        { theTemporaryFolder, 0700, thisUser, true },
        { theTemporaryFolder, 0755, thisUser, true },
        { theTemporaryFolder, 01777, thisUser, true },
        { theTemporaryFolder, 01770, thisUser, true },
        { theTemporaryFolder, 01703, thisUser, true },
        { theTemporaryFolder, 0777, thisUser, false },
        { theTemporaryFolder, 0770, thisUser, false },
        { theTemporaryFolder, 0703, thisUser, false },
        { theTemporaryFolder, 01777, anotherUser, false },
        { theTemporaryFolder, 0755, anotherUser, false },
        { theTemporaryFolder, 0700, anotherUser, false },
        { theFolderAboveIt, 0755, anotherUser, true },
    };

    juce::String cannotChown;

    for (const auto& row : rows)
    {
        SCOPED_TRACE (testing::Message() << (row.where == theTemporaryFolder ? "the temporary folder, " : "the folder above it, ") << std::oct
                                         << row.mode << (row.owner == anotherUser ? ", another user's" : ""));
        test::PrivateTemp temp;
        const auto changed = temp.folder.getFullPathName().toStdString();

        if (row.where == theFolderAboveIt)
        {
            const auto inner = temp.folder.getChildFile ("tmp");
            ASSERT_EQ (::mkdir (inner.getFullPathName().toRawUTF8(), 0700), 0);
            ASSERT_EQ (::setenv ("TMPDIR", inner.getFullPathName().toRawUTF8(), 1), 0);
        }

        if (row.owner == anotherUser)
        {
            if (const auto whyNot = test::giveToAnotherUser (temp.folder); whyNot.isNotEmpty())
            {
                cannotChown = whyNot;
                continue;
            }
        }

        ASSERT_EQ (::chmod (changed.c_str(), row.mode), 0);

        EXPECT_EQ (openUpdatesFolder() != nullptr, row.usable);
        EXPECT_EQ (makeDownloadFolder ("Kestrine") != nullptr, row.usable);
        EXPECT_EQ (updatesFolder().exists(), row.usable) << "made something in a folder others may swap it in";

        ASSERT_EQ (::chmod (changed.c_str(), 0700), 0);
    }

    if (cannotChown.isNotEmpty())
        GTEST_SKIP() << "the folders of another user were not tried: this user may not give a folder away (chown: "
                     << cannotChown << ")";
}

// Nothing already there is taken over or written through: a folder, a file, a link, a dangling link.
TEST (UpdateFiles, FoldersAndInstallersAreMadeAfreshNeverThroughALink)
{
    test::PrivateTemp temp;
    const auto folder = FolderHandle::open (temp.folder);
    ASSERT_NE (folder, nullptr);
    const auto outside = temp.folder.getChildFile ("outside.txt");
    outside.replaceWithText ("keep me");
    temp.folder.getChildFile ("a-folder").createDirectory();
    temp.folder.getChildFile ("a-file").replaceWithText ("keep me");
    outside.createSymbolicLink (temp.folder.getChildFile ("a-link"), true);
    temp.folder.getChildFile ("gone").createSymbolicLink (temp.folder.getChildFile ("a-dangling-link"), true);

    for (const auto* name : { "a-folder", "a-file", "a-link", "a-dangling-link" })
    {
        SCOPED_TRACE (name);
        EXPECT_EQ (folder->makeFolder (name), nullptr);
        EXPECT_EQ (InstallerFile::create (*folder, name), nullptr);
    }

    EXPECT_EQ (outside.loadFileAsString(), "keep me");
    EXPECT_EQ (temp.folder.getChildFile ("a-file").loadFileAsString(), "keep me");
    EXPECT_FALSE (temp.folder.getChildFile ("gone").exists()) << "created through a dangling link";
    EXPECT_EQ (folder->openFolder ("a-link"), nullptr) << "a link opened as a folder";

    const auto made = folder->makeFolder ("new");
    ASSERT_NE (made, nullptr);
    EXPECT_EQ (modeOf (made->path), 0700);
    const auto file = InstallerFile::create (*made, "Kestrine-1.0.2.pkg");
    ASSERT_NE (file, nullptr);
    EXPECT_EQ (modeOf (file->file), 0600);
}

// Another instance's download and whatever a link points at are never touched.
TEST (UpdateFiles, CleanupTakesOwnAndStaleFoldersOnly)
{
    test::PrivateTemp temp;
    const auto updates = updatesFolder();
    const auto now = juce::Time::getCurrentTime();
    const auto twoDaysAgo = now - juce::RelativeTime::days (2);

    const auto make = [&] (const juce::String& name)
    {
        const auto f = updates.getChildFile (name);
        f.createDirectory();
        f.getChildFile ("Kestrine-1.0.2.pkg").replaceWithText ("data");
        return f;
    };

    const auto own = make ("Kestrine-0a1");
    const auto current = make ("Kestrine-0a2");
    const auto othersFresh = make ("Kestrine-b00");
    const auto othersOld = make ("Kestrine-c00");
    const auto otherProduct = make ("Otherunit-d00");

    // Old folder, recently written file: another instance still downloading into it.
    const auto othersBusy = make ("Kestrine-e00");

    // Kept outside, reached only through links.
    const auto outside = temp.folder.getChildFile ("elsewhere");
    outside.createDirectory();
    const auto precious = outside.getChildFile ("precious.txt");
    precious.replaceWithText ("keep me");
    const auto link = updates.getChildFile ("Kestrine-x");
    ASSERT_TRUE (outside.createSymbolicLink (link, true));
    ASSERT_TRUE (precious.createSymbolicLink (othersOld.getChildFile ("link"), true));

    age (othersOld, twoDaysAgo);
    age (otherProduct, twoDaysAgo);
    age (outside, twoDaysAgo);
    othersBusy.setLastModificationTime (twoDaysAgo);

    cleanDownloadFolders (*FolderHandle::open (updates), "Kestrine", { own, current }, current, now);

    EXPECT_FALSE (own.exists()) << "this checker's earlier download";
    EXPECT_TRUE (current.isDirectory()) << "the download being made";
    EXPECT_TRUE (othersFresh.isDirectory()) << "another instance's fresh download";
    EXPECT_TRUE (othersBusy.isDirectory()) << "another instance's download in progress";
    EXPECT_FALSE (othersOld.exists()) << "a two-day-old download";
    EXPECT_TRUE (otherProduct.isDirectory()) << "another product's download";
    EXPECT_TRUE (link.isSymbolicLink()) << "a link is not a download folder";
    EXPECT_EQ (precious.loadFileAsString(), "keep me") << "deleted through a link";
}

// A folder already listed for deletion is swapped, again and again, for a link to the user's own
// files with the same names. Whenever the swap lands, nothing outside the updates folder goes.
TEST (UpdateFiles, CleanupRacedByALinkSwapDeletesNothingOutside)
{
    constexpr int runs = 300;
    constexpr int filesPerFolder = 40;

    test::PrivateTemp temp;
    const auto home = temp.folder.getChildFile ("home");
    home.createDirectory();
    for (int i = 0; i < filesPerFolder; ++i)
        home.getChildFile ("file" + juce::String (i)).replaceWithText ("keep me");

    const auto updatesPath = updatesFolder();
    ASSERT_EQ (::mkdir (updatesPath.getFullPathName().toRawUTF8(), 0700), 0);
    const auto updates = FolderHandle::open (updatesPath);
    ASSERT_NE (updates, nullptr);
    const auto download = updatesPath.getChildFile ("Kestrine-0a1");
    const auto sub = download.getChildFile ("sub").getFullPathName().toStdString();
    const auto aside = download.getChildFile ("aside").getFullPathName().toStdString();
    const auto homePath = home.getFullPathName().toStdString();

    for (int run = 0; run < runs; ++run)
    {
        download.getChildFile ("sub").createDirectory();
        for (int i = 0; i < filesPerFolder; ++i)
            download.getChildFile ("sub").getChildFile ("file" + juce::String (i)).replaceWithText ("old");

        std::atomic<bool> stop { false };
        std::thread swapper ([&]
                             {
            while (! stop.load())
            {
                ::rename (sub.c_str(), aside.c_str());
                ::symlink (homePath.c_str(), sub.c_str());
                std::this_thread::yield();
                ::unlink (sub.c_str());
                ::rename (aside.c_str(), sub.c_str());
            } });

        cleanDownloadFolders (*updates, "Kestrine", { download }, {}, juce::Time::getCurrentTime());
        stop = true;
        swapper.join();

        int kept = 0;
        for (int i = 0; i < filesPerFolder; ++i)
            kept += home.getChildFile ("file" + juce::String (i)).loadFileAsString() == "keep me" ? 1 : 0;

        ASSERT_EQ (kept, filesPerFolder) << "run " << run << ": the user's files were deleted";
        ASSERT_TRUE (home.isDirectory() && ! home.isSymbolicLink());

        // What the race left is cleared through the same handles before the next run.
        ASSERT_TRUE (updates->remove ("Kestrine-0a1")) << "run " << run;
    }
}

TEST (UpdateFiles, ProgressThrottle)
{
    struct Report
    {
        juce::uint32 now;
        juce::int64 written;
        bool due;
    };

    struct Row
    {
        const char* name;
        juce::uint32 start;
        juce::int64 expected;
        std::vector<Report> reports;
    };

    constexpr juce::uint32 wrap = 0xfffffff0u;
    const Row rows[] = {
        { "first always", 5000, 100, { { 5000, 1, true } } },
        { "first at clock zero", 0, 100, { { 0, 1, true } } },
        { "none within 79 ms, one at 80", 5000, 100, { { 5000, 1, true }, { 5001, 2, false }, { 5040, 3, false }, { 5079, 4, false }, { 5080, 5, true }, { 5159, 6, false }, { 5160, 7, true } } },
        { "the completing chunk always", 5000, 100, { { 5000, 50, true }, { 5001, 100, true } } },
        { "across the 32-bit wrap", wrap, 100, { { wrap, 1, true }, { wrap + 79u, 2, false }, { wrap + 80u, 3, true }, { wrap + 100u, 100, true } } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        ProgressThrottle throttle (row.start);
        for (const auto& r : row.reports)
            EXPECT_EQ (throttle.due (r.now, r.written, row.expected), r.due) << "at " << r.now;
    }
}

TEST (UpdateFiles, Sha256)
{
    test::PrivateTemp temp;
    const auto hello = temp.folder.getChildFile ("hello");
    hello.replaceWithText ("hello");
    const auto empty = temp.folder.getChildFile ("empty");
    empty.create();

    EXPECT_EQ (sha256Of (hello), test::helloSha256);
    EXPECT_EQ (sha256Of (empty), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ (sha256Of (temp.folder.getChildFile ("missing")), "");

    // Several chunks and a ragged end: the framework's own SHA-256 agrees.
    const auto mixed = temp.folder.getChildFile ("mixed");
    {
        juce::FileOutputStream out (mixed);
        juce::Random random (42);
        for (int i = 0; i < 3 * (1 << 20) + 5; ++i)
            out.writeByte ((char) random.nextInt (256));
    }
    EXPECT_EQ (sha256Of (mixed), juce::SHA256 (mixed).toHexString());
}

// The installer is hashed through the handle it was written with, and it is the file to open
// only while the path still names that very file, unchanged.
TEST (UpdateFiles, AHeldInstallerMatchesOnlyWhatWasHashed)
{
    test::PrivateTemp temp;
    const Installer installer { "https://127.0.0.1/hello", 5, juce::String (test::helloSha256).toUpperCase(), "" };

    enum Change
    {
        none,
        rewrittenInPlace,
        rewrittenWithANewTime,
        renamedOver,
        replacedByALink,
        deleted
    };

    for (const auto change : { none, rewrittenInPlace, rewrittenWithANewTime, renamedOver, replacedByALink, deleted })
    {
        SCOPED_TRACE (change);
        const auto folder = temp.folder.getChildFile ("case-" + juce::String ((int) change));
        folder.createDirectory();
        const auto file = test::heldInstaller (folder);
        ASSERT_NE (file, nullptr);
        EXPECT_TRUE (file->matches (installer));
        EXPECT_FALSE (file->matches ({ installer.url, 6, installer.sha256, "" }));
        EXPECT_FALSE (file->unchanged()) << "a refused file counts as accepted";
        EXPECT_FALSE (file->matches (installer, []
                                     { return true; }))
            << "a stopped hash matched";
        ASSERT_TRUE (file->matches (installer));
        EXPECT_TRUE (file->unchanged());

        // The same five bytes, so only the file's identity can tell.
        const auto other = temp.folder.getChildFile ("other.pkg");
        other.replaceWithText ("hello");

        switch (change)
        {
            case none:
                break;
            case rewrittenInPlace:
            {
                juce::FileOutputStream out (file->file);
                ASSERT_TRUE (out.openedOk());
                out.setPosition (0);
                out.writeText ("jello", false, false, nullptr);
                break;
            }
            case rewrittenWithANewTime:
            {
                // Other bytes of the same size, written after the check: the file is the same
                // one, and only its modification time tells.
                struct stat before
                {
                };
                ASSERT_EQ (::stat (file->file.getFullPathName().toRawUTF8(), &before), 0);
                const auto fd = ::open (file->file.getFullPathName().toRawUTF8(), O_WRONLY);
                ASSERT_GE (fd, 0);
                EXPECT_EQ (::pwrite (fd, "jello", 5, 0), 5);
                const struct timespec later[2] = { before.st_atim, { before.st_mtim.tv_sec + 2, before.st_mtim.tv_nsec } };
                EXPECT_EQ (::futimens (fd, later), 0);
                ::close (fd);
                break;
            }
            case renamedOver:
                ASSERT_TRUE (other.moveFileTo (file->file));
                break;
            case replacedByALink:
                ASSERT_TRUE (file->file.deleteFile());
                ASSERT_TRUE (other.createSymbolicLink (file->file, true));
                break;
            case deleted:
                ASSERT_TRUE (file->file.deleteFile());
                break;
        }

        // A rewrite within one tick of the file system's clock keeps size and time: the second
        // hash, through the handle, is what catches it.
        if (change == rewrittenInPlace)
            EXPECT_FALSE (file->matches (installer)) << "hashed by path, not through the handle";

        EXPECT_EQ (file->unchanged(), change == none);
    }
}

TEST (UpdateFiles, AStoppedHashEndsPromptlyAndEmpty)
{
    // Promptly in bytes read, not in milliseconds, which say more about how busy the machine is:
    // the hash asks before every MiB at the latest, and ends at the first yes.
    test::PrivateTemp temp;
    const auto big = sparseFile (temp.folder, bigFileBytes);

    for (const int stopAtAsk : { 1, 2, 5 })
    {
        SCOPED_TRACE (stopAtAsk);
        int asks = 0;
        EXPECT_EQ (sha256Of (big, [&]
                             { return ++asks == stopAtAsk; }),
                   "");
        EXPECT_EQ (asks, stopAtAsk) << "read on after being told to stop";
    }

    constexpr juce::int64 oneMiB = 1048576;
    const auto fourMiBAndOneByte = sparseFile (temp.folder, 4 * oneMiB + 1);
    int asks = 0;
    EXPECT_EQ (sha256Of (fourMiBAndOneByte, [&]
                         { ++asks; return false; })
                   .length(),
               64);
    EXPECT_GE (asks, 5) << "more than a MiB read between asks";
}
