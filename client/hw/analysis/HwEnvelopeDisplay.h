#pragma once

#include "HwDisplay.h"

#include <array>

namespace tallowfen::hw
{

/** Display kind 4: the last 240 ticks (8 s at 30 Hz) of input peak as an area, output peak as
    a line and the unit's threshold as a level line. Message thread only. */
class EnvelopeDisplay final : public Display
{
public:
    static constexpr int historyLength = 240; // ticks kept

    explicit EnvelopeDisplay (const LookAndFeel& lookAndFeel);

    /** Adds one point per tick that brings meter frames; allocates nothing. Message thread. */
    void feed (const UiFeed& feed) override;

    void paintGlass (juce::Graphics& g, juce::Rectangle<float> glass) override;

    /** Input and output levels in dB (>= -120), oldest first. Message thread. */
    float inputAt (int age) const noexcept { return inputLevels[slot (age)]; }
    float outputAt (int age) const noexcept { return outputLevels[slot (age)]; }

    /** The threshold line's level in dB, when the last tick reported a threshold. */
    bool showsThreshold() const noexcept { return hasThreshold; }
    float threshold() const noexcept { return thresholdDb; }

private:
    size_t slot (int index) const noexcept { return (size_t) ((writeIndex + index) % historyLength); }

    std::array<float, historyLength> inputLevels {}, outputLevels {}; // rings, dB
    int writeIndex = 0; // slot written next; the oldest point
    float thresholdDb = 0.0f;
    bool hasThreshold = false;
    juce::Path path; // reused while painting
};

} // namespace tallowfen::hw
