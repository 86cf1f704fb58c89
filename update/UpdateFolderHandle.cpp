#include "UpdateFolderHandle.h"

#if JUCE_WINDOWS
#include <windows.h>
#else
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tallowfen::update
{

namespace
{
    // A name that stays inside its folder: no separator, not "." or "..".
    bool isPlainName (const juce::String& name)
    {
        return name.isNotEmpty() && name != "." && name != ".." && ! name.containsAnyOf ("/\\");
    }
} // namespace

#if JUCE_WINDOWS

namespace
{
    // The entry itself, never what a link or junction there points at; folders need backup
    // semantics to be opened at all. Without FILE_SHARE_DELETE nobody may rename or delete it
    // while the handle is open.
    HANDLE openEntry (const juce::File& entry, DWORD access, FolderHandle::AtLink atLink = FolderHandle::AtLink::refuse)
    {
        const DWORD atReparsePoint = atLink == FolderHandle::AtLink::refuse ? FILE_FLAG_OPEN_REPARSE_POINT : 0;
        return CreateFileW (entry.getFullPathName().toWideCharPointer(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | atReparsePoint, nullptr);
    }

    constexpr DWORD folderAccess = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | DELETE;

    bool isRealFolder (HANDLE h)
    {
        BY_HANDLE_FILE_INFORMATION info {};
        return GetFileInformationByHandle (h, &info) != 0 && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0
               && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    }

    // The entry at the path is a link or junction. Where a handle opened as the reparse point
    // shows a real folder while the path is a link, the handle went past the link (as under
    // Wine, which follows links of the host's file system whatever the flags say); what it
    // names then is not the entry. On Windows the held folder cannot be renamed or deleted, so
    // its path cannot turn into a link while the handle is open.
    bool listedAsLink (const juce::File& entry)
    {
        const auto attributes = GetFileAttributesW (entry.getFullPathName().toWideCharPointer());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    }

    // Marks what the handle names for deletion; it goes when the last handle closes.
    bool deleteThrough (HANDLE h)
    {
        FILE_DISPOSITION_INFO disposition {};
        disposition.DeleteFile = TRUE;
        return SetFileInformationByHandle (h, FileDispositionInfo, &disposition, sizeof (disposition)) != 0;
    }

    juce::Time timeOf (juce::uint64 ticks)
    {
        constexpr juce::int64 msFrom1601To1970 = 11644473600000LL;
        return juce::Time ((juce::int64) (ticks / 10000) - msFrom1601To1970);
    }

    juce::Time timeOf (FILETIME t)
    {
        ULARGE_INTEGER ticks {};
        ticks.LowPart = t.dwLowDateTime;
        ticks.HighPart = t.dwHighDateTime;
        return timeOf (ticks.QuadPart);
    }

    // Lists the folder through its own handle: what is listed is what lies in this very folder,
    // and no second open of it is needed (one by path would conflict with the held handle's
    // access to delete, which it does not share).
    template <typename Visit>
    void forEachEntry (HANDLE folder, Visit&& visit)
    {
        alignas (FILE_FULL_DIR_INFO) char buffer[16384];
        auto kind = FileFullDirectoryRestartInfo;

        while (GetFileInformationByHandleEx (folder, kind, buffer, sizeof (buffer)) != 0)
        {
            kind = FileFullDirectoryInfo;

            for (size_t at = 0;;)
            {
                const auto* entry = reinterpret_cast<const FILE_FULL_DIR_INFO*> (buffer + at);
                const juce::String name (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (entry->FileName)),
                                         juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (entry->FileName + entry->FileNameLength / sizeof (WCHAR))));

                if (name != "." && name != "..")
                    visit (name, timeOf ((juce::uint64) entry->LastWriteTime.QuadPart));

                if (entry->NextEntryOffset == 0)
                    break;

                at += entry->NextEntryOffset;
            }
        }
    }
} // namespace

FolderHandle::FolderHandle (juce::File pathIn, Native handleIn) : path (std::move (pathIn)), handle (handleIn) {}

FolderHandle::~FolderHandle()
{
    CloseHandle (handle);
}

std::unique_ptr<FolderHandle> FolderHandle::open (const juce::File& folder, AtLink atLink)
{
    // A folder the system names (the temporary folder) is only read and made in, never deleted.
    const auto h = openEntry (folder, atLink == AtLink::refuse ? folderAccess : folderAccess & ~(DWORD) DELETE, atLink);

    if (h == INVALID_HANDLE_VALUE)
        return nullptr;

    if (! isRealFolder (h) || (atLink == AtLink::refuse && listedAsLink (folder)))
    {
        CloseHandle (h);
        return nullptr;
    }

    return std::unique_ptr<FolderHandle> (new FolderHandle (folder, h));
}

std::unique_ptr<FolderHandle> FolderHandle::makeFolder (const juce::String& name) const
{
    // Inherits the user's temporary folder's access list; fails when anything has the name.
    if (! isPlainName (name) || CreateDirectoryW (path.getChildFile (name).getFullPathName().toWideCharPointer(), nullptr) == 0)
        return nullptr;

    return openFolder (name);
}

std::unique_ptr<FolderHandle> FolderHandle::openFolder (const juce::String& name) const
{
    return isPlainName (name) ? open (path.getChildFile (name)) : nullptr;
}

bool FolderHandle::isPrivate() const
{
    return true;
}

bool FolderHandle::protectsEntries() const
{
    return true;
}

