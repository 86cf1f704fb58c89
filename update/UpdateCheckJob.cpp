/*
 * Builds the worker body of an update check, which runs on the job's thread with its own copy of
 * the request. It refuses a non-manifest address without fetching, fetches at most
 * manifestCapBytes, and stops silently when cancelled. Transport errors and refused manifests
 * become failure results. Otherwise it evaluates the verified manifest for this product, version,
 * platform and system. Every outcome except cancel reaches checkFinished through
 * UpdateChecker::post, which drops it if the checker has moved to a newer job.
 */
#include "UpdateCheckJob.h"

#include "UpdateEvaluate.h"
#include "UpdateJsonGuard.h"
#include "UpdateManifest.h"

namespace tallowfen::update
{

namespace
{
    void postFailure (const UpdateChecker::Job& job, const juce::String& body)
    {
        // The result is built here and captured by value, so the message thread gets a copy that
        // outlives this job.
        UpdateChecker::post (job, [result = CheckResult::failure (body)] (UpdateChecker& c)
                             { c.checkFinished (result); });
    }

    void postNoAnswer (const UpdateChecker::Job& job, const juce::String& error)
    {
        postFailure (job, "No answer from the update server (" + error + "). Check your internet connection and try again, or get the latest version from the "
                                                                         "download page.");
    }
} // namespace

UpdateChecker::JobBody makeCheckJob (CheckRequest request)
{
    // The request is captured by value: the body reads only this copy, never the checker's
    // members, from the worker thread.
    return [request] (UpdateChecker::Job& job)
    {
        // Decided before any request, so a refused address is never contacted.
        if (! UpdateChecker::urlAllowedForManifest (request.address, request.allowLocalHttp))
        {
            postNoAnswer (job, "the update address is not https");
            return;
        }

        const auto got = job.connection.get (request.address, manifestCapBytes);

        // A cancelled fetch posts nothing; stopJob has already bumped the generation, so post
        // would drop it anyway.
        if (job.connection.isCancelled())
            return;

        // Any status other than 200, or any error text, counts as no answer from the server.
        if (got.status != 200 || got.error.isNotEmpty())
        {
            postNoAnswer (job, got.error);
            return;
        }

        // Bytes that are not clean UTF-8 never become a string: they fail as a broken envelope.
        const auto text = JsonGuard::utf8Text (got.body.getData(), got.body.getSize()).value_or (juce::String());
        const auto opened = openManifest (text, request.key, request.allowLocalHttp);

        if (opened.refusal != Refusal::none)
        {
            postFailure (job, "The update information could not be verified (" + opened.reason + "), so nothing was downloaded. Please get the latest version from the download page.");
            return;
        }

        // The manifest's hosts, platform and OS version travel with the verdict. The message
        // thread later checks download and page addresses against those hosts and uses them to
        // word its errors.
        CheckResult result;
        result.ok = true;
        result.verdict = evaluate (opened.manifest, request.productKey, request.version, request.platformKey, request.osVersion);
        result.allowedHosts = opened.manifest.allowedHosts;
        result.platformKey = request.platformKey;
        result.osVersion = request.osVersion;
        UpdateChecker::post (job, [result] (UpdateChecker& c)
                             { c.checkFinished (result); });
    };
}

} // namespace tallowfen::update
