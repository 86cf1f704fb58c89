/*
 * Exercises Connection's get and download against the local HTTPS test server. It covers status
 * codes and error strings, the reply-size cap, refusing anything but HTTPS, not following
 * redirects, and a cancel that ends a stalled read. It also covers the request asking for a fresh
 * copy, downloads that must match the expected size exactly, and streaming without buffering the
 * file. Memory is measured through /proc/self, so the last test depends on Linux.
 */
#include "HttpsTestSupport.h"
#include "UpdateTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

using namespace tallowfen::update;
using test::server;

namespace
{

// 1 MiB. The /bytes/1048576 case sits exactly at the cap and succeeds, while /bytes/1048577 is one
// byte over and fails as too large.
constexpr size_t manifestCap = 1048576;
constexpr int deadlineMs = 5000;
constexpr int lowSpeedTimeOutMs = 20000; // when the connection gives up on a reply that stopped
// 5000 ms. A cancel that took longer than a quarter of the time-out counts as not heard.
constexpr int promptStopMs = lowSpeedTimeOutMs / 4;

// Returns the named /proc/self/status field in bytes, or -1 when the field is not found. The file
// gives kB, so "VmRSS:   20480 kB" becomes 20480 * 1024 = 20971520.
juce::int64 residentBytes (const char* field)
{
    std::ifstream status ("/proc/self/status");
    std::string line;

    while (std::getline (status, line))
        if (line.rfind (field, 0) == 0)
            return juce::String (line).fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue() * 1024;

    return -1;
}

} // namespace

TEST (Connection, GetsRepliesAndReportsEachFailure)
{
    struct Case
    {
        juce::String address;
        int status;
        const char* error;
        juce::int64 bodySize; // -1: not checked
    };

    // A status of 0 means no HTTP reply arrived. A 301 is reported as a failure and not followed,
    // which the server-log check below confirms.
    const Case cases[] = {
        { server ("/bytes/1048576"), 200, "", 1048576 },
        { server ("/bytes/1048577"), 200, "the reply was too large", -1 },
        { server ("/status/404"), 404, "the update server answered 404", -1 },
        { server ("/status/301"), 301, "the update server answered 301", -1 },
        { server ("/hello", 4443), 0, "no answer from the update server (are you online?)", -1 },
        { "https://127.0.0.1:1/hello", 0, "no answer from the update server (are you online?)", -1 },
        // Nothing but HTTPS is spoken, whatever the address names.
        { "http://127.0.0.1:443/hello", 0, "no answer from the update server (are you online?)", -1 },
        { "file:///etc/hostname", 0, "no answer from the update server (are you online?)", -1 },
    };

    for (const auto& c : cases)
    {
        Connection connection;
        const auto got = connection.get (c.address, manifestCap);
        EXPECT_EQ (got.status, c.status) << c.address;
        EXPECT_EQ (got.error, c.error) << c.address;

        if (c.bodySize >= 0)
            EXPECT_EQ ((juce::int64) got.body.getSize(), c.bodySize) << c.address;
    }

    EXPECT_FALSE (test::serverLog().joinIntoString ("\n").contains ("/target")) << "a redirect was followed";
}

// A reply that stops part way leaves the job reading; a cancel ends that read at once rather
// than when the low-speed time-out gives up.
TEST (Connection, CancelEndsAStalledRead)
{
    Connection connection;
    Connection::Got got;
    std::atomic<bool> done { false };
    // The read runs on its own thread so that this thread can cancel it while it blocks.
    std::thread reader ([&]
                        {
        got = connection.get (server ("/stall"), manifestCap);
        done = true; });

    // Waits until the server has logged the /stall request, so the cancel lands during the read
    // and not before the connection is made.
    const auto asked = test::waitUntil ([]
                                        { return test::serverLog().contains ("443 /stall"); },
                                        deadlineMs);
    juce::Thread::sleep (200); // the first bytes are in, the rest never comes

    const auto start = juce::Time::getMillisecondCounter();
    // Called from another thread than the one reading.
    connection.cancel();
    // Waits past the time-out, so a cancel that is not heard shows as the time the read took.
    const auto stopped = test::waitUntil ([&]
                                          { return done.load(); },
                                          lowSpeedTimeOutMs + deadlineMs);
    const auto elapsed = juce::Time::getMillisecondCounter() - start;
    reader.join();

    EXPECT_TRUE (asked);
    EXPECT_TRUE (stopped);
    // The elapsed time must stay under 5000 ms, well inside the 20000 ms low-speed time-out.
    EXPECT_LT (elapsed, (juce::uint32) promptStopMs);
    // The status is 200 because the reply's headers arrived before the stall. Only the body read
    // was cut, and that is reported as "cancelled".
    EXPECT_EQ (got.status, 200);
    EXPECT_EQ (got.error, "cancelled");
}

