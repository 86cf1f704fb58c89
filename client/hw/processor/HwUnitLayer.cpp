/*
 * Applies one hardware unit's output trims after the engine. The constructor finds the gain and
 * coupling-frequency entries by target name, and prepare() resolves them for the unit and channel
 * and designs a two-lane first-order high-pass with the gain folded in. process() and
 * processFrom() share the templated run(), which either only copies (reference mode), only scales
 * (no coupling), or runs the paired recursion. process() settles the filter state itself, while
 * processFrom() leaves that to a later settle() call. trim() reports the linked value of any other
 * entry.
 */
#include "HwUnitLayer.h"

#include "Decibels.h"

#include <algorithm>
#include <cstring>
#include <tuple>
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
    // Linear search that skips null targets; on duplicate targets the first match wins, and -1
    // means the entry is absent.
    for (int i = 0; i < table.count; ++i)
        if (table.entries[i].target != nullptr && std::strcmp (table.entries[i].target, target) == 0)
            return i;

    return -1;
}

double UnitLayer::unitValue (int entryIndex, Channel channel) const noexcept
{
    const auto& entry = table.entries[entryIndex];

    // Column 0 holds the default, so only units 1 to 3 read a measured value; any other index
    // gives the entry's neutral value.
    if (unitIndex < 1 || unitIndex > 3)
        return entry.neutralValue();

    // When linked is set, the linked column is used even for a per-channel request, so both
    // channels get the same value.
    if (channel == Channel::linked || linked)
        return entry.linked[unitIndex];

    return channel == Channel::left ? entry.left[unitIndex] : entry.right[unitIndex];
}

void UnitLayer::prepare (double sampleRate)
{
    // An absent entry means unity gain; otherwise the table's value is treated as decibels.
    gainL = gainEntry < 0 ? 1.0 : quenfold::dbToGain (unitValue (gainEntry, Channel::left));
    gainR = gainEntry < 0 ? 1.0 : quenfold::dbToGain (unitValue (gainEntry, Channel::right));

    couplingHzL = couplingEntry < 0 ? 0.0 : unitValue (couplingEntry, Channel::left);
    couplingHzR = couplingEntry < 0 ? 0.0 : unitValue (couplingEntry, Channel::right);

    // Both frequencies must be positive for coupling to run. If either is 0, neither channel is
    // filtered, and the gains go through the plain scaling path instead.
    couplingOn = couplingEntry >= 0 && couplingHzL > 0.0 && couplingHzR > 0.0 && sampleRate > 0.0;

    if (couplingOn)
        coupling.design (sampleRate, couplingHzL, couplingHzR, gainL, gainR);

    reset();
}

void UnitLayer::Coupling::design (double sampleRate, double hzLeft, double hzRight, double gainLeft, double gainRight)
{
    struct Raw
    {
        double b0, b1, a1;
    };
    const auto designOne = [sampleRate] (double hz)
    {
        // The corner is clamped to 0.45 of the rate: at 48000 Hz, an entry of 30000 Hz is designed
        // at 21600 Hz.
        const auto c = juce::dsp::IIR::Coefficients<double>::makeFirstOrderHighPass (sampleRate, std::min (hz, sampleRate * maxCouplingFraction));
        const auto* raw = c->getRawCoefficients();
        return Raw { raw[0], raw[1], raw[2] };
    };

    const auto l = designOne (hzLeft), r = designOne (hzRight);
    g0 = quenfold::Lanes (gainLeft * l.b0, gainRight * r.b0);
    g1 = quenfold::Lanes (gainLeft * l.b1, gainRight * r.b1);
    // JUCE's recursion subtracts a1 times the previous output, so the pole is stored negated in
    // order to add it.
    p = quenfold::Lanes (-l.a1, -r.a1);
    p2 = p * p;
}

void UnitLayer::Coupling::clear() noexcept
{
    // Clearing also closes any open pair, so pairing restarts from this frame.
    y = previous = firstOfPair = quenfold::Lanes (0.0);
    pairOpen = false;
}

void UnitLayer::reset() noexcept
{
    coupling.clear();
}

