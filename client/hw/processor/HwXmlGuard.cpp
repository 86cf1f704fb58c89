#include "HwXmlGuard.h"

#include "TextUtf8.h"

#include <string_view>

namespace tallowfen::hw
{

namespace
{

    // The first word of a block written by juce::AudioProcessor::copyXmlToBinary.
    constexpr juce::uint32 binaryXmlMagic = 0x21324356;

    // The parser reads at most this many digits in a numeric character reference.
    constexpr size_t maxDecimalDigits = 12;
    constexpr size_t maxHexDigits = 8;

    // juce::ValueTree::fromXml decodes an attribute of this prefix as a block of the size its
    // value names, whatever the text holds.
    constexpr std::string_view binaryPropertyPrefix = "base64:";

    // Bytes of a code point in UTF-8.
    size_t utf8Bytes (juce::uint64 c) noexcept
    {
        return c < 0x80 ? 1 : c < 0x800 ? 2
                          : c < 0x10000 ? 3
                                        : 4;
    }

    // Walks UTF-8 text the way juce::XmlDocument does, without recursion. Every construct that
    // the parser would read differently from a plain XML reader (or that it recurses on) fails.
    class Scanner
    {
    public:
        Scanner (std::string_view textIn, const XmlLimits& limitsIn)
            : s (textIn), limits (limitsIn), namesLeft (limitsIn.names), copiesLeft ((size_t) limitsIn.valueBytesCopied) {}

        bool run()
        {
            // The parser decodes an overlong form as the character it spells and steps over a
            // character by its lead byte alone: only where every sequence is in its shortest form
            // and complete does it see each delimiter where this scan does.
            if (! text::isWellFormedUtf8 (s) || ! skipProlog())
                return false;

            if (! at ("<"))
                return false;

            int depth = 0;

            for (;;)
            {
                // At the '<' of an opening tag.
                if (++depth > limits.depth)
                    return false;

                bool hasContent = false;

                if (! readTag (hasContent))
                    return false;

                if (! hasContent)
                    --depth;

                // Content of the innermost open element, until a child or a closing tag.
                while (depth > 0)
                {
                    const auto next = readContent();

                    if (next == Content::bad)
                        return false;

                    if (next == Content::child)
                        break;

                    --depth; // Content::close
                }

                if (depth == 0)
                    return true; // the parser stops after the first element too
            }
        }

    private:
        enum class Content
        {
            child,
            close,
            bad
        };

        static bool isSpace (char c) noexcept { return c == ' ' || (c >= 9 && c <= 13); }

        static bool isNameChar (char c) noexcept
        {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                   || c == '_' || c == '-' || c == ':' || c == '.';
        }

        bool at (std::string_view what) const noexcept { return s.substr (pos, what.size()) == what; }

        bool skipPast (std::string_view terminator) noexcept
        {
            const auto end = s.find (terminator, pos);

            if (end == std::string_view::npos)
                return false;

            pos = end + terminator.size();
            return true;
        }

        bool skipSpace() noexcept
        {
            while (pos < s.size() && isSpace (s[pos]))
                ++pos;

            return true;
        }

        // Before the root: white space, comments and processing instructions (the XML
        // declaration). Any other "<!", a document type declaration above all, is refused.
        bool skipProlog() noexcept
        {
            for (;;)
            {
                skipSpace();

                if (at ("<!--"))
                {
                    pos += 4;

                    if (! skipPast ("-->"))
                        return false;
                }
                else if (at ("<?"))
                {
                    pos += 2;

                    if (! skipPast ("?>"))
                        return false;
                }
                else
                {
                    return ! at ("<!");
                }
            }
        }

        // A name the parser interns: an element's tag or an attribute's name.
        bool readInternedName() noexcept
        {
            return --namesLeft >= 0 && readName();
        }

        bool readName() noexcept
        {
            const auto start = pos;

            while (pos < s.size() && isNameChar (s[pos]))
                ++pos;

            return pos > start;
        }

        static bool isAllowedCodePoint (juce::uint64 c) noexcept
        {
            return c > 0 && c <= 0x10ffff && ! (c >= 0xd800 && c <= 0xdfff);
        }

        // At '&': one predefined entity or numeric character reference, which the parser decodes
        // to decodedBytes of UTF-8.
        bool readEntity (size_t& decodedBytes) noexcept
        {
            ++pos;
            decodedBytes = 1;

            // The parser matches these without regard to case.
            for (std::string_view name : { "amp;", "lt;", "gt;", "quot;", "apos;" })
            {
                if (s.size() - pos < name.size())
                    continue;

                bool same = true;

                for (size_t i = 0; i < name.size() && same; ++i)
                    same = juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) (unsigned char) s[pos + i]) == (juce::juce_wchar) name[i];

                if (same)
                {
                    pos += name.size();
                    return true;
                }
            }

