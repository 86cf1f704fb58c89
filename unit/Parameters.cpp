/*
 * Builds the unit's parameter list. Three helpers fill a ParamSpec for a continuous range, a
 * choice over a step table's labels, or an on/off toggle. makeParameters lists all fifteen in host
 * order, then stamps captions and groups onto the advanced-strip parameters, matching them by id.
 * Choice ranges come from the step tables, so a new position there widens its parameter with no
 * edit here. The threshold range comes from the dial's own constants.
 */
#include "Parameters.h"

#include "KestrineSteps.h"
#include "ThresholdDial.h"

#include <algorithm>

namespace kestrine
{
namespace
{
    using tallowfen::hw::ParamSpec;
    using Dial = quenfold::ThresholdDial;

    // A continuous parameter takes the caller's range, default, unit text and shown decimal count;
    // it sets no choices and no badge.
    ParamSpec continuous (const char* id, const char* name, float min, float max, float def, const char* unit, int decimals, const char* help)
    {
        ParamSpec p;
        p.id = id;
        p.name = name;
        p.kind = ParamSpec::continuous;
        p.min = min;
        p.max = max;
        p.defaultValue = def;
        p.unit = unit;
        p.decimals = decimals;
        p.help = help;
        return p;
    }

    // A choice's value is an index into labels: min 0, max the last index, default the first
    // label. For example, six labels give 0..5; an empty list would give max -1.
    ParamSpec choice (const char* id, const char* name, const juce::StringArray& labels, const char* help)
    {
        ParamSpec p;
        p.id = id;
        p.name = name;
        p.kind = ParamSpec::choice;
        p.min = 0.0f;
        p.max = (float) (labels.size() - 1);
        p.defaultValue = 0.0f;
        p.decimals = 0;
        p.choices = labels;
        p.help = help;
        return p;
    }

    // A selector's value texts in index order.
    template <typename Step, size_t count>
    juce::StringArray labelsOf (const Step (&steps)[count])
    {
        // Labels keep table order, so choice index i names step i of the same table that holds
        // that step's engine values.
        juce::StringArray labels;
        for (const auto& step : steps)
            labels.add (step.label);
        return labels;
    }

    // An on/off parameter over 0..1 that starts off; badge is passed through as given.
    ParamSpec toggle (const char* id, const char* name, const char* badge, const char* help)
    {
        ParamSpec p;
        p.id = id;
        p.name = name;
        p.kind = ParamSpec::toggle;
        p.min = 0.0f;
        p.max = 1.0f;
        p.defaultValue = 0.0f;
        p.decimals = 0;
        p.badge = badge;
        p.help = help;
        return p;
    }

} // namespace

std::vector<ParamSpec> makeParameters()
{
    // Threshold defaults to the dial's highest position, which the help text says is the least
    // compression. Attack, ratio, release and quality start on their first step: .1 ms, 1.5:1, .1
    // s and 1x.
    std::vector<ParamSpec> params {
        continuous ("threshold", "Threshold", (float) Dial::lowest, (float) Dial::highest, (float) Dial::highest, "", 1, "Where compression starts: turn it down for more. -15 to +15 on the dial: the "
                                                                                                                         "detector's -40 dB to -5 dB."),
        choice ("attack", "Attack", labelsOf (attackSteps), "How fast the compressor clamps down: fast catches transients, slow lets them punch "
                                                            "through."),
        choice ("ratio", "Ratio", labelsOf (ratioSteps), "How strongly the level over the threshold is reduced: 2:1 and 4:1 glue a mix, 10:1 "
                                                         "limits."),
        choice ("release", "Release", labelsOf (releaseSteps), "How fast it lets go: short pumps with the beat, long holds the mix steady."),
        continuous ("makeup", "Make-Up", 0.0f, 15.0f, 0.0f, "dB", 1, "Gain after the compressor, to bring the level back up."),
        continuous ("mix", "Mix", 0.0f, 100.0f, 100.0f, "%", 0, "Blends the compressed signal with the dry input, for parallel compression."),
        continuous ("scHpf", "Sidechain HPF", 20.0f, 500.0f, 20.0f, "Hz", 0, "Keeps the low end from driving the compressor; the filter sits above the reading "
                                                                             "(about 120 Hz at 20, 20 Hz with TURBO). Raise it so the kick and bass pump the mix "
                                                                             "less."),
        continuous ("boost", "Detector Boost", 0.0f, 10.0f, 0.0f, "dB", 1, "Drives the detector's saturation harder: the compressor reacts more to dense "
                                                                           "material."),
        continuous ("mid", "Detector Mid", -6.0f, 6.0f, 0.0f, "dB", 1, "A mid band (1.6 kHz) in the detector: more or less reaction to vocals and snares."),
        continuous ("high", "Detector High", 0.0f, 100.0f, 100.0f, "", 0, "How loud the detector hears the signal, the top end most: turn it down and the "
                                                                          "compressor works harder, mostly on bright sounds."),
        continuous ("transMix", "Transient Mix", 0.0f, 100.0f, 0.0f, "%", 0, "Blends a transient detector into the sidechain: the compressor answers attacks "
                                                                             "more than sustain."),
        continuous ("transTilt", "Transient Tilt", -6.0f, 6.0f, 0.0f, "", 1, "Shapes the transient detector: toward attacks or toward the tail."),
        toggle ("turbo", "Turbo", "TURBO", "Links the two channels' detectors and moves the sidechain filter and mid band: a "
                                           "tighter, more aggressive grip."),
        toggle ("xformer", "Transformer", "XFMR", "Puts the input and output transformers' saturation in the path."),
        choice ("quality", "Quality", labelsOf (qualitySteps), "2x runs the gain stage oversampled: cleaner when it works hard; 64 samples of "
                                                               "latency."),
    };

    // Captions and groups of the parameters that live in the advanced strip.
    const struct
    {
        // Must equal a ParamSpec id exactly, or the caption finds nothing.
        const char* id;
        const char* label;
        const char* group;
    } captions[] = {
        { "mix", "MIX", "level" },
        { "scHpf", "SC HPF", "sidechain" },
        { "boost", "BOOST", "tone" },
        { "mid", "MID", "tone" },
        { "high", "HIGH", "tone" },
        { "transMix", "TRANS MIX", "transient" },
        { "transTilt", "TRANS TILT", "transient" },
        { "turbo", "TURBO", "character" },
        { "xformer", "XFORMER", "character" },
        { "quality", "QUALITY", "character" },
    };
    // Each caption looks up its parameter by id. A misspelled id asserts in debug builds; in
    // release builds it is skipped, and that parameter gets no label or group.
    for (const auto& caption : captions)
    {
        const auto param = std::find_if (params.begin(), params.end(), [&] (const ParamSpec& p)
                                         { return p.id == caption.id; });
        jassert (param != params.end());
        if (param != params.end())
        {
            param->label = caption.label;
            param->group = caption.group;
        }
    }

    // Parameters not named in captions keep their label and group unset.
    return params;
}

} // namespace kestrine
