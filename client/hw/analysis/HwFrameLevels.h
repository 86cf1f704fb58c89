#pragma once

#include "HwUiFeed.h"

#include <cstdint>
#include <optional>

namespace tallowfen::hw
{

/** What the analysis displays read from one tick's meter frames. */
struct FrameLevels
{
    static constexpr float floorDb = -120.0f; // level of silence, dBFS

    int64_t samples = 0; // sample count over all frames, bypassed ones included
    float inDb = floorDb; // sample-weighted input RMS, dBFS, >= floorDb
    float outDb = floorDb; // the same for the output

    /** The tick's RMS levels, weighting each frame by its sample count. Message thread. */
    static FrameLevels of (const UiFeed& feed) noexcept;

    /** 20 log10 of a linear level, floored at floorDb (also for 0 and below). */
    static float toDb (float linear) noexcept;

    /** The deepest gain reduction among the frames that were not bypassed, dB; none when every
        frame was bypassed or there are none. */
    static std::optional<float> deepestReduction (const UiFeed& feed) noexcept;
};

} // namespace tallowfen::hw
