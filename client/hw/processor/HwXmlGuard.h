#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace tallowfen::hw
{

/** What a text from outside may hold before the framework's XML parser sees it. Each bound is
    far above what this framework writes at its fullest and far below what makes the parser
    fail or stall. */
struct XmlLimits
{
    /** Deepest element nesting: the parser recurses once per level, so a deep text exhausts a
        small thread stack. */
    int depth = 32;

    /** Element and attribute names in the whole document, counted where they stand: the parser
        interns every one in a process-wide sorted pool, where a name that sorts first moves
        every name already there. */
    int names = 1024;

    /** Entity and character references in one attribute value: the parser copies the whole
        value read so far at each one. */
    int referencesPerValue = 1024;

    /** Bytes the parser copies for references in attribute values, in the whole document: at
        each reference, the UTF-8 bytes of its value decoded so far. The count of references
        alone does not say it: a long value makes each of them costly. Enough for one value of
        as many references as it may hold, each of the longest character. */
    int valueBytesCopied = 1 << 22;
};

/** A check run on XML text from outside (preset files, host state chunks) before the
    framework's parser sees it. That parser recurses once per nested element and expands
    entities declared in a document type declaration recursively, so a small hostile text
    can exhaust the stack; it also decodes overlong forms (C0 BC is its "<") and steps over
    multi-byte characters by their lead byte alone, so ill-formed UTF-8 hides delimiters from a
    count of the bytes or makes it read past the end of the text. The guard accepts only UTF-8
    that is well-formed as the Unicode standard defines it (shortest forms, no surrogates,
    nothing above U+10FFFF), holding plain, lexically well-formed XML: comments and
    processing instructions (the XML declaration) before the root, elements with quoted
    attributes, text, comments and CDATA inside them, the five predefined entities and
    numeric character references, no document type declaration, no attribute that the
    framework's value tree would decode as binary data (a name starting "base64:", whose value
    states its own size), and no more than XmlLimits allows. (A processing instruction inside an element is refused too: text after it
    sends the parser into an endless loop.) Like the parser it reads only up to the end of the
    first element. It never recurses itself, and it bounds what makes the parser's time grow
    faster than the text. */
class XmlGuard
{
public:
    /** True when the parser may be run on text: see the class comment. It reads the bytes the
        String holds, which are what the parser reads, however the String was made from a file
        or a chunk. Every limit >= 1. O(length), no allocation; any thread. */
    static bool isSafe (const juce::String& text, const XmlLimits& limits = {});

    /** Parses text when isSafe accepts it; null when refused or when the parser gives
        nothing. Any thread. */
    static std::unique_ptr<juce::XmlElement> parse (const juce::String& text, const XmlLimits& limits = {});

    /** The guarded counterpart of juce::AudioProcessor::getXmlFromBinary: reads a block written
        by copyXmlToBinary (magic number, text length, UTF-8 text) through parse. Null for
        anything else. data may be null when sizeInBytes is 0. Any thread. */
    static std::unique_ptr<juce::XmlElement> parseBinary (const void* data, int sizeInBytes, const XmlLimits& limits = {});

    /** Held around a read of outside text, declared before the parsed tree so that it goes
        after it: then collects the framework's process-wide name pool. The parser interns every
        name it reads, and the pool otherwise keeps them until its next timed collection, which
        takes time in proportion to their number times the names still in use: a session of
        many instances would pile them up and stall whichever thread collects. Any thread but
        the audio thread. */
    struct NamesReleased
    {
        NamesReleased() = default;
        ~NamesReleased();
        JUCE_DECLARE_NON_COPYABLE (NamesReleased)
    };
};

} // namespace tallowfen::hw
