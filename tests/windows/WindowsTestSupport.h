#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <functional>

#include <windows.h>

namespace tallowfen::test
{

/** Waits, within a bound, for something another process does; true when it happened. */
inline bool waitFor (const std::function<bool()>& done, int timeoutMs = 30000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! done() && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (50);

    return done();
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
