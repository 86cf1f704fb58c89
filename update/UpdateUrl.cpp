#include "UpdateUrl.h"

namespace tallowfen::update
{

bool urlAllowed (const juce::String& address, const juce::StringArray& hosts, bool allowLocalHttp)
{
    const auto https = address.startsWith ("https://");
    const auto http = allowLocalHttp && address.startsWith ("http://");

    if (! https && ! http)
        return false;

    const auto authority = address.fromFirstOccurrenceOf ("://", false, false)
                               .upToFirstOccurrenceOf ("/", false, false)
                               .upToFirstOccurrenceOf ("?", false, false)
                               .upToFirstOccurrenceOf ("#", false, false);

    if (authority.isEmpty() || authority.containsAnyOf ("@%\\ ") || address.containsAnyOf ("\r\n\t "))
        return false;

    auto host = authority.toLowerCase();
    juce::String port;

    if (host.containsChar (':'))
    {
        port = host.fromLastOccurrenceOf (":", false, false);
        host = host.upToLastOccurrenceOf (":", false, false);

        if (port.isEmpty() || ! port.containsOnly ("0123456789"))
            return false;
    }

    if (! https)
        return host == "127.0.0.1" || host == "localhost";

    return (port.isEmpty() || port == "443") && host.isNotEmpty() && hosts.contains (host);
}

bool pageAllowed (const juce::String& address, const juce::StringArray& hosts)
{
    if (address.length() > longestPageChars || address.containsAnyOf ("\"'$`;|&<>(){}"))
        return false;

    for (auto p = address.getCharPointer(); ! p.isEmpty(); ++p)
        if (const auto c = *p; c < 0x20 || c == 0x7f || juce::CharacterFunctions::isWhitespace (c))
            return false;

    return urlAllowed (address, hosts, false);
}

} // namespace tallowfen::update
