#pragma once

#include "HwDisplay.h"
#include "HwSineCapture.h"

namespace tallowfen::hw
{

/** Base of the displays that show the sine probe's capture (kinds 10 to 12): holds a copy of
    the newest capture and follows the running unit's input peak. Message thread only. */
class SineCaptureDisplay : public Display
{
public:
    /** Time constant of the live peak's fall, s. */
    static constexpr float peakRelease = 0.3f;

    SineCaptureDisplay (const LookAndFeel& lookAndFeel, juce::String title);

    /** Follows the tick's largest input peak; without frames nothing changes. Allocates
        nothing. Message thread. */
    void feed (const UiFeed& feed) override;

    /** The drawing scale: 1.12 times the larger of the test amplitude and the output's peak,
        at least 0.001. */
    float waveScale() const noexcept;

    bool isEmpty() const noexcept { return capture.input.empty(); }

    SineCapture capture; // the newest capture; written by the display unit, which then repaints
    float livePeak = 0.0f; // decaying live input peak, linear

protected:
    juce::Path path, stroke; // reused while painting
};

} // namespace tallowfen::hw
