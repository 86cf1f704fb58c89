#include "HwPresetTemporary.h"

#if JUCE_WINDOWS
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tallowfen::hw
{

namespace
{
    // A scanner or indexer may hold a new file for a moment, and on Windows another writer's
    // rename of the same preset may be under way; a replacement or removal refused meanwhile is
    // tried again, as the framework's own temporary files do.
    constexpr int replaceAttempts = 5;
    constexpr int replaceRetryMs = 100;
    constexpr int removeAttempts = 5;
    constexpr int removeRetryMs = 50;
} // namespace

PresetTemporary::PresetTemporary (juce::File f, Native h)
    : file (std::move (f)), handle (h)
{
}

PresetTemporary::~PresetTemporary()
{
    closeHandle();

    if (moved)
        return;

    // Only ever the file this object created: its name was new, and nothing of ours opens a
    // name that is taken.
    for (int attempt = 0; attempt < removeAttempts; ++attempt)
    {
        if (attempt > 0)
            juce::Thread::sleep (removeRetryMs);

#if JUCE_WINDOWS
        if (DeleteFileW (file.getFullPathName().toWideCharPointer()) != 0 || GetLastError() == ERROR_FILE_NOT_FOUND)
            return;
#else
        if (::unlink (file.getFullPathName().toRawUTF8()) == 0 || errno == ENOENT)
            return;
#endif
    }
}

#if JUCE_WINDOWS

std::unique_ptr<PresetTemporary> PresetTemporary::create (const juce::File& file, Refusal* refusal)
{
    // CREATE_NEW fails for anything already at the name, a link included.
    const auto h = CreateFileW (file.getFullPathName().toWideCharPointer(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);

    if (h == INVALID_HANDLE_VALUE)
    {
        const auto error = GetLastError();

        if (refusal != nullptr)
            *refusal = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? Refusal::nameTaken : Refusal::failed;

        return nullptr;
    }

    if (refusal != nullptr)
        *refusal = Refusal::none;

    return std::unique_ptr<PresetTemporary> (new PresetTemporary (file, h));
}

void PresetTemporary::closeHandle()
{
    if (open)
        CloseHandle (handle);

    open = false;
}

bool PresetTemporary::writeAll (const void* data, size_t bytes)
{
    auto* from = static_cast<const char*> (data);
    bool ok = open;

    for (auto left = bytes; ok && left > 0;)
    {
        DWORD done = 0;
        const auto chunk = (DWORD) juce::jmin (left, (size_t) 1 << 30);
        ok = WriteFile (handle, from, chunk, &done, nullptr) != 0 && done > 0;
        from += done;
        left -= done;
    }

    LARGE_INTEGER size {};
    ok = ok && FlushFileBuffers (handle) != 0 && GetFileSizeEx (handle, &size) != 0 && size.QuadPart == (LONGLONG) bytes;

    if (open && CloseHandle (handle) == 0)
        ok = false;

    open = false;
    return ok;
}

bool PresetTemporary::replace (const juce::File& target)
{
    const auto from = file.getFullPathName();
    const auto to = target.getFullPathName();

    for (int attempt = 0; ! open && attempt < replaceAttempts; ++attempt)
    {
        if (attempt > 0)
            juce::Thread::sleep (replaceRetryMs);

        // One rename that replaces what is there, as on POSIX. ReplaceFile, which keeps the old
        // preset's attributes and security, is no single step everywhere: Wine's moves the old
        // file aside first, so for a moment there is no preset, and two at once leave one aside.
        const bool done = MoveFileExW (from.toWideCharPointer(), to.toWideCharPointer(), MOVEFILE_REPLACE_EXISTING) != 0;

        if (done)
        {
            moved = true;
            return true;
        }
    }

    return false;
}

#else

std::unique_ptr<PresetTemporary> PresetTemporary::create (const juce::File& file, Refusal* refusal)
{
    // O_EXCL fails for anything already at the name, a link included (even one leading nowhere).
    int fd = -1;

    do
        fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH);
    while (fd < 0 && errno == EINTR);

    if (fd < 0)
    {
        if (refusal != nullptr)
            *refusal = errno == EEXIST ? Refusal::nameTaken : Refusal::failed;

        return nullptr;
    }

    if (refusal != nullptr)
        *refusal = Refusal::none;

    return std::unique_ptr<PresetTemporary> (new PresetTemporary (file, fd));
}

void PresetTemporary::closeHandle()
{
    if (open)
        ::close (handle);

    open = false;
}

bool PresetTemporary::writeAll (const void* data, size_t bytes)
{
    auto* from = static_cast<const char*> (data);
    bool ok = open;

    for (auto left = bytes; ok && left > 0;)
    {
        const auto done = ::write (handle, from, left);

        if (done < 0 && errno == EINTR)
            continue;

        ok = done > 0;

        if (ok)
        {
            from += done;
            left -= (size_t) done;
        }
    }

    // A full disk or a size limit may show only here; the file on disk must hold every byte
    // before it may replace the preset.
    struct stat info
    {
    };
    ok = ok && ::fsync (handle) == 0 && ::fstat (handle, &info) == 0 && info.st_size == (off_t) bytes;

    if (open && ::close (handle) != 0)
        ok = false;

    open = false;
    return ok;
}

bool PresetTemporary::replace (const juce::File& target)
{
    // One atomic step: the preset is either the old file or this one, whoever else renames
    // over it at the same moment. Never a copy, which would be neither while it is made.
    if (open || ::rename (file.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        return false;

    moved = true;
    return true;
}

#endif

} // namespace tallowfen::hw
