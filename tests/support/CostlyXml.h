#pragma once

#include "HwXmlGuard.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace tallowfen::test
{

/** A document from outside as an element tree, named for the report of a test that reads it. */
struct NamedXml
{
    const char* name;
    juce::XmlElement xml;
};

/** Names that sort before every name made before them: each one the parser interns goes to the
    front of its pool and moves every name already there. */
inline juce::String nameSortingFirst (int index, int count)
{
    return "n" + juce::String (count - index).paddedLeft ('0', 6);
}

/** A quarter of every bound in force: what the unit writes at its fullest stays within it. */
inline hw::XmlLimits aQuarterOfTheBounds()
{
    const hw::XmlLimits limits;
    return { limits.depth / 4, limits.names / 4, limits.referencesPerValue / 4 };
}

/** A value whose every character the framework's writer spells as a reference ("&lt;",
    "&amp;", "&#8220;"...), count of them. */
inline juce::String valueOfReferences (int count)
{
    const juce::String spelled = juce::String::fromUTF8 ("<&>\"\xe2\x80\x9c\xe2\x80\x9d\xe2\x80\x93");
    juce::String value;
    for (int i = 0; i < count; ++i)
        value += spelled[i % spelled.length()];
    return value;
}

/** The document valid, one bound of the XML guard's past with what the framework's parser takes
    longer than linear time over: names that sort first, as attributes of the root and as its
    child elements (each alone as many as the whole document may hold), and one attribute value
    of one reference more than a value may hold. */
inline std::vector<NamedXml> costlyXmlShapes (const juce::XmlElement& valid)
{
    const hw::XmlLimits limits;
    std::vector<NamedXml> shapes;

    shapes.push_back ({ "attribute names sorting first", valid });
    for (int i = 0; i < limits.names; ++i)
        shapes.back().xml.setAttribute (nameSortingFirst (i, limits.names), "");

    shapes.push_back ({ "element names sorting first", valid });
    for (int i = 0; i < limits.names; ++i)
        shapes.back().xml.createNewChildElement (nameSortingFirst (i, limits.names));

    shapes.push_back ({ "references in one value", valid });
    shapes.back().xml.setAttribute ("note", valueOfReferences (limits.referencesPerValue + 1));

    return shapes;
}

} // namespace tallowfen::test
