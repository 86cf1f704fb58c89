#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace tallowfen::update
{

/** A check run on JSON from outside (the manifest's envelope and its payload) before the
    framework's parser sees it. That parser recurses once per nested array or object, so a small
    hostile text can exhaust a thread's stack; it steps over multi-byte characters by their lead
    byte alone, so UTF-8 that ends mid-character makes it read past the end of the text; and it
    accumulates integers in 64 bits without an overflow check, so 18446744073709551617 reads as
    1. The guard accepts only well-formed UTF-8 without NUL bytes, nested no deeper than
    maxDepth outside strings, and hands integers beyond 64 bits to the parser as fractional
    numbers. It never recurses itself. */
class JsonGuard
{
public:
    /** Deepest array and object nesting accepted: far above the manifest's own depth, far below
        what the parser's recursion can survive on a small thread stack. */
    static constexpr int maxDepth = 32;

    /** The text of size bytes when they are well-formed UTF-8 holding no NUL byte; no value
        otherwise. data may be null when size is 0. Any thread. */
    static std::optional<juce::String> utf8Text (const void* data, size_t size);

    /** The parsed object or array of a JSON text that passes the guard; a void var when the guard
        refuses it or the parser fails. data may be null when size is 0. Any thread. */
    static juce::var parse (const void* data, size_t size);

    /** parse over the text's UTF-8 bytes. Any thread. */
    static juce::var parse (const juce::String& text);
};

} // namespace tallowfen::update
