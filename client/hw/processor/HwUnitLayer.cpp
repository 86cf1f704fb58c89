#include "HwUnitLayer.h"

#include "Decibels.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace tallowfen::hw
{

namespace
{
    // Highest coupling corner, as a fraction of the rate: a design at or above Nyquist is
    // unstable, and a table may hold any frequency.
    constexpr double maxCouplingFraction = 0.45;
} // namespace

UnitLayer::UnitLayer (const tallowfen::unit::Table& t)
    : table (t), gainEntry (findEntry ("static.gain")), couplingEntry (findEntry ("static.lf"))
{
}

int UnitLayer::findEntry (const char* target) const noexcept
{
    for (int i = 0; i < table.count; ++i)
        if (table.entries[i].target != nullptr && std::strcmp (table.entries[i].target, target) == 0)
            return i;

    return -1;
}

double UnitLayer::unitValue (int entryIndex, Channel channel) const noexcept
{
    const auto& entry = table.entries[entryIndex];

    if (unitIndex < 1 || unitIndex > 3)
        return entry.neutralValue();

    if (channel == Channel::linked || linked)
        return entry.linked[unitIndex];

    return channel == Channel::left ? entry.left[unitIndex] : entry.right[unitIndex];
}

void UnitLayer::prepare (double sampleRate)
{
    gainL = gainEntry < 0 ? 1.0 : quenfold::dbToGain (unitValue (gainEntry, Channel::left));
    gainR = gainEntry < 0 ? 1.0 : quenfold::dbToGain (unitValue (gainEntry, Channel::right));

    couplingHzL = couplingEntry < 0 ? 0.0 : unitValue (couplingEntry, Channel::left);
    couplingHzR = couplingEntry < 0 ? 0.0 : unitValue (couplingEntry, Channel::right);

    if (sampleRate > 0.0 && couplingHzL > 0.0)
        filterL.design (sampleRate, couplingHzL);

    if (sampleRate > 0.0 && couplingHzR > 0.0)
        filterR.design (sampleRate, couplingHzR);

    couplingOn = couplingEntry >= 0 && couplingHzL > 0.0 && couplingHzR > 0.0 && sampleRate > 0.0;

    reset();
}

void UnitLayer::Coupling::design (double sampleRate, double hz)
{
    const auto c = juce::dsp::IIR::Coefficients<double>::makeFirstOrderHighPass (sampleRate, std::min (hz, sampleRate * maxCouplingFraction));
    const auto* raw = c->getRawCoefficients();
    b0 = raw[0];
    b1 = raw[1];
    a1 = raw[2];
}

void UnitLayer::reset() noexcept
{
    filterL.state = filterR.state = 0.0;
}

template <typename Sample>
void UnitLayer::processChannel (const Sample* from, float* to, int numSamples, double gain, Coupling& filter) noexcept
{
    if (to == nullptr)
        return;

    if (couplingOn)
    {
        for (int i = 0; i < numSamples; ++i)
            to[i] = static_cast<float> (gain * filter.step (handedOver (from[i])));
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
            to[i] = static_cast<float> (handedOver (from[i]) * gain);
    }
}

template <typename Sample>
void UnitLayer::run (const Sample* fromL, const Sample* fromR, float* left, float* right, int numSamples) noexcept
{
    if (reference)
    {
        if constexpr (! std::is_same_v<Sample, float>)
        {
            for (int i = 0; i < numSamples; ++i)
            {
                if (left != nullptr)
                    left[i] = static_cast<float> (fromL[i]);
                if (right != nullptr)
                    right[i] = static_cast<float> (fromR[i]);
            }
        }
        return;
    }

    // The two channels' high-passes are independent recursions: stepping them side by side
    // lets one run while the other waits on its own last result, and the rounding from the
    // engine's output rides along in the time they wait.
    if (couplingOn && left != nullptr && right != nullptr)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const double l = filterL.step (handedOver (fromL[i]));
            const double r = filterR.step (handedOver (fromR[i]));
            left[i] = static_cast<float> (gainL * l);
            right[i] = static_cast<float> (gainR * r);
        }
    }
    else
    {
        processChannel (fromL, left, numSamples, gainL, filterL);
        processChannel (fromR, right, numSamples, gainR, filterR);
    }
}

void UnitLayer::process (float* left, float* right, int numSamples) noexcept
{
    run<float> (left, right, left, right, numSamples);
    settle();
}

void UnitLayer::processFrom (const double* fromL, const double* fromR, float* left, float* right, int numSamples) noexcept
{
    run<double> (fromL, fromR, left, right, numSamples);
}

void UnitLayer::settle() noexcept
{
    if (reference)
        return;

    // Without this a decaying high-pass tail would sit in denormals and never reach silence.
    juce::dsp::util::snapToZero (filterL.state);
    juce::dsp::util::snapToZero (filterR.state);
}

std::optional<double> UnitLayer::trim (int entryIndex) const noexcept
{
    if (reference || entryIndex < 0 || entryIndex >= table.count)
        return std::nullopt;

    const auto value = unitValue (entryIndex, Channel::linked);

    if (value == table.entries[entryIndex].neutralValue())
        return std::nullopt;

    return value;
}

} // namespace tallowfen::hw
