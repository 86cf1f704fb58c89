/*
 * Pins down how formatValue turns a parameter value into display text. It first runs a table of
 * worked cases built from small hand-made specs and from the unit's own specs. It then checks that
 * every continuous parameter's host text, read back through a layout from makeLayout, agrees with
 * formatValue across its whole range. The builder helpers return a modified copy of a ParamSpec.
 * The fixed specs are therefore built once at namespace scope and shared by reference with the
 * case table.
 */
#include "HwFormatValue.h"
#include "HwParameterLayout.h"
#include "ParameterHolder.h"
#include "Unit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace tallowfen::hw
{
namespace
{
    ParamSpec continuous (float min, float max, int decimals, const juce::String& unit)
    {
        ParamSpec s;
        s.id = "p";
        s.name = "P";
        s.kind = ParamSpec::continuous;
        s.min = min;
        s.max = max;
        s.decimals = decimals;
        s.unit = unit;
        return s;
    }

    ParamSpec choice (juce::StringArray labels)
    {
        ParamSpec s;
        s.id = "c";
        s.name = "C";
        s.kind = ParamSpec::choice;
        s.min = 0.0f;
        // The choice maximum is the last label index, and std::max keeps it at 0 for an empty
        // label list, which noChoices relies on.
        s.max = (float) std::max (0, labels.size() - 1);
        s.choices = std::move (labels);
        return s;
    }

    ParamSpec withMap (ParamSpec s, std::vector<std::pair<double, double>> map, const juce::String& secondaryUnit, bool log, bool only)
    {
        s.readoutMap = std::move (map);
        s.secondaryUnit = secondaryUnit;
        s.readoutLog = log;
        s.readoutOnly = only;
        return s;
    }

    ParamSpec withTextAtMin (ParamSpec s, const juce::String& text)
    {
        s.textAtMin = text;
        return s;
    }

    juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

    // The worked examples use the unit's own specs.
    const UnitSpec unit = kestrine::makeUnit();

    // Looks a parameter up by id in the unit's specs. The references below are bound during static
    // initialisation, so an id the unit lacks throws before any test runs and the program
    // terminates.
    const ParamSpec& unitSpec (const char* id)
    {
        for (const auto& p : unit.params)
            if (p.id == id)
                return p;
        throw std::runtime_error (std::string ("no unit parameter ") + id);
    }

    const ParamSpec& threshold = unitSpec ("threshold");
    const ParamSpec& makeup = unitSpec ("makeup");
    const ParamSpec& mix = unitSpec ("mix");
    const ParamSpec& scHpf = unitSpec ("scHpf");
    const ParamSpec& ratio = unitSpec ("ratio");
    const ParamSpec& turbo = unitSpec ("turbo");
    // Worked read-out for mapped at 260 Hz: the map runs 20→100 and 500→1000, a slope of 900 / 480
    // = 1.875, so 100 + (260 - 20) × 1.875 = 550. At 10 Hz the same line extrapolates to 100 - 10
    // × 1.875 = 81.25, printed as 81.
    const ParamSpec mapped = withMap (continuous (20.0f, 500.0f, 0, "Hz"), { { 20.0, 100.0 }, { 500.0, 1000.0 } }, "ms", false, false);
    const ParamSpec mappedOnly = withMap (continuous (20.0f, 500.0f, 0, "Hz"), { { 20.0, 100.0 }, { 500.0, 1000.0 } }, "ms", false, true);
    // logMapped interpolates the read-out logarithmically, so halfway between 1 and 100 is 10. The
    // primary value 0.5 with no decimals rounds away from zero to 1. Both units are empty, which
    // leaves two spaces before the separator.
    const ParamSpec logMapped = withMap (continuous (0.0f, 1.0f, 0, {}), { { 0.0, 1.0 }, { 1.0, 100.0 } }, {}, true, false);
    // threePoint has two segments. 2.0 dB lies on the first, 0 to 0.5 over 0 to 5, giving 0.2. 8.0
    // dB lies on the second, 0.5 + 3 / 5 × 0.05 = 0.53. The expected strings show the read-out
    // gaining a decimal as it gets smaller (0.20, then 0.050).
    const ParamSpec threePoint = withMap (continuous (0.0f, 10.0f, 1, "dB"), { { 0.0, 0.0 }, { 5.0, 0.5 }, { 10.0, 0.55 } }, "x", false, false);
    const ParamSpec offAtMin = withTextAtMin (continuous (20.0f, 500.0f, 2, "Hz"), "OFF");
    const ParamSpec glued = continuous (1.0f, 20.0f, 0, ":1");
    // A negative decimals count is expected to print a whole number, as -2.5 rounding away from
    // zero to -3 shows.
    const ParamSpec wholeWithNegDecimals = continuous (-100.0f, 100.0f, -2, "dB");
    const ParamSpec noChoices = choice ({});

    struct Case
    {
        const char* what;
        // A reference, so each case points into one of the namespace-scope specs above; those are
        // defined earlier in the file and are therefore initialised first.
        const ParamSpec& spec;
        float value;
        juce::String expected;
    };

    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();

    // Each non-finite input is expected to give invalidValueText, ahead of any text-at-min,
    // read-out or label rule. The text-at-min rule also covers values below the minimum, and a
    // choice spec without labels gives an empty string.
    const Case cases[] = {
        { "threshold rounds half away", threshold, -7.25f, "-7.3" },
        { "threshold zero", threshold, 0.0f, "0.0" },
        { "threshold never -0.0", threshold, -0.04f, "0.0" },
        { "threshold keeps trailing zero", threshold, 15.0f, "15.0" },
        { "makeup unit after a space", makeup, 3.25f, "3.3 dB" },
        { "mix whole number", mix, 99.5f, "100 %" },
        { "mix never -0", mix, -0.4f, "0 %" },
        { "scHpf", scHpf, 120.4f, "120 Hz" },
        { "glued unit", glued, 4.0f, "4:1" },
        { "decimals below one print whole", wholeWithNegDecimals, -2.5f, "-3 dB" },
        { "ratio label", ratio, 3.0f, "4:1" },
        { "ratio half rounds up", ratio, 2.5f, "4:1" },
        { "ratio limited to last", ratio, 7.0f, "10:1" },
        { "ratio limited to first", ratio, -1.0f, "1.5:1" },
        { "toggle on", turbo, 1.0f, "On" },
        { "toggle off", turbo, 0.49f, "Off" },
        { "toggle NaN", turbo, nan, "Off" },
        { "read-out and primary", mapped, 260.0f, utf8 ("550 ms \xc2\xb7 260 Hz") },
        { "read-out only", mappedOnly, 260.0f, "550 ms" },
        { "log read-out, empty unit", logMapped, 0.5f, utf8 ("10  \xc2\xb7 1") },
        { "read-out extrapolates below", mapped, 10.0f, utf8 ("81 ms \xc2\xb7 10 Hz") },
        { "read-out two decimals", threePoint, 2.0f, utf8 ("0.20 x \xc2\xb7 2.0 dB") },
        { "read-out three decimals", threePoint, 0.5f, utf8 ("0.050 x \xc2\xb7 0.5 dB") },
        { "read-out second segment", threePoint, 8.0f, utf8 ("0.53 x \xc2\xb7 8.0 dB") },
        { "text at min", offAtMin, 20.0f, "OFF" },
        { "text below min", offAtMin, 15.0f, "OFF" },
        { "number above min", offAtMin, 20.01f, "20.01 Hz" },
        { "choice without labels", noChoices, 1.0f, "" },
        { "continuous NaN", makeup, nan, invalidValueText },
        { "continuous infinity", mix, inf, invalidValueText },
        { "choice NaN", ratio, nan, invalidValueText },
        { "NaN with text at min", offAtMin, nan, invalidValueText },
        { "NaN with read-out", mapped, nan, invalidValueText },
    };
} // namespace

TEST (FormatValue, WorkedExamples)
{
    // The case's description is streamed into the failure message so a failing row names itself.
    for (const auto& c : cases)
        EXPECT_EQ (formatValue (c.spec, c.value), c.expected) << c.what;
}

TEST (FormatValue, HostTextAgreesWithTheRule)
{
    // The continuous helper gives every spec the id "p", so the tapered, skewed and mapped specs
    // get distinct ids before they share one layout with the unit's parameters.
    auto withTaper = continuous (0.0f, 1.0f, 0, "Hz");
    withTaper.id = "taper";
    withTaper.taper = { { 0.0f, 20.0f }, { 0.5f, 1000.0f }, { 1.0f, 20000.0f } };
    auto skewed = continuous (20.0f, 20000.0f, 1, "Hz");
    skewed.id = "skewed";
    skewed.skew = 0.3f;
    auto m = mapped;
    m.id = "mapped";

    std::vector<ParamSpec> specs { m, withTaper, skewed };
    for (const auto& p : unit.params)
        if (p.kind == ParamSpec::continuous)
            specs.push_back (p);
    auto layout = makeLayout (specs);

    test::ParameterHolder holder (std::move (layout));

    for (const auto& spec : specs)
    {
        auto* p = holder.tree.getParameter (spec.id);
        ASSERT_NE (p, nullptr) << spec.id;

        // Forty-one positions, 0 to 1 in steps of 0.025, including both ends.
        for (int i = 0; i <= 40; ++i)
        {
            const float normalised = (float) i / 40.0f;
            const float value = p->convertFrom0to1 (normalised);
            // getText receives the normalised position while formatValue receives the value the
            // parameter converts it to, so the range conversion and the text rule must both agree.
            EXPECT_EQ (p->getText (normalised, 1024), formatValue (spec, value)) << spec.id << " at " << normalised;
        }
    }
}

} // namespace tallowfen::hw