template <typename Read, typename Write>
void UnitLayer::Coupling::run (Read read, Write write, int n) noexcept
{
    // Locals rather than members in the loop: the stores of the output could otherwise alias
    // them and make every frame reload the state.
    auto out = y, last = previous, first = firstOfPair;
    int i = 0;

    // Completes a pair left open by the previous run. The expression is the same one the loop uses
    // for a pair's second frame, so splitting a block between runs gives identical output.
    if (pairOpen && n > 0)
    {
        const auto x = read (0);
        out = ((g0 * x + g1 * last) + p * first) + p2 * out;
        write (0, out);
        last = x;
        pairOpen = false;
        i = 1;
    }

    // For a pair, y[i] = u0 + p·out and y[i+1] = u1 + p·u0 + p²·out. Here out is the output before
    // the pair, so only the second line depends on the previous pair's output.
    for (; i + 1 < n; i += 2)
    {
        const auto x0 = read (i), x1 = read (i + 1);
        const auto u0 = g0 * x0 + g1 * last;
        const auto u1 = g0 * x1 + g1 * x0;
        write (i, u0 + p * out);
        out = (u1 + p * u0) + p2 * out;
        write (i + 1, out);
        last = x1;
    }

    // For an odd leftover frame, its output is written and its u is kept in first. out stays the
    // output before the pair, so the next run can finish it.
    if (i < n)
    {
        const auto x = read (i);
        first = g0 * x + g1 * last;
        write (i, first + p * out);
        last = x;
        pairOpen = true;
    }

    y = out;
    previous = last;
    firstOfPair = first;
}

template <typename Sample>
void UnitLayer::run (const Sample* fromL, const Sample* fromR, float* left, float* right, int numSamples) noexcept
{
    // With float input, process() works in place and the data is already in place. Only 64-bit
    // input has to be converted.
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

    if (! couplingOn)
    {
        // Each sample is rounded as a 32-bit block would hold it, then multiplied by that
        // channel's gain.
        for (auto [from, to, gain] : { std::tuple (fromL, left, gainL), std::tuple (fromR, right, gainR) })
            if (to != nullptr)
                for (int i = 0; i < numSamples; ++i)
                    to[i] = static_cast<float> (handedOver (from[i]) * gain);
        return;
    }

    // Both channels run in one recursion, so a missing channel runs on silence and is never
    // written.
    if (fromL != nullptr && fromR != nullptr && left != nullptr && right != nullptr)
    {
        coupling.run ([fromL, fromR] (int i)
                      {
                          if constexpr (std::is_same_v<Sample, float>)
                              return quenfold::Lanes (fromL[i], fromR[i]);
                          else
                              return quenfold::Lanes (fromL[i], fromR[i]).roundedToFloat(); },
                      [left, right] (int i, quenfold::Lanes out)
                      { out.storeFloats (left + i, right + i); },
                      numSamples);
    }
    else
    {
        // A missing input is read as silence, so the other channel's recursion still runs.
        const auto at = [] (const Sample* from, int i)
        { return from != nullptr ? handedOver (from[i]) : 0.0; };
        coupling.run ([&] (int i)
                      { return quenfold::Lanes (at (fromL, i), at (fromR, i)); },
                      [left, right] (int i, quenfold::Lanes out)
                      {
                          if (left != nullptr)
                              left[i] = static_cast<float> (out.left());
                          if (right != nullptr)
                              right[i] = static_cast<float> (out.right());
                      },
                      numSamples);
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
    double l = coupling.y.left(), r = coupling.y.right();
    juce::dsp::util::snapToZero (l);
    juce::dsp::util::snapToZero (r);
    coupling.y = quenfold::Lanes (l, r);
}

std::optional<double> UnitLayer::trim (int entryIndex) const noexcept
{
    // An index outside the table, or reference mode, reports no trim.
    if (reference || entryIndex < 0 || entryIndex >= table.count)
        return std::nullopt;

    const auto value = unitValue (entryIndex, Channel::linked);

    // Uses an exact comparison: only a value exactly equal to the neutral value counts as neutral.
    if (value == table.entries[entryIndex].neutralValue())
        return std::nullopt;

    return value;
}

} // namespace tallowfen::hw
