#pragma once

#include "UpdateChecker.h"
#include "UpdateFolderHandle.h"

namespace tallowfen::update
{

/** What a download job works with: its own copies, never the checker's members. */
struct DownloadRequest
{
    Installer installer; ///< address, size and checksum from the signed manifest
    juce::String productKey; ///< prefix of the folders and the file
    Version version; ///< the release's version
    juce::String platformKey; ///< names the file
    bool allowed = false; ///< the address passed urlAllowed on the message thread
    std::shared_ptr<FolderHandle> folder; ///< the fresh download folder, held open (made when allowed)
    juce::Array<juce::File> ownEarlier; ///< the checker's earlier download folders
    std::function<juce::uint32()> clock; ///< millisecond counter for the progress throttle
};

/** The body of a download job: refuse a disallowed address without any request, clear earlier
    download folders, create the installer file afresh in the folder, stream the installer into
    it reporting progress through the throttle, then check size and checksum through the same
    handle, which goes to the checker with the verdict. A stopped job deletes its folder and
    posts nothing; so does a failed one, which posts its failure. */
UpdateChecker::JobBody makeDownloadJob (DownloadRequest request);

} // namespace tallowfen::update
