#pragma once

#include <juce_core/juce_core.h>

#include <utility>

namespace tallowfen::test
{

/** How deep a parsed JSON value nests (a scalar 0, an empty array 1) and how many items (array
    elements and object members, all levels together) it holds. */
struct JsonShape
{
    int depth = 0;
    int items = 0;
};

/** The shape of value, measured without recursion, so that it holds for trees deeper than any
    stack could walk. */
inline JsonShape shapeOf (const juce::var& value)
{
    JsonShape shape;
    juce::Array<std::pair<juce::var, int>> open { { value, 0 } };

    while (! open.isEmpty())
    {
        const auto [v, depth] = open.removeAndReturn (open.size() - 1);

        if (auto* elements = v.getArray())
        {
            shape.depth = juce::jmax (shape.depth, depth + 1);
            shape.items += elements->size();

            for (const auto& element : *elements)
                open.add ({ element, depth + 1 });
        }
        else if (auto* object = v.getDynamicObject())
        {
            shape.depth = juce::jmax (shape.depth, depth + 1);
            shape.items += object->getProperties().size();

            for (const auto& member : object->getProperties())
                open.add ({ member.value, depth + 1 });
        }
    }

    return shape;
}

} // namespace tallowfen::test
