#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace tallowfen::hw
{

/** A check run on XML text from outside (preset files, host state chunks) before the
    framework's parser sees it. That parser recurses once per nested element and expands
    entities declared in a document type declaration recursively, so a small hostile text
    can exhaust the stack. The guard accepts only plain, lexically well-formed XML: an
    optional declaration, comments and processing instructions, elements with quoted
    attributes, text, CDATA, the five predefined entities and numeric character references,
    and no document type declaration, with at most a bounded element depth. Like the parser
    it reads only up to the end of the first element. It never recurses itself. */
class XmlGuard
{
public:
    /** Deepest element nesting accepted by default: far above any document this framework
        writes, far below what the parser's recursion can survive on a small thread stack. */
    static constexpr int defaultMaxDepth = 32;

    /** True when the parser may be run on text: see the class comment. maxDepth >= 1.
        O(length), no allocation; any thread. */
    static bool isSafe (const juce::String& text, int maxDepth = defaultMaxDepth);

    /** Parses text when isSafe accepts it; null when refused or when the parser gives
        nothing. Any thread. */
    static std::unique_ptr<juce::XmlElement> parse (const juce::String& text,
                                                    int maxDepth = defaultMaxDepth);

    /** The guarded counterpart of juce::AudioProcessor::getXmlFromBinary: reads a block written
        by copyXmlToBinary (magic number, text length, UTF-8 text) through parse. Null for
        anything else. data may be null when sizeInBytes is 0. Any thread. */
    static std::unique_ptr<juce::XmlElement> parseBinary (const void* data, int sizeInBytes, int maxDepth = defaultMaxDepth);
};

} // namespace tallowfen::hw
