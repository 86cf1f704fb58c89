#pragma once

#include "HwMeterFrame.h"

#include <cstdint>

namespace tallowfen::hw
{

/** What one editor tick hands to the faceplate and the displays. It borrows everything it
    points to from the editor: the pointers are valid only during the call that receives it,
    so receivers copy what they keep. Message thread. */
struct UiFeed
{
    const MeterFrame* frames = nullptr; // meter frames drained this tick, oldest first
    int32_t frameCount = 0; // how many frames `frames` points to, >= 0
    double sampleRate = 44100.0; // processor sample rate in Hz, 44100 while unknown
    float dt = 0.0f; // seconds since the previous tick
    const float* inputMid = nullptr; // windowSize newest input mid samples, oldest first
    const float* outputMid = nullptr; // windowSize newest output mid samples, sample-aligned with inputMid
    const float* outputSide = nullptr; // windowSize newest output side samples, sample-aligned too
    int32_t windowSize = 0; // length of each window in samples (8192 from the editor)
    int32_t newSamples = 0; // samples that entered the windows this tick; may exceed windowSize
};

} // namespace tallowfen::hw
