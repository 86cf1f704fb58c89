/*
 * Tests the guard that screens XML state text before the framework's parser reads it, and the
 * parse helpers built on it. isSafe checks a string against XmlLimits for nesting depth, interned
 * names, references per attribute value and bytes copied for those references. It also refuses
 * malformed text, broken or overlong UTF-8, document type declarations and attributes the value
 * tree decodes as binary. The deep and overlong cases show that parse and parseBinary give null
 * where the guard refuses. Cases come from framework output, literal tables and shapes generated
 * at and one past each bound.
 */
#include "CostlyXml.h"
#include "HwXmlGuard.h"
#include "OverlongXml.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using tallowfen::hw::XmlGuard;
using tallowfen::hw::XmlLimits;

namespace
{

// Builds depth levels of a opening tag, then as many closing tags. Each level costs seven bytes,
// three to open and four to close, hence the reserve.
juce::String nested (int depth)
{
    std::string text;
    text.reserve ((size_t) depth * 7);

    for (int i = 0; i < depth; ++i)
        text += "<a>";

    for (int i = 0; i < depth; ++i)
        text += "</a>";

    return juce::String (text);
}

// The bytes as they are, broken UTF-8 included, as a host's state block reaches the reader.
juce::String verbatim (const char* bytes)
{
    // strlen stops at the first zero byte, so no case may contain one.
    return juce::String::fromUTF8 (bytes, (int) std::strlen (bytes));
}

} // namespace

TEST (XmlGuard, AcceptsWhatTheFrameworkWrites)
{
    // The tree holds escapes, a tab and a newline in an attribute, nested children and two-byte
    // UTF-8 text. The guard must accept what the framework's own writer emits, and parse must
    // round-trip it.
    juce::XmlElement root ("Kestrine");
    root.setAttribute ("program", 0);
    root.setAttribute ("presetName", "Drums & \"Bus\" <2>\n\ttab");
    auto* p = root.createNewChildElement ("PARAM");
    p->setAttribute ("id", "threshold");
    p->setAttribute ("value", -12.5);
    root.createNewChildElement ("MIDI_MAPPINGS")->createNewChildElement ("MAP")->setAttribute ("cc", 7);
    root.addTextElement (juce::String::fromUTF8 ("gr\xc3\xbc\xc3\x9f & <tags>"));

    const auto text = root.toString();
    ASSERT_TRUE (XmlGuard::isSafe (text));
    auto parsed = XmlGuard::parse (text);
    ASSERT_NE (parsed, nullptr);
    EXPECT_TRUE (parsed->isEquivalentTo (&root, false));
}

