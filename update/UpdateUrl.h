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

} // namespace tallowfen::update
