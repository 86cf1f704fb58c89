/*
 * Reduces one tick's meter frames to the figures the analysis displays read: sample-weighted input
 * and output RMS in dBFS, and the deepest gain reduction among the frames that were not bypassed.
 */
#include "HwFrameLevels.h"

#include <algorithm>
#include <cmath>

namespace tallowfen::hw
{

float FrameLevels::toDb (float linear) noexcept
{
    return linear > 0.0f ? std::max (20.0f * std::log10 (linear), floorDb) : floorDb;
}

FrameLevels FrameLevels::of (const UiFeed& feed) noexcept
{
    FrameLevels levels;
    double inSum = 0.0, outSum = 0.0;

    for (int i = 0; i < feed.frameCount; ++i)
    {
        const auto& f = feed.frames[i];
        levels.samples += f.numSamples;
        // Weighting each frame's mean square by its sample count means a 64-sample frame counts a
        // quarter as much as a 256-sample one.
        inSum += static_cast<double> (f.numSamples) * f.inMeanSquare;
        outSum += static_cast<double> (f.numSamples) * f.outMeanSquare;
    }

    // With no frames or no samples both levels stay at floorDb and nothing is divided by zero.
    if (levels.samples > 0)
    {
        const auto n = static_cast<double> (levels.samples);
        levels.inDb = toDb (static_cast<float> (std::sqrt (inSum / n)));
        levels.outDb = toDb (static_cast<float> (std::sqrt (outSum / n)));
    }

    return levels;
}

std::optional<float> FrameLevels::deepestReduction (const UiFeed& feed) noexcept
{
    std::optional<float> deepest;

    for (int i = 0; i < feed.frameCount; ++i)
        if (const auto& f = feed.frames[i]; ! f.bypassed)
            deepest = deepest ? std::min (*deepest, f.grDb) : f.grDb;

    return deepest;
}

} // namespace tallowfen::hw
