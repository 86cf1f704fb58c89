#pragma once

#include "UpdateVersion.h"

#include <juce_core/juce_core.h>

namespace tallowfen::update
{

/** How long another checker's download folder must stay unchanged before a cleanup may take it:
    well beyond any download, so a folder another plug-in instance is still filling or about to
    open is never pulled away. */
inline constexpr juce::int64 foreignFolderAgeMs = 24 * 60 * 60 * 1000;

/** "Tallowfen Updates" in the temporary folder (which honours TMPDIR on Linux), made when
    missing. Any thread. */
juce::File updatesFolder();

/** A new, created folder for one download in updatesFolder: productKey + "-" + random
    hexadecimal, unique among its siblings. A default juce::File when it could not be made.
    Any thread. */
juce::File makeDownloadFolder (const juce::String& productKey);

/** The installer's file name: productKey + "-" + version + ".pkg" for "mac..." platform keys,
    + ".tar.gz" for "linux..." keys, else + "-Setup.exe". Any thread. */
juce::String installerFileName (const juce::String& productKey, const Version& version, const juce::String& platformKey);

/** The word for the platform's operating system in the card's texts: "macOS", "Linux" or
    "Windows". Any thread. */
juce::String osWord (const juce::String& platformKey);

/** Deletes earlier download folders of productKey (productKey + "-*") directly inside folder:
    those in ownEarlier at once, any other only when neither it nor anything directly inside it
    changed within foreignFolderAgeMs before now. keep is never deleted; a symbolic link is never
    deleted or followed, and the deletion follows none inside a folder. Job thread. */
void cleanDownloadFolders (const juce::File& folder, const juce::String& productKey, const juce::Array<juce::File>& ownEarlier,
                           const juce::File& keep, juce::Time now);

} // namespace tallowfen::update
