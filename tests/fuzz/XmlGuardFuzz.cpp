// Hands every text the XML guard accepts to the framework's parser, on a thread whose stack takes
// recursion far deeper than the guard allows, and fails when the parsed tree is deeper than the
// guard's bound: the guard must read every delimiter where the parser reads it.
#include "FuzzSupport.h"
#include "LargeStack.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{

using namespace tallowfen;

std::unique_ptr<juce::XmlElement> parseOnLargeStack (const juce::String& text)
{
    std::unique_ptr<juce::XmlElement> parsed;
    fuzz::LargeStack::call ([&]
                            { parsed = juce::parseXML (text); });
    return parsed;
}

// The tree may be no deeper than the default bound, nor than any lower bound under which the
// guard still accepts the text: a guard that counts one level too few is caught at any depth.
void expectTheParserReadsNoDeeper (const juce::String& text)
{
    if (! hw::XmlGuard::isSafe (text))
        return;

    const auto parsed = parseOnLargeStack (text);

    if (parsed == nullptr)
        return;

    const auto depth = fuzz::depthOf (*parsed);

    if (depth > hw::XmlGuard::defaultMaxDepth || (depth > 1 && hw::XmlGuard::isSafe (text, depth - 1)))
    {
        std::fprintf (stderr, "XmlGuard took a text that the parser reads %d elements deep\n", depth);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // As a host's state chunk reaches the guard (its bytes as they are) and as a preset file does
    // (read as text by the framework, which takes UTF-16 and, failing UTF-8, Windows-1252 too).
    const auto verbatim = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
    const auto readAsText = juce::String::createStringFromData (data, (int) size);

    expectTheParserReadsNoDeeper (verbatim);

    if (readAsText != verbatim)
        expectTheParserReadsNoDeeper (readAsText);

    return 0;
}
