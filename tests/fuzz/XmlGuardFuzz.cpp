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
#include <string>
#include <string_view>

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

// What the parser and the framework's value tree do with attributes: the most references in
// one value, the bytes of value the parser has decoded at each reference, summed over the
// document, and the attributes the value tree would decode as binary data of whatever size
// they state.
struct AttributeMeasures
{
    int most = 0;
    juce::int64 copied = 0;
    int binaryProperties = 0;
};

// In a text the guard accepts, every "&" starts a reference and none stands in a name, so with
// each one made "&amp;&" the parser reads the same tree with a "&" before each reference's
// character in a value, whatever the reference spells. The marking reads the text once.
AttributeMeasures measureAttributes (const juce::String& text, const juce::XmlElement& parsed)
{
    std::string marking;
    for (auto* c = text.toRawUTF8(); *c != 0; ++c)
        marking += *c == '&' ? std::string_view ("&amp;&") : std::string_view (c, 1);

    const auto marked = parseOnLargeStack (juce::String::fromUTF8 (marking.data(), (int) marking.size()));

    const auto differs = []
    {
        std::fprintf (stderr, "XmlGuard took a text whose tree changes when its references are marked\n");
        std::abort();
    };

    if (marked == nullptr)
        differs();

    // The framework keeps text as a text element's attribute: text costs it no more than its
    // length, whatever references it holds. Only elements are paired: a mark in text can make
    // text of white space alone, which the parser drops, into text it keeps.
    const auto elementsIn = [] (const juce::XmlElement& parent)
    {
        juce::Array<const juce::XmlElement*> elements;
        for (auto* child : parent.getChildIterator())
            if (! child->isTextElement())
                elements.add (child);
        return elements;
    };

    AttributeMeasures found;
    juce::Array<std::pair<const juce::XmlElement*, const juce::XmlElement*>> open { { &parsed, marked.get() } };

    while (! open.isEmpty())
    {
        const auto [plain, withMarks] = open.removeAndReturn (open.size() - 1);
        const auto plainChildren = elementsIn (*plain), markedChildren = elementsIn (*withMarks);

        if (plain->getTagName() != withMarks->getTagName() || plain->getNumAttributes() != withMarks->getNumAttributes()
            || plainChildren.size() != markedChildren.size())
            differs();

        for (int i = 0; i < plain->getNumAttributes(); ++i)
        {
            if (plain->getAttributeName (i).startsWith ("base64:"))
                ++found.binaryProperties;

            int references = 0;
            juce::int64 decoded = 0;

            for (auto c = withMarks->getAttributeValue (i).getCharPointer(); ! c.isEmpty(); ++c)
            {
                if (*c == '&')
                {
                    ++references;
                    found.copied += decoded;
                    if ((++c).isEmpty()) // the reference's own character follows its mark
                        differs();
                }

                decoded += (juce::int64) juce::CharPointer_UTF8::getBytesRequiredFor (*c);
            }

            if (decoded != (juce::int64) plain->getAttributeValue (i).getNumBytesAsUTF8())
                differs();

            found.most = juce::jmax (found.most, references);
        }

        for (int i = 0; i < plainChildren.size(); ++i)
            open.add ({ plainChildren[i], markedChildren[i] });
    }

    return found;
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

    const auto measured = measureAttributes (text, *parsed);
    if (measured.most > limits.referencesPerValue || (measured.most > 0 && acceptedWith (&hw::XmlLimits::referencesPerValue, measured.most - 1)))
        fail ("references in one value", measured.most);

    // At most the bound, so the count fits an int.
    const auto copied = (int) juce::jmin (measured.copied, (juce::int64) limits.valueBytesCopied + 1);
    if (copied > limits.valueBytesCopied || (copied > 0 && acceptedWith (&hw::XmlLimits::valueBytesCopied, copied - 1)))
        fail ("bytes of value copied for references", copied);

    if (measured.binaryProperties > 0)
        fail ("binary properties", measured.binaryProperties);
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
