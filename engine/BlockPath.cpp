#include "BlockPath.h"

#include "Flush.h"
#include "Lanes.h"
#include "LutTab.h"
#include "ShaperMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "VectorMath.h"

// Everything the loops call is inlined into the two entry points below, each built for its
// own instruction set; whatever is not inlined is an ordinary function built for every
// x86-64 processor, so the AVX2 build never leaks into the baseline one.

namespace quenfold
{
namespace
{
    QUENFOLD_FORCE_INLINE Doubles4 broadcast (double x) noexcept { return VectorMath::broadcast (x); }
    QUENFOLD_FORCE_INLINE Doubles4 select (Bits4 mask, Doubles4 yes, Doubles4 no) noexcept { return VectorMath::select (mask, yes, no); }
    QUENFOLD_FORCE_INLINE Doubles4 magnitude (Doubles4 x) noexcept { return VectorMath::magnitude (x); }
    QUENFOLD_FORCE_INLINE Doubles4 withSign (Doubles4 x, Doubles4 s) noexcept { return VectorMath::withSign (x, s); }

    /** The vector functions on four lanes, the same code in the AVX2 and the baseline build. */
    template <bool avx2>
    using Library = VectorMath;

    /** Four values in lockstep: two frames of both channels (left, right, left, right). One
        AVX register, or two SSE2 registers on the baseline build; each lane is the same IEEE
        operation as on a single double. */
    template <bool avx2>
    struct Quad
    {
        Doubles4 v;

        QUENFOLD_FORCE_INLINE Quad (double x) noexcept : v (broadcast (x)) {}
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
            const Bits4 below = magnitude (v) < broadcast (limit);
            return (below[0] & below[1] & below[2] & below[3]) != 0;
        }

        /** This value with the signs of another. */
        QUENFOLD_FORCE_INLINE Quad withSignsOf (Quad s) const noexcept { return Quad (withSign (v, s.v)); }
    };

    // The shapers' functions on four lanes, found by the shapers through ADL. The lanes below
    // the series limit take exactly the one-value series; the others take the vector library,
    // within a few ulp of the standard library; the special cases stay those of the one-value
    // functions.
    template <bool avx2>
    QUENFOLD_FORCE_INLINE Quad<avx2> tanhOf (Quad<avx2> x) noexcept
    {
        const Quad<avx2> series = shaper::tanhSeries (x).withSignsOf (x);
        if (x.allBelow (shaper::seriesLimit))
            return series;

        const Doubles4 m = magnitude (x.v);
        Doubles4 y = Library<avx2>::tanh (x.v);
        y = select (m < broadcast (shaper::seriesLimit), series.v, y);
        y = select (m > broadcast (tanhdetail::saturationLimit), withSign (broadcast (1.0), x.v), y);
        y = select (x.v != x.v, x.v + x.v, y);
        return Quad<avx2> (y);
    }

    template <bool avx2>
    QUENFOLD_FORCE_INLINE Quad<avx2> sinOf (Quad<avx2> x) noexcept
    {
        const Quad<avx2> series = shaper::sinSeries (x).withSignsOf (x);
        if (x.allBelow (shaper::seriesLimit))
            return series;
        return Quad<avx2> (select (magnitude (x.v) < broadcast (shaper::seriesLimit), series.v, Library<avx2>::sin (x.v)));
    }

    template <bool avx2>
    QUENFOLD_FORCE_INLINE Quad<avx2> atanOf (Quad<avx2> x) noexcept
    {
        const Quad<avx2> series = shaper::atanSeries (x).withSignsOf (x);
        if (x.allBelow (shaper::seriesLimit))
            return series;
        return Quad<avx2> (select (magnitude (x.v) < broadcast (shaper::seriesLimit), series.v, Library<avx2>::atan (x.v)));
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

    /** A one-pole smoother towards a target that holds for the call. Once its state is a fixed
        point of the step (as it is soon after every change), every further step gives that
        same value, so a settled smoother skips its arithmetic and stays exact. */
    struct Smoother
    {
        const double a, b, target;
        double state;
        const bool settled;

        QUENFOLD_FORCE_INLINE Smoother (const Engine::Smoothing& s, double towards, double from) noexcept
            : a (s.a), b (s.b), target (towards), state (from), settled (smoothStep (s.a, s.b, from, towards) == from)
        {
        }

        QUENFOLD_FORCE_INLINE double step() noexcept
        {
            if (! settled)
                state = smoothStep (a, b, state, target);
            return state;
        }
    };

    constexpr int maxFrames = BlockPath::chunkFrames;
    static_assert (maxFrames % 4 == 0, "the shapers take frames in pairs, the gain computer in fours");
} // namespace

//==============================================================================
/** The stages over up to maxFrames frames; the engine's members are its state. */
template <bool avx2>
struct BlockPath::Stages
{
    using Quad = quenfold::Quad<avx2>;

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

