#pragma once

#include <cmath>

namespace tallowfen::hw
{

/** Where a level in dB sits on the classic VU scale, linear in amplitude: -20 dB at 0, 0 dB at
    0.6857, +3 dB at 1; beyond those it runs on. Any thread; pure. */
inline float vuScalePosition (float db) noexcept
{
    return (std::pow (10.0f, db / 20.0f) - 0.1f) / 1.3125f;
}

} // namespace tallowfen::hw
