#pragma once

#include <juce_core/juce_core.h>

#include <limits>
#include <optional>

namespace tallowfen::update
{

/** A check run on JSON from outside (the manifest's envelope and its payload) before the
    framework's parser sees it. That parser recurses once per nested array or object, so a small
    hostile text can exhaust a thread's stack; it decodes overlong forms (C1 9B is its "["), so
    brackets can hide from a count of the bytes; it steps over multi-byte characters by their
    lead byte alone, so UTF-8 that ends mid-character makes it read past the end of the text; it
    takes time that grows faster than the number of object members; it accumulates integers in
    64 bits without an overflow check, so 18446744073709551617 reads as 1; and it splits lax text
    otherwise than a plain scan would (after "-" it reads whatever follows as a number, so a
    quote or bracket there is never a token to it). So the guard accepts only well-formed UTF-8 as
    the Unicode standard defines it (shortest forms, no surrogates, nothing above U+10FFFF)
    without NUL bytes, holding exactly one object or array by the grammar of RFC 8259 and
    nothing the parser would read otherwise: no empty member name, no escaped NUL, no lone
    escaped surrogate, no exponent beyond what it can add up. It counts depth and items on the
    grammar's tokens, nested no deeper than maxDepth and holding no more items than the caller
    allows; it hands integers beyond 64 bits to the parser as fractional numbers and escaped
    surrogate pairs as the UTF-8 of their character. It never recurses itself. */
class JsonGuard
{
public:
    /** Deepest array and object nesting accepted: far above the manifest's own depth, far below
        what the parser's recursion can survive on a small thread stack. */
    static constexpr int maxDepth = 32;

    /** No bound on the items of a text. */
    static constexpr int anyItems = std::numeric_limits<int>::max();

    /** The text of size bytes when they are well-formed UTF-8 holding no NUL byte; no value
        otherwise. data may be null when size is 0. Any thread. */
    static std::optional<juce::String> utf8Text (const void* data, size_t size);

    /** The parsed object or array of a JSON text that passes the guard and holds at most
        maxItems items (array elements and object members, all levels together); a void var
        when the guard refuses it or the parser fails.
        data may be null when size is 0. Any thread. */
    static juce::var parse (const void* data, size_t size, int maxItems = anyItems);

    /** parse over the text's UTF-8 bytes. Any thread. */
    static juce::var parse (const juce::String& text, int maxItems = anyItems);
};

} // namespace tallowfen::update
