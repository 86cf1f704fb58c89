#pragma once

#include "MessageLoop.h"
#include "UpdateSignature.h"

#include <juce_events/juce_events.h>

#include <functional>

namespace tallowfen::update::test
{

/** The public key of RFC 8032, section 7.1, TEST 1; the test manifests are signed with its secret. */
inline PublicKey test1Key()
{
    juce::MemoryBlock block;
    block.loadFromHexString ("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
    PublicKey key {};
    std::memcpy (key.data(), block.getData(), key.size());
    return key;
}

using tallowfen::test::pumpUntil;

/** Waits, without running the message loop, until done() holds or timeoutMs have passed. */
inline bool waitUntil (const std::function<bool()>& done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! done() && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (2);

    return done();
}

/** A fresh folder in the temporary folder for the life of the object: it goes with everything
    in it however the test ends, a failed assertion included. Any platform. */
class TemporaryFolder
{
public:
    /** Makes the folder prefix + "-" + a unique suffix. */
    explicit TemporaryFolder (const juce::String& prefix)
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (prefix + "-" + juce::Uuid().toString()))
    {
        folder.createDirectory();
    }

    ~TemporaryFolder() { folder.deleteRecursively(); }

    const juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (TemporaryFolder)
};

/** Runs work on a thread with a stack of stackBytes and waits for it (at most 60 s). */
inline bool runOnStack (size_t stackBytes, std::function<void()> work)
{
    struct Runner : juce::Thread
    {
        Runner (size_t bytes, std::function<void()> w) : juce::Thread ("small stack", bytes), fn (std::move (w)) {}
        void run() override { fn(); }
        std::function<void()> fn;
    };

    Runner runner (stackBytes, std::move (work));
    runner.startThread();
    return runner.waitForThreadToExit (60000);
}

} // namespace tallowfen::update::test
