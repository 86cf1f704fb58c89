#pragma once

namespace quenfold
{

/** The threshold dial's scale: it reads -15 to +15 over a detector threshold of -40 to -5 dB. */
struct ThresholdDial
{
    static constexpr double lowest = -15.0, highest = 15.0; // dial readings at the ends
    static constexpr double lowestDb = -40.0, highestDb = -5.0; // detector threshold at the ends, dB

    /** The detector threshold in dB at a dial reading; straight, not clamped. Any thread. */
    static constexpr double toDb (double dial) noexcept
    {
        return (dial - lowest) / (highest - lowest) * (highestDb - lowestDb) + lowestDb;
    }
};

} // namespace quenfold