juce::StringArray FolderHandle::entries() const
{
    juce::StringArray names;
    forEachEntry (handle, [&names] (const juce::String& name, juce::Time)
                  { names.add (name); });
    return names;
}

juce::Time FolderHandle::lastChange() const
{
    BY_HANDLE_FILE_INFORMATION info {};
    auto newest = GetFileInformationByHandle (handle, &info) != 0 ? timeOf (info.ftLastWriteTime) : juce::Time();
    forEachEntry (handle, [&newest] (const juce::String&, juce::Time written)
                  { newest = juce::jmax (newest, written); });
    return newest;
}

bool FolderHandle::removeEntry (const juce::String& name, int depth) const
{
    if (! isPlainName (name))
        return false;

    const auto h = openEntry (path.getChildFile (name), folderAccess);

    if (h == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_NOT_FOUND;

    if (! isRealFolder (h))
    {
        // A file, or a link or junction itself: opened as the reparse point, never its target.
        const bool deleted = deleteThrough (h);
        CloseHandle (h);
        return deleted;
    }

    // The handle reached through a link to a folder elsewhere: nothing of that goes.
    if (listedAsLink (path.getChildFile (name)))
    {
        CloseHandle (h);
        return false;
    }

    const FolderHandle inner (path.getChildFile (name), h);
    return depth < deepestRemoval && inner.removeInside (depth + 1) && deleteThrough (inner.handle);
}

#else

namespace
{
    constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

    juce::Time timeOf (const struct stat& s)
    {
        return juce::Time ((juce::int64) s.st_mtime * 1000);
    }
} // namespace

FolderHandle::FolderHandle (juce::File pathIn, Native handleIn) : path (std::move (pathIn)), handle (handleIn) {}

FolderHandle::~FolderHandle()
{
    ::close (handle);
}

std::unique_ptr<FolderHandle> FolderHandle::open (const juce::File& folder, AtLink atLink)
{
    const auto fd = ::open (folder.getFullPathName().toRawUTF8(), atLink == AtLink::refuse ? folderFlags : folderFlags & ~O_NOFOLLOW);
    return fd >= 0 ? std::unique_ptr<FolderHandle> (new FolderHandle (folder, fd)) : nullptr;
}

std::unique_ptr<FolderHandle> FolderHandle::makeFolder (const juce::String& name) const
{
    // mkdirat fails with EEXIST for anything already there, a dangling link included.
    if (! isPlainName (name) || ::mkdirat (handle, name.toRawUTF8(), S_IRWXU) != 0)
        return nullptr;

    return openFolder (name);
}

std::unique_ptr<FolderHandle> FolderHandle::openFolder (const juce::String& name) const
{
    if (! isPlainName (name))
        return nullptr;

    const auto fd = ::openat (handle, name.toRawUTF8(), folderFlags);
    return fd >= 0 ? std::unique_ptr<FolderHandle> (new FolderHandle (path.getChildFile (name), fd)) : nullptr;
}

bool FolderHandle::isPrivate() const
{
    struct stat s
    {
    };
    return ::fstat (handle, &s) == 0 && S_ISDIR (s.st_mode) && s.st_uid == ::geteuid() && (s.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool FolderHandle::protectsEntries() const
{
    struct stat s
    {
    };

    // The sticky bit keeps others from renaming or deleting entries they do not own, but it
    // does not restrain the folder's owner, who must therefore be this user or root.
    return ::fstat (handle, &s) == 0 && S_ISDIR (s.st_mode) && (s.st_uid == ::geteuid() || s.st_uid == 0)
           && ((s.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (s.st_mode & S_ISVTX) != 0);
}

juce::StringArray FolderHandle::entries() const
{
    juce::StringArray names;

    // The listing gets its own descriptor: closedir closes it.
    const auto fd = ::dup (handle);
    auto* dir = fd >= 0 ? ::fdopendir (fd) : nullptr;

    if (dir == nullptr)
    {
        if (fd >= 0)
            ::close (fd);

        return names;
    }

    ::rewinddir (dir);

    while (const auto* entry = ::readdir (dir))
    {
        const auto name = juce::String::fromUTF8 (entry->d_name);

        if (name != "." && name != "..")
            names.add (name);
    }

    ::closedir (dir);
    return names;
}

juce::Time FolderHandle::lastChange() const
{
    struct stat s
    {
    };
    auto newest = ::fstat (handle, &s) == 0 ? timeOf (s) : juce::Time();

    for (const auto& name : entries())
        if (::fstatat (handle, name.toRawUTF8(), &s, AT_SYMLINK_NOFOLLOW) == 0)
            newest = juce::jmax (newest, timeOf (s));

    return newest;
}

bool FolderHandle::removeEntry (const juce::String& name, int depth) const
{
    if (! isPlainName (name))
        return false;

    // A folder is opened before anything in it goes: whatever its name points at later, only
    // what lies in this very folder is deleted.
    if (const auto inner = openFolder (name))
        return depth < deepestRemoval && inner->removeInside (depth + 1)
               && ::unlinkat (handle, name.toRawUTF8(), AT_REMOVEDIR) == 0;

    // Not a folder, or a link (O_NOFOLLOW refused it): the entry itself goes.
    return ::unlinkat (handle, name.toRawUTF8(), 0) == 0 || errno == ENOENT;
}

#endif

bool FolderHandle::remove (const juce::String& name) const
{
    return removeEntry (name, 0);
}

bool FolderHandle::removeInside (int depth) const
{
    bool all = true;

    for (const auto& name : entries())
        all = removeEntry (name, depth) && all;

    return all;
}

} // namespace tallowfen::update
