#include "HwSpectrum.h"

#include <algorithm>
#include <cmath>

namespace tallowfen::hw
{

namespace
{
    // A window normalised to a mean of 1 makes a centred sine of amplitude A read A * size / 2;
    // dividing by size / 4 puts a 0.5 sine at 0 dB.
    constexpr float magnitudeScale = 1.0f / 1024.0f;

    constexpr double lowestHz = 20.0;
    constexpr double decades = 6.9077554; // ln (1000): 20 Hz to 20 kHz
    constexpr double semitoneDown = 0.9438743; // 2^(-1/12)
    constexpr double semitoneUp = 1.0594631; // 2^(1/12)
    constexpr float fallDbPerSecond = 12.0f;
    constexpr double powerFloor = 1.0e-14; // -140 dB
    constexpr double unknownRate = 44100.0;

    double bandCentreHz (int band) noexcept
    {
        return lowestHz * std::pow (1000.0, (band + 0.5) / SpectrumTrace::numBands);
    }
} // namespace

Spectrum::Spectrum() : buffer ((size_t) (2 * size), 0.0f) {}

void Spectrum::analyse (const float* samples, int count, Bins& out)
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);

    const auto used = std::clamp (count, 0, size);
    const auto* from = samples + (count - used);
    auto* to = buffer.data() + (size - used);

    // One NaN would spread through every bin of the transform, and a display that holds peaks
    // would keep it for good.
    for (int i = 0; i < used; ++i)
        to[i] = std::isfinite (from[i]) ? from[i] : 0.0f;

    window.multiplyWithWindowingTable (buffer.data(), (size_t) size);
    fft.performFrequencyOnlyForwardTransform (buffer.data(), true);

    for (int k = 0; k < numBins; ++k)
    {
        const auto m = buffer[(size_t) k] * magnitudeScale;
        out[(size_t) k] = m > 0.0f ? std::max (20.0f * std::log10 (m), floorDb) : floorDb;
    }
}

//==============================================================================
std::pair<int, int> SpectrumTrace::bandBins (int band, double rate) noexcept
{
    const auto binHz = rate / Spectrum::size;
    const auto centre = bandCentreHz (band);
    // Clamped before the conversion so that no rate can overflow it; a band above the last
    // bin keeps its first bin past its last and stays empty.
    const auto first = (int) std::clamp (std::floor (centre * semitoneDown / binHz), 1.0, (double) Spectrum::numBins);
    const auto last = (int) std::clamp (std::ceil (centre * semitoneUp / binHz), 0.0, (double) Spectrum::numBins - 1);
    return { first, last };
}

void SpectrumTrace::fall (float dt) noexcept
{
    for (auto& band : bands)
        band = std::max (band - fallDbPerSecond * dt, Spectrum::floorDb);
}

void SpectrumTrace::feed (const UiFeed& feed)
{
    sampleRate = feed.sampleRate > 0.0 ? feed.sampleRate : unknownRate;

    if (feed.newSamples <= 0 || feed.outputMid == nullptr || feed.windowSize < Spectrum::size)
    {
        fall (feed.dt);
        return;
    }

    if (! initialised)
        bands.fill (Spectrum::floorDb);

    spectrum.analyse (feed.outputMid, feed.windowSize, bins);

    for (int j = 0; j < numBands; ++j)
    {
        const auto [first, last] = bandBins (j, sampleRate);
        double sum = 0.0;

        for (int k = first; k <= last; ++k)
            sum += std::pow (10.0, bins[(size_t) k] / 10.0);

        const auto mean = sum / std::max (last - first + 1, 1);
        const auto level = static_cast<float> (10.0 * std::log10 (std::max (mean, powerFloor)));
        auto& band = bands[(size_t) j];
        band = std::max (band - fallDbPerSecond * feed.dt, level);
    }

    initialised = true;
}

float SpectrumTrace::at (float hz) const
{
    const auto x = std::log (std::max (20.0f, hz) / lowestHz) * numBands / decades - 0.5;
    const auto i = (int) std::clamp (std::floor (x), 0.0, (double) numBands - 2);
    const auto t = std::clamp (x - i, 0.0, 1.0);
    return static_cast<float> (bands[(size_t) i] + t * (bands[(size_t) i + 1] - bands[(size_t) i]));
}

} // namespace tallowfen::hw
