#include "KestrinePort.h"

#include "Decibels.h"
#include "KestrineSteps.h"
#include "KestrineTable.h"
#include "Parameters.h"
#include "ThresholdDial.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace kestrine
{

namespace
{
    using Trims = tallowfen::unit::tables::Kestrine;

    constexpr double minGain = 1.0e-6; // floor of the gain-reduction read-out (-120 dB)

    // Rounds half away from zero. The offsets are the largest values below one half, so that
    // x.5 goes up and everything below it goes down without the addition itself rounding up.
    constexpr double halfBelowDouble = 0.49999999999999994;
    constexpr float halfBelowFloat = 0.49999997f;

    // An index in [0, last], or -1 (NaN and out-of-range values included).
    int roundedIndex (double x, int last) noexcept
    {
        const auto r = std::trunc (x + std::copysign (halfBelowDouble, x));
        return (r >= 0.0 && r <= static_cast<double> (last)) ? static_cast<int> (r) : -1;
    }

    // A toggle or quality position rounded in 32-bit; false when it is not a representable integer.
    bool roundedSwitch (float x, int32_t& position) noexcept
    {
        const auto r = std::trunc (x + std::copysign (halfBelowFloat, x));
        if (! (r >= static_cast<float> (std::numeric_limits<int32_t>::min())
               && r < static_cast<float> (std::numeric_limits<int32_t>::max())))
            return false;

        position = static_cast<int32_t> (r);
        return true;
    }

    // The block's values in 64-bit; four at a time, which the compiler turns into a few wide
    // conversions where a plain loop stays one value at a time.
    void widen (const float* from, double* to, int n) noexcept
    {
        int j = 0;
        for (; j + 4 <= n; j += 4)
            for (int k = 0; k < 4; ++k)
                to[j + k] = static_cast<double> (from[j + k]);
        for (; j < n; ++j)
            to[j] = static_cast<double> (from[j]);
    }

} // namespace

KestrinePort::KestrinePort() : KestrinePort (makeParameters()) {}

KestrinePort::KestrinePort (const std::vector<tallowfen::hw::ParamSpec>& params) : layer (Trims::table)
{
    jassert (params.size() >= ranges.size());
    for (size_t i = 0; i < std::min (params.size(), ranges.size()); ++i)
        ranges[i] = { params[i].min, static_cast<double> (params[i].max) - params[i].min };

    engine.construct();
}

void KestrinePort::resizeBuffers (int maxBlock)
{
    const auto size = static_cast<size_t> (std::max (maxBlock, 1));
    for (auto* buffer : { &inL, &inR, &outL, &outR })
        buffer->assign (size, 0.0);
}

void KestrinePort::startAt (double sampleRate)
{
    engine.sampleRate = sampleRate;
    engine.reset (sampleRate);
    layer.prepare (engine.sampleRate); // the rate the engine accepted
}

void KestrinePort::prepare (double sampleRate, int maxBlock)
{
    resizeBuffers (maxBlock);
    startAt (sampleRate);
}

void KestrinePort::reconfigure (double sampleRate, int maxBlock)
{
    if (static_cast<int> (inL.size()) < maxBlock)
        resizeBuffers (maxBlock);
    startAt (sampleRate);
}

void KestrinePort::stop()
{
    engine.reset (engine.sampleRate);
    layer.reset();
}

void KestrinePort::apply (const float* n)
{
    const auto v = [n] (int index)
    { return static_cast<double> (n[index]); };
    const auto display = [this, &v] (int index)
    { return ranges[(size_t) index].valueAt (v (index)); };

    // Threshold: the unit's offset moves the whole dial; the dial's range is held only when it does.
    const auto& dial = ranges[threshold];
    float dialPosition = n[threshold];
    if (! layer.isReference())
    {
        const auto lowDb = quenfold::ThresholdDial::toDb (dial.min), spanDb = quenfold::ThresholdDial::toDb (dial.valueAt (1.0)) - lowDb;
        auto db = v (threshold) * spanDb + lowDb;
        if (const auto offset = layer.trim (Trims::threshold))
            db = std::clamp (db + *offset, lowDb, lowDb + spanDb);
        dialPosition = static_cast<float> ((db - lowDb) / spanDb);
    }
    engine.thresholdDial = dial.valueAt (static_cast<double> (dialPosition));

    // Sidechain high-pass: the unit's detector filter sits slightly lower than its reading.
    const auto& hpf = ranges[scHpf];
    float hpfPosition = n[scHpf];
    if (! layer.isReference())
    {
        auto hz = display (scHpf);
        if (const auto factor = layer.trim (Trims::scHighpass))
            hz *= *factor;
        hz = std::clamp (hz, hpf.min, hpf.min + hpf.span);
        hpfPosition = static_cast<float> ((hz - hpf.min) / hpf.span);
    }
    engine.scHpf = hpf.valueAt (static_cast<double> (hpfPosition));

    engine.boost = quenfold::dbToGain (display (boost));
    engine.high = display (high);
    engine.makeup = quenfold::dbToGain (display (makeup));
    engine.midDb = display (mid);
    engine.mix = display (mix) / 100.0;
    engine.transMix = display (transMix) / 100.0;
    engine.tiltDb = display (transTilt);

    if (const auto i = roundedIndex (v (attack) * ranges[attack].span, lastIndex (attackSteps)); i >= 0)
        engine.attackMs = attackSteps[i].ms;

    if (const auto i = roundedIndex (v (ratio) * ranges[ratio].span, lastIndex (ratioSteps)); i >= 0)
    {
        engine.ratio = ratioSteps[i].ratio;
        engine.kneeFactor = ratioSteps[i].kneeFactor;
    }

    if (const auto i = roundedIndex (v (release) * ranges[release].span, lastIndex (releaseSteps)); i >= 0)
        engine.releaseMs = releaseSteps[i].ms;

    engine.enabled = 1;
    engine.externalSidechain = 0;

    int32_t position = 0;
    if (roundedSwitch (n[turbo], position))
        engine.turboFilters = engine.stereoLink = position;

    if (roundedSwitch (n[xformer], position))
        engine.inputTransformer = engine.outputTransformer = position;

    if (roundedSwitch (n[quality], position) && position >= 0 && position <= lastIndex (qualitySteps))
    {
        engine.oversampling = qualitySteps[position].oversampling;
        engine.latency = qualitySteps[position].latency;
    }
}

void KestrinePort::process (float* left, float* right, int numSamples)
{
    const auto bufferSize = static_cast<int> (inL.size());
    if (bufferSize == 0)
        return; // not prepared: the block stays as it came

    for (int done = 0; done < numSamples;)
    {
        const auto chunk = std::min (numSamples - done, bufferSize);

        // A missing channel is silence going in and is never written.
        for (auto [from, to] : { std::pair (left, inL.data()), std::pair (right, inR.data()) })
        {
            if (from != nullptr)
                widen (from + done, to, chunk);
            else
                std::fill_n (to, chunk, 0.0);
        }

        engine.prologue();

        if (engine.enabled != 0)
            engine.process (inL.data(), inR.data(), outL.data(), outR.data(), chunk);
        else
        {
            std::copy_n (inL.begin(), chunk, outL.begin());
            std::copy_n (inR.begin(), chunk, outR.begin());
        }

        // The layer takes the engine's output as the 32-bit block would hold it and writes the
        // block back in the same pass.
        layer.processFrom (outL.data(), outR.data(), left != nullptr ? left + done : nullptr, right != nullptr ? right + done : nullptr, chunk);

        done += chunk;
    }

    layer.settle();
}

float KestrinePort::gainReductionDb() const
{
    auto gain = std::min (engine.gainState, 1.0);
    if (gain < minGain)
        gain = minGain;
    return static_cast<float> (20.0 * std::log10 (gain));
}

int KestrinePort::latencySamples() const
{
    return static_cast<int> (engine.latency * static_cast<double> (engine.enabled));
}

void KestrinePort::setReference (bool on) { layer.setReference (on); }

bool KestrinePort::isReference() const { return layer.isReference(); }

} // namespace kestrine
