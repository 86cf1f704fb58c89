#include "Transient.h"

#include "Lanes.h"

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


/** processPair(): step() on both channels at once, left in one lane and right in the other,
    with the state held in registers. Every lane goes through the same operations as step(). */
struct Transient::Run
{
    Transient& left;
    Transient& right;
    const Lanes c1Gain, c2logGain, c3Gain, c2linGain; // the control inputs' settled terms
    const Lanes inputGain, outputScale;
    Lanes c1Smooth, c2linSmooth, c2logSmooth, c3Smooth;
    Lanes b0[kSections], b1[kSections], b2[kSections], a1[kSections], a2[kSections];
    Lanes z1[kSections], z2[kSections];
    Lanes coefU;
    bool stale;

    // The same tapers and products as step() forms on every call.
    static Lanes gains (Transient& l, Transient& r, double c, double Transient::*last, double Transient::*value) noexcept
    {
        return Lanes (taper (c, l.*last, l.*value) * kExpGain, taper (c, r.*last, r.*value) * kExpGain);
    }

    Run (Transient& l, Transient& r, double c1, double c2lin, double c2log, double c3) noexcept
        : left (l),
          right (r),
          c1Gain (gains (l, r, c1, &Transient::c1Last, &Transient::c1Taper)),
          c2logGain (gains (l, r, c2log, &Transient::c2logLast, &Transient::c2logTaper)),
          c3Gain (gains (l, r, 1.0 - c3, &Transient::c3Last, &Transient::c3Taper)),
          c2linGain (c2lin * kLinGain),
          inputGain (l.inputGain, r.inputGain),
          outputScale (l.outputScale, r.outputScale),
          c1Smooth (l.c1Smooth, r.c1Smooth),
          c2linSmooth (l.c2linSmooth, r.c2linSmooth),
          c2logSmooth (l.c2logSmooth, r.c2logSmooth),
          c3Smooth (l.c3Smooth, r.c3Smooth),
          coefU (l.coefU, r.coefU),
          stale (l.coefStale || r.coefStale)
    {
        for (int s = 0; s < kSections; ++s)
        {
            z1[s] = Lanes (l.z1[s], r.z1[s]);
            z2[s] = Lanes (l.z2[s], r.z2[s]);
        }
        loadCoefficients();
    }

    void loadCoefficients() noexcept
    {
        for (int s = 0; s < kSections; ++s)
        {
            b0[s] = Lanes (left.b0[s], right.b0[s]);
            b1[s] = Lanes (left.b1[s], right.b1[s]);
            b2[s] = Lanes (left.b2[s], right.b2[s]);
            a1[s] = Lanes (left.a1[s], right.a1[s]);
            a2[s] = Lanes (left.a2[s], right.a2[s]);
        }
        coefU = Lanes (left.coefU, right.coefU);
    }

    void updateCoefficients (Lanes u) noexcept
    {
        if (left.coefStale || u.left() != left.coefU)
            left.updateCoefficients (u.left());
        if (right.coefStale || u.right() != right.coefU)
            right.updateCoefficients (u.right());
        loadCoefficients();
        stale = false;
    }

    inline __attribute__ ((always_inline)) Lanes step (Lanes x) noexcept
    {
        const Lanes hold (kHold);
        c1Smooth = c1Gain + hold * c1Smooth;
        c2logSmooth = c2logGain + hold * c2logSmooth;
        c3Smooth = c3Gain + hold * c3Smooth;
        c2linSmooth = c2linGain + hold * c2linSmooth;

        const Lanes u = ((c2linSmooth - Lanes (kTiltCentre)) / Lanes (kTiltHalfRange)).clamped (-1.0, 1.0);
        if (__builtin_expect (stale || u.differs (coefU) != 0, 0))
            updateCoefficients (u);

        // The sections in cascade, as cascade() computes them.
        Lanes v = x * inputGain;
        for (int s = 0; s < kSections; ++s)
        {
            const Lanes y = b0[s] * v + z1[s];
            z1[s] = b1[s] * v + z2[s] - a1[s] * y;
            z2[s] = b2[s] * v - a2[s] * y;
            const int rest = (z1[s].magnitude() + z2[s].magnitude()).below (kFlushBelow);
            if (__builtin_expect (rest != 0, 0))
            {
                z1[s] = Lanes ((rest & 1) != 0 ? 0.0 : z1[s].left(), (rest & 2) != 0 ? 0.0 : z1[s].right());
                z2[s] = Lanes ((rest & 1) != 0 ? 0.0 : z2[s].left(), (rest & 2) != 0 ? 0.0 : z2[s].right());
            }
            v = y;
        }
        return v * c1Smooth * outputScale + Lanes (kOutputOffset);
    }

    void store() noexcept
    {
        for (auto* t : { &left, &right })
        {
            const bool l = t == &left;
            const auto lane = [l] (Lanes v)
            { return l ? v.left() : v.right(); };
            t->c1Smooth = lane (c1Smooth);
            t->c2linSmooth = lane (c2linSmooth);
            t->c2logSmooth = lane (c2logSmooth);
            t->c3Smooth = lane (c3Smooth);
            for (int s = 0; s < kSections; ++s)
            {
                t->z1[s] = lane (z1[s]);
                t->z2[s] = lane (z2[s]);
            }
        }
    }
};

void Transient::processPair (Transient& left, Transient& right, double* frames, int n, double c1, double c2lin, double c2log, double c3) noexcept
{
    Run run (left, right, c1, c2lin, c2log, c3);
    for (int i = 0; i < n; ++i)
        run.step (Lanes::load (frames + 2 * i)).store (frames + 2 * i);
    run.store();
}
} // namespace quenfold
