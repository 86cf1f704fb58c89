#pragma once

#include "UpdateSignature.h"

#include <juce_core/juce_core.h>

namespace tallowfen::update
{

/** The public half of the key that signs this product's update manifests (a build setting; the
    secret half never enters the repository). */
extern const PublicKey kUpdatePublicKey;

/** The update server's host name (a build setting). */
extern const char* const kUpdateHost;

/** The maker's web site, opened when a release names no https download page (a build setting). */
extern const char* const kMakerSite;

/** "https://" + kUpdateHost + "/updates/manifest.json". Any thread. */
juce::String manifestAddress();

/** This build's platform key in the manifest: "mac-universal" on macOS, "win-x64" on Windows.
    Linux builds (development and tests) ask for "linux-x64", which no release lists, and never
    open an installer. */
inline const char* thisPlatformKey() noexcept
{
#if JUCE_MAC
    return "mac-universal";
#elif JUCE_WINDOWS
    return "win-x64";
#else
    return "linux-x64";
#endif
}

} // namespace tallowfen::update
