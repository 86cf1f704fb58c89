#include "UpdateFiles.h"
#include "UpdateTestSupport.h"

#include <gtest/gtest.h>

using namespace tallowfen::update;

// A stale download folder holding a crafted tree far deeper than a download's one level: the
// cleanup empties the levels above its depth bound and leaves everything from there down, so
// the tree cannot make it recurse or hold handles without end. Runs on Linux and on Windows.
TEST (UpdateCleanup, AStaleTreeDeeperThanTheBoundKeepsItsDeepestLevels)
{
    constexpr int craftedDepth = 64;
    ASSERT_LT (FolderHandle::deepestRemoval, craftedDepth) << "the bound does not bound a crafted tree";

    const test::TemporaryFolder temporary ("tf-depth");
    const auto& base = temporary.folder;
    ASSERT_TRUE (base.isDirectory());
    const auto stale = base.getChildFile ("Kestrine-0a1");

    // Level 0 is the download folder; level k is k folders below it, each holding one file.
    juce::Array<juce::File> levels { stale };
    for (int k = 1; k <= craftedDepth; ++k)
        levels.add (levels.getLast().getChildFile ("d"));

    ASSERT_TRUE (levels.getLast().createDirectory());
    for (const auto& level : levels)
        ASSERT_TRUE (level.getChildFile ("f").replaceWithText ("x")) << level.getFullPathName();

    {
        const auto folder = FolderHandle::open (base);
        ASSERT_NE (folder, nullptr);
        cleanDownloadFolders (*folder, "Kestrine", { stale }, {}, juce::Time::getCurrentTime());
    }

    for (int k = 0; k <= craftedDepth; ++k)
        EXPECT_EQ (levels[k].getChildFile ("f").existsAsFile(), k >= FolderHandle::deepestRemoval) << "level " << k;
}
