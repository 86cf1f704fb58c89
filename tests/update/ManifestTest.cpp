#include "UpdateManifest.h"
#include "UpdateTestSupport.h"

#include <gtest/gtest.h>

using namespace tallowfen::update;

namespace
{

constexpr size_t smallStackBytes = 512 * 1024;

// Manifests signed by an independent signer (Python's cryptography) when the suite starts.
class OpenManifest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        folder = new juce::TemporaryFile ("manifest-cases");
        juce::ChildProcess python;
        ASSERT_TRUE (python.start (juce::StringArray { TF_PYTHON3, TF_MANIFEST_CASES, folder->getFile().getFullPathName() }));
        const auto output = python.readAllProcessOutput();
        ASSERT_TRUE (python.waitForProcessToFinish (60000));
        ASSERT_EQ (python.getExitCode(), 0u) << output;
    }

    static void TearDownTestSuite()
    {
        folder->getFile().deleteRecursively();
        delete folder;
        folder = nullptr;
    }

    // Opened on a thread with a small stack, as a host's worker thread may have.
    static Opened open (const juce::String& text)
    {
        Opened opened;
        EXPECT_TRUE (test::runOnStack (smallStackBytes, [&]
                                       { opened = openManifest (text, test::test1Key(), false); }));
        return opened;
    }

    static Opened openCase (const juce::String& name)
    {
        const auto file = folder->getFile().getChildFile (name + ".json");
        juce::MemoryBlock bytes;
        EXPECT_TRUE (file.loadFileAsData (bytes)) << name;
        return open (juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize()));
    }

    static inline juce::TemporaryFile* folder = nullptr;
};

} // namespace

TEST_F (OpenManifest, RefusesEachFaultWithItsReason)
{
    struct Case
    {
        const char* name;
        Refusal refusal;
        const char* reason;
    };

    const Case cases[] = {
        { "not_json", Refusal::notManifest, "not a Tallowfen update manifest" },
        { "wrong_format", Refusal::notManifest, "not a Tallowfen update manifest" },
        { "payload_not_string", Refusal::notManifest, "not a Tallowfen update manifest" },
        { "envelope_overlong", Refusal::notManifest, "not a Tallowfen update manifest" },
        { "envelope_surrogate", Refusal::notManifest, "not a Tallowfen update manifest" },
        { "envelope_many_members", Refusal::notManifest, "not a Tallowfen update manifest" },
        { "envelope_minus_quote", Refusal::notManifest, "not a Tallowfen update manifest" },
        { "no_signature", Refusal::notSigned, "the update list is not signed" },
        { "empty_signature", Refusal::notSigned, "the update list is not signed" },
        { "empty_payload", Refusal::notManifest, "the update list's payload is not base64" },
        { "payload_not_base64", Refusal::notManifest, "the update list's payload is not base64" },
        { "signature_63", Refusal::badSignature, "the update list's signature is malformed" },
        { "signature_65", Refusal::badSignature, "the update list's signature is malformed" },
        { "signature_wrapped", Refusal::badSignature, "the update list's signature is malformed" },
        { "signed_payload_alone", Refusal::badSignature, "the update list's signature does not verify" },
        { "signed_with_crlf", Refusal::badSignature, "the update list's signature does not verify" },
        { "payload_changed", Refusal::badSignature, "the update list's signature does not verify" },
        { "schema_2", Refusal::badContent, "unknown update list schema" },
        { "payload_not_json", Refusal::badContent, "unknown update list schema" },
        { "payload_too_deep", Refusal::badContent, "unknown update list schema" },
        { "payload_mb_of_brackets", Refusal::badContent, "unknown update list schema" },
        { "payload_minus_quote", Refusal::badContent, "unknown update list schema" },
        { "payload_ends_mid_character", Refusal::badContent, "unknown update list schema" },
        { "host_upper_case", Refusal::badContent, "the update list names no download hosts" },
        { "products_array", Refusal::badContent, "the update list has no products" },
        { "no_version", Refusal::badContent, "Kestrine: no name or version" },
        { "no_name", Refusal::badContent, "Kestrine: no name or version" },
        { "page_http", Refusal::badContent, "Kestrine: the page is not https" },
        { "no_platforms", Refusal::badContent, "Kestrine: no platforms" },
        { "installer_other_host", Refusal::badContent, "Kestrine win-x64: the installer is not https on an allowed host" },
        { "size_0", Refusal::badContent, "Kestrine win-x64: no size" },
        { "size_minus1", Refusal::badContent, "Kestrine win-x64: no size" },
        { "size_4294967297", Refusal::badContent, "Kestrine win-x64: no size" },
        { "size_18446744073709551617", Refusal::badContent, "Kestrine win-x64: no size" },
        { "size_1_5", Refusal::badContent, "Kestrine win-x64: no size" },
        { "size_text", Refusal::badContent, "Kestrine win-x64: no size" },
        { "sha256_upper", Refusal::badContent, "Kestrine win-x64: no sha256" },
        { "min_os_bad", Refusal::badContent, "Kestrine win-x64: min_os is not a version" },
    };

    for (const auto& c : cases)
    {
        const auto opened = openCase (c.name);
        EXPECT_EQ (opened.refusal, c.refusal) << c.name;
        EXPECT_EQ (opened.reason, c.reason) << c.name;
        EXPECT_TRUE (opened.manifest.products.empty() && opened.manifest.allowedHosts.isEmpty()) << c.name;
    }
}

