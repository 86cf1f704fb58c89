#pragma once
namespace quenfold
{
/** Transient detector network, one per channel. */
class Transient
{
public:
    /** Recomputes the network coefficients for a rate (truncated, clamped to 1..192000). */
    void init (double sampleRate) noexcept;

    /** One detector value in, one out; c1..c3 are the control inputs, smoothed per call. */
    double process (double x, double c1, double c2lin, double c2log, double c3) noexcept;

    /** Clears the network state and the smoothed controls. */
    void clear() noexcept;
};
} // namespace quenfold
