#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tallowfen::hw
{

class Processor;

/** A new editor window on processor, owned by the caller (the host). Lets the processor make its
    window without depending on any UI part. Message thread. */
juce::AudioProcessorEditor* createEditorFor (Processor& processor);

} // namespace tallowfen::hw
