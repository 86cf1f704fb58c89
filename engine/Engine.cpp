#include "Engine.h"

#include "BlockPath.h"
#include "BusTanh.h"
#include "Decibels.h"
#include "Flush.h"
#include "LutTab.h"
#include "ShaperMath.h"
#include "ThresholdDial.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quenfold
{
namespace
{
    constexpr double twoPi = 6.283185307179586;

    // Detector section designs.
    constexpr double hpfQ = 0.707;
    constexpr double peakHz = 1600.0;
    constexpr double peakQ = 0.407;
    constexpr double shelfHz = 5000.0;
    constexpr double shelfQ = 0.3;
    constexpr double hpfBaseNormal = 120.0, hpfBaseTurbo = 20.0;
    constexpr double peakOffsetNormal = 4.0, peakOffsetTurbo = 0.0;
    constexpr double hpfTopHz = 1000.0;

    // Highest design frequency, as a fraction of the rate. At 8 kHz the shelf (and at lower
    // rates the peak and high-pass) would otherwise sit at or above Nyquist, where the section
    // is unstable and its state runs to NaN within a few dozen samples.
    constexpr double maxDesignFraction = 0.45;

    // Control readings turned into detector settings: the sidechain high-pass reading spans
    // 20..500 Hz, Transient Tilt +-6 dB (tilt control 0.25..1.25), Detector High 0..100 (the
    // shelf falls from 10 dB to 0 as it rises).
    constexpr double scHpfLowHz = 20.0, scHpfSpanHz = 480.0;
    constexpr double tiltControlLow = 0.25, tiltHalfSpanDb = 6.0, tiltSpanDb = 12.0;
    constexpr double highFullScale = 100.0, shelfMaxDb = 10.0;

    // Smoothing: a one-pole of 10 Hz.
    constexpr double smoothingSeconds = 0.1;

    // Envelope times cover 99 % of a step; reset starts from 5 ms and 50 ms.
    constexpr double envelopeFloor = 0.01;
    constexpr double resetAttackMs = 5.0;
    constexpr double resetReleaseMs = 50.0;
    constexpr double resetRatio = 4.0;

    inline double smooth (const Engine::Smoothing& s, double state, double target) noexcept
    {
        return smoothStep (s.a, s.b, state, target);
    }

    inline double toFloat (double x) noexcept { return static_cast<double> (static_cast<float> (x)); }

    inline double designFrequency (double hz, double rate) noexcept { return std::min (hz / rate, maxDesignFraction); }

    inline double envelopeCoefficient (double ms, double rate) noexcept
    {
        return std::pow (envelopeFloor, 1.0 / (ms * rate * 0.001));
    }
} // namespace

//==============================================================================
void Engine::construct() noexcept
{
    // Every member starts from its declared default: settings and cleared state alike.
    *this = Engine (RawTag {});
    isaInUse = BlockPath::supports (Isa::avx2) ? Isa::avx2 : Isa::baseline;
    transientL.clear();
    transientR.clear();
    prologue();
    resetState (sampleRate);
}

double Engine::acceptRate (double rate) noexcept
{
    if (std::isfinite (rate) && rate > 0.0)
        goodRate = rate;

    return goodRate;
}

void Engine::reset (double newSampleRate) noexcept
{
    sampleRate = acceptRate (newSampleRate);
    clearNonFiniteState();
    resetState (sampleRate);
}

void Engine::clearNonFiniteState() noexcept
{
    // The detector and the last gain target carry over a reset; a NaN or infinity in them
    // would otherwise come back on every reset and keep the instance silent or NaN for good.
    for (auto* section : { &hpL, &peakL, &shelfL, &hpR, &peakR, &shelfR })
        if (! section->isFinite())
            section->clear();

    for (auto* transient : { &transientL, &transientR })
        if (! transient->isFinite())
            transient->clear();

    if (! std::isfinite (lastTargetDb))
        lastTargetDb = 0.0;

    if (! (std::isfinite (dryL) && std::isfinite (dryR)))
        dryL = dryR = 0.0;
}

void Engine::clearOversampling() noexcept
{
    up.clear();
    down.clear();
    dryRingL.fill (0.0);
    dryRingR.fill (0.0);
}

void Engine::resetState (double rate) noexcept
{
    // Old audio in the 2x path must never come back after a reset.
    clearOversampling();

    coefRate = rate;
    attackCoef = envelopeCoefficient (resetAttackMs, rate);
    releaseCoef = envelopeCoefficient (resetReleaseMs, rate);
    coefficientsCached = false;

    envelope = 0.0;
    kneeWidth = -0.0;
    kneeLow = kneeHigh = 0.0;
    ratioInUse = resetRatio;
    thresholdInUse = 0.0;
    kneeInUse = 0.0;
    grDb = 0.0;

    makeupState = makeup;
    mixState = mix;
    thresholdState = ThresholdDial::toDb (thresholdDial);
    gainState = dbToGain (lastTargetDb);
}

//==============================================================================
void Engine::prologue() noexcept
{
    sampleRate = acceptRate (sampleRate);

    if (turboFilters == 0)
    {
        hpfBase = hpfBaseNormal;
        peakOffsetDb = peakOffsetNormal;
    }
    else if (turboFilters == 1)
    {
        hpfBase = hpfBaseTurbo;
        peakOffsetDb = peakOffsetTurbo;
    }

    hpfHz = hpfBase + (hpfTopHz - hpfBase) * (scHpf - scHpfLowHz) / scHpfSpanHz;
    tiltControl = tiltControlLow + (tiltDb + tiltHalfSpanDb) / tiltSpanDb;
    shelfDb = -(high / highFullScale * shelfMaxDb - shelfMaxDb);

    transientL.init (sampleRate);
    transientR.init (sampleRate);

    const double peakDb = midDb + peakOffsetDb;
    const double hpfF = designFrequency (hpfHz, sampleRate);
    const double peakF = designFrequency (peakHz, sampleRate);
    const double shelfF = designFrequency (shelfHz, sampleRate);
    hpL.design (Biquad::highPass, hpfF, hpfQ, 0.0);
    hpR.design (Biquad::highPass, hpfF, hpfQ, 0.0);
    peakL.design (Biquad::peak, peakF, peakQ, peakDb);
    peakR.design (Biquad::peak, peakF, peakQ, peakDb);
    shelfL.design (Biquad::highShelf, shelfF, shelfQ, shelfDb);
    shelfR.design (Biquad::highShelf, shelfF, shelfQ, shelfDb);

    thresholdDb = ThresholdDial::toDb (thresholdDial);

    const double a = std::exp (-twoPi / (smoothingSeconds * sampleRate));
    makeupSmoothing = thresholdSmoothing = mixSmoothing = gainSmoothing = Smoothing { a, 1.0 - a };
}

bool Engine::useIsa (Isa wanted) noexcept
{
    if (! BlockPath::supports (wanted))
        return false;

    isaInUse = wanted;
    return true;
}

//==============================================================================
double Engine::ws1 (double x, double g) noexcept { return shaper::plain<double> (x, g); }

double Engine::ws2 (double x, double g) noexcept { return shaper::core<double> (x, g); }

double Engine::wsX (double x, double g) noexcept { return shaper::transformerIn<double> (x, g); }

double Engine::transformerOut (double y, double g) noexcept { return shaper::transformerOut<double> (y, g); }

void Engine::updateEnvelopeCoefficients() noexcept
{
    // pow is the costliest step of a frame; the coefficients only change with their inputs.
    if (! coefficientsCached || attackMs != cachedAttackMs || coefRate != cachedCoefRate)
    {
        attackCoef = envelopeCoefficient (attackMs, coefRate);
        cachedAttackMs = attackMs;
    }

    if (! coefficientsCached || releaseMs != cachedReleaseMs || coefRate != cachedCoefRate)
    {
        releaseCoef = envelopeCoefficient (releaseMs, coefRate);
        cachedReleaseMs = releaseMs;
    }

    cachedCoefRate = coefRate;
    coefficientsCached = true;
}

//==============================================================================
void Engine::sample (double inL, double inR, double sidechainL, double sidechainR, double& outL, double& outR) noexcept
{
    // One bad host sample must not poison the filters, envelope or gain for ever.
    inL = finiteOrSilence (inL);
    inR = finiteOrSilence (inR);

    // Switching the 2x stage on starts it from silence, never from audio left in it.
    const bool oversamplingNow = oversampling > 0;
    if (oversamplingNow && ! oversamplingOn)
        clearOversampling();
    oversamplingOn = oversamplingNow;

    // Input stage.
    const double offset = dcOffset;
    dcOffset = -offset;

    // Both channels run the same shaper math side by side.
    const Lanes in (inL - offset, inR - offset);
    const Lanes wet = inputTransformer != 0 ? shaper::transformerIn<Lanes> (in, transformerDrive)
                                            : shaper::plain<Lanes> (in, inputDrive);
    double wetL = wet.left(), wetR = wet.right();

    // Detector filters, rounded to 32-bit floats between the sections.
    const Lanes detIn = externalSidechain != 0 ? Lanes (finiteOrSilence (sidechainL), finiteOrSilence (sidechainR)) : wet;
    const Lanes det = shaper::core<Lanes> (detIn, detectorDrive);
    const double detL = det.left(), detR = det.right();
    const double sL = toFloat (shelfL.process (toFloat (peakL.process (toFloat (hpL.process (toFloat (detL)))))));
    const double sR = toFloat (shelfR.process (toFloat (peakR.process (toFloat (hpR.process (toFloat (detR)))))));

    // Saturation, heard only through the transient detector.
    const double drive = saturationDrive * boost;
    const double satL = luttab::saturate (drive * sL) / drive;
    const double satR = luttab::saturate (drive * sR) / drive;

    const double tL = transientL.process (satL, transientC1, tiltControl, tiltControl, transientC3);
    const double tR = transientR.process (satR, transientC1, tiltControl, tiltControl, transientC3);

    // The unit steps its shelves once more per frame with silence; that is part of its sound.
    shelfL.process (0.0);
    shelfR.process (0.0);

    const double dL = detectorMakeup * (transMix * tL + (1.0 - transMix) * sL);
    const double dR = detectorMakeup * (transMix * tR + (1.0 - transMix) * sR);
    const double level = levelOf (dL, dR, stereoLink != 0);

    // Envelope: attack while the level is above it, release from the first frame it is not.
    envelope = (envelope - level) * (level > envelope ? attackCoef : releaseCoef) + level;

    // Gain computer with the settings left by the previous frame.
    const double levelDb = std::log (std::fabs (envelope)) * dbPerNeper;
    const double g = gainComputerDb (levelDb);
    grDb = g;
    lastTargetDb = g;

    // Updates for the next frame.
    updateEnvelopeCoefficients();
    ratioInUse = ratio;
    thresholdState = smooth (thresholdSmoothing, thresholdState, thresholdDb);
    thresholdInUse = thresholdState;
    kneeInUse = kneeFactor;
    kneeWidth = -thresholdInUse * kneeInUse;
    kneeLow = thresholdInUse - kneeWidth / 2.0;
    kneeHigh = thresholdInUse + kneeWidth / 2.0;

    // Gain stage.
    // Below the knee the target is exactly 1 (e^0), without the call.
    const double target = g == 0.0 ? 1.0 : std::exp (g * nepersPerDb);
    const double g1 = smooth (gainSmoothing, gainState, target);
    gainState = g1;

    if (oversampling <= 0)
    {
        const double m1 = smooth (makeupSmoothing, makeupState, makeup);
        const double g2 = smooth (gainSmoothing, g1, target);
        const double g3 = smooth (gainSmoothing, g2, target);
        gainState = g3;
        const double m2 = smooth (makeupSmoothing, m1, makeup);
        makeupState = m2;
        wetL = (wetL * g2) * m1;
        wetR = (wetR * g3) * m2;
    }
    else
    {
        // Zero insertion with a gain of 2 up, the first of each pair of sub-samples kept down.
        const Lanes gain (g1);
        Lanes v = gain * up.process (Lanes (wetL, wetR));
        const Lanes held = down.process (v + v);

        for (int32_t k = 1; k < oversampling; ++k)
        {
            v = gain * up.process (Lanes (0.0));
            down.push (v + v);
        }

        const double m1 = smooth (makeupSmoothing, makeupState, makeup);
        const double m2 = smooth (makeupSmoothing, m1, makeup);
        makeupState = m2;
        wetL = held.left() * m1;
        wetR = held.right() * m2;
    }

    if (outputTransformer != 0)
    {
        const Lanes out = shaper::transformerOut<Lanes> (Lanes (wetL, wetR), transformerDrive);
        wetL = out.left();
        wetR = out.right();
    }

    // Dry path, delayed at 2x to line up with the halfbands.
    if (oversampling == 0)
    {
        dryL = inL - offset;
        dryR = inR - offset;
    }
    else if (oversampling == 2)
    {
        if (dryIndex > dryRingSize - 1)
            dryIndex = 0;
        const auto i = (std::size_t) dryIndex++;
        dryL = dryRingL[i];
        dryRingL[i] = inL * static_cast<double> (dryGainL);
        dryR = dryRingR[i];
        dryRingR[i] = inR * static_cast<double> (dryGainR);
    }

    // Mix: four smoother steps per frame.
    const double mx1 = smooth (mixSmoothing, mixState, mix);
    const double mx2 = smooth (mixSmoothing, mx1, mix);
    const double mx3 = smooth (mixSmoothing, mx2, mix);
    const double mx4 = smooth (mixSmoothing, mx3, mix);
    mixState = mx4;

    outL = wetL * mx1 + dryL * (1.0 - mx2) + offset;
    outR = wetR * mx3 + dryR * (1.0 - mx4) + offset;
}

//==============================================================================
void Engine::process (const double* inL, const double* inR, double* outL, double* outR, int numFrames) noexcept
{
    if (externalSidechain != 0)
    {
        // Never set in this system; the frame path keeps it correct without a block path of its own.
        for (int i = 0; i < numFrames; ++i)
            sample (inL[i], inR[i], 0.0, 0.0, outL[i], outR[i]);
        return;
    }

    BlockPath::run (*this, inL, inR, outL, outR, numFrames);
}

} // namespace quenfold
