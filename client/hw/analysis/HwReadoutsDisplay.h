#pragma once

#include "HwDisplay.h"

#include <functional>

namespace tallowfen::hw
{

/** A narrow column of number read-outs: current and held gain reduction and the input and
    output levels, or the unit's own read-out lines, with the unit's mode line at the bottom.
    Has no title row. Message thread only. */
class ReadoutsDisplay final : public Display
{
public:
    /** One read-out line of a unit: a label and a function giving its current text. */
    struct Line
    {
        juce::String label; // shown upper-cased above the value
        std::function<juce::String()> value; // "number unit" or a plain text; empty shows nothing
    };

    static constexpr double holdMs = 3000.0; // how long the deepest reduction is held
    static constexpr float fallSeconds = 0.3f; // time constant of falling levels
    static constexpr float width = 132.0f; // preferred width, unscaled px

    explicit ReadoutsDisplay (const LookAndFeel& lookAndFeel);

    /** Takes the tick's frames: the reduction, the held peak and the smoothed levels. */
    void feed (const UiFeed& feed) override;
    void paintGlass (juce::Graphics& g, juce::Rectangle<float> glass) override;
    float preferredWidth() const override { return width; }

    std::function<juce::String()> modeLine; // the unit's expanded mode line, or empty; set by the display unit
    std::vector<Line> lines; // the unit's read-out lines; empty shows the four fixed rows
    std::function<double()> clock; // milliseconds, monotonic; the hold is timed by it (the hi-res counter when empty)

    float gr = 0.0f; // gain reduction of the last tick, dB
    float heldPeak = 0.0f; // deepest reduction of the last 3 s, dB
    float inDb = -120.0f; // smoothed input level, dBFS
    float outDb = -120.0f; // smoothed output level, dBFS
    double holdTime = 0.0; // clock time heldPeak was last set, ms

private:
    void paintRow (juce::Graphics& g, juce::Rectangle<float>& area, const juce::String& label, const juce::String& value,
                   const juce::String& unit, bool big) const;
};

} // namespace tallowfen::hw
