#include "BlockPath.h"

#include "Flush.h"
#include "Lanes.h"
#include "LutTab.h"
#include "ShaperMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The four-lane type never crosses a call: everything on it is inlined, so the ABI note GCC
// gives for 32-byte vectors on the baseline build does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

// Everything the loops call is inlined into the two entry points below, each built for its
// own instruction set; whatever is not inlined is an ordinary function built for every
// x86-64 processor, so the AVX2 build never leaks into the baseline one.

namespace quenfold
{
namespace
{
    typedef double Doubles4 __attribute__ ((vector_size (32)));
    typedef long long Bits4 __attribute__ ((vector_size (32)));

    /** Four values in lockstep: two frames of both channels (left, right, left, right). One
        AVX register, or two SSE2 registers on the baseline build; each lane is the same IEEE
        operation as on a single double. */
    struct Quad
    {
        Doubles4 v;

        QUENFOLD_FORCE_INLINE Quad (double x) noexcept : v (Doubles4 { x, x, x, x }) {}
        QUENFOLD_FORCE_INLINE explicit Quad (Doubles4 x) noexcept : v (x) {}

        QUENFOLD_FORCE_INLINE static Quad load (const double* p) noexcept
        {
            Doubles4 x;
            std::memcpy (&x, p, sizeof x);
            return Quad (x);
        }

        QUENFOLD_FORCE_INLINE void store (double* p) const noexcept { std::memcpy (p, &v, sizeof v); }

        QUENFOLD_FORCE_INLINE friend Quad operator+ (Quad a, Quad b) noexcept { return Quad (a.v + b.v); }
        QUENFOLD_FORCE_INLINE friend Quad operator- (Quad a, Quad b) noexcept { return Quad (a.v - b.v); }
        QUENFOLD_FORCE_INLINE friend Quad operator* (Quad a, Quad b) noexcept { return Quad (a.v * b.v); }
        QUENFOLD_FORCE_INLINE friend Quad operator/ (Quad a, Quad b) noexcept { return Quad (a.v / b.v); }

        /** True when every magnitude is below the limit (false for a NaN). */
        QUENFOLD_FORCE_INLINE bool allBelow (double limit) const noexcept
        {
            const Bits4 below = magnitude() < Doubles4 { limit, limit, limit, limit };
            return (below[0] & below[1] & below[2] & below[3]) != 0;
        }

        /** This value with the signs of another. */
        QUENFOLD_FORCE_INLINE Quad withSignsOf (Quad s) const noexcept
        {
            const Bits4 sign = signBits();
            return Quad ((Doubles4) (((Bits4) v & ~sign) | ((Bits4) s.v & sign)));
        }

        /** Each lane through a function of one double. */
        template <typename Function>
        QUENFOLD_FORCE_INLINE Quad perLane (Function f) const noexcept
        {
            return Quad (Doubles4 { f (v[0]), f (v[1]), f (v[2]), f (v[3]) });
        }

    private:
        QUENFOLD_FORCE_INLINE static Bits4 signBits() noexcept
        {
            const long long s = (long long) 0x8000000000000000ull;
            return Bits4 { s, s, s, s };
        }

        QUENFOLD_FORCE_INLINE Doubles4 magnitude() const noexcept { return (Doubles4) ((Bits4) v & ~signBits()); }
    };

    // The shapers' functions on four lanes: the series when every lane allows it, else lane by
    // lane, so each lane gives exactly the one-value result (found by the shapers through ADL).
    QUENFOLD_FORCE_INLINE Quad tanhOf (Quad x) noexcept
    {
        if (x.allBelow (shaper::seriesLimit))
            return shaper::tanhSeries (x).withSignsOf (x);
        return x.perLane ([] (double a) { return shaper::tanhOf (a); });
    }

    QUENFOLD_FORCE_INLINE Quad sinOf (Quad x) noexcept
    {
        if (x.allBelow (shaper::seriesLimit))
            return shaper::sinSeries (x).withSignsOf (x);
        return x.perLane ([] (double a) { return shaper::sinOf (a); });
    }

    QUENFOLD_FORCE_INLINE Quad atanOf (Quad x) noexcept
    {
        if (x.allBelow (shaper::seriesLimit))
            return shaper::atanSeries (x).withSignsOf (x);
        return x.perLane ([] (double a) { return shaper::atanOf (a); });
    }

    /** A left and a right Biquad run side by side; their states are written back by store(). */
    struct SectionPair
    {
        Lanes b0, b1, b2, a1, a2, z1, z2;

