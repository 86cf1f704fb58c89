#pragma once

#include "UpdateHttpsStream.h"

#include <atomic>
#include <functional>
#include <memory>

namespace tallowfen::update
{

/** One job's HTTPS requests: plain GETs that follow no redirect, cancellable from another
    thread. Every failure comes back as the error text of a Got; nothing is thrown. */
class Connection
{
public:
    /** The outcome of a request. */
    struct Got
    {
        int status = 0; ///< HTTP status; 0 when no reply came
        juce::MemoryBlock body; ///< the reply (get only)
        juce::String error; ///< empty exactly when the request succeeded
    };

    /** Told the bytes written so far after every chunk of a download; false stops it. */
    using Progress = std::function<bool (juce::int64 written)>;

    /** Opens a request for address with extra header lines (may be empty), filling status and
        error of got; true when a 200 reply is ready to read. Job thread. */
    bool open (const juce::String& address, const juce::String& headers, Got& got);

    /** Fetches address whole into body, failing with "the reply was too large" once it holds
        more than cap bytes. Job thread. */
    Got get (const juce::String& address, size_t cap);

    /** Streams address into out (written as it arrives, unbuffered), which must come to exactly
        expected bytes; body stays empty and no more than one read buffer is held. What was
        written of a failed download stays written. progress may be empty. Job thread. */
    Got download (const juce::String& address, juce::OutputStream& out, juce::int64 expected, const Progress& progress);

    /** Ends the open request and every later one of this connection with "cancelled"; a blocking
        connect or read returns soon. Any thread. */
    void cancel();

    /** True once cancel was called or a progress function returned false. Any thread. */
    bool isCancelled() const noexcept { return cancelled.load(); }

private:
    void closeStream();

    juce::CriticalSection lock; // guards the stream pointer only
    std::unique_ptr<HttpsStream> stream; // replaced and deleted only by the job thread
    std::atomic<bool> cancelled { false }; // set once, never reset
};

} // namespace tallowfen::update
