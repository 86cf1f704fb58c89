/*
 * Tests that evaluate turns a manifest, product key, own version, platform key and optional system
 * version into a verdict, and that osVersionFromName takes a version out of a system name. Each
 * table row is run through the code and checked on kind, current version, release name and
 * installer size.
 */
#include "UpdateEvaluate.h"
#include "UpdateOsVersion.h"

#include <gtest/gtest.h>

using namespace tallowfen::update;

TEST (Evaluate, DecidesByVersionPlatformAndSystem)
{
    Manifest m;
    auto& r = m.products["Kestrine"];
    r.key = "Kestrine";
    r.name = "TF-RK Bus Comp";
    r.version = *Version::parse ("1.0.2");
    // The fourth field, "10", is what the system version is checked against: 8.1 gives osTooOld,
    // while 10.0.19045 and an unknown system are available.
    r.installers["win-x64"] = { "https://updates.example.com/k.exe", 5, juce::String::repeatedString ("ab", 32), "10" };

    struct Case
    {
        const char* product;
        const char* own;
        const char* platform;
        const char* os; // nullptr: unknown
        int kind;
    };

    // A matching version or a newer own one (1.1 against 1.0.2) is upToDate even on a platform
    // with no installer.
    const Case cases[] = {
        { "Kestrine", "1.0.1", "win-x64", "10", Verdict::available },
        { "Kestrine", "1.0.1", "win-x64", "10.0.19045", Verdict::available },
        { "Kestrine", "1.0.1", "win-x64", nullptr, Verdict::available },
        { "Kestrine", "1.0.1", "win-x64", "8.1", Verdict::osTooOld },
        { "Kestrine", "1.0.1", "mac-universal", "14.2", Verdict::noInstaller },
        { "Kestrine", "1.0.2", "win-x64", "10", Verdict::upToDate },
        { "Kestrine", "1.0.2", "mac-universal", "10", Verdict::upToDate },
        { "Kestrine", "1.1", "win-x64", "10", Verdict::upToDate },
        { "Other", "1.0.1", "win-x64", "10", Verdict::noProduct },
    };

    for (const auto& c : cases)
    {
        // A null os becomes std::nullopt, the unknown system evaluate accepts.
        const auto os = c.os == nullptr ? std::nullopt : Version::parse (c.os);
        const auto v = evaluate (m, c.product, *Version::parse (c.own), c.platform, os);
        const auto label = juce::String (c.product) + " " + c.own + " " + c.platform + " " + (c.os ? c.os : "unknown");
        EXPECT_EQ (v.kind, c.kind) << label;
        EXPECT_EQ (v.current.toString(), Version::parse (c.own)->toString()) << label;

        const auto found = c.kind != Verdict::noProduct;
        EXPECT_EQ (v.release.name, found ? "TF-RK Bus Comp" : "") << label;

        // Only available and osTooOld carry the installer; other verdicts leave its size at 0.
        const auto hasInstaller = c.kind == Verdict::available || c.kind == Verdict::osTooOld;
        EXPECT_EQ (v.installer.size, hasInstaller ? 5 : 0) << label;
    }
}

TEST (Evaluate, ReadsTheSystemVersionFromItsName)
{
    struct Case
    {
        const char* name;
        const char* version; // nullptr: none
    };

    // A trailing letter, no number at all, or 10.16 each give no version.
    const Case cases[] = {
        { "Mac OSX 14.2.1", "14.2.1" },
        { "Mac OSX 10.15.7", "10.15.7" },
        { "Mac OSX 10.16", nullptr }, // what macOS tells programs built with old SDKs
        { "Windows 10", "10" },
        { "Windows 8.1", "8.1" },
        { "Linux", nullptr },
        { "", nullptr },
        { "Mac OSX 14.2.1a", nullptr },
    };

    for (const auto& c : cases)
    {
        const auto v = core_detail::osVersionFromName (c.name);
        EXPECT_EQ (v.has_value(), c.version != nullptr) << c.name;

        // Guarded so a wrong has_value never dereferences an empty optional.
        if (v.has_value() && c.version != nullptr)
            EXPECT_EQ (v->toString(), c.version) << c.name;
    }
}
