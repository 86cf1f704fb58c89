#include "Transient.h"

#include <algorithm>
#include <cmath>

namespace quenfold
{
namespace
{
    constexpr double kMinRate = 1.0;
    constexpr double kMaxRate = 192000.0;

    // One-pole control smoothing: previous * kHold + taper * (gain).
    constexpr double kHold = 0.993;
    constexpr double kExpGain = 0.004073836948085289; // 0.007 / (e - 1)
    constexpr double kLinGain = 1.0 - kHold; // unity gain when settled

    constexpr double kOutputOffset = 1e-15;
    constexpr double kScaleFactor = 0.1;

    // The fitted network response is the output with the engine's level control settled.
    constexpr double kFittedC1 = 0.55;

    // Tilt control range the coefficient polynomials are fitted over, mapped to u = -1..1.
    constexpr double kTiltCentre = 0.75;
    constexpr double kTiltHalfRange = 0.5;

    // A section whose state has decayed this far is set to rest, so long silence never reaches
    // subnormals. Both states go together: flushing one alone feeds the other a step that the
    // low poles amplify into a lasting limit cycle.
    constexpr double kFlushBelow = 1e-100;

    using Sections = double[transientcoef::kSections];

    /** One value through the sections in cascade (transposed direct form II). */
    inline __attribute__ ((always_inline)) double cascade (double v, const Sections& b0, const Sections& b1, const Sections& b2, const Sections& a1, const Sections& a2, Sections& z1, Sections& z2) noexcept
    {
        for (int s = 0; s < transientcoef::kSections; ++s)
        {
            const double y = b0[s] * v + z1[s];
            z1[s] = b1[s] * v + z2[s] - a1[s] * y;
            z2[s] = b2[s] * v - a2[s] * y;
            if (std::abs (z1[s]) + std::abs (z2[s]) < kFlushBelow)
                z1[s] = z2[s] = 0.0;
            v = y;
        }
        return v;
    }

    /** e^c - 1, recomputed only when the control input changes. */
    double taper (double c, double& last, double& value) noexcept
    {
        if (c != last)
        {
            last = c;
            value = std::exp (c) - 1.0;
        }
        return value;
    }
} // namespace

Transient::Transient() noexcept
{
    init (44100.0);
    clear();
}

void Transient::init (double sampleRate) noexcept
{
    double r = std::trunc (sampleRate);
    if (! (r >= kMinRate)) // also catches NaN
        r = kMinRate;
    r = std::min (r, kMaxRate);
    rate = r;

    const float rf = static_cast<float> (r);
    outputScale = static_cast<double> (rf * rf) * kScaleFactor;
    const double c1Settled = (std::exp (kFittedC1) - 1.0) * kExpGain / kLinGain;
    inputGain = 1.0 / (c1Settled * outputScale);

    // Bilinear transform s = K (1 - 1/z) / (1 + 1/z), K = 2 r, with both numerator and
    // denominator divided by K^2 to keep the digital coefficients near 1. The map is linear,
    // so each power of u maps on its own.
    const double invK = 1.0 / (2.0 * r);
    const double invK2 = invK * invK;
    for (int s = 0; s < kSections; ++s)
    {
        for (int half = 0; half < 2; ++half)
        {
            const auto& analog = transientcoef::kAnalog[s];
            for (int p = 0; p <= kDegree; ++p)
            {
                const double c2 = analog[3 * half][p];
                const double c1 = analog[3 * half + 1][p] * invK;
                const double c0 = analog[3 * half + 2][p] * invK2;
                poly[s][3 * half][p] = c2 + c1 + c0;
                poly[s][3 * half + 1][p] = 2.0 * (c0 - c2);
                poly[s][3 * half + 2][p] = c2 - c1 + c0;
            }
        }
    }
    coefStale = true;
}

void Transient::clear() noexcept
{
    for (int s = 0; s < kSections; ++s)
        z1[s] = z2[s] = 0.0;
    c1Smooth = c2linSmooth = c2logSmooth = c3Smooth = 0.0;
    c1Last = c1Taper = c2logLast = c2logTaper = c3Last = c3Taper = 0.0;
    coefStale = true;
}

bool Transient::isFinite() const noexcept
{
    for (int s = 0; s < kSections; ++s)
        if (! (std::isfinite (z1[s]) && std::isfinite (z2[s])))
            return false;

    return std::isfinite (c1Smooth) && std::isfinite (c2linSmooth) && std::isfinite (c2logSmooth)
           && std::isfinite (c3Smooth);
}

double Transient::getState (int index) const noexcept
{
    if (index >= 0 && index < kSections)
        return z1[index];
    if (index >= kSections && index < numStates)
        return z2[index - kSections];
    return 0.0;
}

void Transient::updateCoefficients (double u) noexcept
{
    double digital[kSections][6];
    double a0Product = 1.0;
    for (int s = 0; s < kSections; ++s)
    {
        for (int c = 0; c < 6; ++c)
        {
            const double* p = poly[s][c];
            double v = p[kDegree];
            for (int k = kDegree - 1; k >= 0; --k)
                v = v * u + p[k];
            digital[s][c] = v;
        }
        a0Product *= digital[s][3];
    }

    // One division normalises every section: 1 / a0 of one section is the inverse of the
    // product times the other sections' a0.
    const double inverse = 1.0 / a0Product;
    for (int s = 0; s < kSections; ++s)
    {
        double norm = inverse;
        for (int o = 0; o < kSections; ++o)
            if (o != s)
                norm *= digital[o][3];
        b0[s] = digital[s][0] * norm;
        b1[s] = digital[s][1] * norm;
        b2[s] = digital[s][2] * norm;
        a1[s] = digital[s][4] * norm;
        a2[s] = digital[s][5] * norm;
    }
    coefU = u;
    coefStale = false;
}

double Transient::process (double x, double c1, double c2lin, double c2log, double c3) noexcept
{
    c1Smooth = taper (c1, c1Last, c1Taper) * kExpGain + kHold * c1Smooth;
    c2logSmooth = taper (c2log, c2logLast, c2logTaper) * kExpGain + kHold * c2logSmooth;
    c3Smooth = taper (1.0 - c3, c3Last, c3Taper) * kExpGain + kHold * c3Smooth;
    c2linSmooth = c2lin * kLinGain + kHold * c2linSmooth;
    // The coefficients are fitted against the linear tilt with c3 at the engine's 0.25; the
    // tapered tilt and c3 smoothers run on so their lag matches the others if the network is
    // ever refitted against them.

    // The coefficients are fitted for tilts 0.25..1.25; the smoothed tilt starts from 0
    // after a clear, so it is held at the edge of that range until it gets there.
    const double u = std::clamp ((c2linSmooth - kTiltCentre) / kTiltHalfRange, -1.0, 1.0);
    if (coefStale || u != coefU)
        updateCoefficients (u);

    const double v = cascade (x * inputGain, b0, b1, b2, a1, a2, z1, z2);
    return v * c1Smooth * outputScale + kOutputOffset;
}


/** One channel of processPair(): step() with the state held in locals, so that the two
    channels' chains stay in registers and overlap. */
struct Transient::Run
{
    Transient& t;
    double c1Gain, c2logGain, c3Gain, c2linGain; // the control inputs' settled terms
    double c1Smooth, c2linSmooth, c2logSmooth, c3Smooth;
    double b0[kSections], b1[kSections], b2[kSections], a1[kSections], a2[kSections];
    double z1[kSections], z2[kSections];

