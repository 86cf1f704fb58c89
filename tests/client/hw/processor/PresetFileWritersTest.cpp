#include "HwPresetFile.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <limits>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

// Saves of one preset that meet other writers of its name, or its temporary file's: the same
// on Linux and on Windows, where these tests run too.
namespace
{

using tallowfen::hw::PresetFile;
using tallowfen::hw::ProductInfo;

ProductInfo testProduct()
{
    return { "Kestrine", "TF-RK", "TF-RK Bus Comp", "Console Bus Compressor", ".kestrinepreset", "https://example.invalid/manual", "1.0.1" };
}

// A folder of its own for one test, in the system's temporary folder.
class PresetFileWriters : public testing::Test
{
protected:
    void SetUp() override
    {
        // Unique across the test processes that ctest runs side by side.
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tf-writers-" + juce::Uuid().toString());
        ASSERT_FALSE (folder.exists());
        ASSERT_TRUE (folder.createDirectory());
    }

    void TearDown() override { folder.deleteRecursively(); }

    // The names of everything in the folder, hidden files included, in order.
    std::vector<std::string> everything() const { return namesOf (folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*")); }

    static std::vector<std::string> namesOf (juce::Array<juce::File> files)
    {
        files.sort();
        std::vector<std::string> names;

        for (const auto& f : files)
            names.push_back (f.getFileName().toStdString());

        return names;
    }

    juce::File folder;
};

// Writer's settings in round: a setting whose value names both, and the second writer's text
// far longer than the first's, so that a mix of the two is neither.
std::unique_ptr<juce::XmlElement> settingsOf (int writer, int round)
{
    auto root = std::make_unique<juce::XmlElement> ("Kestrine");
    root->setAttribute ("program", 0);
    auto* mark = root->createNewChildElement ("PARAM");
    mark->setAttribute ("id", "threshold");
    mark->setAttribute ("value", -(round + 0.5 * writer));

    for (int i = 0; i < 20 * (writer + 1); ++i)
    {
        auto* p = root->createNewChildElement ("PARAM");
        p->setAttribute ("id", "writer" + juce::String (writer) + "-" + juce::String (i));
        p->setAttribute ("value", writer);
    }

    return root;
}

juce::MemoryBlock bytesOf (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    (void) file.loadFileAsData (bytes);
    return bytes;
}

// Holds each of two writers at one point until both have come there. A writer comes once: when
// it comes again (the same point passed again, or a later point's writer, or one returning
// without reaching it, passing it on its way) it goes on at once. One round.
class Meeting
{
public:
    void arrive (int writer)
    {
        std::unique_lock<std::mutex> lock (mutex);

        if (came[writer])
            return;

        came[writer] = true;
        everyone.notify_all();
        everyone.wait (lock, [this]
                       { return came[0] && came[1]; });
    }

private:
    std::mutex mutex;
    std::condition_variable everyone;
    bool came[2] = {};
};

} // namespace

// Two writers save one name round after round, either left to race or held so that both try
// one temporary name first and both have written before either replaces the preset. Each time
// both succeed and the preset is one writer's whole text, with nothing left beside it.
TEST_F (PresetFileWriters, TwoSavesOfOneNameLeaveOneWritersWholeText)
{
    constexpr int rounds = 300;
    const auto target = folder.getChildFile ("Shared.kestrinepreset");

    for (const bool held : { true, false })
    {
        SCOPED_TRACE (held ? "held at the same name" : "left to race");

        for (int round = 0; round < rounds && ! HasFailure(); ++round)
        {
            SCOPED_TRACE (testing::Message() << "round " << round);

            struct Writer
            {
                std::unique_ptr<juce::XmlElement> settings;
                PresetFile::Result result;
                juce::File firstName, written; // what the seams were given
            };

            Writer writers[2];
            Meeting start, atName, atReplace;

            // Each point is passed in order, whichever of them the writer reaches.
            const auto save = [&] (int w)
            {
                auto& writer = writers[w];
                PresetFile::Seams seams;

                if (held)
                {
                    seams.beforeCreate = [&, w] (const juce::File& temporary)
                    {
                        if (writer.firstName == juce::File())
                            writer.firstName = temporary;

                        atName.arrive (w);
                    };
                    seams.beforeReplace = [&, w] (const juce::File& temporary)
                    {
                        writer.written = temporary;
                        atName.arrive (w);
                        atReplace.arrive (w);
                    };
                }

                start.arrive (w);
                writer.result = PresetFile::write (testProduct(), *writer.settings, target, seams);

                if (held)
                {
                    atName.arrive (w);
                    atReplace.arrive (w);
                }
            };

            std::thread threads[2];

            for (int w = 0; w < 2; ++w)
            {
                writers[w].settings = settingsOf (w, round);
                threads[w] = std::thread (save, w);
            }

            for (auto& t : threads)
                t.join();

            for (const auto& writer : writers)
                EXPECT_TRUE (writer.result.ok) << writer.result.message;

            if (held)
            {
                EXPECT_EQ (writers[0].firstName, writers[1].firstName) << "the writers never tried one name";
                EXPECT_NE (writers[0].written, writers[1].written) << "the writers shared a temporary file";
            }

            // The product attributes write added are part of each writer's text.
            const auto now = bytesOf (target);
            EXPECT_TRUE (now == bytesOf (writers[0].settings->toString()) || now == bytesOf (writers[1].settings->toString()))
                << "the preset is neither writer's text:\n"
                << now.toString();
            EXPECT_TRUE (PresetFile::check (testProduct(), "Kestrine", target).ok);
            EXPECT_EQ (everything(), namesOf ({ target })) << "a temporary file is left behind";
        }
    }
}

// A save whose temporary name something else takes first never opens what is there: it tries
// other names, and when something takes every name it tries, it gives up, saying so. What took
// the names, and the preset, stay as they were.
TEST_F (PresetFileWriters, TakenTemporaryNamesAreNeverOpened)
{
    const struct
    {
        const char* what;
        int taken; // of the names the save tries, in order
        bool saved;
    } rows[] = {
        { "the first name", 1, true },
        { "the first three names", 3, true },
        { "every name", std::numeric_limits<int>::max(), false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        const auto target = folder.getChildFile ("Taken.kestrinepreset");
        ASSERT_TRUE (PresetFile::write (testProduct(), *settingsOf (0, 1), target).ok);
        const auto before = bytesOf (target);

        juce::Array<juce::File> tried, taken;
        PresetFile::Seams seams;
        seams.beforeCreate = [&] (const juce::File& temporary)
        {
            tried.add (temporary);

            if (taken.size() < row.taken)
            {
                // Another program's file, made as the save is about to make its own.
                ASSERT_FALSE (temporary.exists()) << temporary.getFileName();
                ASSERT_TRUE (temporary.appendText ("another program's " + juce::String (taken.size())));
                taken.add (temporary);
            }
        };

        auto settings = settingsOf (1, 2);
        const auto r = PresetFile::write (testProduct(), *settings, target, seams);
        EXPECT_EQ (r.ok, row.saved) << r.message;

        if (row.saved)
            EXPECT_EQ (bytesOf (target), bytesOf (settings->toString()));
        else
        {
            EXPECT_EQ (r.message, "The preset could not be written to " + target.getFullPathName() + ". Other files kept taking the name of its temporary file; try again.");
            EXPECT_EQ (bytesOf (target), before);
        }

        // Every name tried is a new one, of the temporary file's form.
        EXPECT_EQ (std::set<juce::File> (tried.begin(), tried.end()).size(), (size_t) tried.size());

        for (const auto& name : tried)
        {
            EXPECT_EQ (name.getParentDirectory(), folder);
            EXPECT_TRUE (name.getFileName().startsWithChar ('.')) << name.getFileName();
            EXPECT_TRUE (name.getFileName().endsWith (".saving")) << name.getFileName();
            EXPECT_LE (name.getFileName().getNumBytesAsUTF8(), target.getFileName().getNumBytesAsUTF8()) << name.getFileName();
        }

        for (int i = 0; i < taken.size(); ++i)
            EXPECT_EQ (taken[i].loadFileAsString(), "another program's " + juce::String (i));

        auto expected = taken;
        expected.add (target);
        EXPECT_EQ (everything(), namesOf (expected));

        for (const auto& f : expected)
            EXPECT_TRUE (f.deleteFile());
    }
}

// A replacement the system refuses (a folder has the preset's name) is a failed save: the folder
// stays as it was and the temporary file goes.
TEST_F (PresetFileWriters, ARefusedReplacementFailsAndLeavesNoTemporaryFile)
{
    const auto target = folder.getChildFile ("Folder.kestrinepreset");
    ASSERT_TRUE (target.createDirectory());
    const auto inside = target.getChildFile ("inside");
    ASSERT_TRUE (inside.replaceWithText ("kept"));

    juce::File written;
    PresetFile::Seams seams;
    seams.beforeReplace = [&] (const juce::File& temporary)
    { written = temporary; };
    const auto r = PresetFile::write (testProduct(), *settingsOf (0, 3), target, seams);

    EXPECT_FALSE (r.ok);
    EXPECT_EQ (r.message, "The preset could not be written to " + target.getFullPathName() + ". Check that the folder is not read-only.");
    EXPECT_NE (written, juce::File()) << "the save failed before its replacement";
    EXPECT_TRUE (target.isDirectory());
    EXPECT_EQ (inside.loadFileAsString(), "kept");
    EXPECT_EQ (everything(), namesOf ({ target })) << "a temporary file is left behind";
}
