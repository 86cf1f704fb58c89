#pragma once

#include "UpdateVersion.h"

#include <map>

namespace tallowfen::update
{

/** One platform's installer of a release, as the signed manifest names it. */
struct Installer
{
    juce::String url; ///< download address; passed urlAllowed when read
    juce::int64 size {}; ///< bytes, 1 to 4294967296 when read
    juce::String sha256; ///< 64 lower-case hexadecimal digits when read
    juce::String min_os; ///< empty, or text that parses as a Version (kept as written)
};

/** One product's entry in the manifest. */
struct Release
{
    juce::String key; ///< the product's key under "products"
    juce::String name; ///< shown to the user; never empty when read
    juce::String notes; ///< release notes; may be empty
    juce::String page; ///< download page: empty or "https://..."
    Version version;
    std::map<juce::String, Installer> installers; ///< by platform key
};

/** What a verified manifest holds. */
struct Manifest
{
    juce::String issued; ///< the "issued" value as text; never interpreted
    juce::StringArray allowedHosts; ///< lower-case host names installers may come from
    std::map<juce::String, Release> products; ///< by product key
};

/** Why a manifest was refused. */
enum class Refusal
{
    none = 0,
    notManifest = 1,
    notSigned = 2,
    badSignature = 3,
    badContent = 4
};

/** The outcome of reading a manifest. */
struct Opened
{
    Refusal refusal = Refusal::none;
    juce::String reason; ///< lower-case fragment; empty exactly when refusal is none
    Manifest manifest; ///< meaningful only when refusal is none
};

/** The outcome of comparing a manifest with this build. */
struct Verdict
{
    enum Kind
    {
        upToDate = 0,
        available = 1,
        noProduct = 2,
        noInstaller = 3,
        osTooOld = 4
    };

    int kind = noProduct;
    Version current; ///< this build's version
    Release release; ///< the product's entry, when one was found
    Installer installer; ///< this platform's entry, when one was found
};

} // namespace tallowfen::update
