/*
 * Reads a signed update manifest and either returns its full content or refuses it with a reason.
 * The envelope is parsed under a small item limit. Its base64 payload and signature are decoded,
 * and the signature is checked over the format tag, a line feed and the payload bytes before the
 * payload is parsed at all. Only then is the content read: schema 1, the allowed hosts, and each
 * product through readRelease and readInstallers. Those helpers fill a Release and return a reason
 * text at the first problem. Every failure leaves through refuse, so a caller never receives part
 * of a manifest.
 */
#include "UpdateManifest.h"

#include "UpdateJsonGuard.h"
#include "UpdateUrl.h"

namespace tallowfen::update
{

namespace
{
    // A decoded signature of any other length is refused before verification is tried.
    constexpr size_t signatureBytes = 64;
    // 2^32 = 4294967296 bytes, the largest installer size accepted (the bound is inclusive).
    constexpr juce::int64 largestInstaller = juce::int64 { 1 } << 32;

    // Standard Base64 with padding, and only that: JUCE's decoder alone also takes padding in
    // the middle of the text.
    std::optional<juce::MemoryBlock> fromBase64 (const juce::String& text)
    {
        const auto length = text.length();
        // Counts the trailing '=' characters: "QUJD" gives 0, "QUI=" gives 1, "QQ==" gives 2.
        const auto padding = text.endsWith ("==") ? 2 : text.endsWith ("=") ? 1
                                                                            : 0;

        // Refuses empty text, lengths that are not a multiple of 4, and any '=' before the
        // trailing padding. For example, "QQ==" passes because "QQ" holds no '=', but "Q=Q=" has
        // padding 1 and its first three characters "Q=Q" contain '=', so it is refused.
        if (length == 0 || length % 4 != 0 || text.substring (0, length - padding).containsChar ('='))
            return std::nullopt;

        juce::MemoryOutputStream out;

        // This rejects characters outside the Base64 alphabet, which the checks above do not look
        // at.
        if (! juce::Base64::convertFromBase64 (out, text))
            return std::nullopt;

        return out.getMemoryBlock();
    }

    juce::String textOf (const juce::var& object, const char* name)
    {
        // A missing member gives an empty var, so absent fields read as empty text and fail the
        // emptiness checks below.
        return object.getProperty (name, {}).toString();
    }

    juce::int64 sizeOf (const juce::var& value)
    {
        // Only integer JSON values count. A fractional number or a quoted "100" gives 0, which the
        // size check then refuses.
        return (value.isInt() || value.isInt64()) ? static_cast<juce::int64> (value) : 0;
    }

    // The kept hosts: strings that are not empty and already lower case.
    juce::StringArray allowedHostsOf (const juce::var& list)
    {
        juce::StringArray hosts;

        // A missing or non-array list yields no hosts, and the manifest is then refused.
        // Upper-case names are dropped rather than folded, because urlAllowed lowers the address's
        // host and compares it exactly.
        if (const auto* items = list.getArray())
            for (const auto& item : *items)
                if (item.isString() && item.toString().isNotEmpty() && item.toString() == item.toString().toLowerCase())
                    hosts.add (item.toString());

        return hosts;
    }

    // Reads one product's platforms into release; empty text when all are valid, else the reason.
    juce::String readInstallers (const juce::String& key, juce::DynamicObject& platforms, const juce::StringArray& hosts, bool allowLocalHttp, Release& release)
    {
        // The first invalid platform ends the loop with its reason. Platforms already stored in
        // release are discarded with it, because the caller refuses the whole manifest.
        for (const auto& [platformName, entry] : platforms.getProperties())
        {
            const auto platformKey = platformName.toString();
            const auto label = key + " " + platformKey;

            Installer installer;
            installer.url = textOf (entry, "url");
            installer.size = sizeOf (entry.getProperty ("size", {}));
            installer.sha256 = textOf (entry, "sha256");
            installer.min_os = textOf (entry, "min_os");

            // hosts is the manifest's own allowed_hosts list, so an installer may only point at a
            // host the signed content names.
            if (! urlAllowed (installer.url, hosts, allowLocalHttp))
                return label + ": the installer is not https on an allowed host";

            // Zero, negative and non-integer sizes (read as 0) all fail here.
            if (installer.size < 1 || installer.size > largestInstaller)
                return label + ": no size";

            // Upper-case hexadecimal digits are refused, because isHex64 accepts only lower case.
            if (! core_detail::isHex64 (installer.sha256))
                return label + ": no sha256";

            // min_os is only checked for parsing; the text is kept as written.
            if (installer.min_os.isNotEmpty() && ! Version::parse (installer.min_os).has_value())
                return label + ": min_os is not a version";

            release.installers[platformKey] = installer;
        }

        return {};
    }

