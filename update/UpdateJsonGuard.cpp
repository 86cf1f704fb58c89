#include "UpdateJsonGuard.h"

#include "TextUtf8.h"

#include <algorithm>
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

    bool isExponentMark (char c) noexcept { return c == 'e' || c == 'E'; }

    // A digit run the parser accumulates as an integer: not the fraction or exponent of a number,
    // and not followed by them (the parser then reads the whole number as fractional anyway).
    bool isIntegerRun (std::string_view s, size_t begin, size_t end) noexcept
    {
        const auto before = begin > 0 ? s[begin - 1] : ' ';
        const auto twoBefore = begin > 1 ? s[begin - 2] : ' ';
        const auto after = end < s.size() ? s[end] : ' ';

        const auto inExponent = isExponentMark (before) || before == '+' || (before == '-' && isExponentMark (twoBefore));
        return before != '.' && ! inExponent && after != '.' && ! isExponentMark (after);
    }

    bool isCleanUtf8 (const char* chars, size_t size) noexcept
    {
        return size <= (size_t) std::numeric_limits<int>::max() && text::isWellFormedUtf8 (std::string_view (chars, size));
    }

    bool exceedsInt64 (std::string_view digits) noexcept
    {
        while (digits.size() > 1 && digits.front() == '0')
            digits.remove_prefix (1);

        return digits.size() > largestInt64.size()
               || (digits.size() == largestInt64.size() && digits > largestInt64);
    }

    // Walks the text the way the parser tokenises it (strings in double or single quotes, with
    // backslash escapes), counting nesting and items outside strings. Returns the text to parse,
    // copied only when an integer had to be marked as fractional; no value when refused.
    std::optional<std::string> prepare (std::string_view s, int maxItems)
    {
        std::string marked;
        size_t copiedUpTo = 0;
        int depth = 0;
        int items = 0;
        char quote = 0;

        for (size_t i = 0; i < s.size();)
        {
            const auto c = s[i];

            if (quote != 0)
            {
                i += (c == '\\') ? 2 : 1;

                if (c == quote)
                    quote = 0;

                continue;
            }

            if (c == '"' || c == '\'')
                quote = c;
            else if (c == '[' || c == '{')
            {
                if (++depth > JsonGuard::maxDepth || ++items > maxItems)
                    return std::nullopt;
            }
            else if (c == ',')
            {
                if (++items > maxItems)
                    return std::nullopt;
            }
            else if (c == ']' || c == '}')
                depth = std::max (0, depth - 1);
            else if (isDigit (c))
            {
                auto end = i;

                while (end < s.size() && isDigit (s[end]))
                    ++end;

                if (isIntegerRun (s, i, end) && exceedsInt64 (s.substr (i, end - i)))
                {
                    marked.append (s.substr (copiedUpTo, end - copiedUpTo)).append (".0");
                    copiedUpTo = end;
                }

                i = end;
                continue;
            }

            ++i;
        }

        if (copiedUpTo == 0)
            return std::string (s);

        marked.append (s.substr (copiedUpTo));
        return marked;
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

    if (! text.has_value())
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
