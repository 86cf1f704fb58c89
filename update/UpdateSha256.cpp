/*
 * Computes SHA-256 with libsodium's incremental hash, feeding it one sha256ChunkBytes chunk at a
 * time from a read callback. Before each chunk it asks shouldStop. sha256Of wraps a file stream as
 * that callback.
 */
#include "UpdateSha256.h"

#include <sodium.h>

namespace tallowfen::update
{

juce::String sha256OfReads (const ReadChunk& read, const std::function<bool()>& shouldStop)
{
    // If libsodium cannot start, the result is empty, which never matches a 64-digit hash.
    if (sodium_init() < 0)
        return {};

    crypto_hash_sha256_state state;
    crypto_hash_sha256_init (&state);
    juce::HeapBlock<unsigned char> chunk (sha256ChunkBytes);

    for (;;)
    {
        if (shouldStop && shouldStop())
            return {};

        const auto n = read (chunk.get(), (int) sha256ChunkBytes);

        if (n < 0)
            return {};

        // A read of 0 bytes ends the data, so an empty source hashes to the SHA-256 of no bytes.
        if (n == 0)
            break;

        crypto_hash_sha256_update (&state, chunk.get(), (unsigned long long) n);
    }

    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final (&state, digest);
    return juce::String::toHexString (digest, (int) sizeof (digest), 0);
}

juce::String sha256Of (const juce::File& file, const std::function<bool()>& shouldStop)
{
    juce::FileInputStream in (file);

    if (! in.openedOk())
        return {};

    const auto hash = sha256OfReads ([&in] (void* into, int bytes)
                                     { return (juce::int64) in.read (into, bytes); },
                                     shouldStop);
    // A stream error can end the loop as if the file had ended; checking the status afterwards
    // keeps such a partial hash from being returned.
    return in.getStatus().failed() ? juce::String() : hash;
}

} // namespace tallowfen::update
