#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

namespace tallowfen::update
{

/** Starts a program with an argument array (never one command line, so a path with spaces stays
    one argument), capturing none of its output. Null when it could not be started. Message thread. */
std::unique_ptr<juce::ChildProcess> startProcess (const juce::StringArray& arguments);

/** What hands a package to the macOS installer application: "/usr/bin/open", "-b",
    "com.apple.installer" and the package's full path. Any thread. */
juce::StringArray macInstallerArguments (const juce::File& package);

/** Opens a Windows setup program through the shell with its default verb; empty text when the
    shell started it, else "Windows would not start the installer" (always so elsewhere than on
    Windows). Message thread. */
juce::String openWithShell (const juce::File& setup);

/** What opens address in the desktop's browser on Linux: "xdg-open" and the address as one
    argument, for an argument array (never a shell's command line). Any thread. */
juce::StringArray browserArguments (const juce::String& address);

/** The product's browser: on Linux xdg-open started with browserArguments (JUCE's own opener
    there builds a shell command from the address); elsewhere juce::URL::launchInDefaultBrowser,
    which hands the address to the system as one value. The opener keeps the processes it started
    until they have ended. Message thread. */
std::function<void (const juce::URL&)> defaultBrowser();

/** Waits, without blocking the message thread, for a started launcher to end: done(true) when
    it exits with 0 within waitMs, done(false) when it exits otherwise, dies or is still running
    then. done runs at most once, from this object's timer; deleting the object first cancels it.
    Message thread. */
class LaunchWatch : private juce::Timer
{
public:
    /** How often the launcher is looked at, ms. */
    static constexpr int pollMs = 20;

    /** Watches process (not null) for at most waitMs. */
    LaunchWatch (std::unique_ptr<juce::ChildProcess> process, int waitMs, std::function<void (bool exitedWithZero)> done);

    ~LaunchWatch() override;

private:
    void timerCallback() override;

    std::unique_ptr<juce::ChildProcess> process;
    const juce::uint32 start;
    const int waitMs;
    std::function<void (bool)> done;
};

} // namespace tallowfen::update
