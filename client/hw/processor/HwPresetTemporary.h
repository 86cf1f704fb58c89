#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace tallowfen::hw
{

/** The file a preset save writes before it replaces the preset: created new, so that no other
    writer (another instance, another host, another program) shares it, written through the
    handle it was created with, then moved over the preset or removed. One object is used by one
    thread at a time. */
class PresetTemporary
{
public:
    /** What create found at the name. */
    enum class Refusal
    {
        none, // the file was created
        nameTaken, // something (a file, a folder, a link) already has the name
        failed // anything else: a read-only folder, a name the system refuses...
    };

    /** Creates file new, never opening what is already there: null when it was not created,
        with the reason in *refusal when refusal is not null. */
    static std::unique_ptr<PresetTemporary> create (const juce::File& file, Refusal* refusal);

    /** Closes the handle and removes the file unless it replaced its target. */
    ~PresetTemporary();

    /** Writes all of data, makes it durable and closes the handle; false unless the file then
        holds exactly these bytes. Called once. */
    bool writeAll (const void* data, size_t bytes);

    /** Moves the written file over target (a link there is replaced, never followed) in one
        rename: rename on POSIX, MoveFileEx replacing what is there on Windows, tried there a few
        times since other programs briefly hold files. False when the file did not take target's
        place (the destructor then removes it). Called once, after writeAll succeeded. */
    bool replace (const juce::File& target);

    /** Where the file was created. */
    const juce::File file;

#if JUCE_WINDOWS
    using Native = void*; // a HANDLE
#else
    using Native = int; // a file descriptor
#endif

private:
    PresetTemporary (juce::File file, Native handle);
    void closeHandle();

    Native handle;
    bool open = true;
    bool moved = false;

    JUCE_DECLARE_NON_COPYABLE (PresetTemporary)
};

} // namespace tallowfen::hw
