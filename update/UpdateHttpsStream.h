#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace tallowfen::update
{

/** One HTTPS GET request read as a stream: HTTPS only, certificates verified, no redirect
    followed, and cancellable from another thread so that a blocked connect, handshake or read
    returns at once. On Linux it runs on libcurl directly, because JUCE's libcurl stream waits
    out its time-out in select() and cannot be woken; elsewhere it wraps juce::WebInputStream,
    whose cancel already interrupts. Made, connected, read and deleted on one thread. */
class HttpsStream
{
public:
    /** A request for address with extra header lines (may be empty), giving up when no
        connection and handshake are done within connectTimeoutMs or when fewer than 100 bytes a
        second arrive for that long. Nothing is sent yet. Job thread. */
    HttpsStream (const juce::String& address, const juce::String& headers, int connectTimeoutMs);

    /** Ends the request. Job thread. */
    ~HttpsStream();

    /** Sends the request and waits for the reply's header; true when one arrived. Job thread. */
    bool connect();

    /** The reply's HTTP status, 0 before a reply. Job thread. */
    int getStatusCode() const;

    /** True when the request failed on the way (refused, untrusted, timed out, cancelled). Job thread. */
    bool isError() const;

    /** Reads up to bytes bytes of the reply body into buffer, waiting for them; 0 at the end, on
        failure and once cancelled. Job thread. */
    int read (void* buffer, int bytes);

    /** Makes a waiting or later connect or read return soon with nothing. Any thread, while the
        stream exists. */
    void cancel();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (HttpsStream)
};

} // namespace tallowfen::update
