#include "HwProbe.h"

#include "Decibels.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace tallowfen::hw
{

namespace
{
    constexpr int blockSize = 256; // samples per processed block; bounds how long a cancel takes
    constexpr double twoPi = 2.0 * juce::MathConstants<double>::pi;

    using Block = std::array<float, blockSize>;

    // Transfer curve: 21 levels of a 1 kHz tone, each held long enough for the unit's attack
    // and a short release to settle before its last tenth of a second is measured.
    constexpr float lowestLevelDb = -60.0f;
    constexpr float levelStepDb = 3.0f;
    constexpr float highestLevelDb = 0.001f; // the last level is 0 dB, counted in 32-bit steps
    constexpr size_t transferPoints = 21;
    constexpr double toneHz = 1000.0;
    constexpr double levelSeconds = 0.35;
    constexpr double measuredSeconds = 0.1;
    constexpr double powerFloor = 1.0e-30;

    // Frequency response: the first 32768 samples of the left output's impulse response,
    // read at 241 points from 20 Hz to 20 kHz.
    constexpr float impulseHeight = 0.05f;
    constexpr int responseOrder = 15;
    constexpr int responseLength = 1 << responseOrder;
    constexpr int responseBuffer = 2 * responseLength; // the frequency-only transform's work area
    constexpr int responsePoints = 241;
    constexpr double lowestHz = 20.0;
    constexpr double hzSpanRatio = 1000.0; // 20 Hz to 20 kHz
    constexpr double gainFloor = 1.0e-9; // -180 dB

    // Sine capture: about 1 kHz at 0.5 peak, a whole number of samples per period.
    constexpr double sinePeriodsPerSecond = 1000.0;
    constexpr int64_t shortestPeriod = 8;
    constexpr int64_t analysedPeriods = 16;
    constexpr int64_t shownPeriods = 2;
    constexpr double settleSeconds = 0.4;
    constexpr float sineAmplitude = 0.5f;
    constexpr int harmonicCount = 10;
    constexpr double harmonicFloor = 1.0e-7; // below this a harmonic counts as absent

    // A duration in samples, truncated; saturates instead of overflowing, and is 0 for anything
    // that is not a positive number.
    int64_t samplesIn (double samples) noexcept
    {
        constexpr auto largest = static_cast<double> (std::numeric_limits<int64_t>::max());
        if (! (samples > 0.0))
            return 0;
        return samples >= largest ? std::numeric_limits<int64_t>::max() : static_cast<int64_t> (samples);
    }

    int blockLength (int64_t start, int64_t total) noexcept
    {
        return static_cast<int> (std::min<int64_t> (blockSize, total - start));
    }

    // Writes amplitude * sin (phase) to both channels, each value rounded to 32 bits, and
    // advances phase by step after each of the n samples. The library's sine gives the first
    // sample of the block and a rotation by step the rest: two library calls a block instead
    // of one a sample, the rotation's error (a few parts in 1e14 over a block) far below the
    // 32-bit rounding, the same values on every run.
    void fillTone (float* left, float* right, int n, double& phase, double step, double amplitude, double cosStep, double sinStep) noexcept
    {
        double s = std::sin (phase), c = std::cos (phase);

        for (int i = 0; i < n; ++i)
        {
            left[i] = right[i] = static_cast<float> (s * amplitude);
            const double next = s * cosStep + c * sinStep;
            c = c * cosStep - s * sinStep;
            s = next;
            phase += step;
        }
    }

    // Runs one block through the port with the request's values, as every block of every
    // measurement does: ports take their settings per block, so a smoothed value settles.
    void processBlock (Port& port, const std::vector<float>& values, Block& left, Block& right, int n)
    {
        port.apply (values.data());
        port.process (left.data(), right.data(), n);
    }

    void playSilence (Port& port, const std::vector<float>& values, Block& left, Block& right)
    {
        left.fill (0.0f);
        right.fill (0.0f);
        processBlock (port, values, left, right, blockSize);
    }

    double responseHz (int point) noexcept
    {
        return lowestHz * std::pow (hzSpanRatio, static_cast<double> (point) / (responsePoints - 1));
    }

    float levelDb (double power) noexcept
    {
        return static_cast<float> (10.0 * std::log10 (std::max (power, powerFloor)));
    }
} // namespace

//==============================================================================
TransferProbe::TransferProbe (const UnitSpec& unitSpec) : BasicProbeWorker (unitSpec, "hw transfer probe") {}

TransferProbe::~TransferProbe() { stopWorker(); }

ProbeCurve TransferProbe::bypassedCurve()
{
    ProbeCurve points;
    points.reserve (transferPoints);

    for (auto level = lowestLevelDb; level <= highestLevelDb; level += levelStepDb)
        points.emplace_back (level, level);

    return points;
}

ProbeCurve TransferProbe::measure (const UnitSpec& unit, const std::vector<float>& values, double sampleRate, const std::function<bool()>& cancel)
{
    ProbeCurve points;
    points.reserve (transferPoints);

    auto port = unit.portFactory();
    port->apply (values.data());
    port->prepare (sampleRate, blockSize);

    Block left {}, right {};
    const auto perLevel = samplesIn (levelSeconds * sampleRate);
    const auto measuredFrom = perLevel - samplesIn (measuredSeconds * sampleRate);
    const auto step = twoPi * toneHz / sampleRate;
    const auto cosStep = std::cos (step), sinStep = std::sin (step);
    double phase = 0.0; // runs on from level to level, so each level starts where the last ended

    for (auto level = lowestLevelDb; level <= highestLevelDb; level += levelStepDb)
    {
        const auto amplitude = quenfold::dbToGain (level) * juce::MathConstants<double>::sqrt2; // RMS = level
        double sumIn = 0.0, sumOut = 0.0;
        int64_t count = 0;

        for (int64_t start = 0; start < perLevel; start += blockSize)
        {
            if (cancel())
                return {};

            const auto n = blockLength (start, perLevel);

            fillTone (left.data(), right.data(), n, phase, step, amplitude, cosStep, sinStep);

            const bool measured = start + n > measuredFrom;

            if (measured)
            {
                double blockIn = 0.0;
                for (int i = 0; i < n; ++i)
                    blockIn += static_cast<double> (left[(size_t) i]) * left[(size_t) i];
                sumIn += blockIn;
            }

            processBlock (*port, values, left, right, n);

            if (measured)
            {
                double blockOut = 0.0;
                for (int i = 0; i < n; ++i)
                {
                    const double l = left[(size_t) i], r = right[(size_t) i];
                    blockOut += (l * l + r * r) / 2.0;
                }
                sumOut += blockOut;
                count += n;
            }
        }

        if (count > 0)
            points.emplace_back (levelDb (sumIn / (double) count), levelDb (sumOut / (double) count));
    }

    return points;
}

ProbeCurve TransferProbe::compute (const std::vector<float>& values, double sampleRate, bool bypassed, const std::function<bool()>& cancel)
{
    return bypassed ? bypassedCurve() : measure (unit, values, sampleRate, cancel);
}

//==============================================================================
ResponseProbe::ResponseProbe (const UnitSpec& unitSpec) : BasicProbeWorker (unitSpec, "hw response probe") {}

ResponseProbe::~ResponseProbe() { stopWorker(); }

ProbeCurve ResponseProbe::bypassedCurve()
{
    ProbeCurve points;
    points.reserve (responsePoints);

    for (int j = 0; j < responsePoints; ++j)
    {
        const auto hz = static_cast<float> (lowestHz)
                        * std::pow (static_cast<float> (hzSpanRatio), static_cast<float> (j) / static_cast<float> (responsePoints - 1));
        points.emplace_back (hz, 0.0f);
    }

    return points;
}

ProbeCurve ResponseProbe::measure (const UnitSpec& unit, const std::vector<float>& values, double sampleRate, const std::function<bool()>& cancel, double settle)
{
    auto port = unit.portFactory();

    if (port->applyBeforePrepare())
        port->apply (values.data());

    port->prepare (sampleRate, blockSize);

    Block left {}, right {};
    const auto settleSamples = samplesIn (settle * sampleRate);

    for (int64_t s = 0; s < settleSamples; s += blockSize)
    {
        if (cancel())
            return {};

        playSilence (*port, values, left, right);
    }

    std::vector<float> response ((size_t) responseBuffer, 0.0f);

    for (int start = 0; start < responseLength; start += blockSize)
    {
        if (cancel())
            return {};

        if (start == 0)
        {
            left.fill (0.0f);
            right.fill (0.0f);
            left[0] = right[0] = impulseHeight;
            processBlock (*port, values, left, right, blockSize);
        }
        else
        {
            playSilence (*port, values, left, right);
        }

        std::copy (left.begin(), left.end(), response.begin() + start);
    }

    ProbeCurve points;
    points.reserve (responsePoints);

    juce::dsp::FFT fft (responseOrder);
    fft.performFrequencyOnlyForwardTransform (response.data(), true);

    // The transform is unnormalised, so a magnitude over the impulse height is the gain.
    const auto binHz = sampleRate / responseLength;

    for (int j = 0; j < responsePoints; ++j)
    {
        const auto hz = responseHz (j);
        const auto x = std::clamp (hz / binHz, 1.0, static_cast<double> (responseLength / 2 - 1));
        const auto i = static_cast<int> (x);
        const auto t = x - i;
        const auto m = (1.0 - t) * response[(size_t) i] + t * response[(size_t) i + 1];
        const auto level = 20.0 * std::log10 (std::max (m / static_cast<double> (impulseHeight), gainFloor));
        points.emplace_back (static_cast<float> (hz), static_cast<float> (level));
    }

    return points;
}

ProbeCurve ResponseProbe::compute (const std::vector<float>& values, double sampleRate, bool bypassed, const std::function<bool()>& cancel)
{
    return bypassed ? bypassedCurve() : measure (unit, values, sampleRate, cancel, settleSeconds);
}

//==============================================================================
SineProbe::SineProbe (const UnitSpec& unitSpec) : BasicProbeWorker (unitSpec, "hw sine probe") {}

SineProbe::~SineProbe() { stopWorker(); }

SineCapture SineProbe::measure (const UnitSpec& unit, const std::vector<float>& values, double sampleRate, bool bypassed, const std::function<bool()>& cancel)
{
    // A whole number of samples per period (halves to the even neighbour), so that every
    // period is the same and the harmonics fall exactly on the analysis frequencies.
    const auto period = std::max (shortestPeriod, samplesIn (std::nearbyint (sampleRate / sinePeriodsPerSecond)));
    const auto analysed = analysedPeriods * period;
    const auto settle = (samplesIn (settleSeconds * sampleRate) / period + 1) * period;

    const auto testSample = [period] (int64_t k)
    {
        const auto phase = twoPi * static_cast<double> (k % period) / static_cast<double> (period);
        return static_cast<float> (std::sin (phase)) * sineAmplitude;
    };

    std::vector<float> out ((size_t) analysed, 0.0f);

    if (bypassed)
    {
        for (int64_t i = 0; i < analysed; ++i)
            out[(size_t) i] = testSample (i);
    }
    else
    {
        auto port = unit.portFactory();
        port->apply (values.data());
        port->prepare (sampleRate, blockSize);

        Block left {}, right {};
        const auto latency = static_cast<int64_t> (std::max (port->latencySamples(), 0));
        const auto skipped = latency + settle;
        const auto total = skipped + analysed;

        for (int64_t start = 0; start < total; start += blockSize)
        {
            if (cancel())
                return {};

            const auto n = blockLength (start, total);

            for (int i = 0; i < n; ++i)
                left[(size_t) i] = right[(size_t) i] = testSample (start + i);

            processBlock (*port, values, left, right, n);

            for (int i = 0; i < n; ++i)
            {
                const auto j = start + i - skipped;
                if (j >= 0 && j < analysed)
                    out[(size_t) j] = (left[(size_t) i] + right[(size_t) i]) * 0.5f;
            }
        }
    }

    SineCapture capture;
    capture.sampleRate = sampleRate;
    capture.frequency = sampleRate / static_cast<double> (period);
    capture.amplitude = sineAmplitude;

    const auto shown = shownPeriods * period;
    capture.input.resize ((size_t) shown);
    for (int64_t k = 0; k < shown; ++k)
        capture.input[(size_t) k] = testSample (k);
    capture.output.assign (out.begin(), out.begin() + shown);

    // Each harmonic's amplitude by correlation over whole periods of the output.
    std::array<double, harmonicCount + 1> amplitude {};

    for (int h = 1; h <= harmonicCount; ++h)
    {
        if (capture.frequency * h >= sampleRate / 2.0)
            continue;

        double re = 0.0, im = 0.0;

        for (int64_t k = 0; k < analysed; ++k)
        {
            const auto angle = twoPi * h * static_cast<double> (k % period) / static_cast<double> (period);
            re += out[(size_t) k] * std::cos (angle);
            im -= out[(size_t) k] * std::sin (angle);
        }

        amplitude[(size_t) h] = 2.0 * std::sqrt (re * re + im * im) / static_cast<double> (analysed);
    }

    const auto fundamental = amplitude[1];
    capture.fundamentalDb = static_cast<float> (20.0 * std::log10 (std::max (fundamental, harmonicFloor)));

    if (fundamental > harmonicFloor)
    {
        double distortion = 0.0;

        for (int h = 1; h <= harmonicCount; ++h)
        {
            const auto a = amplitude[(size_t) h];
            capture.harmonicsDb[(size_t) h - 1] = a > harmonicFloor ? static_cast<float> (20.0 * std::log10 (a / fundamental))
                                                                    : SineCapture::floorDb;
            if (h > 1)
                distortion += a * a;
        }

        capture.thdPercent = static_cast<float> (100.0 * std::sqrt (distortion) / fundamental);
    }
    else
    {
        capture.harmonicsDb.fill (SineCapture::floorDb);
    }

    return capture;
}

SineCapture SineProbe::compute (const std::vector<float>& values, double sampleRate, bool bypassed, const std::function<bool()>& cancel)
{
    return measure (unit, values, sampleRate, bypassed, cancel);
}

} // namespace tallowfen::hw
