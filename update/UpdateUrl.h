#pragma once

#include <juce_core/juce_core.h>

namespace tallowfen::update
{

/** True when address may be fetched: "https://" (exact case) on port 443 (written or implied)
    with a host listed in hosts (lower case; ASCII letters in the address may be of either
    case), an authority of printable ASCII only, and no user information, percent escapes,
    backslashes or white space that different URL readers could split differently. With
    allowLocalHttp, "http://" to 127.0.0.1 or localhost on any port passes too. Any thread. */
bool urlAllowed (const juce::String& address, const juce::StringArray& hosts, bool allowLocalHttp);

/** The longest download page handed to the browser, in characters: far beyond any real page's
    address, far below what could flood a command line. */
inline constexpr int longestPageChars = 2048;

/** True when a release's download page may be handed to the browser as it stands: it passes
    urlAllowed with hosts (no local http), is at most longestPageChars long, and holds no control
    character, white space, quote, "$", backtick, ";", "|", "&", "<", ">", parenthesis or brace,
    which a command line along the way could read as its own. Percent escapes are neither
    decoded nor refused. Any thread. */
bool pageAllowed (const juce::String& address, const juce::StringArray& hosts);

} // namespace tallowfen::update
