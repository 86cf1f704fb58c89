#pragma once

#include "HwDisplay.h"

#include <array>
#include <vector>

namespace tallowfen::hw
{

/** The last 180 ticks (about 6 s at 30 Hz) of gain reduction as a filled curve over input and
    output level bands. The rings advance only on ticks that bring meter frames. Message
    thread only. */
class GrHistoryDisplay final : public Display
{
public:
    static constexpr int length = 180; // ticks held

    explicit GrHistoryDisplay (const LookAndFeel& lookAndFeel);

    /** Writes one ring slot from the tick's frames and picks the scale. */
    void feed (const UiFeed& feed) override;
    void paintGlass (juce::Graphics& g, juce::Rectangle<float> glass) override;
    juce::String caption() const override { return "6 S"; }
    /** The levels the plot marks for the current scale, dB, from 0 down. */
    const std::vector<float>& gridLevels() const;

    std::array<float, length> gr; // gain reduction per tick, dB, <= 0
    std::array<float, length> in; // input peak per tick, dBFS
    std::array<float, length> out; // output peak per tick, dBFS
    int writeIndex = 0; // next slot; the oldest entry sits here
    float scale = 20.0f; // depth at the bottom of the plot, dB
    float fixedScale = 0.0f; // when above 0 the scale stays at this, dB; set by the display unit

private:
    juce::Path band, area, line; // reused on every paint
};

} // namespace tallowfen::hw
