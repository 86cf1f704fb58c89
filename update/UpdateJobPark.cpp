/*
 * Keeps stopped job threads in a message-thread singleton until they end, polling every 100 ms to
 * delete finished ones and stopping the poll once none remain; at shutdown it waits against one
 * shared deadline and abandons threads still running.
 */
#include "UpdateJobPark.h"

namespace tallowfen::update
{

namespace
{
    constexpr int pollMs = 100;
} // namespace

JUCE_IMPLEMENT_SINGLETON (JobPark)

void JobPark::park (std::unique_ptr<juce::Thread> thread)
{
    auto& self = *getInstance();
    self.parked.push_back (std::move (thread));
    // Restarts the poll, which stops whenever the list empties.
    self.startTimer (pollMs);
}

int JobPark::parkedCount()
{
    auto* self = getInstanceWithoutCreating();
    return self == nullptr ? 0 : (int) self->parked.size();
}

void JobPark::timerCallback()
{
    parked.erase (std::remove_if (parked.begin(), parked.end(), [] (const auto& t)
                                  { return ! t->isThreadRunning(); }),
                  parked.end());

    if (parked.empty())
        stopTimer();
}

JobPark::~JobPark()
{
    stopTimer();
    // One deadline for all threads: if the first takes 1500 of the 2000 ms, the rest share 500 ms.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) shutdownWaitMs;

    for (auto& t : parked)
    {
        // Past the deadline the unsigned difference wraps to a negative int, which jmax turns into
        // a zero wait.
        const auto left = (int) (deadline - juce::Time::getMillisecondCounter());

        if (! t->waitForThreadToExit (juce::jmax (0, left)))
            (void) t.release(); // still running: deleting it would pull its object away under it
    }

    clearSingletonInstance();
}

} // namespace tallowfen::update
