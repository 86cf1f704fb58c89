#pragma once

#include "HwProcessor.h"

#include <atomic>
#include <functional>
#include <thread>

namespace tallowfen::test
{

/** A host's audio thread: from construction until stop() (or destruction) it processes blocks
    of seeded white noise, peak `peak`, on the processor, with the MIDI `midiFor` writes for each
    block (by block index) into an emptied buffer that holds midiCapacity bytes beforehand. */
class AudioThread
{
public:
    using Midi = std::function<void (int block, juce::MidiBuffer&)>;

    AudioThread (hw::Processor& proc, int blockSize, float peak, Midi midiFor = {}, int midiCapacity = 0)
        : thread ([this, &proc, blockSize, peak, midiFor, midiCapacity]
                  { run (proc, blockSize, peak, midiFor, midiCapacity); })
    {
    }

    ~AudioThread() { stop(); }

    /** Ends the thread after its present block and waits for it; test thread. */
    void stop()
    {
        stopping = true;
        if (thread.joinable())
            thread.join();
    }

    /** Blocks processed so far; any thread. */
    int blocks() const { return processed.load(); }

private:
    void run (hw::Processor& proc, int blockSize, float peak, const Midi& midiFor, int midiCapacity)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        juce::Random rng (1);
        if (midiCapacity > 0)
            midi.ensureSize ((size_t) midiCapacity);

        for (int i = 0; ! stopping.load(); ++i)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int s = 0; s < blockSize; ++s)
                    buffer.setSample (ch, s, rng.nextFloat() * (2.0f * peak) - peak);

            if (midiFor)
            {
                midi.clear();
                midiFor (i, midi);
            }
            proc.processBlock (buffer, midi);
            ++processed;
        }
    }

    std::atomic<bool> stopping { false };
    std::atomic<int> processed { 0 };
    std::thread thread; // last: it starts once the flags above exist
};

} // namespace tallowfen::test
