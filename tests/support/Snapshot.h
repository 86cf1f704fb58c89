#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tallowfen::test
{

/** Draws `component` at `scale` (1 = 100 %) and writes it as "<name>@<percent>.png" into the
    snapshot folder (build/snapshots), so a person can look at what a test drew. Returns the
    file written, or a default juce::File when it could not be written. Message thread. */
juce::File writeSnapshot (juce::Component& component, const juce::String& name, float scale);

/** The folder snapshots go to, created on first use. */
juce::File snapshotFolder();

} // namespace tallowfen::test
