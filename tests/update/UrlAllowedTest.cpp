#include "UpdateChecker.h"
#include "UpdateUrl.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

using namespace tallowfen::update;

namespace
{
struct Case
{
    const char* address; // UTF-8
    bool allowLocalHttp;
    bool expected;
};
} // namespace

TEST (UrlAllowed, TakesOnlyHttpsToListedHostsOnPort443)
{
    const juce::StringArray hosts { "updates.example.com" };

    const Case cases[] = {
        { "https://updates.example.com/k.exe", false, true },
        { "https://updates.example.com:443/k.exe", false, true },
        { "https://UPDATES.Example.com/k.exe", false, true },
        { "https://updates.example.com?x", false, true },
        { "https://updates.example.com#x", false, true },
        { "https://updates.example.com", false, true },
        { "https://updates.example.com:8443/k.exe", false, false },
        { "https://updates.example.com:0443/k.exe", false, false },
        { "https://updates.example.com:/k.exe", false, false },
        { "https://updates.example.com:44a/k.exe", false, false },
        { "https://user@updates.example.com/k.exe", false, false },
        { "https://updates%2Eexample.com/k.exe", false, false },
        { "https://updates.example.com\\@evil.example.com/k.exe", false, false },
        { "https://updates.example.com /k.exe", false, false },
        { "https://updates.example.com/k .exe", false, false },
        { "https://updates.example.com/k\t.exe", false, false },
        { "https://updates.example.com/k\r.exe", false, false },
        { "https://updates.example.com/k\n.exe", false, false },
        { "HTTPS://updates.example.com/k.exe", false, false },
        { "https://evil.example.com/k.exe", false, false },
        { "https://updates.example.com.evil.example.com/k.exe", false, false },
        // Look-alikes: only the listed name itself passes, not a name that ends with it, a
        // sub-domain, the absolute form with its trailing dot or a name of look-alike letters.
        { "https://evilupdates.example.com/k.exe", false, false },
        { "https://x.updates.example.com/k.exe", false, false },
        { "https://.updates.example.com/k.exe", false, false },
        { "https://updates.example.com./k.exe", false, false },
        { "https://updates.example.com.:443/k.exe", false, false },
        { "https://xn--updtes-5nf.example.com/k.exe", false, false },
        { "https://upd\xd0\xb0tes.example.com/k.exe", false, false },
        { "https://updates.example.com@evil.net/k.exe", false, false },
        { "https://updates.example.com:443@evil.net/k.exe", false, false },
        { "https:///k.exe", false, false },
        { "https://:443/k.exe", false, false },
        { "http://updates.example.com/k.exe", false, false },
        { "http://updates.example.com/k.exe", true, false },
        { "http://127.0.0.1:8080/", false, false },
        { "http://127.0.0.1:8080/", true, true },
        { "http://localhost/x", true, true },
        { "ftp://updates.example.com/k.exe", true, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (urlAllowed (juce::String::fromUTF8 (c.address), hosts, c.allowLocalHttp), c.expected)
            << juce::String::fromUTF8 (c.address).replace ("\r", "<CR>").replace ("\n", "<LF>").replace ("\t", "<TAB>") << " local http "
            << c.allowLocalHttp;
}

TEST (UrlAllowed, FoldsOnlyAsciiLettersWhateverTheLocale)
{
    // A host application may run in a UTF-8 locale, where the C library lowers some non-ASCII
    // capitals (the Kelvin sign, the dotted capital I) to ASCII letters. Such a name is not the
    // listed one: international names are resolved by other rules, to other hosts.
    const auto* const previous = std::setlocale (LC_CTYPE, nullptr);
    const std::string kept = previous != nullptr ? previous : "C";
    ASSERT_NE (std::setlocale (LC_CTYPE, "C.UTF-8"), nullptr);

    const juce::StringArray hosts { "kit.example.com" };
    const std::pair<const char*, bool> cases[] = {
        { "https://kit.example.com/k.exe", true },
        { "https://KIT.Example.COM/k.exe", true },
        { "https://\xe2\x84\xaait.example.com/k.exe", false },
        { "https://k\xc4\xb0t.example.com/k.exe", false },
        { "https://k\xc4\xb1t.example.com/k.exe", false },
    };

    for (const auto& [address, expected] : cases)
        EXPECT_EQ (urlAllowed (juce::String::fromUTF8 (address), hosts, false), expected) << address;

    std::setlocale (LC_CTYPE, kept.c_str());
}

TEST (UrlAllowed, ManifestAddressNeedsOnlySchemeAndPortRules)
{
    const Case cases[] = {
        { "https://updates.tallowfen.com/updates/manifest.json", false, true },
        { "https://Updates.Tallowfen.com/updates/manifest.json", false, true },
        { "http://updates.tallowfen.com/updates/manifest.json", false, false },
        { "https://updates.tallowfen.com:8443/updates/manifest.json", false, false },
        { "https://me@updates.tallowfen.com/updates/manifest.json", false, false },
        { "http://127.0.0.1:8080/updates/manifest.json", true, true },
        // The address is the build's own setting, so its host is not judged; what is judged is
        // that the fetch reaches the host the address seems to name, not one hidden behind it.
        { "https://updates.tallowfen.com@evil.net/updates/manifest.json", false, false },
        { "https://updates.tallowfen.com:443@evil.net/updates/manifest.json", false, false },
        { "https://updates.tallowfen.com%40evil.net/updates/manifest.json", false, false },
        { "https://updates.tallowfen.com\\@evil.net/updates/manifest.json", false, false },
        { "https://updates.tallowf\xd0\xb5n.com/updates/manifest.json", false, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (UpdateChecker::urlAllowedForManifest (juce::String::fromUTF8 (c.address), c.allowLocalHttp), c.expected)
            << c.address << " local http " << c.allowLocalHttp;
}
