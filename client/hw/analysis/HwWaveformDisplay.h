#pragma once

#include "HwSineCaptureDisplay.h"

namespace tallowfen::hw
{

/** Display kind 10: the captured input and output waveforms over time. Message thread only. */
class WaveformDisplay final : public SineCaptureDisplay
{
public:
    explicit WaveformDisplay (const LookAndFeel& lookAndFeel);

    juce::String caption() const override;
    void paintGlass (juce::Graphics& g, juce::Rectangle<float> glass) override;
};

} // namespace tallowfen::hw
