#pragma once

#include <juce_events/juce_events.h>

namespace tallowfen::test
{

/** Runs the message loop until done() holds or timeoutMs have passed; returns done(). The time
    limit only ends a wait for something that never comes, so make it generous. Message thread. */
template <typename Done>
bool pumpUntil (Done&& done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! done() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    return done();
}

} // namespace tallowfen::test
