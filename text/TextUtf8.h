#pragma once

#include <string_view>

namespace tallowfen::text
{

/** True when s is well-formed UTF-8 as the Unicode standard defines it (shortest forms only, no
    surrogates, nothing above U+10FFFF, no sequence cut short) and holds no NUL byte. The
    framework's text readers decode an overlong form as the character it spells (C0 BC as "<"),
    step over a character by its lead byte alone and stop at a NUL, so a check that counts
    delimiters byte by byte reads what they read only when this holds. O(size), no allocation;
    any thread. */
bool isWellFormedUtf8 (std::string_view s) noexcept;

} // namespace tallowfen::text
