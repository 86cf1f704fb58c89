#include "UpdateChecker.h"
#include "UpdateUrl.h"

#include <gtest/gtest.h>

using namespace tallowfen::update;

TEST (UrlAllowed, TakesOnlyHttpsToListedHostsOnPort443)
{
    const juce::StringArray hosts { "updates.example.com" };

    struct Case
    {
        const char* address;
        bool allowLocalHttp;
        bool expected;
    };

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
        EXPECT_EQ (urlAllowed (c.address, hosts, c.allowLocalHttp), c.expected)
            << juce::String (c.address).replace ("\r", "<CR>").replace ("\n", "<LF>").replace ("\t", "<TAB>") << " local http "
            << c.allowLocalHttp;
}

TEST (UrlAllowed, ManifestAddressNeedsOnlySchemeAndPortRules)
{
    EXPECT_TRUE (UpdateChecker::urlAllowedForManifest ("https://updates.tallowfen.com/updates/manifest.json", false));
    EXPECT_TRUE (UpdateChecker::urlAllowedForManifest ("https://Updates.Tallowfen.com/updates/manifest.json", false));
    EXPECT_FALSE (UpdateChecker::urlAllowedForManifest ("http://updates.tallowfen.com/updates/manifest.json", false));
    EXPECT_FALSE (UpdateChecker::urlAllowedForManifest ("https://updates.tallowfen.com:8443/updates/manifest.json", false));
    EXPECT_FALSE (UpdateChecker::urlAllowedForManifest ("https://me@updates.tallowfen.com/updates/manifest.json", false));
    EXPECT_TRUE (UpdateChecker::urlAllowedForManifest ("http://127.0.0.1:8080/updates/manifest.json", true));
}
