#pragma once

#include "BareProcessor.h"

namespace tallowfen::hw::test
{

/** A bare processor that owns a parameter tree built from a layout, for layout and text tests. */
class ParameterHolder : public BareProcessor
{
public:
    explicit ParameterHolder (juce::AudioProcessorValueTreeState::ParameterLayout layout)
        : BareProcessor ("Holder"), tree (*this, nullptr, "Holder", std::move (layout))
    {
    }

    juce::AudioProcessorValueTreeState tree;
};

} // namespace tallowfen::hw::test
