#include "UpdateFiles.h"

namespace tallowfen::update
{

juce::File updatesFolder()
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("Tallowfen Updates");
}

std::unique_ptr<FolderHandle> openUpdatesFolder()
{
    const auto location = updatesFolder();
    auto temporary = FolderHandle::open (location.getParentDirectory(), FolderHandle::AtLink::follow);

    // In a temporary folder another user owns, or one others may write into without the sticky
    // bit, another user could rename "Tallowfen Updates" aside and plant a tree of their own at
    // its path.
    if (temporary == nullptr || ! temporary->protectsEntries())
        return nullptr;

    // Made private here when missing; found, it must be private already: a folder another user
    // made (or may write in) is theirs to fill and swap.
    auto folder = temporary->makeFolder (location.getFileName());

    if (folder == nullptr)
        folder = temporary->openFolder (location.getFileName());

    return folder != nullptr && folder->isPrivate() ? std::move (folder) : nullptr;
}

std::unique_ptr<FolderHandle> makeDownloadFolder (const juce::String& productKey)
{
    const auto updates = openUpdatesFolder();

    if (updates == nullptr)
        return nullptr;

    const auto name = productKey + "-" + juce::String::toHexString ((juce::uint64) juce::Random().nextInt64());
    auto folder = updates->makeFolder (name);
    return folder != nullptr && folder->isPrivate() ? std::move (folder) : nullptr;
}

void removeDownloadFolder (const juce::File& folder, const juce::String& productKey)
{
    if (! folder.getFileName().startsWith (productKey + "-") || folder.getParentDirectory() != updatesFolder())
        return;

    if (const auto updates = openUpdatesFolder())
        updates->remove (folder.getFileName());
}

juce::String installerFileName (const juce::String& productKey, const Version& version, const juce::String& platformKey)
{
    const auto stem = productKey + "-" + version.toString();

    if (platformKey.startsWith ("mac"))
        return stem + ".pkg";

    if (platformKey.startsWith ("linux"))
        return stem + ".tar.gz";

    return stem + "-Setup.exe";
}

juce::String osWord (const juce::String& platformKey)
{
    if (platformKey.startsWith ("mac"))
        return "macOS";

    if (platformKey.startsWith ("linux"))
        return "Linux";

    return "Windows";
}

void cleanDownloadFolders (const FolderHandle& folder, const juce::String& productKey, const juce::Array<juce::File>& ownEarlier, const juce::File& keep, juce::Time now)
{
    const auto oldest = now - juce::RelativeTime::milliseconds (foreignFolderAgeMs);

    for (const auto& name : folder.entries())
    {
        const auto entry = folder.path.getChildFile (name);

        if (! name.matchesWildcard (productKey + "-*", false) || entry == keep)
            continue;

        // Only a real folder counts, and its age is read from the folder opened now: a link may
        // point anywhere, also at what another program or user keeps there.
        auto download = folder.openFolder (name);
        const bool stale = download != nullptr && (ownEarlier.contains (entry) || download->lastChange() < oldest);

        // Let go first: on Windows nobody, this process included, may delete a held folder.
        download.reset();

        if (stale)
            folder.remove (name);
    }
}

} // namespace tallowfen::update
