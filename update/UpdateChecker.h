#pragma once

#include "UpdateCheckResult.h"
#include "UpdateConnection.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

namespace tallowfen::update
{

/** The update checker: runs one background job at a time and takes its results back on the
    message thread. */
class UpdateChecker
{
public:
    class Job;

    /** The work of a job, run on its thread with the job itself. */
    using JobBody = std::function<void (Job&)>;

    /** A job's result, run on the message thread with the checker. */
    using Result = std::function<void (UpdateChecker&)>;

    /** The longest stopJob waits for a job's thread, in milliseconds. */
    static constexpr int stopWaitMs = 8000;

    /** productKey: the unit's product id; version: this build's version text. Message thread. */
    UpdateChecker (juce::String productKey, juce::String version);

    /** Stops a running job. Message thread. */
    ~UpdateChecker();

    /** Stops any job and starts body on a new one. Message thread. */
    void startJob (JobBody body);

    /** Asks the job to end, cancels its request and waits for its thread for at most
        jobWaitMs; a thread still running then is parked, never killed. Results the job posts
        afterwards are dropped. Does nothing without a job. Message thread. */
    void stopJob();

    /** Runs result on the message thread later, or never: not when the checker has gone, nor
        when the job was stopped or replaced meanwhile. Job thread. */
    static void post (const Job& job, Result result);

    /** True when address may be fetched as a manifest: urlAllowed with the address's own host as
        the only allowed one, so that only the scheme, port and authority rules apply. Any thread. */
    static bool urlAllowedForManifest (const juce::String& address, bool allowLocalHttp);

    /** Starts the check of the manifest at address, signed by key, for platformKey under the
        operating system osVersion; its outcome reaches checkFinished. Message thread. */
    void startCheck (const juce::String& address, const PublicKey& key, const juce::String& platformKey,
                     const std::optional<Version>& osVersion);

    /** Takes the outcome of a check. Message thread. */
    void checkFinished (const CheckResult& result);

    /** Told every check outcome (until the card shows them). Message thread. */
    std::function<void (const CheckResult&)> onCheckResult;

    /** How long stopJob waits, in milliseconds; stopWaitMs except in tests. Message thread. */
    int jobWaitMs = stopWaitMs;

    const juce::String productKey; ///< the product's key in the manifest
    const juce::String version;    ///< this build's version text

private:
    std::unique_ptr<Job> job;
    int generation = 0; // moved on by every start and stop; only on the message thread

    JUCE_DECLARE_WEAK_REFERENCEABLE (UpdateChecker)
    JUCE_DECLARE_NON_COPYABLE (UpdateChecker)
};

/** The one background thread of an update checker. */
class UpdateChecker::Job : public juce::Thread
{
public:
    /** A job of the checker's generation, posting back to checker. Message thread. */
    Job (JobBody body, int generation, juce::WeakReference<UpdateChecker> checker);

    /** Runs the body. Job thread. */
    void run() override;

    const JobBody body;     ///< the work
    const int generation;   ///< the checker's generation when the job was made
    Connection connection;  ///< the job's requests
    const juce::WeakReference<UpdateChecker> checker; ///< where post sends results
};

} // namespace tallowfen::update
