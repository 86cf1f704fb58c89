#include "UpdateHttpsStream.h"

#if JUCE_LINUX
#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>
#endif

namespace tallowfen::update
{

#if JUCE_LINUX

namespace
{
    // The longest one wait for the network lasts before the loop looks at the cancel flag again;
    // cancel also wakes the wait, so this only bounds a missed wake-up.
    constexpr int pollSliceMs = 100;

    // A transfer slower than this for the whole time-out is given up (as JUCE's stream does).
    constexpr long lowSpeedBytesPerSecond = 100;

    bool curlStarted()
    {
        static const bool started = curl_global_init (CURL_GLOBAL_DEFAULT) == CURLE_OK;
        return started;
    }
} // namespace

struct HttpsStream::Impl
{
    Impl (const juce::String& address, const juce::String& headers, int connectTimeoutMs)
    {
        if (! curlStarted() || (multi = curl_multi_init()) == nullptr || (easy = curl_easy_init()) == nullptr)
            return;

        for (const auto& line : juce::StringArray::fromLines (headers))
        {
            if (line.isEmpty())
                continue;

            auto* appended = curl_slist_append (headerList, line.toRawUTF8());

            if (appended == nullptr)
                return;

            headerList = appended;
        }

        const auto url = juce::URL (address).toString (true);
        const auto userAgent = juce::String ("curl/") + curl_version_info (CURLVERSION_NOW)->version;
        const auto timeoutSeconds = (long) (connectTimeoutMs + 999) / 1000;

        ready = curl_easy_setopt (easy, CURLOPT_URL, url.toRawUTF8()) == CURLE_OK
                && curl_easy_setopt (easy, CURLOPT_HTTPGET, 1L) == CURLE_OK
                // Nothing but HTTPS, now or after a redirect, and none is followed anyway.
                && curl_easy_setopt (easy, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK
                && curl_easy_setopt (easy, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK
                && curl_easy_setopt (easy, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK
                && curl_easy_setopt (easy, CURLOPT_MAXREDIRS, 0L) == CURLE_OK
                && curl_easy_setopt (easy, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK
                && curl_easy_setopt (easy, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK
                && curl_easy_setopt (easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK
                && curl_easy_setopt (easy, CURLOPT_USERAGENT, userAgent.toRawUTF8()) == CURLE_OK
                && curl_easy_setopt (easy, CURLOPT_CONNECTTIMEOUT_MS, (long) connectTimeoutMs) == CURLE_OK
                && curl_easy_setopt (easy, CURLOPT_LOW_SPEED_LIMIT, lowSpeedBytesPerSecond) == CURLE_OK
                && curl_easy_setopt (easy, CURLOPT_LOW_SPEED_TIME, timeoutSeconds) == CURLE_OK
                && (headerList == nullptr || curl_easy_setopt (easy, CURLOPT_HTTPHEADER, headerList) == CURLE_OK)
                && curl_easy_setopt (easy, CURLOPT_WRITEFUNCTION, onBody) == CURLE_OK
                && curl_easy_setopt (easy, CURLOPT_WRITEDATA, this) == CURLE_OK
                && curl_easy_setopt (easy, CURLOPT_HEADERFUNCTION, onHeader) == CURLE_OK
                && curl_easy_setopt (easy, CURLOPT_HEADERDATA, this) == CURLE_OK
                && curl_easy_setopt (easy, CURLOPT_XFERINFOFUNCTION, onProgress) == CURLE_OK
                && curl_easy_setopt (easy, CURLOPT_XFERINFODATA, this) == CURLE_OK
                && curl_easy_setopt (easy, CURLOPT_NOPROGRESS, 0L) == CURLE_OK
                // Cleanup does not wait for a name lookup stuck in the resolver's thread.
                && curl_easy_setopt (easy, CURLOPT_QUICK_EXIT, 1L) == CURLE_OK
                && curl_multi_add_handle (multi, easy) == CURLM_OK;
    }

    ~Impl()
    {
        if (ready)
            curl_multi_remove_handle (multi, easy);

        if (easy != nullptr)
            curl_easy_cleanup (easy);

        if (multi != nullptr)
            curl_multi_cleanup (multi);

        curl_slist_free_all (headerList);
    }

    bool connect()
    {
        while (! headerDone && ! finished)
            step();

        return headerDone;
    }

    int getStatusCode() const { return status; }

    bool isError() const { return ! ready || result != CURLE_OK; }

    int read (void* buffer, int bytes)
    {
        if (bytes <= 0 || ! ready)
            return 0;

        while (taken == pending.size() && ! finished)
            step();

        const auto n = std::min ((size_t) bytes, pending.size() - taken);
        std::memcpy (buffer, pending.data() + taken, n);
        taken += n;

        if (taken == pending.size())
        {
            pending.clear();
            taken = 0;
        }

        return (int) n;
    }

    void cancel()
    {
        cancelled.store (true);

        if (multi != nullptr)
            curl_multi_wakeup (multi);
    }

private:
    // Waits for the network (or a cancel), then lets libcurl move the transfer on. Only the
    // bytes of one step are held: the callers step again only once everything has been read.
    void step()
    {
        if (! ready)
        {
            finish (CURLE_FAILED_INIT);
            return;
        }

        curl_multi_poll (multi, nullptr, 0, pollSliceMs, nullptr);

        if (cancelled.load())
        {
            finish (CURLE_ABORTED_BY_CALLBACK);
            return;
        }

        int running = 0;

        if (curl_multi_perform (multi, &running) != CURLM_OK)
        {
            finish (CURLE_RECV_ERROR);
            return;
        }

        int queued = 0;

        while (auto* message = curl_multi_info_read (multi, &queued))
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
                finish (message->data.result);
    }

    void finish (CURLcode code)
    {
        finished = true;

        if (result == CURLE_OK)
            result = code;
    }

    static size_t onBody (char* data, size_t size, size_t count, void* user)
    {
        auto& self = *static_cast<Impl*> (user);
        const auto n = size * count;
        self.pending.insert (self.pending.end(), data, data + n);
        return n;
    }

    // A header block ends with an empty line; the end of a final (not 1xx) reply's block is
    // where connect stops waiting.
    static size_t onHeader (char* data, size_t size, size_t count, void* user)
    {
        auto& self = *static_cast<Impl*> (user);
        const auto n = size * count;
        const auto blank = (n == 2 && data[0] == '\r' && data[1] == '\n') || (n == 1 && data[0] == '\n');
        long code = 0;

        if (blank && curl_easy_getinfo (self.easy, CURLINFO_RESPONSE_CODE, &code) == CURLE_OK && code >= 200)
        {
            self.status = (int) code;
            self.headerDone = true;
        }

        return n;
    }

    // Called by libcurl inside its work as well; a non-zero answer aborts the transfer there.
    static int onProgress (void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        return static_cast<Impl*> (user)->cancelled.load() ? 1 : 0;
    }

    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    bool ready = false; // every option set and the transfer added
    std::atomic<bool> cancelled { false }; // the only member another thread touches
    bool headerDone = false, finished = false;
    CURLcode result = CURLE_OK;
    int status = 0;
    std::vector<char> pending; // body bytes received and not yet read, from index taken on
    size_t taken = 0;
};

#else

struct HttpsStream::Impl
{
    Impl (const juce::String& address, const juce::String& headers, int connectTimeoutMs)
        : https (address.startsWith ("https://")), stream (juce::URL (address), false)
    {
        stream.withConnectionTimeout (connectTimeoutMs);
        stream.withNumRedirectsToFollow (0);

        if (headers.isNotEmpty())
            stream.withExtraHeaders (headers);
    }

    bool connect() { return https && stream.connect (nullptr); }
    int getStatusCode() const { return https ? stream.getStatusCode() : 0; }
    bool isError() const { return ! https || stream.isError(); }
    int read (void* buffer, int bytes) { return https ? stream.read (buffer, bytes) : 0; }
    void cancel() { stream.cancel(); }

private:
    const bool https;
    mutable juce::WebInputStream stream; // its status query is not const
};

#endif

HttpsStream::HttpsStream (const juce::String& address, const juce::String& headers, int connectTimeoutMs)
    : impl (std::make_unique<Impl> (address, headers, connectTimeoutMs))
{
}

HttpsStream::~HttpsStream() = default;

bool HttpsStream::connect() { return impl->connect(); }

int HttpsStream::getStatusCode() const { return impl->getStatusCode(); }

bool HttpsStream::isError() const { return impl->isError(); }

int HttpsStream::read (void* buffer, int bytes) { return impl->read (buffer, bytes); }

void HttpsStream::cancel() { impl->cancel(); }

} // namespace tallowfen::update