        QUENFOLD_FORCE_INLINE SectionPair (const Biquad& l, const Biquad& r) noexcept
            : b0 (l.b0, r.b0), b1 (l.b1, r.b1), b2 (l.b2, r.b2), a1 (l.a1, r.a1), a2 (l.a2, r.a2), z1 (l.z1, r.z1), z2 (l.z2, r.z2)
        {
        }

        /** Biquad::process() on both lanes. */
        QUENFOLD_FORCE_INLINE Lanes process (Lanes x) noexcept
        {
            const Lanes y = b0 * x + z1;
            z1 = b1 * x + z2 - a1 * y;
            z2 = b2 * x - a2 * y;
            return y;
        }

        QUENFOLD_FORCE_INLINE void store (Biquad& l, Biquad& r) const noexcept
        {
            l.z1 = z1.left();
            r.z1 = z1.right();
            l.z2 = z2.left();
            r.z2 = z2.right();
        }
    };

    /** Gain-computer inputs as they stood before a frame's updates. */
    struct Computer
    {
        double ratio, threshold, width, low, high;
    };

    constexpr int maxFrames = BlockPath::chunkFrames;
    static_assert (maxFrames % 2 == 0, "the shapers take frames in pairs");
} // namespace

//==============================================================================
/** The stages over up to maxFrames frames; the engine's members are its state. */
struct BlockPath::Stages
{
    Engine& e;
    const int n; // frames in this chunk, 1..maxFrames
    const int paired; // n rounded up to whole pairs of frames

    // Two values per frame, left then right.
    alignas (32) double raw[2 * maxFrames]; // inputs with bad samples silenced
    alignas (32) double in[2 * maxFrames]; // inputs less the anti-denormal offset
    alignas (32) double wet[2 * maxFrames]; // wet path
    alignas (32) double det[2 * maxFrames]; // detector path
    alignas (32) double trans[2 * maxFrames]; // saturated, then transient detector output
    double offsets[maxFrames]; // anti-denormal offset of each frame

    // One value per frame.
    double level[maxFrames], envelope[maxFrames], target[maxFrames];
    Computer computer[maxFrames];

    // The buffers are filled stage by stage; nothing needs clearing first.
    QUENFOLD_FORCE_INLINE Stages (Engine& engine, int frames) noexcept : e (engine), n (frames), paired ((frames + 1) & ~1) {}

    QUENFOLD_FORCE_INLINE void inputs (const double* inL, const double* inR) noexcept
    {
        double offset = e.dcOffset;
        for (int i = 0; i < n; ++i)
        {
            offsets[i] = offset;
            raw[2 * i] = finiteOrSilence (inL[i]);
            raw[2 * i + 1] = finiteOrSilence (inR[i]);
            in[2 * i] = raw[2 * i] - offset;
            in[2 * i + 1] = raw[2 * i + 1] - offset;
            offset = -offset;
        }
        e.dcOffset = offset;

        // The spare frame of an odd run is shaped too, from silence, and never used.
        if (paired != n)
            in[2 * n] = in[2 * n + 1] = 0.0;
    }

    QUENFOLD_FORCE_INLINE void shapers() noexcept
    {
        const bool transformer = e.inputTransformer != 0;
        const Quad inputDrive (e.inputDrive), transformerDrive (e.transformerDrive), detectorDrive (e.detectorDrive);

        for (int k = 0; k < 2 * paired; k += 4)
        {
            const Quad x = Quad::load (in + k);
            const Quad w = transformer ? shaper::transformerIn (x, transformerDrive) : shaper::plain (x, inputDrive);
            w.store (wet + k);
            shaper::core (w, detectorDrive).store (det + k);
        }
    }

    QUENFOLD_FORCE_INLINE void detectorSections() noexcept
    {
        SectionPair hp (e.hpL, e.hpR), peak (e.peakL, e.peakR), shelf (e.shelfL, e.shelfR);
        const Lanes silence (0.0);

        for (int i = 0; i < n; ++i)
        {
            Lanes x = Lanes::load (det + 2 * i).roundedToFloat();
            x = hp.process (x).roundedToFloat();
            x = peak.process (x).roundedToFloat();
            x = shelf.process (x).roundedToFloat();
            x.store (det + 2 * i);
            // The unit steps its shelves once more per frame with silence.
            shelf.process (silence);
        }

        hp.store (e.hpL, e.hpR);
        peak.store (e.peakL, e.peakR);
        shelf.store (e.shelfL, e.shelfR);
    }

