#pragma once

#include "HwUnitDefinition.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace tallowfen::hw
{

class Processor;

/** Operations on user preset files: an XML document whose root carries the unit's state
    type, the program, product, model code, format number and preset name, and one PARAM
    (id, value in display units) per host parameter. All operations run on the message
    thread; every failure is returned as a Result with a sentence for the user. */
class PresetFile
{
public:
    /** Outcome of an operation that can fail. */
    struct Result
    {
        bool ok = false; // false unless the operation succeeded
        juce::String message; // empty on success, else one complete sentence for the user
        juce::File file; // the file acted on (for save: after the extension rule)
    };

    /** Largest readable preset file, in bytes. */
    static constexpr juce::int64 maxFileBytes = 1048576;

    /** The only "presetFormat" this version reads and writes. */
    static constexpr int formatVersion = 1;

    /** Longest product name taken from a file into a message, in characters. */
    static constexpr int maxQuotedNameLength = 64;

    /** Test seams of save and write; empty in the product. */
    struct Seams
    {
        /** Called with the temporary file after it is written and before it replaces the
            target. Message thread. */
        std::function<void (const juce::File& temporary)> beforeReplace;

        /** Called with each name tried for the temporary file, just before the file is created
            under it. The writing thread. */
        std::function<void (const juce::File& temporary)> beforeCreate;
    };

    /** Documents/Tallowfen/<model code>/Presets; nothing is created. */
    static juce::File defaultFolder (const ProductInfo& product);

    /** defaultFolder, created with its parents when missing; a failure is ignored. */
    static juce::File ensureDefaultFolder (const ProductInfo& product);

    /** The file named with the unit's preset extension, replacing a short plain extension;
        the empty file stays empty. */
    static juce::File withExtension (const ProductInfo& product, const juce::File& file);

    /** A file name (without extension) for a preset display name; "My preset" when nothing
        usable is left or when what is left names a device on Windows (CON, NUL, COM1, LPT1...,
        in any case, also before an extension). */
    static juce::String suggestedFileName (const juce::String& displayName);

    /** Writes the processor's settings to file (after withExtension) through a temporary file,
        so that a failure leaves an existing file as it was. On success the file's name becomes
        the processor's user preset name. Takes no undo step. */
    static Result save (Processor& processor, const juce::File& file, const Seams& seams = {});

    /** Writes a settings tree (root with a "program" attribute and PARAM children) to target,
        which already has the preset extension: adds the product attributes, creates a missing
        folder, writes a temporary file of its own (created new: temporaryFor's name, or when
        that is taken a random one of the same form) and replaces target with it. Writers of
        one target at the same moment (other processes, other threads) each succeed or fail
        whole, and target then holds the whole text of the successful writer that replaced it
        last. Used by save. */
    static Result write (const ProductInfo& product, juce::XmlElement& settings, const juce::File& target, const Seams& seams = {});

    /** Checks that file is a readable preset of this product without changing anything; on
        success the parsed tree goes to *parsed when parsed is not null. Reads at most
        maxFileBytes. */
    static Result check (const ProductInfo& product, const juce::String& stateType, const juce::File& file, std::unique_ptr<juce::XmlElement>* parsed = nullptr);

    /** A file's bytes as text, read as the framework reads a file (a byte-order mark of UTF-8 or
        UTF-16 skipped; UTF-16 after its mark; failing UTF-8, Windows-1252), without reading past
        the last byte. Any thread. */
    static juce::String textOf (const void* data, size_t size);

    /** check, then applies the file's settings to the processor as one undo step. A failure
        changes no parameter, program or name. */
    static Result load (Processor& processor, const juce::File& file);

    /** The first name a save tries for the file it writes before it replaces target: hidden,
        in target's folder, with a name that never ends in a preset extension, so that what a
        crash leaves behind is never listed as a preset. Unique at the time of the call and,
        unless target's name is too short to hold a dot, the suffix and a number, no longer
        than it in UTF-8 bytes or in UTF-16 units, as systems count a name's length. */
    static juce::File temporaryFor (const juce::File& target);
};

} // namespace tallowfen::hw
