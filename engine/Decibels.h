#pragma once

#include <cmath>

namespace quenfold
{
/** The linear gain of a level in dB, 10^(db/20). Divided by 20, not multiplied by 0.05 (as
    juce::Decibels does): the two differ in the last bit for many levels, and every stage that
    turns decibels into gain must agree with the engine to the bit. Any thread. */
inline double dbToGain (double db) noexcept
{
    return std::pow (10.0, db / 20.0);
}
} // namespace quenfold
