#pragma once

#include "UpdateSignature.h"
#include "UpdateTypes.h"

namespace tallowfen::update
{

/** The format tag of a manifest envelope; also the first bytes of the signed message. */
inline constexpr const char* manifestFormat = "tallow-update-manifest/1";

/** The most items (object members and array elements) a manifest's envelope may hold: its
    three members and room for a few more that readers ignore. The envelope is read before its
    signature is checked, and reading a large object costs the parser far more than its size
    suggests, so a larger envelope is refused unread. */
inline constexpr int envelopeMaxItems = 64;

/** Reads a whole manifest file: the JSON envelope, the Ed25519 signature of format tag, line
    feed and payload under publicKey, then the payload's content. The first failure ends the
    reading with its refusal and reason; nothing partial is returned. allowLocalHttp is passed to
    urlAllowed for installer addresses. Any thread. */
Opened openManifest (const juce::String& text, const PublicKey& publicKey, bool allowLocalHttp);

namespace core_detail
{
    /** A refused Opened with an empty manifest. */
    Opened refuse (Refusal refusal, const juce::String& reason);

    /** True when text is exactly 64 characters of "0123456789abcdef". Any thread. */
    bool isHex64 (const juce::String& text);
} // namespace core_detail

} // namespace tallowfen::update
