#include "UpdateSignature.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

using namespace tallowfen::update;

namespace
{

std::vector<std::uint8_t> bytesOf (const char* hex)
{
    juce::MemoryBlock block;
    block.loadFromHexString (hex);
    return { static_cast<const std::uint8_t*> (block.getData()),
             static_cast<const std::uint8_t*> (block.getData()) + block.getSize() };
}

// RFC 8032, section 7.1, TEST 1: the empty message.
const auto test1Public = bytesOf ("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
const auto test1Signature = bytesOf ("e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b");

// The order of the curve's base point, L = 2^252 + 27742317777372353535851937790883648493,
// little-endian (RFC 8032, section 5.1).
const auto groupOrder = bytesOf ("edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010");

PublicKey keyOf (const std::vector<std::uint8_t>& bytes)
{
    PublicKey key {};
    std::copy (bytes.begin(), bytes.end(), key.begin());
    return key;
}

} // namespace

TEST (Ed25519, VerifiesTheRfcVectorAndNothingNearIt)
{
    ASSERT_EQ (test1Public.size(), 32u);
    ASSERT_EQ (test1Signature.size(), 64u);
    EXPECT_TRUE (verifyEd25519 (test1Signature.data(), keyOf (test1Public), nullptr, 0));
    EXPECT_FALSE (verifyEd25519 (test1Signature.data(), keyOf (test1Public), "x", 1));

    for (size_t bit = 0; bit < 64 * 8; ++bit)
    {
        auto sig = test1Signature;
        sig[bit / 8] ^= (std::uint8_t) (1u << (bit % 8));
        EXPECT_FALSE (verifyEd25519 (sig.data(), keyOf (test1Public), nullptr, 0)) << "signature bit " << bit;
    }

    for (size_t bit = 0; bit < 32 * 8; ++bit)
    {
        auto key = test1Public;
        key[bit / 8] ^= (std::uint8_t) (1u << (bit % 8));
        EXPECT_FALSE (verifyEd25519 (test1Signature.data(), keyOf (key), nullptr, 0)) << "key bit " << bit;
    }
}

// S + L is the same scalar modulo L: a signature malleable this way must still be refused.
TEST (Ed25519, RefusesSRaisedByTheGroupOrder)
{
    auto sig = test1Signature;
    unsigned carry = 0;

    for (size_t i = 0; i < 32; ++i)
    {
        const auto sum = (unsigned) sig[32 + i] + groupOrder[i] + carry;
        sig[32 + i] = (std::uint8_t) sum;
        carry = sum >> 8;
    }

    ASSERT_EQ (carry, 0u);
    EXPECT_FALSE (verifyEd25519 (sig.data(), keyOf (test1Public), nullptr, 0));
}
