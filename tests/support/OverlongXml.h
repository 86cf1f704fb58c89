#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace tallowfen::test
{

/** A document from outside, named for the report of a test that reads it. */
struct NamedText
{
    const char* name;
    std::string text;
};

/** Documents with the root rootTag that a reader taking UTF-8 byte by byte sees as one harmless
    element, while the framework's XML parser, which decodes overlong forms (C0 BC as "<", C0 A2
    as a double quote, C0 BF as "?", C0 BE as ">"), recurses in them until the stack is gone. */
inline std::vector<NamedText> overlongXmlShapes (const std::string& rootTag)
{
    const std::string open = "<" + rootTag, close = "</" + rootTag + ">";

    // About 250 kB of overlong tags: text to a byte-wise reader, nested elements to the parser.
    std::string tags = open + ">";
    for (int i = 0; i < 62500; ++i)
        tags += "\xc0\xbc\x61\xc0\xbe"; // <a>
    tags += close;

    // The overlong quote ends the attribute for the parser, which then nests the plain tags after
    // it; to a byte-wise reader they are the attribute's value, up to the plain quote.
    std::string quote = open + " x=\"\xc0\xa2>";
    for (int i = 0; i < 83000; ++i)
        quote += "<a>";
    quote += "\"/>";

    // The overlong "?>" ends the XML declaration for the parser, which then reads a document type
    // declaration with an entity that names itself and expands it without end; a byte-wise reader
    // takes all of it as the declaration, up to the plain "?>", and sees an empty root after it.
    const auto declaration = "<?xml\xc0\xbf\xc0\xbe<!DOCTYPE " + rootTag + " [<!ENTITY e \"&xe;\">]>" + open + ">&e;" + close
                             + "?>" + open + "/>";

    return { { "overlong tags", tags }, { "overlong quote", quote }, { "overlong end of declaration", declaration } };
}

/** A state chunk as juce::AudioProcessor::copyXmlToBinary lays it out (magic number, text
    length, text, NUL) around any bytes, without building an element tree for them. */
inline juce::MemoryBlock stateChunkOf (const std::string& text)
{
    juce::MemoryBlock m;
    juce::MemoryOutputStream out (m, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    return m;
}

} // namespace tallowfen::test
