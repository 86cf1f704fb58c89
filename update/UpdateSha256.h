#pragma once

#include "UpdateTypes.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace tallowfen::update
{

/** Bytes sha256Of reads at a time: the most it holds, and how often it asks whether to stop. */
inline constexpr size_t sha256ChunkBytes = 1 << 20;

/** The SHA-256 of file's whole content as 64 lower-case hexadecimal digits. Empty when the file
    cannot be read, and when shouldStop (asked before every chunk; may be empty) says to stop, so
    a stopped hash never matches anything. Any thread. */
juce::String sha256Of (const juce::File& file, const std::function<bool()>& shouldStop = {});

/** True when file exists, has the installer's size and its SHA-256 equals the installer's (in
    lower case). False when shouldStop stopped the hash. Any thread. */
bool fileMatches (const juce::File& file, const Installer& installer, const std::function<bool()>& shouldStop = {});

} // namespace tallowfen::update
