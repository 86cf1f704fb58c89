#pragma once

#include "UpdateFolderHandle.h"
#include "UpdateTypes.h"

#include <functional>
#include <memory>
#include <optional>

namespace tallowfen::update
{

/** The downloaded installer, held open from its creation until it is opened, so that what is
    hashed is what was written and what is handed to the system is what was hashed. It is
    written through the handle it was created with, hashed through that handle, and before the
    launch the file at its path must still be the held one, unchanged since it was accepted.
    On Windows, once written, the handle is read-only and shares reading only: nobody may write,
    rename or delete the file while it is held (nor may this process delete it: release it
    first). Writing and finishWriting on one thread; matches on any thread (one at a time);
    unchanged on the message thread. */
class InstallerFile : public juce::OutputStream
{
public:
    /** Creates the file name in folder for writing: new (null when anything, a link included,
        has that name), never through a link, readable and writable by this user only. */
    static std::unique_ptr<InstallerFile> create (const FolderHandle& folder, const juce::String& name);

    ~InstallerFile() override;

    /** Appends at the end; false when not all of it was written. */
    bool write (const void* data, size_t bytes) override;
    void flush() override {}
    juce::int64 getPosition() override { return written; }
    bool setPosition (juce::int64) override { return false; }

    /** Ends the writing; on Windows the handle becomes read-only with read-only sharing. False
        when that failed (the file is then not to be trusted). */
    bool finishWriting();

    /** True when the held file has the installer's size and SHA-256 (in lower case), read
        through the handle; its identity (device, file number, size, modification time) is then
        what unchanged compares with, and a refusal leaves nothing to compare with. False when
        shouldStop (may be empty) stopped the hash, which changes no earlier verdict. */
    bool matches (const Installer& installer, const std::function<bool()>& shouldStop = {});

    /** True when matches accepted the file, the held file's identity is still the accepted one
        and the entry at the path (not followed if it is a link) is that same file. */
    bool unchanged() const;

    /** Where the file was created. */
    const juce::File file;

    /** A HANDLE on Windows, else a file descriptor, like a folder's. */
    using Native = FolderHandle::Native;

private:
    /** What tells one file from another and a changed file from the one accepted. */
    struct Identity
    {
        juce::uint64 device = 0, number = 0;
        juce::int64 size = -1;
        juce::int64 modifiedSeconds = 0, modifiedNanos = 0;

        bool operator== (const Identity& o) const noexcept
        {
            return device == o.device && number == o.number && size == o.size && modifiedSeconds == o.modifiedSeconds
                   && modifiedNanos == o.modifiedNanos;
        }
    };

    InstallerFile (juce::File file, Native handle);
    std::optional<Identity> heldIdentity() const;
    std::optional<Identity> identityAtPath() const;
    juce::int64 readAt (juce::int64 offset, void* into, int bytes) const;

    Native handle;
    juce::int64 written = 0;
    mutable juce::SpinLock acceptedLock; // matches may run on a job thread, unchanged on the message thread
    std::optional<Identity> accepted;

    JUCE_DECLARE_NON_COPYABLE (InstallerFile)
};

} // namespace tallowfen::update
