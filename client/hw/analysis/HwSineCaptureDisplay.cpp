/*
 * Follows the live input peak and gives the scale that the sine probe's capture is drawn at;
 * subclasses reuse the reserved paths while painting.
 */
#include "HwSineCaptureDisplay.h"

#include <algorithm>
#include <cmath>

namespace tallowfen::hw
{

namespace
{
    constexpr float headroom = 1.12f;
    constexpr float scaleFloor = 0.001f;
} // namespace

SineCaptureDisplay::SineCaptureDisplay (const LookAndFeel& lf, juce::String displayTitle) : Display (lf, std::move (displayTitle))
{
    path.preallocateSpace (3 * 2048);
    stroke.preallocateSpace (3 * 2048);
}

void SineCaptureDisplay::feed (const UiFeed& feed)
{
    if (feed.frameCount <= 0 || feed.frames == nullptr)
        return;

    auto peak = 0.0f;

    for (int i = 0; i < feed.frameCount; ++i)
        peak = std::max (peak, feed.frames[i].inPeak);

    // The peak rises at once to a louder value, else decays: 0.3 s after a peak of 1 it reads
    // about 0.37.
    livePeak = std::max (livePeak * std::exp (-feed.dt / peakRelease), peak);
    repaint();
}

float SineCaptureDisplay::waveScale() const noexcept
{
    auto peak = capture.amplitude;

    for (const auto s : capture.output)
        peak = std::max (peak, std::abs (s));

    return std::max (headroom * peak, scaleFloor);
}

} // namespace tallowfen::hw
