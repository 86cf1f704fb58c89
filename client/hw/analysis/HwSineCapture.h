#pragma once

#include <array>
#include <vector>

namespace tallowfen::hw
{

/** A unit's answer to a clean test sine: two periods of input and output, and the levels of
    the first ten harmonics of the output. Made by the sine probe on its worker thread and
    handed to the message thread as a copy. A default capture (empty arrays, zeros,
    fundamentalDb at -140) stands for "nothing measured". */
struct SineCapture
{
    /** Level given to an absent harmonic or a silent fundamental, dB. */
    static constexpr float floorDb = -140.0f;

    double sampleRate = 0.0; // sample rate of the measurement, Hz
    double frequency = 0.0; // test frequency, Hz: the rate over a whole number of samples
    float amplitude = 0.0f; // peak amplitude of the test sine, linear
    std::vector<float> input; // two periods of the test sine
    std::vector<float> output; // the same two periods of the unit's mid output
    std::array<float, 10> harmonicsDb {}; // harmonics 1-10 relative to the fundamental, dB (entry 0 reads 0)
    float fundamentalDb = floorDb; // fundamental relative to a peak of 1, dB
    float thdPercent = 0.0f; // total harmonic distortion of harmonics 2-10, percent
};

} // namespace tallowfen::hw
