#include "UpdateInstallerFile.h"

#include "UpdateSha256.h"

#if JUCE_WINDOWS
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tallowfen::update
{

#if JUCE_WINDOWS

namespace
{
    juce::uint64 join (DWORD high, DWORD low)
    {
        return ((juce::uint64) high << 32) | (juce::uint64) low;
    }

    constexpr juce::int64 ticksPerSecond = 10000000; // FILETIME counts 100 ns
} // namespace

std::unique_ptr<InstallerFile> InstallerFile::create (const FolderHandle& folder, const juce::String& name)
{
    // The folder's handle pins it, so the path cannot be steered elsewhere; CREATE_NEW fails for
    // anything already there, a link included.
    const auto file = folder.path.getChildFile (name);

    if (name.containsAnyOf ("/\\") || file.getParentDirectory() != folder.path)
        return nullptr;

    const auto h = CreateFileW (file.getFullPathName().toWideCharPointer(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    return h != INVALID_HANDLE_VALUE ? std::unique_ptr<InstallerFile> (new InstallerFile (file, h)) : nullptr;
}

InstallerFile::~InstallerFile()
{
    CloseHandle (handle);
}

bool InstallerFile::write (const void* data, size_t bytes)
{
    auto* from = static_cast<const char*> (data);

    while (bytes > 0)
    {
        DWORD done = 0;
        const auto chunk = (DWORD) juce::jmin (bytes, (size_t) 1 << 30);

        if (WriteFile (handle, from, chunk, &done, nullptr) == 0 || done == 0)
            return false;

        from += done;
        bytes -= done;
        written += done;
    }

    return true;
}

bool InstallerFile::finishWriting()
{
    // From here on nobody, this process included, may write, rename or delete the file. A new
    // open's sharing must admit the access of every handle already open, so sharing reading
    // only is refused while the writing handle exists: a reading handle that admits writers
    // comes first, then the writing handle goes, then the handle that admits readers only.
    // Whoever opens the file for writing in between makes the last step fail, and whatever is
    // written meanwhile is in what the held handle hashes.
    const auto reading = ReOpenFile (handle, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, 0);

    if (reading == INVALID_HANDLE_VALUE)
        return false;

    CloseHandle (handle);
    handle = reading;

    const auto readOnly = ReOpenFile (reading, GENERIC_READ, FILE_SHARE_READ, 0);

    if (readOnly == INVALID_HANDLE_VALUE)
        return false;

    CloseHandle (reading);
    handle = readOnly;
    return true;
}

juce::int64 InstallerFile::readAt (juce::int64 offset, void* into, int bytes) const
{
    OVERLAPPED at {};
    at.Offset = (DWORD) (offset & 0xffffffff);
    at.OffsetHigh = (DWORD) ((juce::uint64) offset >> 32);
    DWORD got = 0;

    if (ReadFile (handle, into, (DWORD) bytes, &got, &at) == 0)
        return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;

    return (juce::int64) got;
}

namespace
{
    std::optional<BY_HANDLE_FILE_INFORMATION> informationOf (HANDLE h)
    {
        BY_HANDLE_FILE_INFORMATION info {};

        if (GetFileInformationByHandle (h, &info) == 0
            || (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
            return std::nullopt;

        return info;
    }
} // namespace

std::optional<InstallerFile::Identity> InstallerFile::heldIdentity() const
{
    const auto info = informationOf (handle);

    if (! info.has_value())
        return std::nullopt;

    const auto modified = (juce::int64) join (info->ftLastWriteTime.dwHighDateTime, info->ftLastWriteTime.dwLowDateTime);
    return Identity { info->dwVolumeSerialNumber, join (info->nFileIndexHigh, info->nFileIndexLow), (juce::int64) join (info->nFileSizeHigh, info->nFileSizeLow), modified / ticksPerSecond, (modified % ticksPerSecond) * 100 };
}

std::optional<InstallerFile::Identity> InstallerFile::identityAtPath() const
{
    // The entry itself: a link or junction at the path is reported as such and refused.
    const auto h = CreateFileW (file.getFullPathName().toWideCharPointer(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);

    if (h == INVALID_HANDLE_VALUE)
        return std::nullopt;

    const InstallerFile probe (file, h); // closes it
    return probe.heldIdentity();
}

#else

std::unique_ptr<InstallerFile> InstallerFile::create (const FolderHandle& folder, const juce::String& name)
{
    if (name.containsChar ('/'))
        return nullptr;

    const auto fd = ::openat (folder.native(), name.toRawUTF8(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    return fd >= 0 ? std::unique_ptr<InstallerFile> (new InstallerFile (folder.path.getChildFile (name), fd)) : nullptr;
}

InstallerFile::~InstallerFile()
{
    ::close (handle);
}

bool InstallerFile::write (const void* data, size_t bytes)
{
    auto* from = static_cast<const char*> (data);

    while (bytes > 0)
    {
        const auto done = ::write (handle, from, bytes);

        if (done < 0 && errno == EINTR)
            continue;

        if (done <= 0)
            return false;

        from += done;
        bytes -= (size_t) done;
        written += done;
    }

    return true;
}

bool InstallerFile::finishWriting()
{
    return true;
}

juce::int64 InstallerFile::readAt (juce::int64 offset, void* into, int bytes) const
{
    for (;;)
    {
        const auto got = ::pread (handle, into, (size_t) bytes, (off_t) offset);

        if (got >= 0 || errno != EINTR)
            return (juce::int64) got;
    }
}

namespace
{
    juce::int64 nanosOf (const struct stat& s)
    {
#if JUCE_MAC
        return (juce::int64) s.st_mtimespec.tv_nsec;
#else
        return (juce::int64) s.st_mtim.tv_nsec;
#endif
    }
} // namespace

std::optional<InstallerFile::Identity> InstallerFile::heldIdentity() const
{
    struct stat s
    {
    };

    if (::fstat (handle, &s) != 0 || ! S_ISREG (s.st_mode))
        return std::nullopt;

    return Identity { (juce::uint64) s.st_dev, (juce::uint64) s.st_ino, (juce::int64) s.st_size, (juce::int64) s.st_mtime, nanosOf (s) };
}

std::optional<InstallerFile::Identity> InstallerFile::identityAtPath() const
{
    // lstat: a link at the path is not the file, wherever it points.
    struct stat s
    {
    };

    if (::lstat (file.getFullPathName().toRawUTF8(), &s) != 0 || ! S_ISREG (s.st_mode))
        return std::nullopt;

    return Identity { (juce::uint64) s.st_dev, (juce::uint64) s.st_ino, (juce::int64) s.st_size, (juce::int64) s.st_mtime, nanosOf (s) };
}

#endif

InstallerFile::InstallerFile (juce::File fileIn, Native handleIn) : file (std::move (fileIn)), handle (handleIn)
{
}

bool InstallerFile::matches (const Installer& installer, const std::function<bool()>& shouldStop)
{
    const auto before = heldIdentity();
    bool ok = before.has_value() && before->size == installer.size;

    if (ok)
    {
        juce::int64 offset = 0;
        const auto hash = sha256OfReads (
            [this, &offset] (void* into, int bytes)
            {
                const auto got = readAt (offset, into, bytes);
                offset += juce::jmax (got, juce::int64 { 0 });
                return got;
            },
            shouldStop);

        // A stopped hash proves nothing either way: the last verdict stands.
        if (hash.isEmpty() && shouldStop && shouldStop())
            return false;

        // Written to meanwhile: what was hashed may not be what is there now.
        ok = hash.isNotEmpty() && hash == installer.sha256.toLowerCase() && heldIdentity() == before;
    }

    const juce::SpinLock::ScopedLockType sl (acceptedLock);
    accepted = ok ? before : std::nullopt;
    return ok;
}

bool InstallerFile::unchanged() const
{
    std::optional<Identity> was;
    {
        const juce::SpinLock::ScopedLockType sl (acceptedLock);
        was = accepted;
    }

    return was.has_value() && heldIdentity() == was && identityAtPath() == was;
}

} // namespace tallowfen::update
