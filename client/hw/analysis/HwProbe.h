#pragma once

#include "HwProbeWorker.h"
#include "HwSineCapture.h"
#include "HwUnitDefinition.h"

#include <functional>
#include <utility>
#include <vector>

namespace tallowfen::hw
{

/** Points of a measured curve: (input level dBFS, output level dBFS) for the transfer probe,
    (frequency Hz, level dB) for the response probe. */
using ProbeCurve = std::vector<std::pair<float, float>>;

/** Measures the static transfer curve: the output level of a 1 kHz tone at 21 input levels
    from -60 to 0 dBFS in 3 dB steps. */
class TransferProbe final : public BasicProbeWorker<ProbeCurve>
{
public:
    /** The worker with its thread stopped. unit outlives it. Message thread. */
    explicit TransferProbe (const UnitSpec& unit);

    /** Stops and joins the thread before anything of this object goes. Message thread. */
    ~TransferProbe() override;

    /** One transfer measurement of a fresh port from unit's factory with values (one per unit
        parameter, normalised) at sampleRate Hz (> 0). Each level plays 0.35 s of the tone,
        whose phase runs on across levels, and averages input and output power over the blocks
        that end in its last 0.1 s. Empty when cancel() turns true, and below 10 Hz, where no
        block is measured. Any thread. */
    static ProbeCurve measure (const UnitSpec& unit, const std::vector<float>& values, double sampleRate,
                               const std::function<bool()>& cancel);

    /** The identity line a bypassed unit shows, at the measured levels. Any thread. */
    static ProbeCurve bypassedCurve();

private:
    ProbeCurve compute (const std::vector<float>& values, double sampleRate, bool bypassed,
                        const std::function<bool()>& cancel) override;
};

/** Measures the frequency response of the left output from 20 Hz to 20 kHz, 241 points with
    80 per decade, from the port's answer to an impulse after a stretch of silence. */
class ResponseProbe final : public BasicProbeWorker<ProbeCurve>
{
public:
    /** Silence played before the impulse when nobody sets another, seconds. */
    static constexpr double defaultSettleSeconds = 0.3;

    /** The worker with its thread stopped. unit outlives it. Message thread. */
    explicit ResponseProbe (const UnitSpec& unit);

    /** Stops and joins the thread before anything of this object goes. Message thread. */
    ~ResponseProbe() override;

    /** One response measurement of a fresh port from unit's factory with values at sampleRate
        Hz (> 0), after settleSeconds of silence (rounded up to whole blocks). Levels are gains
        in dB, floored at -180. Empty when cancel() turns true. Any thread. */
    static ProbeCurve measure (const UnitSpec& unit, const std::vector<float>& values, double sampleRate,
                               const std::function<bool()>& cancel, double settleSeconds);

    /** The flat 0 dB line a bypassed unit shows, at the measured frequencies. Any thread. */
    static ProbeCurve bypassedCurve();

    double settleSeconds = defaultSettleSeconds; // silence before the impulse, s; set before the first request

private:
    ProbeCurve compute (const std::vector<float>& values, double sampleRate, bool bypassed,
                        const std::function<bool()>& cancel) override;
};

/** Captures the unit's answer to a 0.5-peak sine of about 1 kHz (a whole number of samples per
    period) with the levels of its first ten harmonics. */
class SineProbe final : public BasicProbeWorker<SineCapture>
{
public:
    /** The worker with its thread stopped. unit outlives it. Message thread. */
    explicit SineProbe (const UnitSpec& unit);

    /** Stops and joins the thread before anything of this object goes. Message thread. */
    ~SineProbe() override;

    /** One capture at sampleRate Hz (> 0): the port (none when bypassed, which captures the
        test sine itself) settles for more than 0.4 s of whole periods past its latency, then 16
        periods of its mid output are analysed. A default capture when cancel() turns true.
        Any thread. */
    static SineCapture measure (const UnitSpec& unit, const std::vector<float>& values, double sampleRate,
                                bool bypassed, const std::function<bool()>& cancel);

private:
    SineCapture compute (const std::vector<float>& values, double sampleRate, bool bypassed,
                         const std::function<bool()>& cancel) override;
};

} // namespace tallowfen::hw
