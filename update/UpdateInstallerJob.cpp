#include "UpdateInstallerJob.h"

namespace tallowfen::update
{

UpdateChecker::JobBody makeInstallerJob (std::shared_ptr<InstallerFile> file, Installer installer)
{
    return [file = std::move (file), installer = std::move (installer)] (UpdateChecker::Job& job) mutable
    {
        const auto path = file->file;
        const bool accepted = file->matches (installer, [&job]
                                             { return job.threadShouldExit(); });

        // Only the checker holds it now: on Windows a refused file's folder can then be deleted.
        file.reset();

        if (job.threadShouldExit())
            return;

        UpdateChecker::post (job, [path, accepted] (UpdateChecker& c)
                             { c.installerChecked (path, accepted); });
    };
}

} // namespace tallowfen::update
