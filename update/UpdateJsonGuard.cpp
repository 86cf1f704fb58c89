#include "UpdateJsonGuard.h"

#include "TextUtf8.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>

namespace tallowfen::update
{

namespace
{
    constexpr std::string_view largestInt64 = "9223372036854775807";

    bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }

    // The white space of the grammar; the parser also skips vertical tab, form feed and, in some
    // locales, non-ASCII spaces, none of which the guard lets through.
    bool isSpace (char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    bool isCleanUtf8 (const char* chars, size_t size) noexcept
    {
        return size <= (size_t) std::numeric_limits<int>::max() && text::isWellFormedUtf8 (std::string_view (chars, size));
    }

    bool exceedsInt64 (std::string_view digits) noexcept
    {
        return digits.size() > largestInt64.size()
               || (digits.size() == largestInt64.size() && digits > largestInt64);
    }

    // The text the parser gets: the guard's input, or a copy of it with the tokens the guard had
    // to spell otherwise for the parser to read them as the grammar means them.
    class Rewritten
    {
    public:
        explicit Rewritten (std::string_view source) : original (source) {}

        void replace (size_t begin, size_t end, std::string_view replacement)
        {
            copy.append (original.substr (copiedUpTo, begin - copiedUpTo)).append (replacement);
            copiedUpTo = end;
            changed = true;
        }

        std::string text() &&
        {
            if (! changed)
                return std::string (original);

            copy.append (original.substr (copiedUpTo));
            return std::move (copy);
        }

    private:
        std::string_view original;
        std::string copy;
        size_t copiedUpTo = 0;
        bool changed = false;
    };

    size_t endOfDigits (std::string_view s, size_t i) noexcept
    {
        while (i < s.size() && isDigit (s[i]))
            ++i;

        return i;
    }

    // The UTF-16 code unit that the six-character escape at s[at] spells, or -1. Its four hex
    // digits are read with the parser's own function.
    int escapedUnit (std::string_view s, size_t at) noexcept
    {
        if (at > s.size() || s.size() - at < 6 || s[at] != '\\' || s[at + 1] != 'u')
            return -1;

        int unit = 0;

        for (size_t k = 2; k < 6; ++k)
        {
            const auto digit = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) s[at + k]);

            if (digit < 0)
                return -1;

            unit = unit * 16 + digit;
        }

