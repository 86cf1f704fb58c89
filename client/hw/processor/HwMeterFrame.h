#pragma once

#include <cstdint>

namespace tallowfen::hw
{

/** What the audio thread measured in one processed block; written by the block loop. */
struct MeterFrame
{
    float inPeak = 0.0f; // largest absolute input sample, linear, >= 0
    float outPeak = 0.0f; // the same for the output (processed or bypass-delayed)
    float inMeanSquare = 0.0f; // mean of the squared input samples over the present channels
    float outMeanSquare = 0.0f; // the same for the output
    float grDb = 0.0f; // port gain reduction in dB after the block, <= 0; 0 when bypassed
    float thresholdDb = 0.0f; // port threshold in dB after the block; 0 when bypassed
    int32_t numSamples = 0; // block length in samples
    bool bypassed = false; // the block went through the bypass path
};

} // namespace tallowfen::hw
