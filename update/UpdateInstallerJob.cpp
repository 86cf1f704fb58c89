#include "UpdateInstallerJob.h"

#include "UpdateSha256.h"

namespace tallowfen::update
{

UpdateChecker::JobBody makeInstallerJob (juce::File file, Installer installer)
{
    return [file = std::move (file), installer = std::move (installer)] (UpdateChecker::Job& job) {
        const bool accepted = fileMatches (file, installer, [&job] { return job.threadShouldExit(); });

        if (job.threadShouldExit())
            return;

        UpdateChecker::post (job, [file, accepted] (UpdateChecker& c) { c.installerChecked (file, accepted); });
    };
}

} // namespace tallowfen::update
