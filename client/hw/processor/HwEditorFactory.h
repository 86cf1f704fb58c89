#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tallowfen::hw
{

class Processor;
struct UnitSpec;

/** A new editor window on processor, owned by the caller (the host). Lets the processor make its
    window without depending on any UI part. Message thread. */
juce::AudioProcessorEditor* createEditorFor (Processor& processor);

/** The view properties a unit's editor reads and writes: the analysis strip's open state, the
    properties its face controls are bound to, and the strip's traces and panes. Lets the
    processor know them without depending on any UI part. Any thread. */
juce::StringArray editorViewKeys (const UnitSpec& unit);

} // namespace tallowfen::hw
