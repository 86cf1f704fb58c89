#include "BlockPath.h"

#include "Flush.h"
#include "Lanes.h"
#include "LutTab.h"
#include "ShaperMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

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
#if ! defined(__clang__) // clang takes no 256-bit asm operand in a function not built for AVX
            if constexpr (avx2)
            {
                // The lanes' sign bits in one instruction rather than four lane reads. Written
                // out because the intrinsic would need this generic template built for AVX; it
                // only ever runs inlined into the AVX2 entry points.
                int bits;
                asm("vmovmskpd %t1, %0"
                    : "=r"(bits)
                    : "x"(below));
                return bits == 15;
            }
#endif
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
    QUENFOLD_FORCE_INLINE bool allInSeries (Quad<avx2> x) noexcept
    {
        return x.allBelow (shaper::seriesLimit);
    }

    template <bool avx2>
    QUENFOLD_FORCE_INLINE Quad<avx2> withSignOf (Quad<avx2> v, Quad<avx2> s) noexcept
    {
        return v.withSignsOf (s);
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

    typedef int Ints4 __attribute__ ((vector_size (16)));

    /** luttab::saturate() on four values: the same table positions, interpolation, clamp,
        sign and NaN case. */
    template <bool avx2>
    QUENFOLD_FORCE_INLINE Quad<avx2> saturated (Quad<avx2> u) noexcept
    {
        const Doubles4 p = magnitude (u.v) * broadcast (luttab::scale);
        // Within the table the truncated position is at most size - 2; a NaN is never within.
        const Bits4 within = p < broadcast ((double) (luttab::size - 1));
        const Doubles4 position = select (within, p, broadcast (0.0));
        const Ints4 i = __builtin_convertvector(position, Ints4);
        const Doubles4 frac = position - __builtin_convertvector(i, Doubles4);

        using luttab::T;
        const Doubles4 at = { T[i[0]], T[i[1]], T[i[2]], T[i[3]] };
        const Doubles4 next = { T[i[0] + 1], T[i[1] + 1], T[i[2] + 1], T[i[3] + 1] };
        const Doubles4 v = select (within, at * (broadcast (1.0) - frac) + next * frac, broadcast (luttab::clampValue));
        return Quad<avx2> (select (p == p, withSign (v, u.v), broadcast (0.0)));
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

        /** process() of silence without its products and sums of zero, so the state's next
            value waits on one addition less. Only the sign of a zero can differ. */
        QUENFOLD_FORCE_INLINE void processSilence() noexcept
        {
            const Lanes y = z1;
            z1 = z2 - a1 * y;
            z2 = Lanes (0.0) - a2 * y;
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

    // The 2x stage's half-bands run over a whole run of frames as two interleaved sequences
    // each: the frames a filter's odd taps meet, and the ones only its middle tap meets.
    constexpr int windowFrames = StereoHalfband::windowFrames;
    constexpr int phaseHistory = (windowFrames + 1) / 2; // frames of each sequence kept before a run
    constexpr int phaseCentre = Halfband::centre / 2; // the middle tap's delay within a sequence
    constexpr int phaseTaps = (int) std::tuple_size<decltype (Halfband::weights)>::value;
    static_assert (phaseTaps % 4 == 0 && phaseCentre == phaseTaps, "four partial sums over the symmetric taps");
} // namespace

//==============================================================================
namespace
{
    /** The 2x stage's half-band sequences (two values a frame) over the runs of one call:
        the filters' lines are split into them before the first run and joined back after the
        last, and the newest history moves to the front when a run no longer fits. */
    struct HalfbandRuns
    {
        static constexpr int capacity = phaseHistory + 2 * maxFrames; // frames of a sequence

        alignas (32) double upFrames[2 * capacity], upZeros[2 * capacity];
        alignas (32) double downFirst[2 * capacity], downSecond[2 * capacity];
        alignas (32) double window[2 * windowFrames];
        int start = 0; // where the next run's first frame goes; 0 until the lines are split

        /** Splits a filter's line into its two sequences' histories: even delays into `even`,
            odd ones into `odd`. */
        void split (const StereoHalfband& filter, double* even, double* odd) noexcept
        {
            filter.copyWindow (window);
            for (int m = 0; m < phaseHistory; ++m)
            {
                const int h = phaseHistory - 1 - m;
                Lanes::load (window + 2 * (windowFrames - 1 - 2 * m)).store (even + 2 * h);
                const Lanes o = 2 * m + 1 < windowFrames ? Lanes::load (window + 2 * (windowFrames - 2 - 2 * m)) : Lanes (0.0);
                o.store (odd + 2 * h);
            }
        }

        /** Puts the newest frames of two sequences back into a filter's line. */
        void join (StereoHalfband& filter, const double* even, const double* odd) noexcept
        {
            const int last = start - 1;
            for (int m = 0; m < phaseHistory; ++m)
            {
                Lanes::load (even + 2 * (last - m)).store (window + 2 * (windowFrames - 1 - 2 * m));
                if (2 * m + 1 < windowFrames)
                    Lanes::load (odd + 2 * (last - m)).store (window + 2 * (windowFrames - 2 - 2 * m));
            }
            filter.setWindow (window);
        }

        /** Makes room for a run of `frames` frames; returns where its first frame goes. */
        int place (const StereoHalfband& up, const StereoHalfband& down, int frames) noexcept
        {
            if (start == 0)
            {
                split (up, upZeros, upFrames);
                split (down, downSecond, downFirst);
                start = phaseHistory;
            }
            else if (start + frames > capacity)
            {
                for (double* sequence : { upFrames, upZeros, downFirst, downSecond })
                    std::memmove (sequence, sequence + 2 * (start - phaseHistory), 2 * phaseHistory * sizeof (double));
                start = phaseHistory;
            }
            return start;
        }

        /** After the call's last run. */
        void finish (StereoHalfband& up, StereoHalfband& down) noexcept
        {
            if (start == 0)
                return;
            join (up, upZeros, upFrames);
            join (down, downSecond, downFirst);
        }
    };
} // namespace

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

    // The 2x stage: the gain of each frame (and of the spare one), once per channel; the
    // half-bands' sequences.
    alignas (32) double gains[2 * maxFrames];
    HalfbandRuns& halfbands;

    // The buffers are filled stage by stage; nothing needs clearing first.
    QUENFOLD_FORCE_INLINE Stages (Engine& engine, int frames, HalfbandRuns& runs) noexcept
        : e (engine), n (frames), paired ((frames + 1) & ~1), halfbands (runs)
    {
    }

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

        // One loop per shaper and per kind: each loop's values then stay in registers.
        if (transformer)
        {
            for (int k = 0; k < 2 * paired; k += 4)
                shaper::transformerInCore (Quad::load (in + k), transformerDrive).store (wet + k);
            for (int k = 0; k < 2 * paired; k += 4)
                shaper::transformerCurve (Quad::load (wet + k), transformerDrive).store (wet + k);
        }
        else
            for (int k = 0; k < 2 * paired; k += 4)
                shaper::plain (Quad::load (in + k), inputDrive).store (wet + k);

        for (int k = 0; k < 2 * paired; k += 4)
            shaper::core (Quad::load (wet + k), detectorDrive).store (det + k);
    }

    QUENFOLD_FORCE_INLINE void detectorSections() noexcept
    {
        SectionPair hp (e.hpL, e.hpR), peak (e.peakL, e.peakR), shelf (e.shelfL, e.shelfR);

        for (int i = 0; i < n; ++i)
        {
            Lanes x = Lanes::load (det + 2 * i).roundedToFloat();
            x = hp.process (x).roundedToFloat();
            x = peak.process (x).roundedToFloat();
            x = shelf.process (x).roundedToFloat();
            x.store (det + 2 * i);
            // The unit steps its shelves once more per frame with silence.
            shelf.processSilence();
        }

        hp.store (e.hpL, e.hpR);
        peak.store (e.peakL, e.peakR);
        shelf.store (e.shelfL, e.shelfR);
    }

    QUENFOLD_FORCE_INLINE void transients() noexcept
    {
        const Quad drive (Engine::saturationDrive * e.boost);
        for (int k = 0; k < 2 * paired; k += 4)
            (saturated (drive * Quad::load (det + k)) / drive).store (trans + k);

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
            // Three steps a frame towards one target, of which the left channel takes the second
            // and the right the third: both are taken from the frame's first state in closed
            // form, so the next frame waits for one multiply and add rather than three in a row.
            // The values differ from stepping by rounding alone.
            const double a2 = gs.a * gs.a, a3 = a2 * gs.a;
            const double b2 = (gs.a + 1.0) * gs.b, b3 = (a2 + gs.a + 1.0) * gs.b;
            for (int i = 0; i < n; ++i)
            {
                const double t = target[i];
                const double m1 = made.step();
                const double g2 = smoothStep (a2, b2, gain, t);
                const double g3 = smoothStep (a3, b3, gain, t);
                const double m2 = made.step();
                gain = g3;
                wet[2 * i] = (wet[2 * i] * g2) * m1;
                wet[2 * i + 1] = (wet[2 * i + 1] * g3) * m2;
            }
        }
        else if (e.oversampling == 2)
        {
            for (int i = 0; i < n; ++i)
            {
                gain = smoothStep (gs.a, gs.b, gain, target[i]);
                gains[2 * i] = gains[2 * i + 1] = gain;
            }
            if (paired != n)
                gains[2 * n] = gains[2 * n + 1] = gain;

            oversampledTwice();

            for (int i = 0; i < n; ++i)
            {
                const double m1 = made.step();
                const double m2 = made.step();
                wet[2 * i] = wet[2 * i] * m1;
                wet[2 * i + 1] = wet[2 * i + 1] * m2;
            }
        }
        else
        {
            for (int i = 0; i < n; ++i)
            {
                gain = smoothStep (gs.a, gs.b, gain, target[i]);
                const Lanes g (gain);
                // Every other value in the up-sampler's line is an inserted zero.
                Lanes v = g * (e.oversampling > 1 ? e.up.processBetweenZeros (Lanes::load (wet + 2 * i)) : e.up.process (Lanes::load (wet + 2 * i)));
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

    /** One half-band output for frames p and p + 1 of a sequence buffer (both channels): the
        middle value at phaseCentre back, the symmetric pairs from `pairs`, whose newer member
        of the pair for the first tap is `newest` frames back. The same four partial sums, in
        the same order, as StereoHalfband::process(). */
    QUENFOLD_FORCE_INLINE static Quad halfband (const double* middle, const double* pairs, int p, int newest, double offset) noexcept
    {
        const auto& w = Halfband::weights;
        const auto tap = [pairs, p, newest] (int j)
        { return Quad::load (pairs + 2 * (p - newest + j)) + Quad::load (pairs + 2 * (p - newest - 1 - j)); };

        Quad s0 (0.0), s1 (0.0), s2 (0.0), s3 (0.0);
        for (int j = 0; j < phaseTaps; j += 4)
        {
            s0 = s0 + Quad (w[(std::size_t) j]) * tap (j);
            s1 = s1 + Quad (w[(std::size_t) j + 1]) * tap (j + 1);
            s2 = s2 + Quad (w[(std::size_t) j + 2]) * tap (j + 2);
            s3 = s3 + Quad (w[(std::size_t) j + 3]) * tap (j + 3);
        }
        return (Quad (0.5) * Quad::load (middle + 2 * (p - phaseCentre)) + ((s0 + s1) + (s2 + s3))) + Quad (offset);
    }

    /** The 2x gain stage's filters with the frames' gains known: leaves the down-sampled
        values in wet. Each frame pushes its value and then an inserted zero into the
        up-sampler, whose middle tap after the value is all of its output (the zeros' share of
        the offset left out), and whose odd taps after the zero meet only values; the
        down-sampler's odd taps meet only second sub-samples and its middle tap the first. */
    QUENFOLD_FORCE_INLINE void oversampledTwice() noexcept
    {
        // The offsets flip with every push, two a frame: the values and zeros each keep theirs.
        const double upOffset = e.up.nextOffset(), zeroOffset = -upOffset, downOffset = e.down.nextOffset();
        const int h = halfbands.place (e.up, e.down, paired);
        double* const upFrames = halfbands.upFrames;
        double* const upZeros = halfbands.upZeros;
        double* const downFirst = halfbands.downFirst;
        double* const downSecond = halfbands.downSecond;

        for (int i = 0; i < paired; ++i)
            for (int c = 0; c < 2; ++c)
            {
                upFrames[2 * (h + i) + c] = wet[2 * i + c] - upOffset;
                upZeros[2 * (h + i) + c] = 0.0 - zeroOffset;
            }

        const Quad half (0.5);
        for (int i = 0; i < n; i += 2)
        {
            const int p = h + i;
            const Quad g = Quad::load (gains + 2 * i);
            const Quad first = g * (half * Quad::load (upFrames + 2 * (p - phaseCentre)) + Quad (upOffset));
            const Quad second = g * halfband (upZeros, upFrames, p, phaseCentre - 1, zeroOffset);
            ((first + first) - Quad (downOffset)).store (downFirst + 2 * p);
            ((second + second) - Quad (-downOffset)).store (downSecond + 2 * p);
        }

        for (int i = 0; i < n; i += 2)
            halfband (downFirst, downSecond, h + i, phaseCentre, downOffset).store (wet + 2 * i);

        halfbands.start = h + n;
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
        HalfbandRuns halfbands;
        for (int done = 0; done < numFrames;)
        {
            const int n = std::min (numFrames - done, maxFrames);
            Stages stages (e, n, halfbands);
            stages.run (inL + done, inR + done, outL + done, outR + done);
            done += n;
        }
        halfbands.finish (e.up, e.down);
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
            case Function::tanh:
                tanhOf (x).store (out + k);
                break;
            case Function::sin:
                sinOf (x).store (out + k);
                break;
            case Function::atan:
                atanOf (x).store (out + k);
                break;
            case Function::exp:
                Quad (Lib::exp (x.v)).store (out + k);
                break;
            case Function::log:
                Quad (Lib::log (x.v)).store (out + k);
                break;
            case Function::saturate:
                saturated (x).store (out + k);
                break;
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
