#pragma once

#include "UpdateTypes.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace tallowfen::update
{

/** Bytes sha256Of reads at a time: the most it holds, and how often it asks whether to stop. */
inline constexpr size_t sha256ChunkBytes = 1 << 20;

/** Reads up to bytes into into: how many it read, 0 at the end, below 0 on failure. */
using ReadChunk = std::function<juce::int64 (void* into, int bytes)>;

/** The SHA-256 of everything read returns until its end, as 64 lower-case hexadecimal digits.
    Empty when a read fails, and when shouldStop (asked before every chunk; may be empty) says to
    stop, so a stopped hash never matches anything. Any thread. */
juce::String sha256OfReads (const ReadChunk& read, const std::function<bool()>& shouldStop = {});

/** The SHA-256 of file's whole content as 64 lower-case hexadecimal digits. Empty when the file
    cannot be read, and when shouldStop (asked before every chunk; may be empty) says to stop, so
    a stopped hash never matches anything. Any thread. */
juce::String sha256Of (const juce::File& file, const std::function<bool()>& shouldStop = {});

} // namespace tallowfen::update