TEST (Connection, AsksForAFreshCopy)
{
    Connection connection;
    // A body of "no-cache" shows the request carried that Cache-Control value.
    const auto got = connection.get (server ("/cache-control"), manifestCap);
    EXPECT_EQ (got.error, "");
    EXPECT_EQ (got.body.toString(), "no-cache");
}

TEST (Connection, DownloadsExactlyTheExpectedSize)
{
    // Refuses every byte, as a full disk would.
    struct Unwritable : juce::OutputStream
    {
        void flush() override {}
        bool setPosition (juce::int64) override { return false; }
        juce::int64 getPosition() override { return 0; }
        bool write (const void*, size_t) override { return false; }
    };

    struct Case
    {
        const char* path;
        bool writable;
        bool keepGoing;
        const char* error;
        const char* content; // nullptr: not checked
    };

    // Every case expects 5 bytes. A 6-byte reply fails as larger. A 4-byte reply fails as "4 of 5
    // bytes" and keeps what arrived. A progress callback returning false cancels. A stream that
    // refuses writes reports a full disk.
    const Case cases[] = {
        { "/hello", true, true, "", "hello" },
        { "/hello!", true, true, "the download is larger than the update list says", "" },
        { "/hell", true, true, "the download stopped part way (4 of 5 bytes)", "hell" },
        { "/hello", true, false, "cancelled", nullptr },
        { "/hello", false, true, "could not write the download (is the disk full?)", nullptr },
        { "/status/404", true, true, "the update server answered 404", nullptr },
    };

    for (const auto& c : cases)
    {
        juce::MemoryOutputStream written;
        Unwritable unwritable;
        Connection connection;
        juce::int64 reported = 0;
        // The callback gets the running byte total and returns whether to go on. Downloaded bytes
        // go to the stream, so got.body stays empty in every case.
        const auto got = connection.download (server (c.path), c.writable ? static_cast<juce::OutputStream&> (written) : unwritable, 5, [&] (juce::int64 total)
                                              {
                                                  reported = total;
                                                  return c.keepGoing; });

        EXPECT_EQ (got.error, c.error) << c.path;
        EXPECT_TRUE (got.body.isEmpty()) << c.path;

        if (c.content != nullptr)
        {
            EXPECT_EQ (written.toString(), c.content) << c.path;
            EXPECT_EQ (reported, (juce::int64) std::strlen (c.content)) << c.path;
        }
    }
}

// The download streams through one buffer: a 64 MiB file leaves resident memory nearly flat.
TEST (Connection, DownloadHoldsNoFileInMemory)
{
    // 64 MiB is 67108864 bytes. Growth of 8 MiB or more means more than one buffer's worth of the
    // file was held.
    constexpr juce::int64 size = juce::int64 { 64 } << 20;
    constexpr juce::int64 allowedGrowth = juce::int64 { 8 } << 20;

    const juce::TemporaryFile target ("big");
    // Writing "5" to clear_refs resets the VmHWM peak, so the later reading covers only this
    // download.
    std::ofstream ("/proc/self/clear_refs") << "5"; // restarts the peak at the current size
    const auto before = residentBytes ("VmRSS");

    Connection connection;
    Connection::Got got;
    {
        juce::FileOutputStream out (target.getFile());
        // An empty progress callback. The stream is closed at the end of the block, before the
        // file's size is checked.
        got = connection.download (server ("/stream/" + juce::String (size)), out, size, {});
    }
    const auto peak = residentBytes ("VmHWM");

    EXPECT_EQ (got.error, "");
    EXPECT_TRUE (got.body.isEmpty());
    EXPECT_EQ (target.getFile().getSize(), size);
    ASSERT_GT (before, 0);
    // Compares the download's peak resident size with the size before it started.
    EXPECT_LT (peak - before, allowedGrowth) << "peak " << peak << " before " << before;
    target.getFile().deleteFile();
}
