#pragma once

#include "Biquad.h"
#include "StereoHalfband.h"
#include "Transient.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace quenfold
{

/** The bus compressor's signal path: one stereo frame at a time in 64-bit floats.

    Settings are plain public members written by the unit's port and read by prologue() and
    sample(); the port owns the engine and drives it from one thread at a time (the audio
    thread, or a probe's worker). Nothing here allocates, locks or throws.
*/
class Engine
{
public:
    Engine() noexcept { construct(); }

    //==============================================================================
    // Settings (display units turned into engine units by the port), written on the thread
    // that drives the engine, between frames.
    double boost = 1.0; // Detector Boost, linear gain, 1..3.16 (0..10 dB)
    double high = 100.0; // Detector High, 0..100
    double scHpf = 20.0; // sidechain high-pass reading, Hz, 20..500
    double makeup = 1.0; // make-up, linear gain, 1..5.62 (0..15 dB)
    double midDb = 0.0; // Detector Mid, dB, -6..6
    double mix = 1.0; // wet share, 0..1
    double thresholdDial = 15.0; // threshold on the dial scale, -15..15
    double transMix = 0.0; // transient blend, 0..1
    double tiltDb = 0.0; // Transient Tilt, -6..6
    double attackMs = 0.1; // envelope attack, ms, > 0 (the unit's steps 0.1..300)
    double releaseMs = 100.0; // envelope release, ms, > 0 (the unit's steps 100..2000)
    double ratio = 1.5; // compression ratio, >= 1 (the unit's steps 1.5..10)
    double kneeFactor = 0.95; // knee width per dB of threshold depth, 0..1
    int32_t enabled = 1; // 0 or 1: the port runs the engine while set
    int32_t externalSidechain = 0; // 0 or 1: detector reads the sidechain inputs of sample()
    int32_t turboFilters = 0; // 0 normal, 1 turbo detector filters
    int32_t stereoLink = 0; // 0 or 1: detector channels averaged
    int32_t inputTransformer = 0; // 0 or 1: input shaper is the transformer shaper
    int32_t outputTransformer = 0; // 0 or 1: output transformer stage on
    int32_t oversampling = 0; // 0 (1x) or 2 (2x)
    double latency = 0.0; // reported to the host by the port, samples, 0 or 64
    double inputDrive = 0.5623413251903491; // plain input shaper drive, linear gain (-5 dB)
    double detectorDrive = 0.01; // detector shaper drive, linear gain (-40 dB)
    double transformerDrive = 0.1778279410038923; // transformer shapers' drive, linear gain (-15 dB)
    double detectorMakeup = 100.0; // undoes the detector scale, linear gain
    float dryGainL = 1.0f, dryGainR = 1.0f; // delayed dry path gains at 2x, linear, 1 by default
    double sampleRate = 44100.0; // Hz, finite and > 0; a bad value is replaced by the last good one

    //==============================================================================
    /** Every setting to its default; all filter, oversampling and dry-path state cleared. */
    void construct() noexcept;

    /** Envelope, gain computer and oversampling state back to start at the given rate.
        Detector sections and transient detectors carry on, unless their state is no longer
        finite: then they start from silence. A rate that is not finite and
        positive is refused: the last good rate (44100 before any) stays in force. */
    void reset (double newSampleRate) noexcept;

    /** Per-chunk preparation: filter designs, transient coefficients, smoothing coefficients.
        Call after the settings change and before each chunk of samples. */
    void prologue() noexcept;

    /** One stereo frame. The sidechain inputs are read only when externalSidechain is set.
        Inputs that are not finite are taken as silence. */
    void sample (double inL, double inR, double sidechainL, double sidechainR, double& outL, double& outR) noexcept;

    /** numFrames frames (>= 0) from inL, inR into outL, outR (the outputs may be the inputs):
        what numFrames calls of sample() with silent sidechain inputs give, to within 1e-8,
        but stage by stage over short runs of frames. Settings must not change during the call. */
    void process (const double* inL, const double* inR, double* outL, double* outR, int numFrames) noexcept;

    /** Instruction sets process() can run on: every x86-64 processor, or AVX2. */
    enum class Isa
    {
        baseline,
        avx2
    };

    /** Runs process() on an instruction set (construction picks the best the processor has);
        false, keeping the current one, when the processor lacks it. Driving thread. */
    bool useIsa (Isa wanted) noexcept;

    /** The instruction set process() runs on. Driving thread. */
    Isa isa() const noexcept { return isaInUse; }

    //==============================================================================
    // The stages, exposed for the port's displays and for tests. Any thread.

    /** Plain input shaper: the core scaled back by 1/g. */
    static double ws1 (double x, double g) noexcept;
    /** Detector shaper, the core the three input-side shapers share: x at drive g, left at
        the drive's scale. */
    static double ws2 (double x, double g) noexcept;
    /** Transformer input shaper. */
    static double wsX (double x, double g) noexcept;
    /** Output transformer stage on one wet value. */
    static double transformerOut (double y, double g) noexcept;
    /** Envelope input from the two detector values: the magnitude of the larger signed value,
        after averaging them when linked. */
    static double levelOf (double dL, double dR, bool linked) noexcept
    {
        if (linked)
            dL = dR = (dL + dR) * 0.5;

        // The larger signed value, not the larger magnitude: two negative values give the
        // smaller magnitude. This is how the unit reacts and is kept.
        return std::fabs (std::max (dL, dR));
    }
    /** Gain-reduction target in dB (<= 0) for a level in dB, from the gain computer's state. */
    double gainComputerDb (double levelDb) const noexcept
    {
        return gainComputerDb (levelDb, ratioInUse, thresholdInUse, kneeWidth, kneeLow, kneeHigh);
    }

    /** The same for a given ratio, threshold and knee (width, lower and upper edge), all dB. */
    static double gainComputerDb (double levelDb, double ratio, double threshold, double width, double low, double high) noexcept
    {
        const double slope = 1.0 - 1.0 / ratio;

        if (width > 0.0 && low < levelDb && levelDb < high)
            return (low - levelDb) * (slope * (levelDb - low) / width * 0.5);

        return std::min (slope * (threshold - levelDb), 0.0);
    }

    //==============================================================================
    // Derived per chunk by prologue(); read-only for callers, on the driving thread.
    double hpfBase = 120.0; // sidechain high-pass at the bottom reading, Hz
    double peakOffsetDb = 4.0; // added to Detector Mid, dB
    double hpfHz = 120.0; // sidechain high-pass corner, Hz
    double tiltControl = 0.75; // transient tilt control, 0.25..1.25
    double shelfDb = 0.0; // detector high-shelf gain, dB, 0..10
    double thresholdDb = -5.0; // current threshold target, dB, -40..-5

    /** One-pole smoothing coefficients: next = a * state + b * target. */
    struct Smoothing
    {
        double a = 0.0, b = 1.0; // pole, 0..1, and its complement 1 - a
    };
    Smoothing makeupSmoothing, thresholdSmoothing, mixSmoothing, gainSmoothing; // 10 Hz each

    //==============================================================================
    // Detector state; carries on across reset(). Read-only for callers, on the driving thread.
    Biquad hpL, peakL, shelfL, hpR, peakR, shelfR; // sidechain sections per channel
    Transient transientL, transientR; // transient detectors per channel
    double dcOffset = 1e-15; // anti-denormal offset, sign flipped every frame

    //==============================================================================
    // Running state, read by the port on the driving thread (and by tests); set back by reset().
    double gainState = 1.0; // smoothed linear gain of the gain stage, (0, 1]
    double grDb = 0.0; // last gain-reduction target, dB, <= 0 (0 after a reset)
    double envelope = 0.0; // peak envelope of the detector level, linear, >= 0
    double attackCoef = 0.0, releaseCoef = 0.0; // envelope coefficients per sample, 0..1
    double coefRate = 44100.0; // rate of the envelope coefficients, Hz
    double ratioInUse = 4.0, kneeInUse = 0.0; // ratio and knee factor in the gain computer
    double thresholdInUse = 0.0; // threshold in the gain computer, dB
    double kneeWidth = -0.0, kneeLow = 0.0, kneeHigh = 0.0; // soft knee, dB
    double thresholdState = -5.0, makeupState = 1.0, mixState = 1.0; // smoothers: dB, gain, share

private:
    friend class BlockPath;

    // Transient detector controls.
    static constexpr double transientC1 = 0.55;
    static constexpr double transientC3 = 0.25;

    // Saturation drive per unit of Detector Boost.
    static constexpr double saturationDrive = 6.0;

    static constexpr double dbPerNeper = 8.685889638065037; // 20 / ln 10
    static constexpr double nepersPerDb = 0.1151292546497; // ln 10 / 20

    struct RawTag
    {
    };
    explicit Engine (RawTag) noexcept {}

    void resetState (double rate) noexcept;
    void clearNonFiniteState() noexcept;
    void clearOversampling() noexcept;
    double acceptRate (double rate) noexcept;
    void updateEnvelopeCoefficients() noexcept;

    static constexpr int dryRingSize = 64;

    StereoHalfband up, down; // up- and down-sampling filters, left and right in lockstep
    double dryL = 0.0, dryR = 0.0;
    std::array<double, dryRingSize> dryRingL {}, dryRingR {};
    int32_t dryIndex = 0; // next slot of both rings; the channels always move together

    double lastTargetDb = 0.0; // gain target of the last processed frame, survives reset
    double goodRate = 44100.0; // last sample rate that was finite and positive
    bool oversamplingOn = false; // the 2x stage ran on the previous frame

    // Inputs of the envelope coefficients last computed; cleared by reset().
    double cachedAttackMs = 0.0, cachedReleaseMs = 0.0, cachedCoefRate = 0.0;
    bool coefficientsCached = false;

    Isa isaInUse = Isa::baseline;
};

} // namespace quenfold
