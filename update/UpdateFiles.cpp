#include "UpdateFiles.h"

namespace tallowfen::update
{

namespace
{
    // The newest change of a folder and of what lies directly inside it: a download in progress
    // touches its file, not the folder.
    juce::Time lastChange (const juce::File& folder)
    {
        auto newest = folder.getLastModificationTime();

        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
            newest = juce::jmax (newest, entry.getModificationTime());

        return newest;
    }
} // namespace

juce::File updatesFolder()
{
    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("Tallowfen Updates");
    folder.createDirectory();
    return folder;
}

juce::File makeDownloadFolder (const juce::String& productKey)
{
    const auto name = productKey + "-" + juce::String::toHexString ((juce::uint64) juce::Random().nextInt64());
    const auto folder = updatesFolder().getNonexistentChildFile (name, {}, false);
    return folder.createDirectory() ? folder : juce::File();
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

void cleanDownloadFolders (const juce::File& folder, const juce::String& productKey, const juce::Array<juce::File>& ownEarlier,
                           const juce::File& keep, juce::Time now)
{
    const auto oldest = now - juce::RelativeTime::milliseconds (foreignFolderAgeMs);

    for (const auto& entry : folder.findChildFiles (juce::File::findDirectories, false, productKey + "-*"))
    {
        // A link may point anywhere, also at what another program or user keeps there.
        if (entry == keep || entry.isSymbolicLink())
            continue;

        if (ownEarlier.contains (entry) || lastChange (entry) < oldest)
            entry.deleteRecursively (false);
    }
}

} // namespace tallowfen::update
