/*
 * Turns a parameter value into the text shown for it. Toggles become On or Off, choices the name
 * at the rounded index, and continuous values a number rounded to the parameter's decimals plus
 * its unit. A readout map of two or more points also maps the value, linearly or on a log scale,
 * and that result either replaces the primary text or comes before it.
 */
#include "HwFormatValue.h"

#include <cmath>

namespace tallowfen::hw
{
namespace
{
    constexpr double logFloor = 1.0e-12;

    // Whole numbers beyond this no longer fit llround's result.
    constexpr double largestRoundable = 9.0e18;

    juce::String wholeNumber (double v)
    {
        // llround only works when the rounded result fits a 64-bit integer, so larger magnitudes
        // are printed with printf-style formatting instead.
        if (std::abs (v) < largestRoundable)
            return juce::String (static_cast<juce::int64> (std::llround (v)));

        return juce::String::formatted ("%.0f", v);
    }

    // Rounds half away from zero at the parameter's decimals and writes exactly that many places.
    juce::String primaryNumber (double value, int decimals)
    {
        const int d = decimals < 1 ? 0 : decimals;
        const double scale = std::pow (10.0, d);
        // Example: 1.25 at one decimal scales to 12.5, rounds to 13 and comes back as 1.3. -0.04
        // at one decimal rounds to negative zero, which the next check turns positive.
        double v = std::round (value * scale) / scale;

        if (v == 0.0)
            v = 0.0; // never "-0.0"

        return d > 0 ? juce::String (v, d) : wholeNumber (v);
    }

    juce::String withUnit (const juce::String& number, const juce::String& unit)
    {
        // A unit starting with a colon is appended with no space, so 4 and ":1" give "4:1". Any
        // other unit is separated by a space.
        if (unit.startsWithChar (':'))
            return number + unit;

        if (unit.isNotEmpty())
            return number + " " + unit;

        return number;
    }

    double readout (const ParamSpec& spec, double x)
    {
        const auto& map = spec.readoutMap;
        // Needs at least two points. formatValue checks this before calling, because size() - 1
        // would wrap on an empty map.
        const size_t last = map.size() - 1;

        size_t upper = last;
        // Picks the first interior point at or above x, else the last segment, so values outside
        // the map extrapolate from the end segments. Example with points (0,20), (0.5,200),
        // (1,2000) and x = 0.75: upper is 2 and t is 0.5, giving 1100 linearly or about 632 on the
        // log scale.
        for (size_t k = 1; k < last; ++k)
        {
            if (x <= map[k].first)
            {
                upper = k;
                break;
            }
        }

        const auto& lo = map[upper - 1];
        const auto& hi = map[upper];
        const double t = hi.first != lo.first ? (x - lo.first) / (hi.first - lo.first) : 0.0;

        if (spec.readoutLog)
        {
            // The floor keeps log10 finite for map values of zero or below.
            const double yLo = std::log10 (std::max (lo.second, logFloor));
            const double yHi = std::log10 (std::max (hi.second, logFloor));
            return std::pow (10.0, yLo + (yHi - yLo) * t);
        }

        return lo.second + (hi.second - lo.second) * t;
    }

    juce::String secondaryNumber (double r)
    {
        const double a = std::abs (r);

        // Precision falls with magnitude: 632.46 prints as 632, 3.14159 as 3.1, 0.25 as 0.25 and
        // 0.0421 as 0.042.
        if (a >= 10.0)
            return wholeNumber (r);

        return juce::String (r, a >= 1.0 ? 1 : (a >= 0.1 ? 2 : 3));
    }
} // namespace

juce::String formatValue (const ParamSpec& spec, float value)
{
    if (spec.kind == ParamSpec::toggle)
        return value >= 0.5f ? "On" : "Off";

    if (spec.kind == ParamSpec::choice)
    {
        // Checked before rounding, so a NaN never reaches the index conversion.
        if (! std::isfinite (value))
            return invalidValueText;

        if (spec.choices.isEmpty())
            return {};

        const auto index = juce::jlimit (0.0f, static_cast<float> (spec.choices.size() - 1), std::round (value));
        return spec.choices[static_cast<int> (index)];
    }

    // Tested before the finite check, so negative infinity shows textAtMin. NaN compares false
    // here and falls through to the placeholder.
    if (spec.textAtMin.isNotEmpty() && value <= spec.min)
        return spec.textAtMin;

    if (! std::isfinite (value))
        return invalidValueText;

    const auto primary = withUnit (primaryNumber (value, spec.decimals), spec.unit);

    if (spec.readoutMap.size() < 2)
        return primary;

    const double r = readout (spec, static_cast<double> (value));

    if (! std::isfinite (r))
        return primary;

    // readoutOnly shows the mapped value alone, rounded to the parameter's decimals and carrying
    // the secondary unit. Otherwise the mapped number comes first, then a separator, then the
    // primary text.
    if (spec.readoutOnly)
        return withUnit (primaryNumber (r, spec.decimals), spec.secondaryUnit);

    return secondaryNumber (r) + " " + spec.secondaryUnit + juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 ")) + primary;
}

} // namespace tallowfen::hw
