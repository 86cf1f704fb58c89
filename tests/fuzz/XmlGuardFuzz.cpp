// Hands every text the XML guard accepts to the framework's parser, on a thread whose stack takes
// recursion far deeper than the guard allows, and fails when the parsed tree passes one of the
// guard's bounds: the guard must read every delimiter, name and reference where the parser
// reads it.
#include "FuzzSupport.h"
#include "HwPresetFile.h"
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

[[noreturn]] void fail (const char* what, int measured)
{
    std::fprintf (stderr, "XmlGuard took a text that the parser reads with %s %d\n", what, measured);
    std::abort();
}

int ampersandsIn (const juce::String& value)
{
    return value.length() - value.removeCharacters ("&").length();
}

// The most references in one attribute value, as the parser counts them. In a text the guard
// accepts, every "&" starts a reference and none stands in a name, so with each one made
// "&amp;&" the parser reads the same tree with one more "&" in a value for each of its
// references, whatever the reference spells.
int mostReferencesInAValue (const juce::String& text, const juce::XmlElement& parsed)
{
    const auto marked = parseOnLargeStack (text.replace ("&", "&amp;&"));

    const auto differs = []
    {
        std::fprintf (stderr, "XmlGuard took a text whose tree changes when its references are marked\n");
        std::abort();
    };

    if (marked == nullptr)
        differs();

    int most = 0;
    juce::Array<std::pair<const juce::XmlElement*, const juce::XmlElement*>> open { { &parsed, marked.get() } };

    while (! open.isEmpty())
    {
        const auto [plain, withMarks] = open.removeAndReturn (open.size() - 1);

        if (plain->isTextElement() != withMarks->isTextElement() || plain->getNumAttributes() != withMarks->getNumAttributes()
            || plain->getNumChildElements() != withMarks->getNumChildElements())
            differs();

        // The framework keeps text as a text element's attribute: text costs it no more than
        // its length, whatever references it holds.
        if (plain->isTextElement())
            continue;

        for (int i = 0; i < plain->getNumAttributes(); ++i)
            most = juce::jmax (most, ampersandsIn (withMarks->getAttributeValue (i)) - ampersandsIn (plain->getAttributeValue (i)));

        for (auto *a = plain->getFirstChildElement(), *b = withMarks->getFirstChildElement(); a != nullptr; a = a->getNextElement(), b = b->getNextElement())
            open.add ({ a, b });
    }

    return most;
}

// Each measure may be no more than its bound, nor than any lower bound under which the guard
// still accepts the text: a guard that counts one too few is caught at any size.
void expectTheParserStaysWithinTheBounds (const juce::String& text)
{
    const hw::XmlLimits limits;

    if (! hw::XmlGuard::isSafe (text, limits))
        return;

    const auto parsed = parseOnLargeStack (text);

    if (parsed == nullptr)
        return;

    const auto acceptedWith = [&] (auto field, int value)
    {
        auto lower = limits;
        lower.*field = value;
        return hw::XmlGuard::isSafe (text, lower);
    };

    const auto depth = fuzz::depthOf (*parsed);
    if (depth > limits.depth || (depth > 0 && acceptedWith (&hw::XmlLimits::depth, depth - 1)))
        fail ("elements nested", depth);

    const auto names = fuzz::namesOf (*parsed);
    if (names > limits.names || (names > 0 && acceptedWith (&hw::XmlLimits::names, names - 1)))
        fail ("names", names);

    const auto references = mostReferencesInAValue (text, *parsed);
    if (references > limits.referencesPerValue || (references > 0 && acceptedWith (&hw::XmlLimits::referencesPerValue, references - 1)))
        fail ("references in one value", references);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // As a host's state chunk reaches the guard (its bytes as they are) and as a preset file does
    // (read as text by the framework, which takes UTF-16 and, failing UTF-8, Windows-1252 too).
    const auto verbatim = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
    const auto readAsText = hw::PresetFile::textOf (data, size);

    expectTheParserStaysWithinTheBounds (verbatim);

    if (readAsText != verbatim)
        expectTheParserStaysWithinTheBounds (readAsText);

    return 0;
}