    // One value per frame; the gain computer's inputs as they stood before each frame's
    // updates (ratio, threshold, knee width and edges).
    alignas (32) double level[maxFrames], envelope[maxFrames], target[maxFrames];
    alignas (32) double ratio[maxFrames], threshold[maxFrames], width[maxFrames], low[maxFrames], high[maxFrames];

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
        Transient::processPair (e.transientL, e.transientR, trans, n, Engine::transientC1, tilt, tilt, Engine::transientC3);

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
        const double smoothA = e.thresholdSmoothing.a, smoothB = e.thresholdSmoothing.b, thresholdDb = e.thresholdDb;
        const double newRatio = e.ratio, kneeFactor = e.kneeFactor;
        double ratioInUse = e.ratioInUse, thresholdState = e.thresholdState, thresholdInUse = e.thresholdInUse;
        double kneeWidth = e.kneeWidth, kneeLow = e.kneeLow, kneeHigh = e.kneeHigh;

        for (int i = 0; i < n; ++i)
        {
            const double x = level[i];
            env = (env - x) * (x > env ? attack : release) + x;
            envelope[i] = env;
            ratio[i] = ratioInUse;
            threshold[i] = thresholdInUse;
            width[i] = kneeWidth;
            low[i] = kneeLow;
            high[i] = kneeHigh;

            // Settings hold for the whole call, so the coefficients can only change after a
            // reset's first frame.
            if (i == 0)
            {
                e.updateEnvelopeCoefficients();
                attack = e.attackCoef;
                release = e.releaseCoef;
            }

            ratioInUse = newRatio;
            thresholdState = smoothStep (smoothA, smoothB, thresholdState, thresholdDb);
            thresholdInUse = thresholdState;
            kneeWidth = -thresholdInUse * kneeFactor;
            kneeLow = thresholdInUse - kneeWidth / 2.0;
            kneeHigh = thresholdInUse + kneeWidth / 2.0;
        }

        e.envelope = env;
        e.ratioInUse = ratioInUse;
        e.thresholdState = thresholdState;
        e.thresholdInUse = thresholdInUse;
        e.kneeInUse = kneeFactor;
        e.kneeWidth = kneeWidth;
        e.kneeLow = kneeLow;
        e.kneeHigh = kneeHigh;

        // The gain computer takes frames in fours; a spare frame repeats the last one.
        for (int i = n; i < ((n + 3) & ~3); ++i)
        {
            envelope[i] = envelope[n - 1];
            ratio[i] = ratio[n - 1];
            threshold[i] = threshold[n - 1];
            width[i] = width[n - 1];
            low[i] = low[n - 1];
            high[i] = high[n - 1];
        }
    }

    /** Engine::gainComputerDb() and the target gain, four frames at a time. */
    QUENFOLD_FORCE_INLINE void gainTargets() noexcept
    {
        using Lib = Library<avx2>;
        const Doubles4 zero = broadcast (0.0), one = broadcast (1.0), half = broadcast (0.5);

        for (int i = 0; i < n; i += 4)
        {
            const Doubles4 levelDb = Lib::log (magnitude (Quad::load (envelope + i).v)) * broadcast (Engine::dbPerNeper);
            const Doubles4 w = Quad::load (width + i).v, lo = Quad::load (low + i).v, hi = Quad::load (high + i).v;
            const Doubles4 slope = one - one / Quad::load (ratio + i).v;

            const Doubles4 knee = (lo - levelDb) * (slope * (levelDb - lo) / w * half);
            const Doubles4 straight = slope * (Quad::load (threshold + i).v - levelDb);
            const Doubles4 capped = select (zero < straight, zero, straight); // std::min (straight, 0.0)
            const Bits4 inKnee = (w > zero) & (lo < levelDb) & (levelDb < hi);
            const Doubles4 g = select (inKnee, knee, capped);

            // Below the knee the target is exactly 1 (e^0).
            Quad (select (g == zero, one, Lib::exp (g * broadcast (Engine::nepersPerDb)))).store (target + i);

            if (i + 4 >= n)
            {
                e.grDb = g[(n - 1) - i];
                e.lastTargetDb = e.grDb;
            }
        }
    }

