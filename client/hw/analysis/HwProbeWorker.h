#pragma once

#include "HwUnitDefinition.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

namespace tallowfen::hw
{

/** A worker thread that measures a private copy of a unit's signal path on request.

    The message thread sends requests (parameter values, sample rate, bypass) and takes
    finished results; the worker runs one measurement at a time. A newer request cancels the
    running measurement within one 256-sample block, and only the newest request's result is
    ever published. Requests are not queued: values sent twice while the worker is busy are
    measured once.

    The lock guards every shared member and is held only to copy or to flip a flag, never
    during a measurement.

    A final class derived from this must call stopWorker() in its destructor: the thread calls
    the virtual compute(), so it has to be gone before the derived part is.
*/
template <typename R>
class BasicProbeWorker : public juce::Thread
{
public:
    /** Rate a request is measured at when it gives none that is usable, Hz. */
    static constexpr double fallbackSampleRate = 48000.0;

    /** What the owner may read to tell whether the worker is idle. */
    struct Status
    {
        bool pending = false; // a request waits for the thread
        bool busy = false; // a measurement runs
        bool ready = false; // a finished result waits to be taken
    };

    /** Makes the worker with its thread stopped. unit must outlive the worker. Message thread. */
    BasicProbeWorker (const UnitSpec& unitSpec, const juce::String& threadName)
        : juce::Thread (threadName), unit (unitSpec)
    {
    }

    ~BasicProbeWorker() override { stopWorker(); }

    /** Asks for a measurement of normalised values (unit parameter order, no bypass) at
        sampleRate Hz; a rate that is not a positive finite number is taken as 48000. Starts the
        thread on first use and wakes it. Message thread. */
    void request (const std::vector<float>& values, double sampleRate, bool bypassed)
    {
        {
            const juce::ScopedLock sl (lock);
            pendingValues = values;
            pendingSampleRate = (std::isfinite (sampleRate) && sampleRate > 0.0) ? sampleRate : fallbackSampleRate;
            pendingBypassed = bypassed;
            pending = true;
        }

        if (! isThreadRunning())
            startThread (juce::Thread::Priority::low);

        notify();
    }

    /** Copies a finished result into out and returns true once per result; returns false and
        leaves out alone when none is ready. The worker keeps its copy. Message thread. */
    bool take (R& out)
    {
        const juce::ScopedLock sl (lock);

        if (! ready)
            return false;

        out = result;
        ready = false;
        return true;
    }

    /** The request and result flags, read together. Message thread. */
    Status status() const
    {
        const juce::ScopedLock sl (lock);
        return { pending, busy, ready };
    }

    /** The thread body: measures whatever request is pending, else sleeps until woken or for
        half a second. Worker thread. */
    void run() override
    {
        const std::function<bool()> cancel = [this]
        {
            const juce::ScopedLock sl (lock);
            return threadShouldExit() || pending;
        };

        std::vector<float> values;

        while (! threadShouldExit())
        {
            double sampleRate = 0.0;
            bool bypassed = false;
            bool got = false;

            {
                const juce::ScopedLock sl (lock);

                if (pending)
                {
                    values = pendingValues;
                    sampleRate = pendingSampleRate;
                    bypassed = pendingBypassed;
                    pending = false;
                    busy = true;
                    got = true;
                }
            }

            // A notify() that came before this wait is not lost: the event stays signalled.
            if (! got)
            {
                wait (idleWaitMs);
                continue;
            }

            auto measured = compute (values, sampleRate, bypassed, cancel);

            const juce::ScopedLock sl (lock);

            // Something newer arrived while measuring: its result is the only one worth showing.
            if (! pending)
            {
                result = std::move (measured);
                ready = true;
            }

            busy = false;
        }
    }

protected:
    /** One measurement of values at sampleRate; returns early with an empty result when
        cancel() turns true, which it checks once per 256-sample block. Worker thread. */
    virtual R compute (const std::vector<float>& values, double sampleRate, bool bypassed,
                       const std::function<bool()>& cancel) = 0;

    /** Tells the thread to exit, wakes it and waits for it without a limit. Destructor. */
    void stopWorker() { stopThread (-1); }

    const UnitSpec& unit; // the processor's unit definition; read only

private:
    static constexpr int idleWaitMs = 500;

    juce::CriticalSection lock;
    std::vector<float> pendingValues;
    double pendingSampleRate = 0.0;
    bool pendingBypassed = false;
    bool pending = false;
    bool ready = false;
    bool busy = false;
    R result {};

    JUCE_DECLARE_NON_COPYABLE (BasicProbeWorker)
};

} // namespace tallowfen::hw
