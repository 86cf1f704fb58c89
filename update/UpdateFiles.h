#pragma once

#include "UpdateFolderHandle.h"
#include "UpdateVersion.h"

#include <juce_core/juce_core.h>

namespace tallowfen::update
{

/** How long another checker's download folder must stay unchanged before a cleanup may take it:
    well beyond any download, so a folder another plug-in instance is still filling or about to
    open is never pulled away. */
inline constexpr juce::int64 foreignFolderAgeMs = 24 * 60 * 60 * 1000;

/** Where the updates folder lies: "Tallowfen Updates" in the temporary folder (which honours
    TMPDIR on Linux). Nothing is made. Any thread. */
juce::File updatesFolder();

/** The updates folder, made (mode 0700) when missing, opened without following a link. Null
    when it cannot be used: a link, not a folder, or not this user's own and private (on Linux
    the temporary folder is shared, so another user may have made it first), or in a temporary
    folder another user owns, or one that others may write into without the sticky bit. Any
    thread. */
std::unique_ptr<FolderHandle> openUpdatesFolder();

/** A new, private folder for one download, opened, in the usable updates folder: productKey +
    "-" + random hexadecimal, made afresh (an existing name is never taken over). Null when it
    could not be made. Any thread. */
std::unique_ptr<FolderHandle> makeDownloadFolder (const juce::String& productKey);

/** Deletes folder (one of productKey's download folders directly inside the usable updates
    folder, whatever else its path names) with everything in it, following no link. Any thread. */
void removeDownloadFolder (const juce::File& folder, const juce::String& productKey);

/** The installer's file name: productKey + "-" + version + ".pkg" for "mac..." platform keys,
    + ".tar.gz" for "linux..." keys, else + "-Setup.exe". Any thread. */
juce::String installerFileName (const juce::String& productKey, const Version& version, const juce::String& platformKey);

/** The word for the platform's operating system in the card's texts: "macOS", "Linux" or
    "Windows". Any thread. */
juce::String osWord (const juce::String& platformKey);

/** Deletes earlier download folders of productKey (productKey + "-*") directly inside folder:
    those in ownEarlier at once, any other only when neither it nor anything directly inside it
    changed within foreignFolderAgeMs before now. keep is never deleted; a link is never
    followed, only deleted itself, also inside a folder (FolderHandle::remove). Job thread. */
void cleanDownloadFolders (const FolderHandle& folder, const juce::String& productKey, const juce::Array<juce::File>& ownEarlier, const juce::File& keep, juce::Time now);

} // namespace tallowfen::update
