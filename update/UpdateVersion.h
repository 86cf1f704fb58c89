#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace tallowfen::update
{

/** A dotted release number such as 1.0.1, compared part by part with missing parts read as 0. */
class Version
{
public:
    /** Reads " v1.2 " or "1.0.1": one optional leading v or V, 1 to 4 dot-separated decimal parts
        of at most 6 digits each. No value for anything else. Any thread. */
    static std::optional<Version> parse (const juce::String& text);

    /** -1, 0 or 1 as this is older than, equal to or newer than other. Any thread. */
    int compare (const Version& other) const noexcept;

    /** The parts joined with "." ("1.0.1"); empty text for an empty version. Any thread. */
    juce::String toString() const;

    /** The parts, most significant first; 1 to 4 entries of 0 to 999999 when made by parse. */
    std::vector<int> parts;
};

} // namespace tallowfen::update
