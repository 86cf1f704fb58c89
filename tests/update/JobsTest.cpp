#include "CheckerTestSupport.h"
#include "UpdateChecker.h"
#include "UpdateInstallerJob.h"
#include "UpdateJobPark.h"
#include "UpdateTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

using namespace tallowfen::update;

namespace
{

constexpr int deadlineMs = 5000;
using test::promptStopMs;
constexpr int parkedJobEndMs = 30000; // beyond the connection time-out of 20 s

// A job body that posts one result, marking which job it came from, then ends.
UpdateChecker::JobBody posting (std::atomic<int>& posted, int tag, std::atomic<int>& ran)
{
    return [&posted, &ran, tag] (UpdateChecker::Job& job)
    {
        UpdateChecker::post (job, [&ran, tag] (UpdateChecker&)
                             { ran = tag; });
        posted = tag;
    };
}

// A TCP port on loopback that accepts connections (in the kernel's backlog) and never answers,
// so a TLS handshake stalls until the client gives up.
struct StalledServer
{
    StalledServer() { EXPECT_TRUE (socket.createListener (0, "127.0.0.1")); }

    juce::String address() const { return "https://127.0.0.1:" + juce::String (socket.getBoundPort()) + "/updates/manifest.json"; }

    juce::StreamingSocket socket;
};

} // namespace

TEST (UpdateJobs, OnlyTheCurrentJobsResultsRun)
{
    enum Fate
    {
        kept,
        replaced,
        stopped,
        checkerGone
    };

    for (const auto fate : { kept, replaced, stopped, checkerGone })
    {
        std::atomic<int> posted { 0 }, ran { 0 };
        auto checker = std::make_unique<UpdateChecker> ("Kestrine", "1.0.1");
        checker->startJob (posting (posted, 1, ran));
        ASSERT_TRUE (test::waitUntil ([&]
                                      { return posted.load() == 1; },
                                      deadlineMs));

        // The first job's result is queued already; what happens next decides whether it may run.
        if (fate == replaced)
        {
            checker->startJob (posting (posted, 2, ran));
            ASSERT_TRUE (test::waitUntil ([&]
                                          { return posted.load() == 2; },
                                          deadlineMs));
        }
        else if (fate == stopped)
            checker->stopJob();
        else if (fate == checkerGone)
            checker.reset();

        const auto expected = fate == kept ? 1 : fate == replaced ? 2
                                                                  : 0;
        test::pumpUntil ([&]
                         { return ran.load() != 0; },
                         expected == 0 ? 300 : deadlineMs);
        EXPECT_EQ (ran.load(), expected) << "fate " << fate;
    }
}

// A request stuck in its handshake ends as soon as the job is stopped (the editor closing, a new
// check), not when the connection time-out of 20 s runs out.
TEST (UpdateJobs, AStalledRequestStopsPromptly)
{
    enum Stop
    {
        byStopJob,
        byDestructor
    };

    for (const auto how : { byStopJob, byDestructor })
    {
        StalledServer server;
        std::atomic<bool> requesting { false }, finished { false }, posted { false };
        Connection::Got got;
        auto checker = std::make_unique<UpdateChecker> ("Kestrine", "1.0.1");

        checker->startJob ([&, address = server.address()] (UpdateChecker::Job& job)
                           {
            requesting = true;
            got = job.connection.get (address, 1024);
            finished = true;
            UpdateChecker::post (job, [&] (UpdateChecker&) { posted = true; }); });

        ASSERT_TRUE (test::pumpUntil ([&]
                                      { return requesting.load(); },
                                      deadlineMs));
        juce::Thread::sleep (300); // well into the handshake that never finishes
        ASSERT_FALSE (finished.load());

        const auto start = juce::Time::getMillisecondCounter();

        if (how == byStopJob)
            checker->stopJob();
        else
            checker.reset();

        EXPECT_LT (juce::Time::getMillisecondCounter() - start, (juce::uint32) promptStopMs) << "stop " << how;
        EXPECT_TRUE (finished.load()) << "stop " << how;
        EXPECT_EQ (got.error, "cancelled") << "stop " << how;
        EXPECT_EQ (JobPark::parkedCount(), 0);

        test::pumpUntil ([&]
                         { return posted.load(); },
                         300);
        EXPECT_FALSE (posted.load()) << "stop " << how;

        // A job that outlived its stop still holds this iteration's locals: let it end first.
        ASSERT_TRUE (test::pumpUntil ([]
                                      { return JobPark::parkedCount() == 0; },
                                      parkedJobEndMs));
    }
}

TEST (UpdateJobs, ABodyIgnoringCancelIsParkedNotKilled)
{
    std::atomic<bool> started { false }, release { false }, finished { false };
    UpdateChecker checker ("Kestrine", "1.0.1");
    auto seams = checker.getSeams();
    seams.jobWaitMs = 100;
    checker.setSeams (seams);

    checker.startJob ([&] (UpdateChecker::Job&)
                      {
        started = true;

        // Ignores both the exit request and the cancelled connection, as a stuck call would.
        while (! release.load())
            juce::Thread::sleep (5);

        finished = true; });

    ASSERT_TRUE (test::pumpUntil ([&]
                                  { return started.load(); },
                                  deadlineMs));

    const auto start = juce::Time::getMillisecondCounter();
    checker.stopJob();
    // The seam's 100 ms, not the whole stop wait.
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, (juce::uint32) promptStopMs);
    EXPECT_EQ (JobPark::parkedCount(), 1);
    EXPECT_FALSE (finished.load());

    // Still alive: it finishes its work once let go, and the park then deletes it.
    release = true;
    EXPECT_TRUE (test::pumpUntil ([&]
                                  { return finished.load() && JobPark::parkedCount() == 0; },
                                  deadlineMs));
}

// Hashing a large installer stops with the job; a stopped check proves nothing, so nothing is
// posted: no verdict, nothing deleted.
TEST (UpdateJobs, AStoppedInstallerCheckPostsNothing)
{
    test::PrivateTemp temp;
    const auto folder = temp.folder.getChildFile ("Kestrine-1");
    folder.createDirectory();
    const auto held = test::heldInstaller (folder, {});
    ASSERT_NE (held, nullptr);
    const auto file = held->file;
    constexpr juce::int64 size = juce::int64 (2) << 30; // sparse; seconds to hash
    std::filesystem::resize_file (file.getFullPathName().toStdString(), (std::uintmax_t) size);

    UpdateChecker checker ("Kestrine", "1.0.1");
    checker.startJob (makeInstallerJob (held, { "https://127.0.0.1/k.pkg", size, test::helloSha256, "" }));
    juce::Thread::sleep (150);

    const auto start = juce::Time::getMillisecondCounter();
    checker.stopJob();
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, (juce::uint32) promptStopMs);
    EXPECT_EQ (JobPark::parkedCount(), 0);

    test::pumpUntil ([&]
                     { return checker.getState() != UpdateChecker::idle; },
                     300);
    EXPECT_EQ (checker.getState(), UpdateChecker::idle);
    EXPECT_TRUE (file.existsAsFile());
}
