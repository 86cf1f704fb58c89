#include "HwProcessor.h"
#include "Unit.h"

// The wrappers' factory: one processor per plug-in instance, owned by the caller.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new tallowfen::hw::Processor (kestrine::makeUnit());
}
