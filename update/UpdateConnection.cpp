/*
 * Carries out a job's HTTPS requests over HttpsStream. open builds the stream under the lock,
 * connects outside it, then turns the reply into an error text. get and download each open, read
 * in a loop until the stream ends, a limit is hit or the job is cancelled, and then close the
 * stream. cancel sets the flag and, under the same lock, cancels whatever stream exists, so a
 * cancel that races open is caught either by open's recheck or by the stream itself.
 */
#include "UpdateConnection.h"

namespace tallowfen::update
{

namespace
{
    constexpr int connectTimeoutMs = 20000;
    constexpr int manifestReadBytes = 16384;
    constexpr int downloadReadBytes = 65536;

    const char* const noAnswer = "no answer from the update server (are you online?)";
} // namespace

bool Connection::open (const juce::String& address, const juce::String& headers, Got& got)
{
    // Once cancelled, a connection makes no further request at all.
    if (cancelled.load())
    {
        got.error = "cancelled";
        return false;
    }

    {
        const juce::ScopedLock sl (lock);
        stream = std::make_unique<HttpsStream> (address, headers, connectTimeoutMs);

        // A cancel that came between the first check and taking the lock found no stream, or only
        // the old one, so the new stream is cancelled here.
        if (cancelled.load())
            stream->cancel();
    }

    // connect may block for up to connectTimeoutMs; doing it under the lock would make cancel wait
    // for it.
    const auto connected = stream->connect();

    {
        // Under the lock so that a cancel from another thread never meets these reads.
        const juce::ScopedLock sl (lock);
        got.status = connected ? stream->getStatusCode() : 0;

        // Cancellation is checked first, so a connect that a cancel cut short reports "cancelled"
        // and not "no answer".
        if (cancelled.load())
            got.error = "cancelled";
        else if (! connected || stream->isError())
            got.error = noAnswer;
        else if (got.status != 200)
            got.error = "the update server answered " + juce::String (got.status);
    }

    if (got.error.isEmpty())
        return true;

    closeStream();
    return false;
}

Connection::Got Connection::get (const juce::String& address, size_t cap)
{
    Got got;

    if (! open (address, "Cache-Control: no-cache\r\n", got))
        return got;

    char buffer[manifestReadBytes];

    while (! cancelled.load())
    {
        const auto n = stream->read (buffer, (int) sizeof (buffer));

        if (n <= 0)
            break;

        got.body.append (buffer, (size_t) n);

        // The cap is checked after appending. For example, with a cap of 100000 and full
        // 16384-byte reads, the seventh read brings 114688 bytes and fails.
        if (got.body.getSize() > cap)
        {
            got.error = "the reply was too large";
            break;
        }
    }

    closeStream();

    // Cancellation replaces any other error text, including "too large".
    if (cancelled.load())
        got.error = "cancelled";

    return got;
}

Connection::Got Connection::download (const juce::String& address, juce::OutputStream& out, juce::int64 expected, const Progress& progress)
{
    Got got;

    if (! open (address, {}, got))
        return got;

    juce::HeapBlock<char> buffer (downloadReadBytes);
    juce::int64 total = 0;

    while (! cancelled.load())
    {
        const auto n = stream->read (buffer.get(), downloadReadBytes);

        if (n <= 0)
            break;

        total += n;

        // This stops before writing the oversized chunk, so out never receives more than expected
        // bytes.
        if (total > expected)
        {
            got.error = "the download is larger than the update list says";
            break;
        }

        if (! out.write (buffer.get(), (size_t) n))
        {
            got.error = "could not write the download (is the disk full?)";
            break;
        }

        // A false from progress cancels the whole connection, so this request ends with
        // "cancelled" and so does every later one.
        if (progress && ! progress (total))
            cancelled.store (true);
    }

    out.flush();
    closeStream();

    // For example, with 1000 bytes expected, a stream that ends at 800 gives "stopped part way
    // (800 of 1000 bytes)". An earlier write or oversize error is kept.
    if (cancelled.load())
        got.error = "cancelled";
    else if (total != expected && got.error.isEmpty())
        got.error = "the download stopped part way (" + juce::String (total) + " of " + juce::String (expected) + " bytes)";

    return got;
}

void Connection::cancel()
{
    // The flag is set before taking the lock, so open's recheck under the lock sees it.
    cancelled.store (true);
    const juce::ScopedLock sl (lock);

    if (stream != nullptr)
        stream->cancel();
}

void Connection::closeStream()
{
    const juce::ScopedLock sl (lock);
    stream.reset();
}

} // namespace tallowfen::update
