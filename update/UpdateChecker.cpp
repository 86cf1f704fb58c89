#include "UpdateChecker.h"

#include "UpdateCheckJob.h"
#include "UpdateJobPark.h"
#include "UpdateUrl.h"

namespace tallowfen::update
{

UpdateChecker::UpdateChecker (juce::String productKeyIn, juce::String versionIn)
    : productKey (std::move (productKeyIn)), version (std::move (versionIn))
{
    // Made here, on the message thread: jobs copy the reference from their own threads.
    juce::WeakReference<UpdateChecker> (this).get();
}

UpdateChecker::~UpdateChecker()
{
    stopJob();
}

void UpdateChecker::startJob (JobBody body)
{
    stopJob();
    ++generation;
    job = std::make_unique<Job> (std::move (body), generation, juce::WeakReference<UpdateChecker> (this));
    job->startThread();
}

void UpdateChecker::stopJob()
{
    if (job == nullptr)
        return;

    job->signalThreadShouldExit();
    job->connection.cancel();

    // Not stopThread: on time-out it kills the thread wherever it stands.
    if (! job->waitForThreadToExit (jobWaitMs))
        JobPark::park (std::move (job));

    job.reset();
    ++generation;
}

void UpdateChecker::post (const Job& job, Result result)
{
    juce::MessageManager::callAsync ([checker = job.checker, generation = job.generation, result = std::move (result)] {
        if (auto* c = checker.get(); c != nullptr && c->generation == generation)
            result (*c);
    });
}

bool UpdateChecker::urlAllowedForManifest (const juce::String& address, bool allowLocalHttp)
{
    return urlAllowed (address, juce::StringArray (juce::URL (address).getDomain().toLowerCase()), allowLocalHttp);
}

void UpdateChecker::startCheck (const juce::String& address, const PublicKey& key, const juce::String& platformKey,
                                const std::optional<Version>& osVersion)
{
    const auto own = Version::parse (version);

    if (! own.has_value())
    {
        checkFinished (CheckResult::failure ("This build's version (" + version + ") is not a version number."));
        return;
    }

    startJob (makeCheckJob ({ address, key, false, platformKey, osVersion, productKey, *own }));
}

void UpdateChecker::checkFinished (const CheckResult& result)
{
    if (onCheckResult)
        onCheckResult (result);
}

UpdateChecker::Job::Job (JobBody bodyIn, int generationIn, juce::WeakReference<UpdateChecker> checkerIn)
    : juce::Thread ("Tallowfen updater"), body (std::move (bodyIn)), generation (generationIn), checker (std::move (checkerIn))
{
}

void UpdateChecker::Job::run()
{
    body (*this);
}

} // namespace tallowfen::update
