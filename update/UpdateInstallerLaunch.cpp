#include "UpdateInstallerLaunch.h"

#include <algorithm>
#include <vector>

namespace tallowfen::update
{

std::unique_ptr<juce::ChildProcess> startProcess (const juce::StringArray& arguments)
{
    auto process = std::make_unique<juce::ChildProcess>();
    return process->start (arguments, 0) ? std::move (process) : nullptr;
}

juce::StringArray macInstallerArguments (const juce::File& package)
{
    return { "/usr/bin/open", "-b", "com.apple.installer", package.getFullPathName() };
}

juce::String openWithShell (const juce::File& setup)
{
#if JUCE_WINDOWS
    // startAsProcess is the shell's default verb and show mode; it reports the shell's result above 32.
    if (setup.existsAsFile() && setup.startAsProcess())
        return {};
#else
    juce::ignoreUnused (setup);
#endif
    return "Windows would not start the installer";
}

juce::StringArray browserArguments (const juce::String& address)
{
    return { "xdg-open", address };
}

std::function<void (const juce::URL&)> defaultBrowser()
{
#if JUCE_LINUX || JUCE_BSD
    // xdg-open ends once it has handed the address on; an ended one is reaped (isRunning waits
    // for it) when the next page is opened.
    auto started = std::make_shared<std::vector<std::unique_ptr<juce::ChildProcess>>>();

    return [started] (const juce::URL& url)
    {
        started->erase (std::remove_if (started->begin(), started->end(), [] (const auto& p)
                                        { return ! p->isRunning(); }),
                        started->end());

        if (auto process = startProcess (browserArguments (url.toString (true))))
            started->push_back (std::move (process));
    };
#else
    return [] (const juce::URL& url)
    { url.launchInDefaultBrowser(); };
#endif
}

LaunchWatch::LaunchWatch (std::unique_ptr<juce::ChildProcess> processIn, int waitMsIn, std::function<void (bool)> doneIn)
    : process (std::move (processIn)), start (juce::Time::getMillisecondCounter()), waitMs (waitMsIn), done (std::move (doneIn))
{
    startTimer (pollMs);
}

LaunchWatch::~LaunchWatch()
{
    stopTimer();
}

void LaunchWatch::timerCallback()
{
    const bool running = process->isRunning();

    if (running && juce::Time::getMillisecondCounter() - start < (juce::uint32) waitMs)
        return;

    stopTimer();
    // A launcher still running after the wait has not opened anything we can vouch for.
    const bool ok = ! running && process->getExitCode() == 0;
    auto callback = std::move (done);
    callback (ok);
}

} // namespace tallowfen::update
