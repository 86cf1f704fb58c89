#include "CheckerTestSupport.h"
#include "UpdateFiles.h"
#include "UpdateProgressThrottle.h"
#include "UpdateSha256.h"

#include <gtest/gtest.h>
#include <juce_cryptography/juce_cryptography.h>

#include <filesystem>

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

void age (const juce::File& f, juce::Time when)
{
    for (const auto& entry : f.findChildFiles (juce::File::findFilesAndDirectories, true))
        entry.setLastModificationTime (when);
    f.setLastModificationTime (when);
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
    EXPECT_TRUE (a.isDirectory());
    EXPECT_TRUE (b.isDirectory());
    EXPECT_NE (a, b);
    EXPECT_EQ (a.getParentDirectory(), temp.folder.getChildFile ("Tallowfen Updates"));
    EXPECT_TRUE (a.getFileName().matchesWildcard ("Kestrine-*", false));
    EXPECT_TRUE (a.getFileName().fromFirstOccurrenceOf ("-", false, false).containsOnly ("0123456789abcdef"));
}

// Another instance's download and whatever a link points at are never touched.
TEST (UpdateFiles, CleanupTakesOwnAndStaleFoldersOnly)
{
    test::PrivateTemp temp;
    const auto updates = updatesFolder();
    const auto now = juce::Time::getCurrentTime();
    const auto twoDaysAgo = now - juce::RelativeTime::days (2);

    const auto make = [&] (const juce::String& name) {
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

    cleanDownloadFolders (updates, "Kestrine", { own, current }, current, now);

    EXPECT_FALSE (own.exists()) << "this checker's earlier download";
    EXPECT_TRUE (current.isDirectory()) << "the download being made";
    EXPECT_TRUE (othersFresh.isDirectory()) << "another instance's fresh download";
    EXPECT_TRUE (othersBusy.isDirectory()) << "another instance's download in progress";
    EXPECT_FALSE (othersOld.exists()) << "a two-day-old download";
    EXPECT_TRUE (otherProduct.isDirectory()) << "another product's download";
    EXPECT_TRUE (link.isSymbolicLink()) << "a link is not a download folder";
    EXPECT_EQ (precious.loadFileAsString(), "keep me") << "deleted through a link";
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
        { "none within 79 ms, one at 80", 5000, 100,
          { { 5000, 1, true }, { 5001, 2, false }, { 5040, 3, false }, { 5079, 4, false }, { 5080, 5, true }, { 5159, 6, false },
            { 5160, 7, true } } },
        { "the completing chunk always", 5000, 100, { { 5000, 50, true }, { 5001, 100, true } } },
        { "across the 32-bit wrap", wrap, 100,
          { { wrap, 1, true }, { wrap + 79u, 2, false }, { wrap + 80u, 3, true }, { wrap + 100u, 100, true } } },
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

    const Installer installer { "https://127.0.0.1/hello", 5, juce::String (test::helloSha256).toUpperCase(), "" };
    EXPECT_TRUE (fileMatches (hello, installer));
    EXPECT_FALSE (fileMatches (hello, { installer.url, 6, installer.sha256, "" }));
    EXPECT_FALSE (fileMatches (hello, installer, [] { return true; })) << "a stopped hash matched";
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
        EXPECT_EQ (sha256Of (big, [&] { return ++asks == stopAtAsk; }), "");
        EXPECT_EQ (asks, stopAtAsk) << "read on after being told to stop";
    }

    constexpr juce::int64 oneMiB = 1048576;
    const auto fourMiBAndOneByte = sparseFile (temp.folder, 4 * oneMiB + 1);
    int asks = 0;
    EXPECT_EQ (sha256Of (fourMiBAndOneByte, [&] { ++asks; return false; }).length(), 64);
    EXPECT_GE (asks, 5) << "more than a MiB read between asks";
}
