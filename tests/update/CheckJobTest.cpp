/*
 * Runs the update check job end to end against the local HTTPS test server and checks the
 * CheckResult it hands to onCheckResult. The check helper starts one checker per address, then
 * pumps until the callback fires or the deadline passes. The first test covers a manifest that
 * offers a newer release. The second covers one failure address per case, each reported as a fixed
 * sentence around a short reason.
 */
#include "HttpsTestSupport.h"
#include "UpdateChecker.h"
#include "UpdateTestSupport.h"

#include <gtest/gtest.h>

using namespace tallowfen::update;
using test::server;

namespace
{

constexpr int deadlineMs = 30000;

// Checks as product "Kestrine" 1.0.1 on "win-x64" with OS version 10. The callback stores the
// result, and pumpUntil stops once it is set or after 30 s. On a time-out, the EXPECT fails with
// the address and a default-constructed CheckResult is returned, so the caller's own assertions
// fail too instead of reading an empty optional.
CheckResult check (const juce::String& address)
{
    UpdateChecker checker ("Kestrine", "1.0.1");
    std::optional<CheckResult> result;
    checker.onCheckResult = [&] (const CheckResult& r)
    { result = r; };
    checker.startCheck (address, test::test1Key(), "win-x64", Version::parse ("10"));
    EXPECT_TRUE (test::pumpUntil ([&]
                                  { return result.has_value(); },
                                  deadlineMs))
        << address;
    return result.value_or (CheckResult {});
}

// Each failure body is one of these prefixes, then the reason, then the matching suffix. Reasons
// from fetching use the no-answer pair; reasons from checking the signature or the manifest's form
// use the not-verified pair.
const juce::String noAnswer = "No answer from the update server (";
const juce::String noAnswerEnd = "). Check your internet connection and try again, or get the latest version from the download page.";
const juce::String notVerified = "The update information could not be verified (";
const juce::String notVerifiedEnd = "), so nothing was downloaded. Please get the latest version from the download page.";

} // namespace

TEST (CheckJob, FetchesVerifiesAndEvaluatesTheManifest)
{
    // The test server's manifest offers 1.0.2 over the running 1.0.1, so the verdict is
    // "available". The result also carries the installer, the allowed hosts, the platform key and
    // the OS version the check used.
    const auto r = check (server ("/updates/manifest.json"));
    ASSERT_TRUE (r.ok) << r.errorBody;
    EXPECT_EQ (r.verdict.kind, Verdict::available);
    EXPECT_EQ (r.verdict.release.version.toString(), "1.0.2");
    EXPECT_EQ (r.verdict.installer.url, "https://127.0.0.1/hello");
    EXPECT_EQ (r.allowedHosts, juce::StringArray ("127.0.0.1"));
    EXPECT_EQ (r.platformKey, "win-x64");
    EXPECT_EQ (r.osVersion->toString(), "10");
}

TEST (CheckJob, ReportsEachFailureInItsSentence)
{
    struct Case
    {
        juce::String address;
        juce::String body;
    };

    // A 404, an oversized reply and two refused addresses each give a no-answer reason. A bad
    // signature gives a not-verified reason. Three malformed manifests share the one "not a
    // Tallowfen update manifest" reason.
    const Case cases[] = {
        { server ("/status/404"), noAnswer + "the update server answered 404" + noAnswerEnd },
        { server ("/big/manifest.json"), noAnswer + "the reply was too large" + noAnswerEnd },
        { server ("/updates/manifest.json", 8443), noAnswer + "the update address is not https" + noAnswerEnd },
        { "http://127.0.0.1/updates/manifest.json", noAnswer + "the update address is not https" + noAnswerEnd },
        { server ("/bad/manifest.json"), notVerified + "the update list's signature does not verify" + notVerifiedEnd },
        { server ("/notutf8/manifest.json"), notVerified + "not a Tallowfen update manifest" + notVerifiedEnd },
        { server ("/overlong/manifest.json"), notVerified + "not a Tallowfen update manifest" + notVerifiedEnd },
        { server ("/minus-quote/manifest.json"), notVerified + "not a Tallowfen update manifest" + notVerifiedEnd },
    };

    for (const auto& c : cases)
    {
        const auto r = check (c.address);
        EXPECT_FALSE (r.ok) << c.address;
        EXPECT_EQ (r.errorTitle, "Couldn't check for updates") << c.address;
        EXPECT_EQ (r.errorBody, c.body) << c.address;
    }

    // A refused address is decided before any request.
    EXPECT_FALSE (test::serverLog().joinIntoString ("\n").contains ("8443 ")) << "the refused address was fetched";
}
