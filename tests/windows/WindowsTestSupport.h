#pragma once

#include "UpdateFiles.h"
#include "UpdateTestSupport.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <windows.h>

namespace tallowfen::test
{

/** The longest a test waits for what another program does, in milliseconds (under Wine a
    started program takes a while to begin and to end). */
constexpr int otherProgramMs = 30000;

/** Deletes folder, a download folder of productKey, once the program started from it has let go
    of its files (Windows keeps a file that is in use), waiting at most otherProgramMs; true when
    it is gone. */
inline bool removeOnceLetGo (const juce::File& folder, const juce::String& productKey)
{
    return update::test::waitUntil ([&]
                                    {
                                        update::removeDownloadFolder (folder, productKey);
                                        return ! folder.exists(); },
                                    otherProgramMs);
}

/** Every kind of sharing. */
constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

/** Opens path with access and sharing as another program would: the error, or 0 when it opened. */
inline DWORD openError (const juce::File& path, DWORD access, DWORD sharing)
{
    const auto h = CreateFileW (path.getFullPathName().toWideCharPointer(), access, sharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);

    if (h == INVALID_HANDLE_VALUE)
        return GetLastError();

    CloseHandle (h);
    return 0;
}

/** Expects a held installer as the checker keeps it: nobody may write, rename or delete it, and
    it can still be opened the way a process is started from it. */
inline void expectHeldForStarting (const juce::File& path)
{
    const auto aside = path.getSiblingFile (path.getFileName() + ".aside");
    EXPECT_EQ (openError (path, GENERIC_WRITE, shareAll), (DWORD) ERROR_SHARING_VIOLATION) << "a writer";
    EXPECT_EQ (openError (path, DELETE, shareAll), (DWORD) ERROR_SHARING_VIOLATION) << "a deleter";
    EXPECT_EQ (MoveFileExW (path.getFullPathName().toWideCharPointer(), aside.getFullPathName().toWideCharPointer(), 0), 0) << "renamed";
    EXPECT_EQ (DeleteFileW (path.getFullPathName().toWideCharPointer()), 0) << "deleted";
    EXPECT_EQ (openError (path, GENERIC_READ | GENERIC_EXECUTE, FILE_SHARE_READ | FILE_SHARE_DELETE), (DWORD) 0) << "as a process is started";
}

} // namespace tallowfen::test
