#pragma once

#include <juce_events/juce_events.h>

#include <memory>
#include <vector>

namespace tallowfen::update
{

/** Where a job thread goes that did not end in time when it was stopped: a thread is never
    killed (that would leave its locks and heap in any state), and its object must live until
    the thread has ended. Parked threads are deleted on the message thread soon after they end.
    When the framework shuts down (the plug-in's last instance goes), the park waits a bounded
    time for them and then leaves the ones still running alone. */
class JobPark : private juce::Timer, public juce::DeletedAtShutdown
{
public:
    /** How long the shutdown waits for parked threads, in total. */
    static constexpr int shutdownWaitMs = 2000;

    /** Keeps thread until its run has ended, then deletes it. Message thread. */
    static void park (std::unique_ptr<juce::Thread> thread);

    /** Threads parked and not yet deleted. Message thread. */
    static int parkedCount();

    ~JobPark() override;

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (JobPark)

private:
    JobPark() = default;

    void timerCallback() override;

    std::vector<std::unique_ptr<juce::Thread>> parked;
};

} // namespace tallowfen::update
