/*
 * Turns release text into Version parts, orders two versions and prints them back; parse enforces
 * the limits, so compare and toString only meet short, non-negative parts.
 */
#include "UpdateVersion.h"

namespace tallowfen::update
{

namespace
{
    constexpr int maxParts = 4;
    constexpr int maxDigitsPerPart = 6;
} // namespace

std::optional<Version> Version::parse (const juce::String& text)
{
    auto t = text.trim();

    if (t.startsWithIgnoreCase ("v"))
        t = t.substring (1);

    // Refusing leading, trailing and doubled dots leaves every token below as non-empty digits;
    // "1..2" fails here.
    if (t.isEmpty() || ! t.containsOnly ("0123456789.") || t.startsWithChar ('.') || t.endsWithChar ('.')
        || t.contains (".."))
        return std::nullopt;

    const auto pieces = juce::StringArray::fromTokens (t, ".", "");

    if (pieces.size() > maxParts)
        return std::nullopt;

    Version v;

    for (const auto& piece : pieces)
    {
        // Six digits keep getIntValue within int, so 999999 is the largest part.
        if (piece.length() > maxDigitsPerPart)
            return std::nullopt;

        v.parts.push_back (piece.getIntValue());
    }

    return v;
}

int Version::compare (const Version& other) const noexcept
{
    const auto n = std::max (parts.size(), other.parts.size());

    for (size_t i = 0; i < n; ++i)
    {
        // Missing parts count as 0, so 1.0 equals 1.0.0 and 1.2 is older than 1.2.1.
        const auto a = i < parts.size() ? parts[i] : 0;
        const auto b = i < other.parts.size() ? other.parts[i] : 0;

        if (a != b)
            return a < b ? -1 : 1;
    }

    return 0;
}

juce::String Version::toString() const
{
    juce::StringArray texts;

    for (auto p : parts)
        texts.add (juce::String (p));

    return texts.joinIntoString (".");
}

} // namespace tallowfen::update
