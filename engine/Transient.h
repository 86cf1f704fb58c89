#pragma once

#include "TransientCoefficients.h"

namespace quenfold
{
/** Transient detector network, one per channel.

    A fixed linear network (a cascade of two bilinear-discretised analogue sections) whose
    response is set by the smoothed tilt control: from a low-band lift with a cut top at
    tilt 0.25 to a deep low cut with a lifted top at tilt 1.25. The four control inputs are
    smoothed on every call; the coefficients follow the smoothed tilt sample by sample.
    Nothing here allocates, locks or throws.
*/
class Transient
{
public:
    Transient() noexcept;

    /** Recomputes the network coefficients for a rate in Hz (truncated, clamped to
        1..192000). Keeps the network state and the smoothed controls. Audio thread. */
    void init (double sampleRate) noexcept;

    /** One detector value in, one out. c1 is the output level (0.55 in the engine); c2lin
        and c2log are the tilt control, 0.25..1.25; c3 is the third control (0.25 in the
        engine). Each control is smoothed once per call. Audio thread. */
    double process (double x, double c1, double c2lin, double c2log, double c3) noexcept;

    /** n frames of interleaved values (left, right) in place, the left ones through process()
        of `left` and the right ones through `right`, with the same controls for both and the
        same results; the two channels run side by side. Audio thread. */
    static void processPair (Transient& left, Transient& right, double* frames, int n, double c1, double c2lin, double c2log, double c3) noexcept;

    /** Clears the network state and the smoothed controls (they then rise from 0 towards
        their targets). Audio thread or before use. */
    void clear() noexcept;

    /** True while the network state and the smoothed controls are all finite. Owning thread. */
    bool isFinite() const noexcept;

    /** The rate the coefficients are computed for, Hz, 1..192000. Owning thread. */
    double getRate() const noexcept { return rate; }

    /** Number of values in the network state. */
    static constexpr int numStates = 2 * transientcoef::kSections;

    /** One value of the network state, index 0..numStates - 1 (0 outside); for diagnostics
        and tests. Owning thread. */
    double getState (int index) const noexcept;

private:
    static constexpr int kSections = transientcoef::kSections;
    static constexpr int kDegree = transientcoef::kDegree;

    void updateCoefficients (double u) noexcept;
    struct Run;

    // Digital sections as polynomials in u, rescaled by 1 / (2 r)^2:
    // [section][b0, b1, b2, a0, a1, a2][power of u].
    double poly[kSections][6][kDegree + 1] {};
    double rate = 44100.0;
    double outputScale = 0.0; // 0.1 r^2, r^2 rounded to a 32-bit float
    double inputGain = 0.0; // undoes outputScale and the settled level of c1

    // Normalised coefficients for the current u.
    double b0[kSections] {}, b1[kSections] {}, b2[kSections] {};
    double a1[kSections] {}, a2[kSections] {};
    double coefU = 0.0;
    bool coefStale = true;

    // Network state (transposed direct form II).
    double z1[kSections] {}, z2[kSections] {};

    // Smoothed controls and the tapers of their last inputs.
    double c1Smooth = 0.0, c2linSmooth = 0.0, c2logSmooth = 0.0, c3Smooth = 0.0;
    double c1Last = 0.0, c1Taper = 0.0;
    double c2logLast = 0.0, c2logTaper = 0.0;
    double c3Last = 1.0, c3Taper = 0.0; // keeps 1 - c3
};
} // namespace quenfold