        return unit;
    }

    bool isHighSurrogate (int unit) noexcept { return unit >= 0xd800 && unit <= 0xdbff; }

    bool isLowSurrogate (int unit) noexcept { return unit >= 0xdc00 && unit <= 0xdfff; }

    // The end of the code unit escape at s[at], or no value. The parser makes each such escape one
    // character: an escaped NUL ends its string with an error, and the halves of a surrogate pair
    // become two ill-formed characters. So a pair is handed to it as the UTF-8 of the character it
    // spells, and an escaped NUL or a lone half is refused.
    std::optional<size_t> endOfUnicodeEscape (std::string_view s, size_t at, Rewritten& out)
    {
        const auto unit = escapedUnit (s, at);

        if (unit <= 0 || isLowSurrogate (unit))
            return std::nullopt;

        if (! isHighSurrogate (unit))
            return at + 6;

        const auto low = escapedUnit (s, at + 6);

        if (! isLowSurrogate (low))
            return std::nullopt;

        char bytes[4] {};
        juce::CharPointer_UTF8 (bytes).write ((juce::juce_wchar) (0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00)));
        out.replace (at, at + 12, std::string_view (bytes, sizeof (bytes)));
        return at + 12;
    }

    // The end of the string whose opening quote is at s[begin], or no value. The parser also takes
    // control characters as they stand and reads any other character after a backslash as itself;
    // the grammar allows neither.
    std::optional<size_t> endOfString (std::string_view s, size_t begin, Rewritten& out)
    {
        constexpr std::string_view plainEscapes = "\"\\/bfnrt";

        for (auto i = begin + 1; i < s.size();)
        {
            const auto c = (unsigned char) s[i];

            if (c == '"')
                return i + 1;

            if (c < 0x20)
                return std::nullopt;

            if (c != '\\')
            {
                ++i;
                continue;
            }

            if (i + 1 == s.size())
                return std::nullopt;

            if (s[i + 1] == 'u')
            {
                const auto end = endOfUnicodeEscape (s, i, out);

                if (! end.has_value())
                    return std::nullopt;

                i = *end;
            }
            else if (plainEscapes.find (s[i + 1]) != std::string_view::npos)
                i += 2;
            else
                return std::nullopt;
        }

        return std::nullopt;
    }

    // The end of the number at s[begin], or no value: -? (0 | [1-9][0-9]*) (.[0-9]+)? ([eE][+-]?[0-9]+)?
    // The parser reads anything after "-" as a number, skips spaces there and takes leading zeros;
    // the grammar allows none of that. It accumulates the exponent, plus a count of the mantissa's
    // digits, in a signed 32-bit integer, so a sum beyond that is refused; and an integer beyond 64
    // bits is handed to it as a fractional number.
    std::optional<size_t> endOfNumber (std::string_view s, size_t begin, Rewritten& out)
    {
        const auto intBegin = begin + (s[begin] == '-' ? 1 : 0);
        const auto intEnd = endOfDigits (s, intBegin);

        if (intEnd == intBegin || (s[intBegin] == '0' && intEnd - intBegin > 1))
            return std::nullopt;

        auto i = intEnd;
        auto mantissaDigits = (juce::int64) (intEnd - intBegin);
        auto integer = true;

        if (i < s.size() && s[i] == '.')
        {
            const auto end = endOfDigits (s, i + 1);

            if (end == i + 1)
                return std::nullopt;

            mantissaDigits += (juce::int64) (end - i - 1);
            integer = false;
            i = end;
        }

        if (i < s.size() && (s[i] == 'e' || s[i] == 'E'))
        {
            ++i;

            if (i < s.size() && (s[i] == '+' || s[i] == '-'))
                ++i;

            const auto end = endOfDigits (s, i);

            if (end == i)
                return std::nullopt;

            constexpr auto int32Max = (juce::int64) std::numeric_limits<int>::max();
            juce::int64 exponent = 0;

            for (; i < end; ++i)
                exponent = std::min (exponent * 10 + (s[i] - '0'), int32Max + 1);

            if (exponent + mantissaDigits > int32Max)
                return std::nullopt;

            integer = false;
        }

        if (integer && exceedsInt64 (s.substr (intBegin, intEnd - intBegin)))
            out.replace (intEnd, intEnd, ".0");

        return i;
    }

    std::optional<size_t> endOfLiteral (std::string_view s, size_t begin) noexcept
    {
        for (const std::string_view word : { "true", "false", "null" })
            if (s.substr (begin, word.size()) == word)
                return begin + word.size();

        return std::nullopt;
    }

    // What the grammar allows as the next token.
    enum class Next
    {
        value,
        valueOrClose, // just after "["
        name,
        nameOrClose, // just after "{"
        colon,
        commaOrClose, // after an element or a member
    };

    // Reads the whole text by the grammar of RFC 8259, with the nesting on a stack of its own
    // (never by recursion), counting depth and items as the parser will build them. Returns the
    // text to parse; no value when refused.
    std::optional<std::string> prepare (std::string_view s, int maxItems)
    {
        Rewritten out (s);
        std::array<bool, JsonGuard::maxDepth> inObject {};
        int depth = 0;
        int items = 0;
        auto next = Next::value;
        size_t i = 0;

        for (;;)
        {
            while (i < s.size() && isSpace (s[i]))
                ++i;

            // The parser ignores whatever follows the outermost value; the grammar allows only space.
            if (depth == 0 && next == Next::commaOrClose)
                return i == s.size() ? std::optional<std::string> (std::move (out).text()) : std::nullopt;

            if (i == s.size())
                return std::nullopt;

            const auto c = s[i];

            if (depth > 0 && c == (inObject[(size_t) depth - 1] ? '}' : ']')
                && (next == Next::commaOrClose || next == Next::valueOrClose || next == Next::nameOrClose))
            {
                --depth;
                ++i;
                next = Next::commaOrClose;
                continue;
            }

            std::optional<size_t> end;

            switch (next)
            {
                case Next::commaOrClose:
                    if (c != ',')
                        return std::nullopt;

                    end = i + 1;
                    next = inObject[(size_t) depth - 1] ? Next::name : Next::value;
                    break;

                case Next::colon:
                    if (c != ':')
                        return std::nullopt;

                    end = i + 1;
                    next = Next::value;
                    break;

                case Next::name:
                case Next::nameOrClose:
                    // The parser refuses an empty name (after asserting on it in a debug build).
                    if (c != '"' || (i + 1 < s.size() && s[i + 1] == '"') || ++items > maxItems)
                        return std::nullopt;

                    end = endOfString (s, i, out);
                    next = Next::colon;
                    break;

                case Next::value:
                case Next::valueOrClose:
                    if (depth > 0 && ! inObject[(size_t) depth - 1] && ++items > maxItems)
                        return std::nullopt;

                    if (c == '[' || c == '{')
                    {
                        if (depth == JsonGuard::maxDepth)
                            return std::nullopt;

                        inObject[(size_t) depth++] = c == '{';
                        end = i + 1;
                        next = c == '{' ? Next::nameOrClose : Next::valueOrClose;
                        break;
                    }

                    // The parser takes only an object or an array as the whole text.
                    if (depth == 0)
                        return std::nullopt;

                    if (c == '"')
                        end = endOfString (s, i, out);
                    else if (c == '-' || isDigit (c))
                        end = endOfNumber (s, i, out);
                    else
                        end = endOfLiteral (s, i);

                    next = Next::commaOrClose;
                    break;
            }

            if (! end.has_value())
                return std::nullopt;

            i = *end;
        }
    }
} // namespace

std::optional<juce::String> JsonGuard::utf8Text (const void* data, size_t size)
{
    if (size == 0)
        return juce::String();

    const auto* chars = static_cast<const char*> (data);

    if (! isCleanUtf8 (chars, size))
        return std::nullopt;

    return juce::String::fromUTF8 (chars, (int) size);
}

juce::var JsonGuard::parse (const void* data, size_t size, int maxItems)
{
    const auto* chars = size > 0 ? static_cast<const char*> (data) : "";

    if (! isCleanUtf8 (chars, size))
        return {};

    const auto text = prepare (std::string_view (chars, size), maxItems);

    // The marks on large integers lengthen the text, which must still fit the parser's length type.
    if (! text.has_value() || text->size() > (size_t) std::numeric_limits<int>::max())
        return {};

    juce::var result;

    if (juce::JSON::parse (juce::String::fromUTF8 (text->data(), (int) text->size()), result).failed())
        return {};

    return result;
}

juce::var JsonGuard::parse (const juce::String& text, int maxItems)
{
    const auto* raw = text.toRawUTF8();
    return parse (raw, std::strlen (raw), maxItems);
}

} // namespace tallowfen::update
