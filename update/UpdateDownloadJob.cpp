#include "UpdateDownloadJob.h"

#include "UpdateFiles.h"
#include "UpdateProgressThrottle.h"
#include "UpdateSha256.h"

namespace tallowfen::update
{

UpdateChecker::JobBody makeDownloadJob (DownloadRequest request)
{
    return [r = std::move (request)] (UpdateChecker::Job& job) {
        if (! r.allowed)
        {
            UpdateChecker::post (job, [] (UpdateChecker& c) {
                c.fail ("Download refused", "The installer's address is not one we trust.");
            });
            return;
        }

        cleanDownloadFolders (r.folder.getParentDirectory(), r.productKey, r.ownEarlier, r.folder, juce::Time::getCurrentTime());

        const auto target = r.folder.getChildFile (installerFileName (r.productKey, r.version, r.platformKey));
        const auto size = r.installer.size;
        ProgressThrottle throttle (r.clock());

        const auto got = job.connection.download (r.installer.url, target, size, [&] (juce::int64 written) {
            if (job.threadShouldExit())
                return false;

            if (throttle.due (r.clock(), written, size))
                UpdateChecker::post (job, [written] (UpdateChecker& c) { c.downloadProgress (written); });

            return true;
        });

        if (job.connection.isCancelled())
        {
            r.folder.deleteRecursively();
            return;
        }

        if (got.status != 200 || got.error.isNotEmpty())
        {
            r.folder.deleteRecursively();
            UpdateChecker::post (job, [error = got.error] (UpdateChecker& c) {
                c.fail ("The download didn't finish",
                        "The update could not be downloaded (" + error
                            + "). Nothing was installed. Try again, or get the installer from the download page.");
            });
            return;
        }

        UpdateChecker::post (job, [] (UpdateChecker& c) { c.downloadVerifying(); });

        const bool matches = fileMatches (target, r.installer, [&job] { return job.threadShouldExit(); });

        // A stopped hash proves nothing either way: it ends like a cancel.
        if (job.threadShouldExit() || ! matches)
            r.folder.deleteRecursively();

        if (job.threadShouldExit())
            return;

        if (matches)
            UpdateChecker::post (job, [target] (UpdateChecker& c) { c.downloadVerified (target); });
        else
            UpdateChecker::post (job, [] (UpdateChecker& c) { c.hashRefused(); });
    };
}

} // namespace tallowfen::update
