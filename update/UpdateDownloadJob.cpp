/*
 * Builds a download job body that owns a moved copy of the request. The body refuses a disallowed
 * address, clears stale folders, creates the installer file and streams into it while posting
 * throttled progress. It then posts verifying, checks size and checksum through the same handle,
 * and posts either the verified file or the refusal. dropFolder lets go of both handles before
 * deleting the folder.
 */
#include "UpdateDownloadJob.h"

#include "UpdateFiles.h"
#include "UpdateInstallerFile.h"
#include "UpdateProgressThrottle.h"

namespace tallowfen::update
{

UpdateChecker::JobBody makeDownloadJob (DownloadRequest request)
{
    return [r = std::move (request)] (UpdateChecker::Job& job) mutable
    {
        if (! r.allowed)
        {
            UpdateChecker::post (job, [] (UpdateChecker& c)
                                 { c.fail ("Download refused", "The installer's address is not one we trust."); });
            return;
        }

        const auto folder = r.folder->path;

        // When the updates folder cannot be opened, cleaning is skipped and the download still
        // goes ahead.
        if (const auto updates = openUpdatesFolder())
            cleanDownloadFolders (*updates, r.productKey, r.ownEarlier, folder, juce::Time::getCurrentTime());

        ProgressThrottle throttle (r.clock());
        std::shared_ptr<InstallerFile> target = InstallerFile::create (*r.folder, installerFileName (r.productKey, r.version, r.platformKey));

        // Handles let go first: on Windows a held file or folder cannot be deleted.
        const auto dropFolder = [&]
        {
            target.reset();
            r.folder.reset();
            removeDownloadFolder (folder, r.productKey);
        };

        if (target == nullptr)
        {
            dropFolder();
            UpdateChecker::post (job, [folder] (UpdateChecker& c)
                                 { c.downloadFailed ("could not write to " + folder.getFullPathName()); });
            return;
        }

        const auto size = r.installer.size;
        const auto got = job.connection.download (r.installer.url, *target, size, [&] (juce::int64 written)
                                                  {
            // Returning false cancels the connection, so download ends with "cancelled" and the
            // isCancelled branch below exits without posting.
            if (job.threadShouldExit())
                return false;

            // Only calls the throttle deems due are posted, each carrying the total written so
            // far.
            if (throttle.due (r.clock(), written, size))
                UpdateChecker::post (job, [written] (UpdateChecker& c) { c.downloadProgress (written); });

            return true; });

        // A stop, by stopJob's cancel or by the thread being asked to exit, deletes the folder and
        // posts nothing.
        if (job.connection.isCancelled())
        {
            dropFolder();
            return;
        }

        if (got.status != 200 || got.error.isNotEmpty())
        {
            dropFolder();
            UpdateChecker::post (job, [error = got.error] (UpdateChecker& c)
                                 { c.downloadFailed (error); });
            return;
        }

        // This is posted before hashing, so state 5 shows while the checksum runs.
        UpdateChecker::post (job, [] (UpdateChecker& c)
                             { c.downloadVerifying(); });

        // If finishWriting fails, matches is never tried and the file counts as a mismatch. The
        // callback lets a stop break off the hash.
        const bool matches = target->finishWriting() && target->matches (r.installer, [&job]
                                                                         { return job.threadShouldExit(); });

        // A stopped hash proves nothing either way: it ends like a cancel.
        if (job.threadShouldExit() || ! matches)
            dropFolder();

        if (job.threadShouldExit())
            return;

        // The lambda's copy of target hands the open file to the checker.
        if (matches)
            UpdateChecker::post (job, [target] (UpdateChecker& c)
                                 { c.downloadVerified (target); });
        else
            UpdateChecker::post (job, [] (UpdateChecker& c)
                                 { c.hashRefused(); });

        // The folder stays; only the checker holds the file from here on.
        target.reset();
        // Only the job's folder handle is released here; the folder on disk stays for the file.
        r.folder.reset();
    };
}

} // namespace tallowfen::update
