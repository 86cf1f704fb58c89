#include "HwPresetFile.h"
#include "Unit.h"
#include "UpdateFiles.h"
#include "UpdateInstallerLaunch.h"
#include "UpdateOsVersion.h"
#include "UpdateSettings.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

// The Windows branches of the framework and the update checker, run on Windows (under Wine).
namespace
{
using namespace tallowfen;

bool isInside (const juce::File& file, juce::File::SpecialLocationType where)
{
    return file.isAChildOf (juce::File::getSpecialLocation (where));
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
    const auto deadline = juce::Time::getMillisecondCounter() + 30000;
    while (! mark.existsAsFile() && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (50);
    EXPECT_TRUE (mark.existsAsFile());

    EXPECT_EQ (update::openWithShell (folder.getChildFile ("missing.exe")), "Windows would not start the installer");
    update::removeDownloadFolder (folder, "shell-test");
}