    QUENFOLD_FORCE_INLINE void transients() noexcept
    {
        const double drive = Engine::saturationDrive * e.boost;
        for (int k = 0; k < 2 * n; ++k)
            trans[k] = luttab::saturate (drive * det[k]) / drive;

        const double tilt = e.tiltControl;
        e.transientL.process (trans, trans, n, 2, Engine::transientC1, tilt, tilt, Engine::transientC3);
        e.transientR.process (trans + 1, trans + 1, n, 2, Engine::transientC1, tilt, tilt, Engine::transientC3);

        const double mix = e.transMix, makeup = e.detectorMakeup;
        const bool linked = e.stereoLink != 0;
        for (int i = 0; i < n; ++i)
        {
            const double dL = makeup * (mix * trans[2 * i] + (1.0 - mix) * det[2 * i]);
            const double dR = makeup * (mix * trans[2 * i + 1] + (1.0 - mix) * det[2 * i + 1]);
            level[i] = Engine::levelOf (dL, dR, linked);
        }
    }

    QUENFOLD_FORCE_INLINE void envelopeAndSettings() noexcept
    {
        double env = e.envelope;
        double attack = e.attackCoef, release = e.releaseCoef;
        const auto& smoothing = e.thresholdSmoothing;

        for (int i = 0; i < n; ++i)
        {
            const double x = level[i];
            env = (env - x) * (x > env ? attack : release) + x;
            envelope[i] = env;
            computer[i] = { e.ratioInUse, e.thresholdInUse, e.kneeWidth, e.kneeLow, e.kneeHigh };

            // Settings hold for the whole call, so the coefficients can only change after a
            // reset's first frame.
            if (i == 0)
            {
                e.updateEnvelopeCoefficients();
                attack = e.attackCoef;
                release = e.releaseCoef;
            }

            e.ratioInUse = e.ratio;
            e.thresholdState = smoothStep (smoothing.a, smoothing.b, e.thresholdState, e.thresholdDb);
            e.thresholdInUse = e.thresholdState;
            e.kneeInUse = e.kneeFactor;
            e.kneeWidth = -e.thresholdInUse * e.kneeInUse;
            e.kneeLow = e.thresholdInUse - e.kneeWidth / 2.0;
            e.kneeHigh = e.thresholdInUse + e.kneeWidth / 2.0;
        }

        e.envelope = env;
    }

    QUENFOLD_FORCE_INLINE void gainTargets() noexcept
    {
        double g = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const double levelDb = std::log (std::fabs (envelope[i])) * Engine::dbPerNeper;
            const auto& c = computer[i];
            g = Engine::gainComputerDb (levelDb, c.ratio, c.threshold, c.width, c.low, c.high);
            // Below the knee the target is exactly 1 (e^0), without the call.
            target[i] = g == 0.0 ? 1.0 : std::exp (g * Engine::nepersPerDb);
        }
        e.grDb = g;
        e.lastTargetDb = g;
    }

    QUENFOLD_FORCE_INLINE void gainStage() noexcept
    {
        const auto& gs = e.gainSmoothing;
        const auto& ms = e.makeupSmoothing;
        const double makeup = e.makeup;
        double gain = e.gainState, made = e.makeupState;

        if (e.oversampling <= 0)
        {
            for (int i = 0; i < n; ++i)
            {
                const double t = target[i];
                const double g1 = smoothStep (gs.a, gs.b, gain, t);
                const double m1 = smoothStep (ms.a, ms.b, made, makeup);
                const double g2 = smoothStep (gs.a, gs.b, g1, t);
                const double g3 = smoothStep (gs.a, gs.b, g2, t);
                const double m2 = smoothStep (ms.a, ms.b, m1, makeup);
                gain = g3;
                made = m2;
                wet[2 * i] = (wet[2 * i] * g2) * m1;
                wet[2 * i + 1] = (wet[2 * i + 1] * g3) * m2;
            }
        }
        else
        {
            for (int i = 0; i < n; ++i)
            {
                gain = smoothStep (gs.a, gs.b, gain, target[i]);
                const Lanes g (gain);
                Lanes v = g * e.up.process (Lanes::load (wet + 2 * i));
                const Lanes held = e.down.process (v + v);

                for (int32_t k = 1; k < e.oversampling; ++k)
                {
                    v = g * e.up.process (Lanes (0.0));
                    e.down.push (v + v);
                }

                const double m1 = smoothStep (ms.a, ms.b, made, makeup);
                const double m2 = smoothStep (ms.a, ms.b, m1, makeup);
                made = m2;
                wet[2 * i] = held.left() * m1;
                wet[2 * i + 1] = held.right() * m2;
            }
        }

        e.gainState = gain;
        e.makeupState = made;
    }

