#include "UpdateSha256.h"

#include <sodium.h>

namespace tallowfen::update
{

juce::String sha256Of (const juce::File& file, const std::function<bool()>& shouldStop)
{
    juce::FileInputStream in (file);

    if (! in.openedOk() || sodium_init() < 0)
        return {};

    crypto_hash_sha256_state state;
    crypto_hash_sha256_init (&state);
    juce::HeapBlock<unsigned char> chunk (sha256ChunkBytes);

    for (;;)
    {
        if (shouldStop && shouldStop())
            return {};

        const auto n = in.read (chunk.get(), (int) sha256ChunkBytes);

        if (n < 0)
            return {};

        if (n == 0)
            break;

        crypto_hash_sha256_update (&state, chunk.get(), (unsigned long long) n);
    }

    if (in.getStatus().failed())
        return {};

    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final (&state, digest);
    return juce::String::toHexString (digest, (int) sizeof (digest), 0);
}

bool fileMatches (const juce::File& file, const Installer& installer, const std::function<bool()>& shouldStop)
{
    if (! file.existsAsFile() || file.getSize() != installer.size)
        return false;

    const auto hash = sha256Of (file, shouldStop);
    return hash.isNotEmpty() && hash == installer.sha256.toLowerCase();
}

} // namespace tallowfen::update