TEST (XmlGuard, AcceptsAndRefusesByTable)
{
    struct Case
    {
        const char* text;
        bool safe;
    };
    // A prolog declaration is accepted, but a processing instruction inside the root is not. Text
    // after the root is accepted, yet a broken UTF-8 byte after it is still refused. A comment
    // between attributes, any DOCTYPE, unknown entities, &#0;, a surrogate and an oversized
    // reference are all refused. Uppercase &LT; is accepted.
    const Case cases[] = {
        { "<a/>", true },
        { "  <?xml version=\"1.0\"?>\n<!-- c --><a x='1' y = \"2\" >t&amp;&LT;&#65;&#x1F600;</a >", true },
        { "<a><![CDATA[<b><b><b>]]><!-- <d> --></a>", true },
        { "<a><?pi?>text</a>", false },
        { "<a><b/></a> trailing text the parser never reads <", true },
        { "<a x=\"1\" <!-- between attributes --> y=\"2\"/>", false },
        { "", false },
        { "   ", false },
        { "text", false },
        { "<a>", false },
        { "<a><b></a>", false },
        { "<!DOCTYPE a [<!ENTITY e \"&xe;\">]><a>&e;</a>", false },
        { "<!-- x --><!DOCTYPE a><a/>", false },
        { "<a>&unknown;</a>", false },
        { "<a>&#;</a>", false },
        { "<a>&#0;</a>", false },
        { "<a>&#xD800;</a>", false },
        { "<a>&#1234567890123;</a>", false },
        { "<a x=\"&bad\"/>", false },
        { "<a \"q\"><b/></a>", false },
        { "<a x=y/>", false },
        { "<a x/>", false },
        { "< a/>", false },
        { "<a><!-- open</a>", false },
        { "<a><![CDATA[ open</a>", false },
        { "<a><!ELEMENT></a>", false },
        { "<a x=\"unterminated/>", false },
        { "<a>\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\x9b</a>", true },
        { "<a>\xf0<!-- <b><b><b> --></a>", false },
        { "<a x=\"\xe2\"/>", false },
        { "<a>\x80</a>", false },
        { "<a>\xf8\x80\x80\x80\x80</a>", false },
        { "<a/>\xe2", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (XmlGuard::isSafe (verbatim (c.text)), c.safe) << c.text;
}

// The parser decodes an overlong form as the character it spells, so each of these is a
// delimiter to it wherever a byte-wise reader sees text or an attribute's value.
TEST (XmlGuard, RefusesOverlongFormsThatTheParserDecodes)
{
    for (const char c : std::string ("<>\"'=/!?&;[]-"))
    {
        // For '<' (0x3C) the forms below are C0 BC, E0 80 BC and F0 80 80 BC: the top two bits go
        // into high and the low six into low.
        const auto high = (char) (0x80 | ((unsigned char) c >> 6)), low = (char) (0x80 | (c & 0x3f));
        const std::string forms[] = { { (char) (0xc0 | ((unsigned char) c >> 6)), low },
                                      { '\xe0', high, low },
                                      { '\xf0', '\x80', high, low } };

        for (const auto& form : forms)
        {
            SCOPED_TRACE (testing::Message() << c << " in " << form.size() << " bytes");
            // Confirms the framework's own UTF-8 reader decodes each form to the delimiter, so the
            // refusal below is needed.
            ASSERT_EQ (*juce::CharPointer_UTF8 (form.c_str()), (juce::juce_wchar) c);
            EXPECT_FALSE (XmlGuard::isSafe (verbatim (("<a>" + form + "</a>").c_str())));
            EXPECT_FALSE (XmlGuard::isSafe (verbatim (("<a x=\"" + form + "\"/>").c_str())));
        }
    }

    // Generated shapes must be refused by parse itself, not only by isSafe.
    for (const auto& shape : tallowfen::test::overlongXmlShapes ("a"))
        EXPECT_EQ (XmlGuard::parse (verbatim (shape.text.c_str())), nullptr) << shape.name;
}

TEST (XmlGuard, BoundsNestingDepth)
{
    // The default depth is accepted exactly and one more level refused; an explicit limit of 3
    // behaves the same way.
    EXPECT_TRUE (XmlGuard::isSafe (nested (XmlLimits {}.depth)));
    EXPECT_FALSE (XmlGuard::isSafe (nested (XmlLimits {}.depth + 1)));
    EXPECT_TRUE (XmlGuard::isSafe (nested (3), { 3 }));
    EXPECT_FALSE (XmlGuard::isSafe (nested (4), { 3 }));

    // Self-closing and closed siblings do not add depth.
    std::string wide ("<a>");
    for (int i = 0; i < 300; ++i)
        wide += "<b x=\"1\"/><c></c>";
    wide += "</a>";
    // A limit of 2 holds the root and one child level, so 600 siblings pass.
    EXPECT_TRUE (XmlGuard::isSafe (juce::String (wide), { 2 }));

    // Deep enough to overflow the parser's stack; the guard must refuse it without recursing.
    const auto deep = nested (300000);
    // parse must return null too, so it runs the check before the text reaches the parser.
    EXPECT_FALSE (XmlGuard::isSafe (deep));
    EXPECT_EQ (XmlGuard::parse (deep), nullptr);
}

// The parser interns every element and attribute name it reads in one sorted pool, and copies an
// attribute's whole value at each reference in it: only those count, and only as it reads them.
TEST (XmlGuard, BoundsTheNamesItInternsAndTheReferencesInOneValue)
{
    constexpr int names = 4, references = 3;
    // Only the name and reference counts are lowered; the byte-copy bound keeps its default.
    const XmlLimits small { XmlLimits {}.depth, names, references };

    struct Case
    {
        const char* name;
        const char* text;
        bool safe;
    };
    // Worked counts: in the repeated-name case, a is read five times and fails at four, since
    // repeats count. In the four-references case, &amp;, &LT;, &#38; and &#x26; are four
    // references against a bound of three.
    const Case cases[] = {
        { "four names in one tag", "<a b='' c=''d=''/>", true },
        { "five names in one tag", "<a b='' c=''d='' e=''/>", false },
        { "four names over the document", "<a b=''><c/>text<d></d></a>", true },
        { "five names over the document", "<a b=''><c/><d></d><e/></a>", false },
        { "the same name again counts", "<a a='' a=''><a/><a/></a>", false },
        { "closing tags, declaration and comments intern nothing", "<?xml version='1.0'?><!-- <x y=''/> --><a><b><c></c></b></a>", true },
        { "names after the root are never read", "<a/><b c='' d='' e='' f=''/>", true },
        { "three references in a value", "<a b='&lt;&#60;&#x3c;'/>", true },
        { "four references in a value", "<a b='&amp;x&LT;y&#38;&#x26;'/>", false },
        { "three references in each of two values", "<a b='&lt;&lt;&lt;' c=\"&quot;&apos;&gt;\"/>", true },
        { "references in text are read at no cost", "<a>&lt;&lt;&lt;&lt;&lt;&lt;&lt;&lt;<![CDATA[&&&&]]></a>", true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (XmlGuard::isSafe (c.text, small), c.safe) << c.name;

    // The bounds in force, at and one past each.
    const XmlLimits limits;
    const auto tagWithNames = [] (int count)
    {
        juce::String text ("<a");
        // With the element name a, count - 1 attributes make count names in all.
        for (int i = 1; i < count; ++i)
            text << " " << tallowfen::test::nameSortingFirst (i, count) << "=''";
        return text + "/>";
    };
    EXPECT_TRUE (XmlGuard::isSafe (tagWithNames (limits.names)));
    EXPECT_FALSE (XmlGuard::isSafe (tagWithNames (limits.names + 1)));

    const auto valueWithReferences = [] (int count)
    { return "<a b='" + juce::String::repeatedString ("&#8220;", count) + "'/>"; };
    EXPECT_TRUE (XmlGuard::isSafe (valueWithReferences (limits.referencesPerValue)));
    EXPECT_TRUE (XmlGuard::isSafe ("<a b='" + juce::String::repeatedString ("&#x10FFFF;", limits.referencesPerValue) + "'/>"))
        << "as many references as a value may hold copy no more than a document may";
    EXPECT_FALSE (XmlGuard::isSafe (valueWithReferences (limits.referencesPerValue + 1)));

    // Every shape the other tests hand to the readers, as the framework writes it.
    for (const auto& shape : tallowfen::test::refusedXmlShapes (juce::XmlElement ("a")))
        EXPECT_FALSE (XmlGuard::isSafe (shape.xml.toString())) << shape.name;
}

// At each reference in an attribute value the parser copies the value it has decoded so far;
// over a whole document those copies are bounded, counted in the bytes the parser holds.
TEST (XmlGuard, BoundsTheBytesCopiedForReferencesInValues)
{
    struct Case
    {
        const char* name;
        const char* text;
        int copied; // the count, worked out by hand
    };
    // Worked sums: in xxxx&lt;xxxx&lt; the first reference copies the 4 bytes before it, and the
    // second copies 4 + 1 + 4 = 9. Each euro sign adds 3 bytes, so four references copy 0, 3, 6
    // and 9.
    const Case cases[] = {
        { "plain bytes before each reference", "<a b='xxxx&lt;xxxx&lt;'/>", 4 + 9 },
        { "references decode to their bytes", "<a b='&#x20AC;&#x20AC;&#x20AC;&#x20AC;'/>", 0 + 3 + 6 + 9 },
        { "a four-byte character", "<a b='&#x10FFFF;&amp;&AMP;'/>", 0 + 4 + 5 },
        { "multi-byte text counts its bytes", "<a b='\xc3\xa9\xc3\xa9&quot;'/>", 4 },
        { "values add up over the document", "<a b='xxxxx&lt;'><c d='xxxxx&apos;'/></a>", 5 + 5 },
        { "each value starts from nothing", "<a b='xxxxx' c='&lt;'/>", 0 },
    };

    for (const auto& c : cases)
    {
        XmlLimits limits;
        limits.valueBytesCopied = c.copied;
        const auto text = juce::String::fromUTF8 (c.text);
        EXPECT_TRUE (XmlGuard::isSafe (text, limits)) << c.name;
        // The framework must also parse every case, so each count describes text the parser really
        // reads.
        EXPECT_NE (juce::parseXML (text), nullptr) << c.name;
        if (c.copied > 0)
        {
            // One byte less must fail, which pins each count exactly rather than as an upper
            // bound.
            --limits.valueBytesCopied;
            EXPECT_FALSE (XmlGuard::isSafe (text, limits)) << c.name;
        }
    }

    EXPECT_TRUE (XmlGuard::isSafe ("<a>xxxxxxxxxxxxxxxxxxxx&lt;&lt;<b/>xxxxxxxxxx&lt;</a>", { 32, 1024, 1024, 0 }))
        << "references in text are read through a growing stream and copy nothing";

    // The bound in force, at and one past it.
    const auto valueOfLength = [] (int bytes)
    { return "<a b='" + juce::String::repeatedString ("x", bytes) + "&lt;'/>"; };
    // bytes plain characters followed by one reference copy exactly bytes, so the default bound is
    // reached here and exceeded by one below.
    EXPECT_TRUE (XmlGuard::isSafe (valueOfLength (XmlLimits {}.valueBytesCopied)));
    EXPECT_FALSE (XmlGuard::isSafe (valueOfLength (XmlLimits {}.valueBytesCopied + 1)));
}

// The framework's value tree decodes an attribute named "base64:..." as a block of the size its
// value states, whatever the text holds; nothing else of that spelling is special.
TEST (XmlGuard, RefusesAttributesTheValueTreeDecodesAsBinary)
{
    struct Case
    {
        const char* name;
        const char* text;
        bool safe;
    };
    // Only an attribute name starting with base64:, in that exact case, is refused. The wrapping
    // size, the plain size and the bare prefix are all refused alike.
    const Case cases[] = {
        { "a size that wraps", "<a base64:b='-1.'/>", false },
        { "a plain size", "<a><b c='1' base64:d='4.AAAA'/></a>", false },
        { "the prefix alone", "<a base64:='x'/>", false },
        { "the prefix is not at the start", "<a xbase64:b='-1.'/>", true },
        { "another case is plain text to the value tree", "<a Base64:b='-1.'/>", true },
        { "an element of that name", "<base64:a/>", true },
        { "a value of that spelling", "<a b='base64:-1.'/>", true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (XmlGuard::isSafe (c.text), c.safe) << c.name;
}

TEST (XmlGuard, ReadsBinaryStateBlocks)
{
    juce::XmlElement root ("Kestrine");
    root.createNewChildElement ("PARAM")->setAttribute ("id", "mix");

    juce::MemoryBlock block;
    // copyXmlToBinary writes the framework's binary state layout, so parseBinary is shown to
    // accept a real state block.
    juce::AudioProcessor::copyXmlToBinary (root, block);
    auto parsed = XmlGuard::parseBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (parsed, nullptr);
    EXPECT_TRUE (parsed->isEquivalentTo (&root, false));

    // Truncated, foreign or deep blocks give nothing.
    EXPECT_EQ (XmlGuard::parseBinary (block.getData(), 8), nullptr);
    // Eight bytes hold only the header's two ints and none of the announced text. A null pointer
    // with size 0, and text with no header, must also give null.
    EXPECT_EQ (XmlGuard::parseBinary (nullptr, 0), nullptr);
    const char foreign[] = "not a state block at all";
    EXPECT_EQ (XmlGuard::parseBinary (foreign, (int) sizeof (foreign)), nullptr);

    juce::MemoryOutputStream deep;
    const auto text = nested (100000);
    // The header is written by hand in the same layout, a marker int then the UTF-8 byte count, so
    // only the text's depth can cause the refusal.
    deep.writeInt (0x21324356);
    deep.writeInt ((int) text.getNumBytesAsUTF8());
    deep << text;
    EXPECT_EQ (XmlGuard::parseBinary (deep.getData(), (int) deep.getDataSize()), nullptr);
}
