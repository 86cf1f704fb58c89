#pragma once

#include "HwProcessor.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace tallowfen::test
{

/** A port that leaves the audio alone: programs, compare and state need no sound. */
class QuietPort : public hw::Port
{
public:
    void prepare (double, int) override {}
    void reconfigure (double, int) override {}
    void apply (const float*) override {}
    void process (float*, float*, int) override {}
    void stop() override {}
    float gainReductionDb() const override { return 0.0f; }
    int latencySamples() const override { return 0; }
    void setReference (bool on) override { reference = on; }
    bool isReference() const override { return reference; }

private:
    bool reference = false;
};

/** A small unit for the state tests: two continuous parameters, a choice and a toggle. */
inline hw::UnitSpec makeStateTestUnit (std::vector<hw::Preset> presets = { { "Init", {} } })
{
    hw::UnitSpec u;
    u.product = { "StateTest", "ST-1", "State Test", "Test unit", ".sttpreset", "", "1.0.0" };

    hw::ParamSpec drive;
    drive.id = "drive";
    drive.name = "Drive";
    drive.min = 0.0f;
    drive.max = 10.0f;
    drive.defaultValue = 5.0f;

    hw::ParamSpec tone;
    tone.id = "tone";
    tone.name = "Tone";
    tone.min = -1.0f;
    tone.max = 1.0f;
    tone.defaultValue = 0.0f;
    tone.decimals = 2;

    hw::ParamSpec mode;
    mode.id = "mode";
    mode.name = "Mode";
    mode.kind = hw::ParamSpec::choice;
    mode.choices = { "Soft", "Medium", "Hard" };
    mode.min = 0.0f;
    mode.max = 2.0f;
    mode.defaultValue = 1.0f;

    hw::ParamSpec turbo;
    turbo.id = "turbo";
    turbo.name = "Turbo";
    turbo.kind = hw::ParamSpec::toggle;
    turbo.defaultValue = 0.0f;

    u.params = { drive, tone, mode, turbo };
    u.presets = std::move (presets);
    u.portFactory = []
    { return std::make_unique<QuietPort>(); };
    return u;
}

/** Counts what a host would be told. */
struct HostSpy : juce::AudioProcessorListener
{
    int changes = 0, gestureBegins = 0, gestureEnds = 0, nonParameterChanges = 0;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& d) override
    {
        if (d.nonParameterStateChanged)
            ++nonParameterChanges;
    }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestureBegins; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++gestureEnds; }
};

/** Listens for as long as it lives. */
struct ScopedHostSpy : HostSpy
{
    explicit ScopedHostSpy (juce::AudioProcessor& p) : proc (p) { proc.addListener (this); }
    ~ScopedHostSpy() override { proc.removeListener (this); }
    juce::AudioProcessor& proc;
};

/** One user drag on the message thread, ending at a value in display units. */
inline void drag (hw::Processor& p, const juce::String& id, float displayValue)
{
    auto* param = p.parameter (id);
    param->beginChangeGesture();
    param->setValueNotifyingHost (param->convertTo0to1 (displayValue));
    param->endChangeGesture();
}

/** A parameter's value in display units. */
inline float valueOf (hw::Processor& p, const juce::String& id)
{
    auto* param = p.parameter (id);
    return param->convertFrom0to1 (param->getValue());
}

/** Holds the first thread that changes a parameter inside that change until resume(), so that
    a test runs another thread's work at exactly that point, with no sleeps. Every wait has a
    deadline; a missed one fails the test instead of hanging it. */
class PauseInside : private juce::AudioProcessorParameter::Listener
{
public:
    static constexpr int deadlineMs = 20000;

    explicit PauseInside (juce::AudioProcessorParameter& p) : param (p) { param.addListener (this); }
    ~PauseInside() override
    {
        go.signal();
        param.removeListener (this);
    }

    /** True once a thread is held inside the change; false at the deadline. */
    bool waitUntilPaused() { return paused.wait (deadlineMs); }

    /** Lets the held thread go on. */
    void resume() { go.signal(); }

private:
    void parameterValueChanged (int, float) override
    {
        if (used.exchange (true))
            return;

        paused.signal();
        go.wait (deadlineMs);
    }

    void parameterGestureChanged (int, bool) override {}

    juce::AudioProcessorParameter& param;
    juce::WaitableEvent paused, go;
    std::atomic<bool> used { false };
};

/** Signals, then runs work on a thread of its own; joins when it goes. */
class ThreadAt
{
public:
    template <typename Work>
    explicit ThreadAt (Work work) : thread ([this, work]
                                            {
                                                started.signal();
                                                work(); })
    {
    }

    ~ThreadAt() { join(); }

    /** True once the thread is about to run its work; false at the deadline. */
    bool waitUntilStarted() { return started.wait (PauseInside::deadlineMs); }

    void join()
    {
        if (thread.joinable())
            thread.join();
    }

private:
    juce::WaitableEvent started;
    std::thread thread;
};

} // namespace tallowfen::test
