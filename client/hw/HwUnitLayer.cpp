/*
 * Applies a unit's static gain and optional first-order high-pass coupling, both read from a
 * table, to a stereo block. The constructor finds the "static.gain" and "static.lf" entries once.
 * prepare turns the chosen column's values into per-channel linear gains and filter coefficients,
 * and then clears filter state. process runs both channels unless reference is set. trim reports
 * an entry's linked value only when it differs from neutral.
 */
#include "HwUnitLayer.h"

#include <algorithm>
#include <cstring>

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

// Linear scan that skips entries with a null target and returns the first match, or -1 when none
// matches.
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

    // A unitIndex outside 1..3 reads no column and falls back to the entry's neutral value.
    if (unitIndex < 1 || unitIndex > 3)
        return entry.neutralValue();

    // When linked is set, both sides read the linked column, whatever channel was asked for.
    if (channel == Channel::linked || linked)
        return entry.linked[unitIndex];

    return channel == Channel::left ? entry.left[unitIndex] : entry.right[unitIndex];
}

void UnitLayer::prepare (double sampleRate)
{
    // Converts decibels to a linear gain: -6 dB gives 10^(-0.3) ≈ 0.501. A missing entry gives
    // unity.
    gainL = gainEntry < 0 ? 1.0 : std::pow (10.0, unitValue (gainEntry, Channel::left) / 20.0);
    gainR = gainEntry < 0 ? 1.0 : std::pow (10.0, unitValue (gainEntry, Channel::right) / 20.0);

    couplingHzL = couplingEntry < 0 ? 0.0 : unitValue (couplingEntry, Channel::left);
    couplingHzR = couplingEntry < 0 ? 0.0 : unitValue (couplingEntry, Channel::right);

    using Coefficients = juce::dsp::IIR::Coefficients<double>;
    // The corner is capped below Nyquist: at 48 kHz, a 30 kHz table value becomes 21.6 kHz.
    const auto corner = [sampleRate] (double hz)
    { return std::min (hz, sampleRate * maxCouplingFraction); };

    if (sampleRate > 0.0 && couplingHzL > 0.0)
        filterL.coefficients = Coefficients::makeFirstOrderHighPass (sampleRate, corner (couplingHzL));

    if (sampleRate > 0.0 && couplingHzR > 0.0)
        filterR.coefficients = Coefficients::makeFirstOrderHighPass (sampleRate, corner (couplingHzR));

    // Both channels need a positive corner. If only one has one, neither is filtered and only gain
    // is applied.
    couplingOn = couplingEntry >= 0 && couplingHzL > 0.0 && couplingHzR > 0.0 && sampleRate > 0.0;

    reset();
}

void UnitLayer::reset() noexcept
{
    filterL.reset();
    filterR.reset();
}

void UnitLayer::processChannel (float* samples, int numSamples, double gain, juce::dsp::IIR::Filter<double>& filter) noexcept
{
    // A null channel pointer is skipped, but that channel's filter is still snapped.
    if (samples != nullptr)
    {
        if (couplingOn)
        {
            for (int i = 0; i < numSamples; ++i)
                samples[i] = static_cast<float> (gain * filter.processSample (static_cast<double> (samples[i])));
        }
        else
        {
            for (int i = 0; i < numSamples; ++i)
                samples[i] = static_cast<float> (static_cast<double> (samples[i]) * gain);
        }
    }

    // Without this a decaying high-pass tail would sit in denormals and never reach silence.
    filter.snapToZero();
}

void UnitLayer::process (float* left, float* right, int numSamples) noexcept
{
    // With reference set, samples pass through unchanged.
    if (reference)
        return;

    processChannel (left, numSamples, gainL, filterL);
    processChannel (right, numSamples, gainR, filterR);
}

std::optional<double> UnitLayer::trim (int entryIndex) const noexcept
{
    if (reference || entryIndex < 0 || entryIndex >= table.count)
        return std::nullopt;

    const auto value = unitValue (entryIndex, Channel::linked);

    // The value is compared exactly against neutral, so only a differing value is returned.
    if (value == table.entries[entryIndex].neutralValue())
        return std::nullopt;

    return value;
}

} // namespace tallowfen::hw
