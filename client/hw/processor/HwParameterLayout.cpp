/*
 * Turns unit definitions into host parameters: each usable spec becomes a bool, choice or float
 * parameter, and the bypass toggle follows. A continuous spec with two or more taper points maps
 * normalised positions to values by linear interpolation between its (position, value) points,
 * rising or falling. Its range runs from the smaller end value to the larger one. isUsableSpec
 * decides which specs makeParameter sees, so the two switches must agree on kinds.
 */
#include "HwParameterLayout.h"

#include "HwFormatValue.h"

#include <cmath>
#include <memory>

namespace tallowfen::hw
{
namespace
{
    // Stamped on every parameter id, the bypass toggle's included.
    constexpr int parameterVersion = 1;

    using Taper = std::vector<std::pair<float, float>>;

    // Interpolates inside the first segment whose upper position reaches p, else the last one;
    // e.g. taper {(0,20),(0.5,200),(1,2000)} and p 0.75 give upper 2, t 0.5, value 1100. Needs at
    // least two points.
    float taperFromNormalised (const Taper& taper, float p)
    {
        p = juce::jlimit (0.0f, 1.0f, p);
        const size_t last = taper.size() - 1;

        size_t upper = last;
        for (size_t k = 1; k < last; ++k)
        {
            if (taper[k].first >= p)
            {
                upper = k;
                break;
            }
        }

        const auto& lo = taper[upper - 1];
        const auto& hi = taper[upper];
        // A segment of zero width yields its lower value rather than dividing by zero.
        const float t = hi.first > lo.first ? juce::jlimit (0.0f, 1.0f, (p - lo.first) / (hi.first - lo.first)) : 0.0f;
        return lo.second + (hi.second - lo.second) * t;
    }

    // Inverse of taperFromNormalised; e.g. with the taper above, 1100 falls in segment 2 with t
    // 0.5 and gives 0.75. Values at or beyond either end return that end's position.
    float taperToNormalised (const Taper& taper, float v)
    {
        // A taper whose values fall reverses every comparison below.
        const bool rising = taper.back().second >= taper.front().second;

        if (rising ? v <= taper.front().second : v >= taper.front().second)
            return taper.front().first;

        for (size_t k = 1; k < taper.size(); ++k)
        {
            const auto& lo = taper[k - 1];
            const auto& hi = taper[k];

            if (rising ? v <= hi.second : v >= hi.second)
            {
                const float t = hi.second != lo.second ? (v - lo.second) / (hi.second - lo.second) : 0.0f;
                return lo.first + (hi.first - lo.first) * t;
            }
        }

        return taper.back().first;
    }

    juce::NormalisableRange<float> continuousRange (const ParamSpec& spec)
    {
        // Without a taper the spec's own bounds, interval and skew apply, the skew not symmetric
        // about the centre.
        if (spec.taper.size() < 2)
            return { spec.min, spec.max, spec.interval, spec.skew, false };

        // Copied so the range's functions own their points after spec is gone.
        const Taper taper = spec.taper;
        const float first = taper.front().second;
        const float last = taper.back().second;
        const float start = std::min (first, last);
        const float end = std::max (first, last);

        // The framework's start and end arguments are ignored; snapping only clamps into range,
        // with no interval.
        return { start,
                 end,
                 [taper] (float, float, float p)
                 { return taperFromNormalised (taper, p); },
                 [taper] (float, float, float v)
                 { return taperToNormalised (taper, v); },
                 [start, end] (float, float, float v)
                 { return juce::jlimit (start, end, v); } };
    }

    // A host's value-entry field: the framework's reader, which finds 0 in text that holds no
    // number. It also reads "nan", "inf" and numbers beyond a float's range, and one such
    // value sent back as the parameter's value would silence the unit, so those read as any
    // other text without a number does.
    float valueFromText (const juce::String& text)
    {
        const float value = text.getFloatValue();
        return std::isfinite (value) ? value : 0.0f;
    }

    std::unique_ptr<juce::RangedAudioParameter> makeParameter (const ParamSpec& spec)
    {
        const juce::ParameterID pid { spec.id, parameterVersion };

        switch (spec.kind)
        {
            case ParamSpec::toggle:
                // On when the default is 0.5 or more.
                return std::make_unique<juce::AudioParameterBool> (pid, spec.name, spec.defaultValue >= 0.5f);

            case ParamSpec::choice:
                // The default choice index is the default value truncated.
                return std::make_unique<juce::AudioParameterChoice> (pid, spec.name, spec.choices, static_cast<int> (spec.defaultValue));

            case ParamSpec::continuous:
            {
                auto attributes = juce::AudioParameterFloatAttributes()
                                      .withStringFromValueFunction ([spec] (float v, int)
                                                                    { return formatValue (spec, v); })
                                      .withValueFromStringFunction (valueFromText)
                                      .withLabel (spec.unit);
                return std::make_unique<juce::AudioParameterFloat> (pid, spec.name, continuousRange (spec), spec.defaultValue, attributes);
            }

            default:
                // Unknown kinds give no parameter; makeLayout filters them out first.
                return {};
        }
    }
} // namespace

bool isUsableSpec (const ParamSpec& spec)
{
    switch (spec.kind)
    {
        case ParamSpec::toggle:
            return true;

        case ParamSpec::choice:
            return spec.choices.size() >= 2;

        case ParamSpec::continuous:
            // Equal end values would make an empty range.
            if (spec.taper.size() >= 2)
                return spec.taper.front().second != spec.taper.back().second;

            // Also refuses a NaN bound.
            return spec.min < spec.max;

        default:
            return false;
    }
}

juce::AudioProcessorValueTreeState::ParameterLayout makeLayout (const std::vector<ParamSpec>& specs)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& spec : specs)
        if (isUsableSpec (spec))
            layout.add (makeParameter (spec));

    // Added after every spec, whatever the specs hold.
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { bypassId, parameterVersion }, "Bypass", false));
    return layout;
}

} // namespace tallowfen::hw
