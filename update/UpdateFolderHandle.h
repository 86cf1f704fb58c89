#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace tallowfen::update
{

/** A folder held open from the moment it was opened without following a link, so that what is
    made, listed and deleted in it stays in it whatever happens to its path meanwhile: on POSIX
    through the folder's descriptor (openat, mkdirat, unlinkat), on Windows through paths under
    a handle that pins the folder (nobody may rename or delete it while it is held). Any thread;
    one object is used by one thread at a time. */
class FolderHandle
{
public:
    /** How many folders deep remove goes; anything deeper stays. Far beyond a download folder's
        one level, and it bounds the open handles and the recursion a planted tree could ask for. */
    static constexpr int deepestRemoval = 16;

    ~FolderHandle();

    /** Whether open may follow a link at the folder's own name. */
    enum class AtLink
    {
        refuse, ///< a link is not the folder
        follow ///< for folders the system or the user names, such as the temporary folder
    };

    /** Opens folder; null when it is missing or not a folder, or a link unless atLink allows
        following it. */
    static std::unique_ptr<FolderHandle> open (const juce::File& folder, AtLink atLink = AtLink::refuse);

    /** Makes the folder name inside this one and opens it: new (null when anything, a link
        included, has that name) and private (mode 0700). */
    std::unique_ptr<FolderHandle> makeFolder (const juce::String& name) const;

    /** Opens the folder name inside this one, never through a link; null when that fails. */
    std::unique_ptr<FolderHandle> openFolder (const juce::String& name) const;

    /** True when this user owns the folder and neither its group nor others may write in it.
        Always true on Windows, where the temporary folder is the user's own. */
    bool isPrivate() const;

    /** True when what this user makes directly inside stays where it was made: the folder
        belongs to this user or to root, and neither group nor others may write in it, or it has
        the sticky bit, which keeps others than its owner from renaming or deleting entries they
        do not own. Always true on Windows, where the temporary folder is the user's own. */
    bool protectsEntries() const;

    /** The names of the entries directly inside, links included. */
    juce::StringArray entries() const;

    /** The newest modification time of the folder and of the entries directly inside it, taken
        from the entries themselves, never from what a link points at. */
    juce::Time lastChange() const;

    /** Deletes the entry name: a file or a link itself, a folder with everything in it down to
        deepestRemoval folders, each opened without following a link before anything in it is
        deleted. True when the entry is gone. */
    bool remove (const juce::String& name) const;

    /** Where the folder was when it was opened (for texts and for naming entries). */
    const juce::File path;

#if JUCE_WINDOWS
    using Native = void*; // HANDLE
#else
    using Native = int; // file descriptor
#endif

    /** The open handle; valid for the life of the object. */
    Native native() const noexcept { return handle; }

private:
    FolderHandle (juce::File path, Native handle);
    bool removeEntry (const juce::String& name, int depth) const;
    bool removeInside (int depth) const;

    const Native handle;

    JUCE_DECLARE_NON_COPYABLE (FolderHandle)
};

} // namespace tallowfen::update
