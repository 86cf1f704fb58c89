#include "Parameters.h"

namespace kestrine
{
namespace
{
    using tallowfen::hw::ParamSpec;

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
    std::vector<ParamSpec> params {
        continuous ("threshold", "Threshold", -15.0f, 15.0f, 15.0f, "", 1, "Where compression starts: turn it down for more. -15 to +15 on the dial: the "
                                                                           "detector's -40 dB to -5 dB."),
        choice ("attack", "Attack", { ".1 ms", ".3 ms", "1 ms", "3 ms", "10 ms", "30 ms" }, "How fast the compressor clamps down: fast catches transients, slow lets them punch "
                                                                                            "through."),
        choice ("ratio", "Ratio", { "1.5:1", "2:1", "3:1", "4:1", "5:1", "10:1" }, "How strongly the level over the threshold is reduced: 2:1 and 4:1 glue a mix, 10:1 "
                                                                                   "limits."),
        choice ("release", "Release", { ".1 s", ".3 s", ".6 s", "1.2 s", "Auto" }, "How fast it lets go: short pumps with the beat, long holds the mix steady."),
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
        choice ("quality", "Quality", { "1x", "2x" }, "2x runs the gain stage oversampled: cleaner when it works hard; 64 samples of "
                                                      "latency."),
    };

    // Captions and groups of the parameters that live in the advanced strip, in host order.
    const std::pair<const char*, const char*> captions[] = {
        { "MIX", "level" },
        { "SC HPF", "sidechain" },
        { "BOOST", "tone" },
        { "MID", "tone" },
        { "HIGH", "tone" },
        { "TRANS MIX", "transient" },
        { "TRANS TILT", "transient" },
        { "TURBO", "character" },
        { "XFORMER", "character" },
        { "QUALITY", "character" },
    };
    constexpr size_t firstStripParam = 5;
    for (size_t i = 0; i < std::size (captions); ++i)
    {
        params[firstStripParam + i].label = captions[i].first;
        params[firstStripParam + i].group = captions[i].second;
    }

    return params;
}

} // namespace kestrine
