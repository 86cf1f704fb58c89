#pragma once

#include <juce_graphics/juce_graphics.h>

#include <utility>
#include <vector>

namespace tallowfen::hw
{

/** A measured frequency response: (frequency in Hz, level in dB), ascending in frequency. */
using ResponseCurve = std::vector<std::pair<float, float>>;

/** Helpers shared by the displays that draw on a 20 Hz to 20 kHz log-frequency plot. */
namespace logplot
{
    constexpr float lowHz = 20.0f;
    constexpr float highHz = 20000.0f;
    constexpr float log10LowHz = 1.30103f; // log10 (20)
    constexpr float decades = 3.0f; // 20 Hz to 20 kHz

    /** Grid frequencies of the plots, Hz; 100, 1000 and 10000 are the strong lines. */
    constexpr float gridHz[] = { 20.0f, 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f, 20000.0f };

    /** x of hz (clamped to the plot's range) on a plot from `left`, `width` px wide. */
    float xFor (float hz, float left, float width) noexcept;

    /** The frequency at x: 20 Hz at the left edge, 20 kHz at the right; clamped to both. */
    float hzAt (float x, float left, float width) noexcept;

    /** True for the grid lines drawn at the colour's own alpha (100 Hz, 1 kHz, 10 kHz). */
    bool isDecadeLine (float hz) noexcept;

    /** "50", "500", "2k", "20k": whole Hz below 1 kHz, else rounded kHz and "k". */
    juce::String gridLabel (float hz);

    /** curve at hz, linear in log frequency between its points; the first level at or below
        the first point, the last above the last; 0 dB for an empty curve. */
    float levelAt (const ResponseCurve& curve, float hz) noexcept;

    /** Paints an output spectrum whose upper edge is `edge`: the area under it down to the
        plot's bottom in a fading gradient of `trace`, the edge in a light line. `scratch` is
        the caller's reused path. */
    void paintSpectrumArea (juce::Graphics& g, const juce::Path& edge, juce::Path& scratch, juce::Rectangle<float> plot, juce::Colour trace);
} // namespace logplot

} // namespace tallowfen::hw