    QUENFOLD_FORCE_INLINE void gainStage() noexcept
    {
        const auto& gs = e.gainSmoothing;
        Smoother made (e.makeupSmoothing, e.makeup, e.makeupState);
        double gain = e.gainState;

        if (e.oversampling <= 0)
        {
            for (int i = 0; i < n; ++i)
            {
                const double t = target[i];
                const double g1 = smoothStep (gs.a, gs.b, gain, t);
                const double m1 = made.step();
                const double g2 = smoothStep (gs.a, gs.b, g1, t);
                const double g3 = smoothStep (gs.a, gs.b, g2, t);
                const double m2 = made.step();
                gain = g3;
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
                // Every other value in the up-sampler's line is an inserted zero.
                Lanes v = g * (e.oversampling > 1 ? e.up.processBetweenZeros (Lanes::load (wet + 2 * i))
                                                   : e.up.process (Lanes::load (wet + 2 * i)));
                const Lanes held = e.down.process (v + v);

                for (int32_t k = 1; k < e.oversampling; ++k)
                {
                    v = g * e.up.process (Lanes (0.0));
                    e.down.push (v + v);
                }

                const double m1 = made.step();
                const double m2 = made.step();
                wet[2 * i] = held.left() * m1;
                wet[2 * i + 1] = held.right() * m2;
            }
        }

        e.gainState = gain;
        e.makeupState = made.state;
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
        Smoother mix (e.mixSmoothing, e.mix, e.mixState);
        double dryL = e.dryL, dryR = e.dryR;
        const double gainL = static_cast<double> (e.dryGainL), gainR = static_cast<double> (e.dryGainR);
        constexpr int32_t ringSize = Engine::dryRingSize;
        const int32_t oversampling = e.oversampling;
        int32_t dryIndex = e.dryIndex;

        for (int i = 0; i < n; ++i)
        {
            if (oversampling == 0)
            {
                dryL = in[2 * i];
                dryR = in[2 * i + 1];
            }
            else if (oversampling == 2)
            {
                if (dryIndex > ringSize - 1)
                    dryIndex = 0;
                const auto j = (std::size_t) dryIndex++;
                dryL = e.dryRingL[j];
                e.dryRingL[j] = raw[2 * i] * gainL;
                dryR = e.dryRingR[j];
                e.dryRingR[j] = raw[2 * i + 1] * gainR;
            }

            const double mx1 = mix.step();
            const double mx2 = mix.step();
            const double mx3 = mix.step();
            const double mx4 = mix.step();

            outL[i] = wet[2 * i] * mx1 + dryL * (1.0 - mx2) + offsets[i];
            outR[i] = wet[2 * i + 1] * mx3 + dryR * (1.0 - mx4) + offsets[i];
        }

        e.mixState = mix.state;
        e.dryIndex = dryIndex;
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
    Stages<false>::runChunks (e, inL, inR, outL, outR, numFrames);
}

// AVX2 without FMA: the same roundings as the baseline build.
__attribute__ ((target ("avx2"))) void BlockPath::runAvx2 (Engine& e, const double* inL, const double* inR, double* outL, double* outR, int numFrames) noexcept
{
    Stages<true>::runChunks (e, inL, inR, outL, outR, numFrames);
}

//==============================================================================
template <bool avx2>
QUENFOLD_FORCE_INLINE void BlockPath::lanesOn (Function f, const double* in, double* out, int numValues) noexcept
{
    using Quad = quenfold::Quad<avx2>;
    using Lib = Library<avx2>;

    for (int k = 0; k + 4 <= numValues; k += 4)
    {
        const Quad x = Quad::load (in + k);
        switch (f)
        {
            case Function::tanh: tanhOf (x).store (out + k); break;
            case Function::sin: sinOf (x).store (out + k); break;
            case Function::atan: atanOf (x).store (out + k); break;
            case Function::exp: Quad (Lib::exp (x.v)).store (out + k); break;
            case Function::log: Quad (Lib::log (x.v)).store (out + k); break;
        }
    }
}

__attribute__ ((target ("avx2"))) void BlockPath::lanesAvx2 (Function f, const double* in, double* out, int numValues) noexcept
{
    lanesOn<true> (f, in, out, numValues);
}

void BlockPath::lanes (Engine::Isa isa, Function f, const double* in, double* out, int numValues) noexcept
{
    if (isa == Engine::Isa::avx2)
        lanesAvx2 (f, in, out, numValues);
    else
        lanesOn<false> (f, in, out, numValues);
}
} // namespace quenfold
