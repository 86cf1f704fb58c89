#pragma once

#include "Biquad.h"
#include "Halfband.h"
#include "Transient.h"

#include <cstdint>

namespace quenfold
{

/** The bus compressor's signal path: one stereo frame at a time in 64-bit floats.

    Settings are plain public members written by the unit's port and read by prologue() and
    sample(); the port owns the engine and drives it from one thread at a time. Nothing here
    allocates, locks or throws.
*/
class Engine
{
public:
    Engine() noexcept { construct(); }

    //==============================================================================
    // Settings (display units turned into engine units by the port).
    double boost = 1.0;          // detector drive, linear gain (>= 1)
    double high = 100.0;         // Detector High, 0..100
    double scHpf = 20.0;         // sidechain high-pass reading, Hz, 20..500
    double makeup = 1.0;         // make-up, linear gain
    double midDb = 0.0;          // Detector Mid, dB, -6..6
    double mix = 1.0;            // wet share, 0..1
    double thresholdDial = 15.0; // threshold on the dial scale, -15..15
    double transMix = 0.0;       // transient blend, 0..1
    double tiltDb = 0.0;         // Transient Tilt, -6..6
    double attackMs = 0.1;       // envelope attack, ms
    double releaseMs = 100.0;    // envelope release, ms
    double ratio = 1.5;          // compression ratio
    double kneeFactor = 0.95;    // knee width per dB of threshold depth
    int32_t enabled = 1;           // the port runs the engine while set
    int32_t externalSidechain = 0; // detector reads the sidechain inputs of sample()
    int32_t turboFilters = 0;      // 0 normal, 1 turbo detector filters
    int32_t stereoLink = 0;        // detector channels averaged
    int32_t inputTransformer = 0;  // input shaper is the transformer shaper
    int32_t outputTransformer = 0; // output transformer stage on
    int32_t oversampling = 0;      // 0 (1x) or 2 (2x)
    double latency = 0.0;          // samples, 0 or 64
    double inputDrive = 0.5623413251903491;       // -5 dB
    double detectorDrive = 0.01;                  // -40 dB
    double transformerDrive = 0.1778279410038923; // -15 dB
    double detectorMakeup = 100.0;
    float dryGainL = 1.0f, dryGainR = 1.0f;       // delayed dry path gains at 2x
    double sampleRate = 44100.0;                  // Hz

    //==============================================================================
    /** Every setting to its default; all filter, oversampling and dry-path state cleared. */
    void construct() noexcept;

    /** Envelope, gain computer and oversampling state back to start at the given rate.
        Detector sections, transient detectors and the dry rings carry on. */
    void reset (double newSampleRate) noexcept;

    /** Per-chunk preparation: filter designs, transient coefficients, smoothing coefficients.
        Call after the settings change and before each chunk of samples. */
    void prologue() noexcept;

    /** One stereo frame. The sidechain inputs are read only when externalSidechain is set. */
    void sample (double inL, double inR, double sidechainL, double sidechainR,
                 double& outL, double& outR) noexcept;

    //==============================================================================
    // Running state, readable by the port and by tests.
    double gainState = 1.0; // smoothed linear gain of the gain stage, (0, 1]
    double grDb = 0.0;      // last gain-reduction target, dB, <= 0
    double envelope = 0.0;  // peak envelope of the detector level
    double thresholdDb = -5.0; // current threshold target, dB (derived per chunk)

    // (the engine fills in the rest of its private state)
};

} // namespace quenfold
