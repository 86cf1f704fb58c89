#include "UpdateUrl.h"

#include <locale>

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

    // A host is compared in its ASCII form, with only ASCII letters folded. The C library's
    // folding follows the process's locale, and in a UTF-8 one it turns some non-ASCII capitals
    // into ASCII letters (the Kelvin sign into "k"), while the connection would resolve such a
    // name by the rules for international names, possibly to another host.
    auto ascii = authority.toStdString();
    for (auto& c : ascii)
    {
        const auto byte = static_cast<unsigned char> (c);
        if (byte <= ' ' || byte > '~')
            return false;
        c = std::tolower (c, std::locale::classic());
    }

    auto host = juce::String (ascii);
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
