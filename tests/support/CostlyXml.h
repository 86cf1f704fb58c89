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

    // Half as many references as a value may hold, after a value just long enough that copying
    // it at each of them passes what a document may copy.
    const auto references = limits.referencesPerValue / 2;
    const auto before = limits.valueBytesCopied / references;
    shapes.push_back ({ "references after a long value", valid });
    shapes.back().xml.setAttribute ("note", juce::String::repeatedString ("x", before) + juce::String::repeatedString ("<", references));

    return shapes;
}

/** parent's first child of this tag, made when it has none. */
inline juce::XmlElement& childOf (juce::XmlElement& parent, const char* tag)
{
    if (auto* c = parent.getChildByName (tag))
        return *c;
    return *parent.createNewChildElement (tag);
}

/** The document valid with one attribute that the framework's value tree decodes as binary data
    of the size its value states ("base64:" and a name), in each part of a state that a restore
    turns into a value tree (created where valid lacks it), and on the root: sizes that wrap, huge
    ones and many large ones. */
inline std::vector<NamedXml> binaryPropertyShapes (const juce::XmlElement& valid)
{
    std::vector<NamedXml> shapes;
    const auto add = [&] (const char* name, auto&& change)
    {
        shapes.push_back ({ name, valid });
        change (shapes.back().xml);
    };

    add ("a view size that wraps", [&] (juce::XmlElement& x)
         { childOf (x, "HW_VIEW").setAttribute ("base64:a", "-1."); });
    add ("a view value of a gigabyte", [&] (juce::XmlElement& x)
         { childOf (x, "HW_VIEW").setAttribute ("base64:displayOpen", "1073741824.AAAA"); });
    add ("a compare slot's preset that wraps", [&] (juce::XmlElement& x)
         { childOf (childOf (x, "COMPARE"), "OTHER").setAttribute ("base64:preset", "-1."); });
    add ("compare values of 16 MB each", [&] (juce::XmlElement& x)
         {
             auto& other = childOf (childOf (x, "COMPARE"), "OTHER");
             for (int i = 0; i < 16; ++i)
                 other.createNewChildElement ("P")->setAttribute ("base64:id", "16777216."); });
    add ("a MIDI mapping that wraps", [&] (juce::XmlElement& x)
         { childOf (childOf (x, "MIDI_MAPPINGS"), "MAP").setAttribute ("base64:cc", "-1."); });
    add ("a parameter that wraps", [&] (juce::XmlElement& x)
         { childOf (x, "PARAM").setAttribute ("base64:value", "-1."); });
    add ("the root's program that wraps", [&] (juce::XmlElement& x)
         { x.setAttribute ("base64:program", "-1."); });
    return shapes;
}

/** Every shape the readers refuse as damage: costlyXmlShapes, then binaryPropertyShapes. */
inline std::vector<NamedXml> refusedXmlShapes (const juce::XmlElement& valid)
{
    auto shapes = costlyXmlShapes (valid);
    for (auto& shape : binaryPropertyShapes (valid))
        shapes.push_back (std::move (shape));
    return shapes;
}

} // namespace tallowfen::test
