#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tallowfen::update
{

/** An Ed25519 public key (RFC 8032). */
using PublicKey = std::array<std::uint8_t, 32>;

/** True when signature (64 bytes) is a valid Ed25519 signature of the message under publicKey.
    False for everything else, and always false when the crypto library cannot start.
    message may be null when size is 0. Any thread. */
bool verifyEd25519 (const std::uint8_t* signature, const PublicKey& publicKey, const void* message, size_t size);

} // namespace tallowfen::update