TEST_F (OpenManifest, RefusesAMegabyteOfBracketsOnASmallStack)
{
    const auto opened = open (juce::String::repeatedString ("[", 1 << 20));
    EXPECT_EQ (opened.refusal, Refusal::notManifest);
    EXPECT_EQ (opened.reason, "not a Tallowfen update manifest");
}

TEST_F (OpenManifest, ReadsAValidManifestWhole)
{
    const auto opened = openCase ("accepted");
    ASSERT_EQ (opened.refusal, Refusal::none) << opened.reason;
    EXPECT_TRUE (opened.reason.isEmpty());

    const auto& m = opened.manifest;
    EXPECT_EQ (m.issued, "2026-12-01T10:00:00Z");
    EXPECT_EQ (m.allowedHosts, juce::StringArray ("updates.example.com"));
    ASSERT_EQ (m.products.size(), 1u);

    const auto& r = m.products.at ("Kestrine");
    EXPECT_EQ (r.key, "Kestrine");
    EXPECT_EQ (r.name, "TF-RK Bus Comp");
    EXPECT_EQ (r.notes, "Faster meters.");
    EXPECT_EQ (r.page, "https://www.example.com/kestrine");
    EXPECT_EQ (r.version.toString(), "1.0.2");
    ASSERT_EQ (r.installers.size(), 2u);

    const auto& win = r.installers.at ("win-x64");
    EXPECT_EQ (win.url, "https://updates.example.com/k/Kestrine-1.0.2-Setup.exe");
    EXPECT_EQ (win.size, juce::int64 { 4294967296 });
    EXPECT_EQ (win.sha256, juce::String::repeatedString ("ab", 32));
    EXPECT_EQ (win.min_os, "10");

    const auto& mac = r.installers.at ("mac-universal");
    EXPECT_EQ (mac.size, 5);
    EXPECT_EQ (mac.min_os, "");
}

// Members an envelope may carry beside its own three, up to the bound on its items.
TEST_F (OpenManifest, AcceptsAnEnvelopeOfAtMostItsBoundOfItems)
{
    EXPECT_EQ (openCase ("accepted_extra_members").refusal, Refusal::none);

    const auto file = folder->getFile().getChildFile ("accepted.json");
    const auto accepted = file.loadFileAsString();
    ASSERT_TRUE (accepted.startsWith ("{"));

    for (const int extra : { envelopeMaxItems - 3, envelopeMaxItems - 2 })
    {
        juce::String members;
        for (int i = 0; i < extra; ++i)
            members << "\"x" << i << "\": 0, ";

        const auto opened = open ("{" + members + accepted.substring (1));
        EXPECT_EQ (opened.refusal, 3 + extra <= envelopeMaxItems ? Refusal::none : Refusal::notManifest) << extra;
    }
}

// Python's writer escapes every character beyond ASCII, those beyond U+FFFF as surrogate pairs.
TEST_F (OpenManifest, ReadsEscapedCharactersAsTheWriterMeantThem)
{
    const auto opened = openCase ("accepted_escaped_notes");
    ASSERT_EQ (opened.refusal, Refusal::none) << opened.reason;
    // U+2014 and U+1F39A in UTF-8, written out by hand.
    EXPECT_EQ (opened.manifest.products.at ("Kestrine").notes, juce::String (juce::CharPointer_UTF8 ("Faster meters \xe2\x80\x94 \xf0\x9f\x8e\x9a.")));
}

TEST_F (OpenManifest, AcceptsEmptyProductsAndEmptyPlatforms)
{
    const auto noProducts = openCase ("accepted_empty_products");
    ASSERT_EQ (noProducts.refusal, Refusal::none) << noProducts.reason;
    EXPECT_TRUE (noProducts.manifest.products.empty());

    const auto noPlatforms = openCase ("accepted_no_platforms");
    ASSERT_EQ (noPlatforms.refusal, Refusal::none) << noPlatforms.reason;
    EXPECT_TRUE (noPlatforms.manifest.products.at ("Kestrine").installers.empty());
}

TEST (IsHex64, TakesOnlySixtyFourLowerCaseHexDigits)
{
    using core_detail::isHex64;
    const auto good = juce::String::repeatedString ("0123456789abcdef", 4);
    EXPECT_TRUE (isHex64 (good));
    EXPECT_FALSE (isHex64 (good.dropLastCharacters (1)));
    EXPECT_FALSE (isHex64 (good + "0"));
    EXPECT_FALSE (isHex64 (good.toUpperCase()));
    EXPECT_FALSE (isHex64 (good.replaceSection (10, 1, "g")));
}