            if (! at ("#"))
                return false;

            ++pos;
            const bool hex = at ("x") || at ("X");

            if (hex)
                ++pos;

            juce::uint64 value = 0;
            size_t digits = 0;

            while (pos < s.size() && s[pos] != ';')
            {
                const int d = hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) s[pos])
                                  : (s[pos] >= '0' && s[pos] <= '9' ? s[pos] - '0' : -1);

                if (d < 0 || ++digits > (hex ? maxHexDigits : maxDecimalDigits))
                    return false;

                value = value * (hex ? 16u : 10u) + (juce::uint64) d;
                ++pos;
            }

            if (digits == 0 || pos >= s.size() || ! isAllowedCodePoint (value))
                return false;

            ++pos; // ';'
            decodedBytes = utf8Bytes (value);
            return true;
        }

        // At a quote: the attribute value up to the matching quote.
        bool readQuoted() noexcept
        {
            const char quote = s[pos++];
            int references = 0;
            size_t decoded = 0; // bytes of the value the parser holds so far

            while (pos < s.size())
            {
                const char c = s[pos];

                if (c == quote)
                {
                    ++pos;
                    return true;
                }

                if (c == '&')
                {
                    size_t entityBytes = 0;

                    if (++references > limits.referencesPerValue || decoded > copiesLeft || ! readEntity (entityBytes))
                        return false;

                    copiesLeft -= decoded;
                    decoded += entityBytes;
                }
                else
                {
                    ++pos;
                    ++decoded;
                }
            }

            return false;
        }

        // At the '<' of an opening tag: name and attributes, up to "/>" or ">".
        bool readTag (bool& hasContent) noexcept
        {
            ++pos;

            if (! readInternedName())
                return false;

            for (;;)
            {
                if (! skipSpace())
                    return false;

                if (at ("/>"))
                {
                    pos += 2;
                    hasContent = false;
                    return true;
                }

                if (at (">"))
                {
                    ++pos;
                    hasContent = true;
                    return true;
                }

                const auto name = pos;

                if (! readInternedName() || s.compare (name, binaryPropertyPrefix.size(), binaryPropertyPrefix) == 0
                    || ! skipSpace() || ! at ("="))
                    return false;

                ++pos;

                if (! skipSpace() || ! (at ("\"") || at ("'")) || ! readQuoted())
                    return false;
            }
        }

        // Text, comments, CDATA and processing instructions up to the next child or closing tag.
        Content readContent() noexcept
        {
            while (pos < s.size())
            {
                const char c = s[pos];

                if (c == '&')
                {
                    size_t decodedBytes = 0;

                    if (! readEntity (decodedBytes))
                        return Content::bad;

                    continue;
                }

                if (c != '<')
                {
                    ++pos;
                    continue;
                }

                if (at ("<!--"))
                {
                    pos += 4;

                    if (! skipPast ("-->"))
                        return Content::bad;
                }
                else if (at ("<![CDATA["))
                {
                    pos += 9;

                    if (! skipPast ("]]>"))
                        return Content::bad;
                }
                else if (at ("<?"))
                {
                    // Text after a processing instruction inside an element sends the parser
                    // into an endless loop.
                    return Content::bad;
                }
                else if (at ("</"))
                {
                    pos += 2;

                    if (! readName() || ! skipSpace() || ! at (">"))
                        return Content::bad;

                    ++pos;
                    return Content::close;
                }
                else if (at ("<!"))
                {
                    return Content::bad;
                }
                else
                {
                    return Content::child;
                }
            }

            return Content::bad; // the text ended inside an element
        }

        std::string_view s;
        size_t pos = 0;
        const XmlLimits limits;
        int namesLeft;
        size_t copiesLeft;
    };

} // namespace

bool XmlGuard::isSafe (const juce::String& text, const XmlLimits& limits)
{
    // The parser stops at the first NUL, and so does the scan.
    return Scanner (std::string_view (text.toRawUTF8()), limits).run();
}

std::unique_ptr<juce::XmlElement> XmlGuard::parse (const juce::String& text, const XmlLimits& limits)
{
    if (! isSafe (text, limits))
        return {};

    return juce::parseXML (text);
}

std::unique_ptr<juce::XmlElement> XmlGuard::parseBinary (const void* data, int sizeInBytes, const XmlLimits& limits)
{
    if (data == nullptr || sizeInBytes <= 8
        || juce::ByteOrder::littleEndianInt (data) != binaryXmlMagic)
        return {};

    const auto stringLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (stringLength <= 0)
        return {};

    return parse (juce::String::fromUTF8 (static_cast<const char*> (data) + 8,
                                          juce::jmin (sizeInBytes - 8, stringLength)),
                  limits);
}

XmlGuard::NamesReleased::~NamesReleased()
{
    juce::StringPool::getGlobalPool().garbageCollect();
}

} // namespace tallowfen::hw
