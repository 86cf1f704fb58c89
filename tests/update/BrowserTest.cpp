#include "CheckerTestSupport.h"
#include "UpdateInstallerLaunch.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace tallowfen::update;

namespace
{

constexpr int deadlineMs = 10000;

// Puts folder first on the search path for the life of the object.
struct SearchPathFirst
{
    explicit SearchPathFirst (const juce::File& folder) : previous (std::getenv ("PATH") != nullptr ? std::getenv ("PATH") : "")
    {
        setenv ("PATH", (folder.getFullPathName() + ":" + previous).toRawUTF8(), 1);
    }

    ~SearchPathFirst() { setenv ("PATH", previous.toRawUTF8(), 1); }

    const juce::String previous;
};

} // namespace

// The product's browser on Linux: xdg-open gets the page as one argument, exactly as written,
// and no shell ever reads it.
TEST (UpdateBrowser, TheLinuxOpenerHandsThePageOnAsOneArgument)
{
    test::PrivateTemp temp;
    const auto touched = temp.folder.getChildFile ("touched");
    const auto record = temp.folder.getChildFile ("record");
    const juce::String page = "https://www.tallowfen.example/kestrine 1.0.2$(touch " + touched.getFullPathName() + ")$HOME";

    EXPECT_EQ (browserArguments (page), juce::StringArray ("xdg-open", page));

    // A stand-in xdg-open, found first, writes how many arguments it got and each on a line.
    const auto bin = temp.folder.getChildFile ("bin");
    ASSERT_TRUE (bin.createDirectory());
    const auto opener = bin.getChildFile ("xdg-open");
    ASSERT_TRUE (opener.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" >\"" + record.getFullPathName() + ".part\"\nmv \""
                                             + record.getFullPathName() + ".part\" \"" + record.getFullPathName() + "\"\n",
                                         false,
                                         false,
                                         "\n"));
    ASSERT_TRUE (opener.setExecutePermission (true));
    const SearchPathFirst path (bin);

    UpdateChecker::Seams::production().openBrowser (juce::URL::createWithoutParsing (page));

    ASSERT_TRUE (test::waitUntil ([&]
                                  { return record.existsAsFile(); },
                                  deadlineMs))
        << "xdg-open was not started";
    EXPECT_EQ (record.loadFileAsString(), "1\n" + page + "\n");
    EXPECT_FALSE (touched.exists()) << "a shell ran what the page held";
}
