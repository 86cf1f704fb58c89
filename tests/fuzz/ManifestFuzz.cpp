// Feeds arbitrary bytes to the update manifest reader twice: as a whole manifest file, read the
// way the check job reads a reply, and as a payload that this target signs with the test key, so
// that every input also reaches the reading of the payload's content.
#include "tests/support/JsonShape.h"
#include "update/UpdateJsonGuard.h"
#include "update/UpdateManifest.h"
#include "update/UpdateUrl.h"

#include <sodium.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{

using namespace tallowfen::update;

// The key pair of RFC 8032, section 7.1, TEST 1 (its secret is published there).
struct TestKey
{
    TestKey()
    {
        juce::MemoryBlock seed;
        seed.loadFromHexString ("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");

        if (sodium_init() < 0 || crypto_sign_seed_keypair (publicKey.data(), secretKey, static_cast<const unsigned char*> (seed.getData())) != 0)
            std::abort();
    }

    PublicKey publicKey {};
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES] {};
};

const TestKey& testKey()
{
    static const TestKey key;
    return key;
}

void fail (const char* what)
{
    std::fprintf (stderr, "manifest reader: %s\n", what);
    std::abort();
}

// What an accepted manifest promises its readers; a refusal always says why and holds nothing.
void expectSound (const Opened& opened)
{
    if (opened.refusal != Refusal::none)
    {
        if (opened.reason.isEmpty() || ! opened.manifest.products.empty() || ! opened.manifest.allowedHosts.isEmpty())
            fail ("a refusal without a reason, or with content");

        return;
    }

    const auto& m = opened.manifest;

    if (opened.reason.isNotEmpty() || m.allowedHosts.isEmpty())
        fail ("accepted without download hosts");

    for (const auto& host : m.allowedHosts)
        if (host.isEmpty() || host != host.toLowerCase())
            fail ("a host that is empty or not lower case");

    for (const auto& [key, release] : m.products)
    {
        if (release.name.isEmpty() || release.version.parts.empty() || (release.page.isNotEmpty() && ! release.page.startsWith ("https://")))
            fail ("a release without name or version, or with a page that is not https");

        for (const auto& [platform, installer] : release.installers)
            if (! urlAllowed (installer.url, m.allowedHosts, false) || installer.size < 1
                || installer.size > (juce::int64 { 1 } << 32) || ! core_detail::isHex64 (installer.sha256)
                || (installer.min_os.isNotEmpty() && ! Version::parse (installer.min_os).has_value()))
                fail ("an installer that breaks its rules");
    }
}

juce::String signedEnvelope (const uint8_t* data, size_t size)
{
    juce::MemoryBlock message;
    message.append (manifestFormat, std::strlen (manifestFormat));
    message.append ("\n", 1);
    message.append (data, size);

    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached (signature, nullptr, static_cast<const unsigned char*> (message.getData()), message.getSize(), testKey().secretKey);

    auto* envelope = new juce::DynamicObject();
    envelope->setProperty ("format", manifestFormat);
    envelope->setProperty ("payload", juce::Base64::toBase64 (data, size));
    envelope->setProperty ("signature", juce::Base64::toBase64 (signature, sizeof (signature)));
    return juce::JSON::toString (juce::var (envelope), true);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto& key = testKey().publicKey;

    const auto text = JsonGuard::utf8Text (data, size).value_or (juce::String());
    expectSound (openManifest (text, key, false));
    expectSound (openManifest (signedEnvelope (data, size), key, false));

    if (tallowfen::test::shapeOf (JsonGuard::parse (data, size)).depth > JsonGuard::maxDepth)
        fail ("the guard let a deeper document through");

    return 0;
}
