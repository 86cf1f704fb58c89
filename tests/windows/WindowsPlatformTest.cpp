#include "HwPresetFile.h"
#include "HwProcessor.h"
#include "Unit.h"
#include "UpdateFiles.h"
#include "UpdateInstallerFile.h"
#include "UpdateInstallerLaunch.h"
#include "UpdateOsVersion.h"
#include "UpdateSettings.h"
#include "WindowsTestSupport.h"

#include <juce_core/juce_core.h>
#include <juce_cryptography/juce_cryptography.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <windows.h>
#include <winioctl.h>

// The Windows branches of the framework and the update checker, run on Windows (under Wine).
namespace
{
using namespace tallowfen;
using test::otherProgramMs;
using test::shareAll;
using update::test::waitUntil;

bool isInside (const juce::File& file, juce::File::SpecialLocationType where)
{
    return file.isAChildOf (juce::File::getSpecialLocation (where));
}

// A batch file the shell runs: it leaves mark when it ran, then many lines that make it long
// enough to arrive in several pieces.
juce::MemoryBlock standInInstaller (const juce::File& mark)
{
    juce::MemoryOutputStream out;
    out << "@echo ran> \"" << mark.getFullPathName() << "\"\r\n";

    for (int line = 0; line < 2000; ++line)
        out << "rem " << juce::String (line) << " keeps the file long\r\n";

    return out.getMemoryBlock();
}

// The installer entry for content: its size and its SHA-256 as the framework computes it in memory.
update::Installer installerFor (const juce::MemoryBlock& content)
{
    return { "https://127.0.0.1/setup", (juce::int64) content.getSize(), juce::SHA256 (content).toHexString(), "" };
}

// Under Wine: the host's path of a Windows path. Wine cannot make or delete a junction; there the
// host's own link stands in, which Wine lists as a reparse point, made and deleted by the host's
// tools. Empty elsewhere.
juce::String hostPath (const juce::File& f)
{
    using UnixName = char*(__cdecl*) (LPCWSTR);
    const auto unixName = reinterpret_cast<UnixName> (GetProcAddress (GetModuleHandleW (L"kernel32.dll"), "wine_get_unix_file_name"));

    if (unixName == nullptr)
        return {};

    auto* name = unixName (f.getFullPathName().toWideCharPointer());
    const auto path = juce::String::fromUTF8 (name);
    HeapFree (GetProcessHeap(), 0, name);
    return path;
}

bool isReparsePoint (const juce::File& f)
{
    const auto attributes = GetFileAttributesW (f.getFullPathName().toWideCharPointer());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Starts one of the host's tools under Wine (whose process Wine cannot wait for: the caller
// waits for what it does).
bool startHostTool (const juce::StringArray& arguments)
{
    juce::StringArray quoted;
    for (const auto& a : arguments)
        quoted.add (a.quoted());

    std::wstring commandLine (quoted.joinIntoString (" ").toWideCharPointer());
    STARTUPINFOW startup {};
    startup.cb = sizeof (startup);
    PROCESS_INFORMATION process {};

    if (CreateProcessW (nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process) == 0)
        return false;

    CloseHandle (process.hThread);
    CloseHandle (process.hProcess);
    return true;
}

// Under Wine: makes link one of the host's own links to target, and waits until Wine sees it
// there. False elsewhere, or when it could not be made.
bool makeHostLink (const juce::File& link, const juce::File& target)
{
    const auto targetOnHost = hostPath (target);
    return targetOnHost.isNotEmpty() && startHostTool ({ "Z:\\bin\\ln", "-s", targetOnHost, hostPath (link) })
           && waitUntil ([&link]
                         { return link.exists(); },
                         otherProgramMs);
}

// Makes link a junction to the folder target; false when it could not be made.
bool makeJunction (const juce::File& link, const juce::File& target)
{
    if (hostPath (target).isNotEmpty())
        return makeHostLink (link, target) && isReparsePoint (link);

    if (! link.createDirectory())
        return false;

    const auto h = CreateFileW (link.getFullPathName().toWideCharPointer(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);

    if (h == INVALID_HANDLE_VALUE)
        return false;

    // The mount point layout of REPARSE_DATA_BUFFER: a header, then the substitute and print
    // names, each ended by a NUL.
    const auto substitute = "\\??\\" + target.getFullPathName();
    const auto print = target.getFullPathName();
    const auto substituteBytes = (WORD) (substitute.length() * sizeof (WCHAR));
    const auto printBytes = (WORD) (print.length() * sizeof (WCHAR));
    std::vector<char> buffer (16 + substituteBytes + printBytes + 2 * sizeof (WCHAR));
    const auto tag = (DWORD) IO_REPARSE_TAG_MOUNT_POINT;
    const auto dataBytes = (WORD) (buffer.size() - 8);
    const WORD names[] = { 0, substituteBytes, (WORD) (substituteBytes + sizeof (WCHAR)), printBytes };
    std::memcpy (buffer.data(), &tag, 4);
    std::memcpy (buffer.data() + 4, &dataBytes, 2);
    std::memcpy (buffer.data() + 8, names, sizeof (names));
    std::memcpy (buffer.data() + 16, substitute.toWideCharPointer(), substituteBytes);
    std::memcpy (buffer.data() + 16 + substituteBytes + sizeof (WCHAR), print.toWideCharPointer(), printBytes);

    DWORD returned = 0;
    const bool made = DeviceIoControl (h, FSCTL_SET_REPARSE_POINT, buffer.data(), (DWORD) buffer.size(), nullptr, 0, &returned, nullptr) != 0;
    CloseHandle (h);
    return made && isReparsePoint (link);
}

// Makes link a symbolic link to the file target (which Wine lists as a plain file); false when
// it could not be made (Windows lets only administrators and developer mode make one).
bool makeFileLink (const juce::File& link, const juce::File& target)
{
    if (hostPath (target).isNotEmpty())
        return makeHostLink (link, target);

    return CreateSymbolicLinkW (link.getFullPathName().toWideCharPointer(), target.getFullPathName().toWideCharPointer(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0
           && isReparsePoint (link);
}

// Deletes a junction or link itself, never what it leads to, if it is still there. Under Wine by
// the host's own tool: Wine follows a link to a file when it deletes it.
void removeLink (const juce::File& link)
{
    if (const auto onHost = hostPath (link); onHost.isNotEmpty())
    {
        if (link.exists() || isReparsePoint (link))
            startHostTool ({ "Z:\\bin\\rm", onHost }) && waitUntil ([&link]
                                                                    { return ! link.exists() && ! isReparsePoint (link); },
                                                                    otherProgramMs);
    }
    else if (isReparsePoint (link))
    {
        RemoveDirectoryW (link.getFullPathName().toWideCharPointer()) || DeleteFileW (link.getFullPathName().toWideCharPointer());
    }
}
} // namespace

TEST (WindowsPlatform, AsksForTheWindowsInstallerWithTheWindowsVersion)
{
    EXPECT_STREQ (update::thisPlatformKey(), "win-x64");
    EXPECT_EQ (update::osWord (update::thisPlatformKey()), "Windows");

    // JUCE names Windows 10 and later "Windows 10" or "Windows 11".
    const auto os = update::thisOsVersion();
    ASSERT_TRUE (os.has_value()) << juce::SystemStats::getOperatingSystemName();
    ASSERT_FALSE (os->parts.empty());
    EXPECT_GE (os->parts[0], 7) << os->toString();
}

TEST (WindowsPlatform, KeepsPresetsInTheUsersDocumentsAndDownloadsInTheTemporaryFolder)
{
    const auto unit = kestrine::makeUnit();
    const auto presets = hw::PresetFile::defaultFolder (unit.product);
    EXPECT_TRUE (isInside (presets, juce::File::userDocumentsDirectory)) << presets.getFullPathName();
    EXPECT_TRUE (presets.getFullPathName().endsWith ("\\Presets")) << presets.getFullPathName();

    auto held = update::makeDownloadFolder (unit.product.id);
    ASSERT_NE (held, nullptr);
    const auto downloads = held->path;
    held.reset(); // a held folder is pinned on Windows: nobody may delete it meanwhile
    EXPECT_TRUE (downloads.isDirectory()) << downloads.getFullPathName();
    EXPECT_TRUE (isInside (downloads, juce::File::tempDirectory)) << downloads.getFullPathName();
    update::removeDownloadFolder (downloads, unit.product.id);
    EXPECT_FALSE (downloads.exists()) << downloads.getFullPathName();
}

TEST (WindowsPlatform, StartsTheInstallerThroughTheShell)
{
    // A stand-in installer: a batch file the shell runs, which leaves a mark when it ran.
    auto held = update::makeDownloadFolder ("shell-test");
    ASSERT_NE (held, nullptr);
    const auto folder = held->path;
    held.reset();
    const auto mark = folder.getChildFile ("ran.txt");
    const auto setup = folder.getChildFile ("setup.bat");
    ASSERT_TRUE (setup.replaceWithText ("@echo ran> \"" + mark.getFullPathName() + "\"\r\n"));

    EXPECT_EQ (update::openWithShell (setup), juce::String());

    // The shell starts it on its own; wait for its mark, within a bound.
    EXPECT_TRUE (waitUntil ([&mark]
                            { return mark.existsAsFile(); },
                            otherProgramMs));

    EXPECT_EQ (update::openWithShell (folder.getChildFile ("missing.exe")), "Windows would not start the installer");

    // Once the shell's process has let go of the file.
    EXPECT_TRUE (test::removeOnceLetGo (folder, "shell-test")) << folder.getFullPathName();
}

// A whole download as the checker makes it, through the Windows file: written in pieces,
// finished, hashed through the handle, then held so that nobody may write, rename or delete it,
// while the shell may still start it.
TEST (WindowsPlatform, AHeldDownloadIsWhatTheShellStarts)
{
    auto held = update::makeDownloadFolder ("held-test");
    ASSERT_NE (held, nullptr);
    const auto folder = held->path;
    const auto mark = folder.getChildFile ("ran.txt");
    const auto content = standInInstaller (mark);
    const auto installer = installerFor (content);

    auto file = update::InstallerFile::create (*held, "setup.bat");
    ASSERT_NE (file, nullptr);
    EXPECT_EQ (update::InstallerFile::create (*held, "setup.bat"), nullptr) << "an existing file taken over";

    constexpr size_t piece = 4096;
    for (size_t at = 0; at < content.getSize(); at += piece)
        ASSERT_TRUE (file->write (static_cast<const char*> (content.getData()) + at, juce::jmin (piece, content.getSize() - at)));

    ASSERT_GT (content.getSize(), 2 * piece);
    ASSERT_TRUE (file->finishWriting()) << "error " << GetLastError();
    ASSERT_TRUE (file->matches (installer));
    EXPECT_TRUE (file->unchanged());

    const auto path = file->file;
    test::expectHeldForStarting (path);
    EXPECT_TRUE (file->unchanged());

    EXPECT_EQ (update::openWithShell (path), juce::String());
    EXPECT_TRUE (waitUntil ([&mark]
                            { return mark.existsAsFile(); },
                            otherProgramMs))
        << "the shell did not run it";

    // Let go, as the checker does once it is opened: then the folder can go, once the shell's
    // process has closed the file.
    file.reset();
    held.reset();
    EXPECT_TRUE (test::removeOnceLetGo (folder, "held-test")) << folder.getFullPathName();
}

// Nobody may write the held file, but its times can still be set: a file whose time moved is not
// the one accepted, whatever its size and content.
TEST (WindowsPlatform, AHeldInstallerWithANewTimeIsNotTheAcceptedOne)
{
    auto held = update::makeDownloadFolder ("held-test");
    ASSERT_NE (held, nullptr);
    const auto folder = held->path;
    const juce::MemoryBlock content ("hello", 5);

    {
        auto file = update::InstallerFile::create (*held, "setup.exe");
        ASSERT_NE (file, nullptr);
        ASSERT_TRUE (file->write (content.getData(), content.getSize()));
        ASSERT_TRUE (file->finishWriting()) << "error " << GetLastError();
        ASSERT_TRUE (file->matches (installerFor (content)));
        ASSERT_TRUE (file->unchanged());

        const auto h = CreateFileW (file->file.getFullPathName().toWideCharPointer(), FILE_WRITE_ATTRIBUTES, shareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE (h, INVALID_HANDLE_VALUE) << "error " << GetLastError();
        FILETIME written {};
        ASSERT_NE (GetFileTime (h, nullptr, nullptr, &written), 0);
        ULARGE_INTEGER ticks {};
        ticks.LowPart = written.dwLowDateTime;
        ticks.HighPart = written.dwHighDateTime;
        ticks.QuadPart += 10000000ull * 3600; // an hour on, in 100 ns ticks
        written.dwLowDateTime = ticks.LowPart;
        written.dwHighDateTime = ticks.HighPart;
        ASSERT_NE (SetFileTime (h, nullptr, nullptr, &written), 0) << "error " << GetLastError();
        CloseHandle (h);

        EXPECT_FALSE (file->unchanged());
    }

    held.reset();
    update::removeDownloadFolder (folder, "held-test");
    EXPECT_FALSE (folder.exists());
}

// Whatever already bears the installer's name, a file or a link to a file elsewhere, is refused
// and left as it was: a download never writes into what it did not make.
TEST (WindowsPlatform, AnInstallerIsNeverMadeOverWhatIsAlreadyThere)
{
    const update::test::TemporaryFolder outside ("tf-outside");
    const auto elsewhere = outside.folder.getChildFile ("elsewhere.exe");
    ASSERT_TRUE (elsewhere.replaceWithText ("keep me"));

    auto held = update::makeDownloadFolder ("create-test");
    ASSERT_NE (held, nullptr);
    const auto folder = held->path;
    const auto file = folder.getChildFile ("file-Setup.exe");
    const auto link = folder.getChildFile ("link-Setup.exe");
    ASSERT_TRUE (file.replaceWithText ("keep me"));

    EXPECT_EQ (update::InstallerFile::create (*held, file.getFileName()), nullptr) << "a file taken over";
    EXPECT_EQ (file.loadFileAsString(), "keep me");

    const bool linked = makeFileLink (link, elsewhere);
    const auto linkError = linked ? 0 : GetLastError();

    if (linked)
    {
        EXPECT_EQ (update::InstallerFile::create (*held, link.getFileName()), nullptr) << "a link taken over";
        EXPECT_EQ (elsewhere.loadFileAsString(), "keep me") << "written through a link";
        EXPECT_TRUE (link.existsAsFile()) << "the link itself went";
        removeLink (link);
    }

    held.reset();
    EXPECT_TRUE (test::removeOnceLetGo (folder, "create-test")) << folder.getFullPathName();
    EXPECT_EQ (elsewhere.loadFileAsString(), "keep me");

    if (! linked)
        GTEST_SKIP() << "no link to a file could be made here (error " << linkError << ")";
}

// A junction in a download folder, and one named like a download folder: the cleanup deletes
// what lies in its own folders, never what a junction leads to.
TEST (WindowsPlatform, CleanupNeverDeletesThroughAJunction)
{
    // Declared first, so gone last: after every junction that leads into it, also when an
    // assertion ends the test early.
    const update::test::TemporaryFolder temporary ("tf-outside");
    const auto& outside = temporary.folder;
    auto updates = update::openUpdatesFolder();
    ASSERT_NE (updates, nullptr);
    const auto precious = outside.getChildFile ("precious.txt");
    ASSERT_TRUE (precious.replaceWithText ("keep me"));

    const auto stale = updates->path.getChildFile ("junction-test-0a1");
    ASSERT_TRUE (stale.createDirectory());
    ASSERT_TRUE (stale.getChildFile ("junction-test-1.0.2-Setup.exe").replaceWithText ("old"));
    ASSERT_TRUE (makeJunction (stale.getChildFile ("link"), outside));
    const auto named = updates->path.getChildFile ("junction-test-0a2");
    ASSERT_TRUE (makeJunction (named, outside));

    update::cleanDownloadFolders (*updates, "junction-test", { stale, named }, {}, juce::Time::getCurrentTime());

    EXPECT_EQ (precious.loadFileAsString(), "keep me") << "deleted through a junction";
    EXPECT_FALSE (stale.getChildFile ("junction-test-1.0.2-Setup.exe").exists()) << "the stale download stayed";

    // Whatever junction the cleanup left (it skips one named like a download folder; Wine cannot
    // delete a link of the host's file system), gone before the folder it leads to.
    for (const auto& link : { stale.getChildFile ("link"), named })
    {
        removeLink (link);
        EXPECT_FALSE (isReparsePoint (link));
    }

    stale.deleteRecursively();
    updates.reset();
    EXPECT_EQ (precious.loadFileAsString(), "keep me");
}

// Windows keeps device names (CON, NUL, COM1, LPT9...) also before an extension, so a preset
// named so cannot be saved under that name: the name suggested for it is one that can.
TEST (WindowsPlatform, APresetNamedAsADeviceIsSavedUnderTheSuggestedName)
{
    const update::test::TemporaryFolder temporary ("tf-presets");
    hw::Processor processor { kestrine::makeUnit() };
    const auto& extension = processor.unit.product.presetExtension;

    for (const auto* name : { "CON", "nul", "Aux.mix", "COM1", "lpt9", "PRN .x", "conout$", "CONIN$" })
    {
        SCOPED_TRACE (name);
        const auto suggested = temporary.folder.getChildFile (hw::PresetFile::suggestedFileName (name) + extension);
        const auto r = hw::PresetFile::save (processor, suggested);
        EXPECT_TRUE (r.ok) << r.message;
        EXPECT_EQ (temporary.folder.findChildFiles (juce::File::findFiles, false, "*"), juce::Array<juce::File> { suggested });
        EXPECT_TRUE (hw::PresetFile::load (processor, suggested).ok);
        EXPECT_TRUE (suggested.deleteFile());
    }
}

// A name the system takes is saved, however near its limit (255 units of UTF-16, and under Wine
// 255 bytes of UTF-8 on the host): the temporary file written first is never the one to fail.
TEST (WindowsPlatform, PresetNamesTheSystemTakesAreSavedUpToItsLimit)
{
    const update::test::TemporaryFolder temporary ("tf-presets");
    hw::Processor processor { kestrine::makeUnit() };
    const auto euro = juce::String::fromUTF8 ("\xe2\x82\xac");
    bool nearTheLimit = false;

    // With ".kestrinepreset", 255, 248 and 256 bytes, and 255 bytes in 95 units.
    for (const auto& base : { juce::String::repeatedString ("a", 240), juce::String::repeatedString ("a", 233), juce::String::repeatedString ("a", 241), juce::String::repeatedString (euro, 80) })
    {
        const auto target = temporary.folder.getChildFile (base + processor.unit.product.presetExtension);
        SCOPED_TRACE (testing::Message() << target.getFileName().getNumBytesAsUTF8() << " bytes");

        // Whether the system takes the name itself, in this folder.
        const auto h = CreateFileW (target.getFullPathName().toWideCharPointer(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        const bool taken = h != INVALID_HANDLE_VALUE;

        if (taken)
        {
            CloseHandle (h);
            ASSERT_TRUE (target.deleteFile());
            // Within eight bytes of the limit, where a longer temporary name would not fit.
            nearTheLimit = nearTheLimit || target.getFileName().getNumBytesAsUTF8() > 255 - 8;
        }

        const auto r = hw::PresetFile::save (processor, target);
        EXPECT_EQ (r.ok, taken) << r.message;

        if (! taken)
            EXPECT_EQ (r.message, "The preset could not be written to " + target.getFullPathName() + ". Check that the folder is not read-only.");

        EXPECT_EQ (temporary.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), taken ? 1 : 0) << "a temporary file is left behind";
        target.deleteFile();
    }

    if (! nearTheLimit)
        GTEST_SKIP() << "this system takes no name near its limit in " << temporary.folder.getFullPathName();
}
