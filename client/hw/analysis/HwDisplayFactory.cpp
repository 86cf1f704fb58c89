/*
 * Maps each DisplayKind to its concrete display class and to the trace switches that kind offers.
 * makeDisplay passes the face spec only to the kinds whose constructors take it, or a part of it.
 * traceKeysOf calls each class's static traceKeys(), so the switches can be listed without
 * building a display.
 */
#include "HwDisplayFactory.h"

#include "HwEnvelopeDisplay.h"
#include "HwEqCurveDisplay.h"
#include "HwGrHistoryDisplay.h"
#include "HwHarmonicBarsDisplay.h"
#include "HwHarmonicsDisplay.h"
#include "HwNeedleDisplay.h"
#include "HwParamReadoutsDisplay.h"
#include "HwProcessCurveDisplay.h"
#include "HwReadoutsDisplay.h"
#include "HwStereoScopeDisplay.h"
#include "HwTransferDisplay.h"
#include "HwWaveformDisplay.h"
#include "HwWaveshaperDisplay.h"

namespace tallowfen::hw
{

std::unique_ptr<Display> makeDisplay (DisplayKind kind, const LookAndFeel& lookAndFeel, const FaceSpec& face)
{
    // Each case returns straight away, so control leaves the switch only for a value that matches
    // no listed enumerator.
    switch (kind)
    {
        case DisplayKind::Readouts:
            return std::make_unique<ReadoutsDisplay> (lookAndFeel);
        case DisplayKind::GrHistory:
            return std::make_unique<GrHistoryDisplay> (lookAndFeel);
        case DisplayKind::Transfer:
            return std::make_unique<TransferDisplay> (lookAndFeel);
        case DisplayKind::EqCurve:
            return std::make_unique<EqCurveDisplay> (lookAndFeel);
        case DisplayKind::Envelope:
            return std::make_unique<EnvelopeDisplay> (lookAndFeel);
        case DisplayKind::Harmonics:
            return std::make_unique<HarmonicsDisplay> (lookAndFeel);
        case DisplayKind::Needle:
            // The needle gets only the face's meter source, not the whole face.
            return std::make_unique<NeedleDisplay> (lookAndFeel, face.meterSource);
        case DisplayKind::ProcessCurve:
            // The process curve and the parameter readouts take the whole face spec.
            return std::make_unique<ProcessCurveDisplay> (lookAndFeel, face);
        case DisplayKind::StereoScope:
            return std::make_unique<StereoScopeDisplay> (lookAndFeel);
        case DisplayKind::ParamReadouts:
            return std::make_unique<ParamReadoutsDisplay> (lookAndFeel, face);
        case DisplayKind::Waveform:
            return std::make_unique<WaveformDisplay> (lookAndFeel);
        case DisplayKind::Waveshaper:
            return std::make_unique<WaveshaperDisplay> (lookAndFeel);
        case DisplayKind::HarmonicBars:
            return std::make_unique<HarmonicBarsDisplay> (lookAndFeel);
    }

    return nullptr; // a value that names no kind
}

std::vector<Display::TraceKey> traceKeysOf (DisplayKind kind)
{
    // Only these three kinds declare their own trace keys here. GrHistory, Waveform and
    // HarmonicBars get their chips from DisplayUnit::traceChipsFor instead, and every other kind
    // returns an empty list.
    switch (kind)
    {
        case DisplayKind::EqCurve:
            return EqCurveDisplay::traceKeys();
        case DisplayKind::ProcessCurve:
            return ProcessCurveDisplay::traceKeys();
        case DisplayKind::StereoScope:
            return StereoScopeDisplay::traceKeys();
        default:
            return {};
    }
}

} // namespace tallowfen::hw