    Run (Transient& owner, double c1, double c2lin, double c2log, double c3) noexcept
        : t (owner),
          // The same tapers and products as step() forms on every call.
          c1Gain (taper (c1, t.c1Last, t.c1Taper) * kExpGain),
          c2logGain (taper (c2log, t.c2logLast, t.c2logTaper) * kExpGain),
          c3Gain (taper (1.0 - c3, t.c3Last, t.c3Taper) * kExpGain),
          c2linGain (c2lin * kLinGain),
          c1Smooth (t.c1Smooth),
          c2linSmooth (t.c2linSmooth),
          c2logSmooth (t.c2logSmooth),
          c3Smooth (t.c3Smooth)
    {
        for (int s = 0; s < kSections; ++s)
        {
            z1[s] = t.z1[s];
            z2[s] = t.z2[s];
        }
        loadCoefficients();
    }

    void loadCoefficients() noexcept
    {
        for (int s = 0; s < kSections; ++s)
        {
            b0[s] = t.b0[s];
            b1[s] = t.b1[s];
            b2[s] = t.b2[s];
            a1[s] = t.a1[s];
            a2[s] = t.a2[s];
        }
    }

    inline __attribute__ ((always_inline)) double step (double x) noexcept
    {
        c1Smooth = c1Gain + kHold * c1Smooth;
        c2logSmooth = c2logGain + kHold * c2logSmooth;
        c3Smooth = c3Gain + kHold * c3Smooth;
        c2linSmooth = c2linGain + kHold * c2linSmooth;

        const double u = std::clamp ((c2linSmooth - kTiltCentre) / kTiltHalfRange, -1.0, 1.0);
        if (__builtin_expect (t.coefStale || u != t.coefU, 0))
        {
            t.updateCoefficients (u);
            loadCoefficients();
        }

        const double v = cascade (x * t.inputGain, b0, b1, b2, a1, a2, z1, z2);
        return v * c1Smooth * t.outputScale + kOutputOffset;
    }

    void store() noexcept
    {
        t.c1Smooth = c1Smooth;
        t.c2linSmooth = c2linSmooth;
        t.c2logSmooth = c2logSmooth;
        t.c3Smooth = c3Smooth;
        for (int s = 0; s < kSections; ++s)
        {
            t.z1[s] = z1[s];
            t.z2[s] = z2[s];
        }
    }
};

void Transient::processPair (Transient& left, Transient& right, double* frames, int n, double c1, double c2lin, double c2log, double c3) noexcept
{
    Run l (left, c1, c2lin, c2log, c3), r (right, c1, c2lin, c2log, c3);
    for (int i = 0; i < n; ++i)
    {
        frames[2 * i] = l.step (frames[2 * i]);
        frames[2 * i + 1] = r.step (frames[2 * i + 1]);
    }
    l.store();
    r.store();
}
} // namespace quenfold
