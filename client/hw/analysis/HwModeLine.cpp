/*
 * Expands a mode-line template by finding "{...}" fields left to right, copying the text between
 * them and replacing each field with a parameter's value text or one of its listed labels.
 */
#include "HwModeLine.h"

#include <cmath>

namespace tallowfen::hw
{

juce::String expandModeLine (const Processor& processor, const juce::String& lineTemplate)
{
    juce::String result;
    int p = 0;
    const auto length = lineTemplate.length();

    while (p < length)
    {
        const auto open = lineTemplate.indexOf (p, "{");
        const auto close = open < 0 ? -1 : lineTemplate.indexOf (open, "}");

        if (close < 0)
        {
            result << lineTemplate.substring (p);
            break;
        }

        result << lineTemplate.substring (p, open);

        const auto tokens = juce::StringArray::fromTokens (lineTemplate.substring (open + 1, close), "|", "");

        if (auto* param = processor.parameter (tokens[0].trim()))
        {
            const auto labels = tokens.size() - 1;

            if (labels < 1)
            {
                result << param->getCurrentValueAsText();
            }
            else
            {
                // Spreads the normalised value evenly over the labels. With three labels, 0.5 × 2
                // = 1 picks the second, and 0.25 × 2 = 0.5 rounds to the even 0, which picks the
                // first.
                const auto k = static_cast<int> (std::nearbyint (param->getValue() * (float) (labels - 1)));
                result << tokens[1 + juce::jlimit (0, labels - 1, k)];
            }
        }

        p = close + 1;
    }

    return result;
}

} // namespace tallowfen::hw