    // Reads one product entry; empty text when it is valid, else the reason.
    juce::String readRelease (const juce::String& key, const juce::var& entry, const juce::StringArray& hosts, bool allowLocalHttp, Release& release)
    {
        release.key = key;
        release.name = textOf (entry, "name");
        release.notes = textOf (entry, "notes");
        release.page = textOf (entry, "page");
        const auto version = Version::parse (textOf (entry, "version"));

        if (! version.has_value() || release.name.isEmpty())
            return key + ": no name or version";

        release.version = *version;

        // Only the scheme is checked here; the page's host is not compared with the allowed hosts.
        if (release.page.isNotEmpty() && ! release.page.startsWith ("https://"))
            return key + ": the page is not https";

        // This is null when "platforms" is absent or not an object. An empty object passes and
        // gives a release with no installers.
        auto* platforms = entry.getProperty ("platforms", {}).getDynamicObject();

        if (platforms == nullptr)
            return key + ": no platforms";

        return readInstallers (key, *platforms, hosts, allowLocalHttp, release);
    }
} // namespace

namespace core_detail
{
    Opened refuse (Refusal refusal, const juce::String& reason)
    {
        Opened o;
        o.refusal = refusal;
        o.reason = reason;
        return o;
    }

    bool isHex64 (const juce::String& text)
    {
        // For example, 64 lower-case digits pass, while 63 digits or any 'A' fail.
        return text.length() == 64 && text.containsOnly ("0123456789abcdef");
    }
} // namespace core_detail

Opened openManifest (const juce::String& text, const PublicKey& publicKey, bool allowLocalHttp)
{
    using core_detail::refuse;

    // The envelope is read before anything is verified, so its size is capped by envelopeMaxItems.
    const auto envelope = JsonGuard::parse (text, envelopeMaxItems);

    if (! envelope.isObject() || textOf (envelope, "format") != manifestFormat
        || ! envelope.getProperty ("payload", {}).isString())
        return refuse (Refusal::notManifest, "not a Tallowfen update manifest");

    const auto signatureText = textOf (envelope, "signature");

    // The signature member must be present and read as non-empty text; otherwise the list counts
    // as unsigned rather than badly signed.
    if (! envelope.hasProperty ("signature") || signatureText.isEmpty())
        return refuse (Refusal::notSigned, "the update list is not signed");

    const auto payload = fromBase64 (textOf (envelope, "payload"));

    // fromBase64 already refuses empty text, so the emptiness test is a second guard.
    if (! payload.has_value() || payload->isEmpty())
        return refuse (Refusal::notManifest, "the update list's payload is not base64");

    const auto signature = fromBase64 (signatureText);

    if (! signature.has_value() || signature->getSize() != signatureBytes)
        return refuse (Refusal::badSignature, "the update list's signature is malformed");

    // The signed message is the format tag, a line feed, then the payload bytes. A signature made
    // over the payload alone, or under another tag, does not verify here.
    juce::MemoryBlock message;
    message.append (manifestFormat, std::strlen (manifestFormat));
    message.append ("\n", 1);
    message.append (payload->getData(), payload->getSize());

    if (! verifyEd25519 (static_cast<const std::uint8_t*> (signature->getData()), publicKey, message.getData(), message.getSize()))
        return refuse (Refusal::badSignature, "the update list's signature does not verify");

    // The payload is parsed only after verification, and without the envelope's item limit.
    const auto content = JsonGuard::parse (payload->getData(), payload->getSize());

    // Any schema value other than 1, including a missing one, is refused.
    if (! content.isObject() || static_cast<juce::int64> (content.getProperty ("schema", {})) != 1)
        return refuse (Refusal::badContent, "unknown update list schema");

    Opened opened;
    // issued is kept as text and never interpreted.
    opened.manifest.issued = textOf (content, "issued");
    opened.manifest.allowedHosts = allowedHostsOf (content.getProperty ("allowed_hosts", {}));

    if (opened.manifest.allowedHosts.isEmpty())
        return refuse (Refusal::badContent, "the update list names no download hosts");

    auto* products = content.getProperty ("products", {}).getDynamicObject();

    if (products == nullptr)
        return refuse (Refusal::badContent, "the update list has no products");

    // Any bad product refuses the whole manifest. An empty products object gives a manifest with
    // no products.
    for (const auto& [name, entry] : products->getProperties())
    {
        const auto key = name.toString();
        Release release;
        const auto problem = readRelease (key, entry, opened.manifest.allowedHosts, allowLocalHttp, release);

        if (problem.isNotEmpty())
            return refuse (Refusal::badContent, problem);

        opened.manifest.products[key] = release;
    }

    return opened;
}

} // namespace tallowfen::update
