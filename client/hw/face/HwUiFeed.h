#pragma once

#include "HwMeterFrame.h"

namespace tallowfen::hw
{

/** What one editor tick hands to the faceplate and the display unit. Built on the stack for a
    single call and passed by const reference: every pointer borrows the editor's storage and is
    valid only during that call, so receivers copy what they keep. Message thread.
*/
struct UiFeed
{
    static constexpr int window = 8192; // samples in each rolling window
    static constexpr int tickHz = 30; // feeds per second: the rate of the editor's tick

    const MeterFrame* frames = nullptr; // meter frames drained this tick, oldest first
    int frameCount = 0; // how many frames `frames` points to, >= 0
    double sampleRate = 44100.0; // the processor's sample rate in Hz, 44100 while unknown
    float dt = 1.0f / (float) tickHz; // seconds since the previous tick
    const float* inputMid = nullptr; // newest input mid samples, oldest first, `windowSize` long
    const float* outputMid = nullptr; // newest output mid samples, aligned with inputMid
    const float* outputSide = nullptr; // newest output side samples, aligned with inputMid
    int windowSize = window; // length of each window, always 8192
    int newSamples = 0; // samples that entered the windows this tick; above 8192 the windows were replaced entirely
};

} // namespace tallowfen::hw