    QUENFOLD_FORCE_INLINE void outputTransformer() noexcept
    {
        if (e.outputTransformer == 0)
            return;

        const Quad drive (e.transformerDrive);
        for (int k = 0; k < 2 * paired; k += 4)
            shaper::transformerOut (Quad::load (wet + k), drive).store (wet + k);
    }

    QUENFOLD_FORCE_INLINE void dryAndMix (double* outL, double* outR) noexcept
    {
        const auto& s = e.mixSmoothing;
        const double mix = e.mix;
        double mixState = e.mixState;
        double dryL = e.dryL, dryR = e.dryR;
        const double gainL = static_cast<double> (e.dryGainL), gainR = static_cast<double> (e.dryGainR);
        constexpr int32_t ringSize = Engine::dryRingSize;

        for (int i = 0; i < n; ++i)
        {
            if (e.oversampling == 0)
            {
                dryL = in[2 * i];
                dryR = in[2 * i + 1];
            }
            else if (e.oversampling == 2)
            {
                if (e.dryIndex > ringSize - 1)
                    e.dryIndex = 0;
                const auto j = (std::size_t) e.dryIndex++;
                dryL = e.dryRingL[j];
                e.dryRingL[j] = raw[2 * i] * gainL;
                dryR = e.dryRingR[j];
                e.dryRingR[j] = raw[2 * i + 1] * gainR;
            }

            const double mx1 = smoothStep (s.a, s.b, mixState, mix);
            const double mx2 = smoothStep (s.a, s.b, mx1, mix);
            const double mx3 = smoothStep (s.a, s.b, mx2, mix);
            const double mx4 = smoothStep (s.a, s.b, mx3, mix);
            mixState = mx4;

            outL[i] = wet[2 * i] * mx1 + dryL * (1.0 - mx2) + offsets[i];
            outR[i] = wet[2 * i + 1] * mx3 + dryR * (1.0 - mx4) + offsets[i];
        }

        e.mixState = mixState;
        e.dryL = dryL;
        e.dryR = dryR;
    }

    QUENFOLD_FORCE_INLINE void run (const double* inL, const double* inR, double* outL, double* outR) noexcept
    {
        inputs (inL, inR);
        shapers();
        detectorSections();
        transients();
        envelopeAndSettings();
        gainTargets();
        gainStage();
        outputTransformer();
        dryAndMix (outL, outR);
    }

    QUENFOLD_FORCE_INLINE static void runChunks (Engine& e, const double* inL, const double* inR, double* outL, double* outR, int numFrames) noexcept
    {
        for (int done = 0; done < numFrames;)
        {
            const int n = std::min (numFrames - done, maxFrames);
            Stages stages (e, n);
            stages.run (inL + done, inR + done, outL + done, outR + done);
            done += n;
        }
    }
};

//==============================================================================
bool BlockPath::supports (Engine::Isa isa) noexcept
{
    if (isa == Engine::Isa::avx2)
        return __builtin_cpu_supports ("avx2");
    return true;
}

void BlockPath::run (Engine& e, const double* inL, const double* inR, double* outL, double* outR, int numFrames) noexcept
{
    if (numFrames <= 0)
        return;

    // Switching the 2x stage on starts it from silence, never from audio left in it.
    const bool oversamplingNow = e.oversampling > 0;
    if (oversamplingNow && ! e.oversamplingOn)
        e.clearOversampling();
    e.oversamplingOn = oversamplingNow;

    if (e.isaInUse == Engine::Isa::avx2)
        runAvx2 (e, inL, inR, outL, outR, numFrames);
    else
        runBaseline (e, inL, inR, outL, outR, numFrames);
}

void BlockPath::runBaseline (Engine& e, const double* inL, const double* inR, double* outL, double* outR, int numFrames) noexcept
{
    Stages::runChunks (e, inL, inR, outL, outR, numFrames);
}

// AVX2 without FMA: the same roundings as the baseline build.
__attribute__ ((target ("avx2"))) void BlockPath::runAvx2 (Engine& e, const double* inL, const double* inR, double* outL, double* outR, int numFrames) noexcept
{
    Stages::runChunks (e, inL, inR, outL, outR, numFrames);
}
} // namespace quenfold
