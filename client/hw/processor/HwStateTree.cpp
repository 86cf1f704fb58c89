#include "HwStateTree.h"

#include <cmath>

namespace tallowfen::hw
{

const juce::Identifier StateTree::paramType { "PARAM" };
const juce::Identifier StateTree::idProperty { "id" };
const juce::Identifier StateTree::valueProperty { "value" };

std::optional<double> StateTree::parseNumber (const juce::String& text)
{
    const auto trimmed = text.trim();
    const auto* c = trimmed.toRawUTF8();
    const auto digits = [&c]
    {
        int n = 0;
        for (; *c >= '0' && *c <= '9'; ++c)
            ++n;
        return n;
    };

    if (*c == '+' || *c == '-')
        ++c;

    int mantissa = digits();

    if (*c == '.')
    {
        ++c;
        mantissa += digits();
    }

    if (mantissa == 0)
        return {};

    if (*c == 'e' || *c == 'E')
    {
        ++c;
        if (*c == '+' || *c == '-')
            ++c;
        if (digits() == 0)
            return {};
    }

    if (*c != 0)
        return {};

    // The framework's reader, never the C library's strtod: that follows the host's numeric
    // locale, and a host that reads numbers with a decimal comma would turn "0.25" into 0.
    const auto value = trimmed.getDoubleValue();
    return std::isfinite (value) ? std::optional<double> (value) : std::nullopt;
}

std::optional<double> StateTree::paramValue (const juce::XmlElement& root, const juce::String& id)
{
    // The first PARAM of an id decides, also when its value is no number: a later one would be
    // read by no other reader of the same file.
    for (auto* param : root.getChildWithTagNameIterator (paramType.toString()))
        if (param->getStringAttribute (idProperty) == id)
            return parseNumber (param->getStringAttribute (valueProperty));

    return {};
}

int StateTree::programIndex (const juce::XmlElement& root, int numPrograms)
{
    const auto program = parseNumber (root.getStringAttribute (programProperty));

    if (! program.has_value() || *program != std::floor (*program) || *program < 0.0 || *program >= (double) numPrograms)
        return 0;

    return (int) *program;
}

} // namespace tallowfen::hw
