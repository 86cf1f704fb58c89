#include "UpdateSignature.h"

#include <sodium.h>

namespace tallowfen::update
{

bool verifyEd25519 (const std::uint8_t* signature, const PublicKey& publicKey, const void* message, size_t size)
{
    // sodium_init is safe to call from several threads and more than once; it fails only when the
    // library cannot pick its implementations, and then nothing may be trusted.
    static const bool ready = sodium_init() >= 0;

    if (! ready || signature == nullptr || (message == nullptr && size > 0))
        return false;

    static const unsigned char empty = 0;
    const auto* bytes = size > 0 ? static_cast<const unsigned char*> (message) : &empty;
    return crypto_sign_verify_detached (signature, bytes, size, publicKey.data()) == 0;
}

} // namespace tallowfen::update
