#pragma once

#include "UpdateSignature.h"
#include "UpdateTypes.h"

namespace tallowfen::update
{

/** What a check job works with: its own copies, never the checker's members. */
struct CheckRequest
{
    juce::String address; ///< the manifest's address
    PublicKey key {}; ///< who may sign the manifest
    bool allowLocalHttp = false; ///< see urlAllowed
    juce::String platformKey; ///< "mac-universal" or "win-x64"
    std::optional<Version> osVersion; ///< this computer's system version, when known
    juce::String productKey; ///< this product's key in the manifest
    Version version; ///< this build's version
};

/** The outcome of a check as the message thread receives it. */
struct CheckResult
{
    bool ok = false;
    juce::String errorTitle, errorBody; ///< what went wrong, when not ok
    Verdict verdict; ///< when ok
    juce::StringArray allowedHosts; ///< the manifest's download hosts, when ok
    juce::String platformKey; ///< as requested, when ok
    std::optional<Version> osVersion; ///< as requested, when ok

    /** A failed check titled "Couldn't check for updates". */
    static CheckResult failure (const juce::String& body)
    {
        CheckResult r;
        r.errorTitle = "Couldn't check for updates";
        r.errorBody = body;
        return r;
    }
};

} // namespace tallowfen::update
