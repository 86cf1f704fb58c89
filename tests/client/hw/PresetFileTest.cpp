/*
 * Tests PresetFile's file naming, default folder, validation and writing against a fixed test
 * product. The TempHome fixture points HOME at a fresh temporary folder, so the default folder
 * under Documents and every fixture file sit in a throwaway tree. Its helpers write raw preset
 * text to disk: preset() builds a root element with chosen attributes, and ours() supplies the
 * attributes a written preset carries. Failure cases compare the exact user-facing message. They
 * also check that the result names the file that was checked.
 */
#include "HwPresetFile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/resource.h>

using tallowfen::hw::PresetFile;
using tallowfen::hw::ProductInfo;

namespace
{

// The second field, "TF-RK", is the name that messages and the default folder path use.
// ".kestrinepreset" is the extension every check and rename is measured against.
ProductInfo testProduct()
{
    return { "Kestrine", "TF-RK", "TF-RK Bus Comp", "Console Bus Compressor", ".kestrinepreset", "https://example.invalid/manual", "1.0.1" };
}

// Points the user's home (and so Documents) at a fresh temporary folder for one test.
class TempHome : public testing::Test
{
protected:
    // HOME is saved before being overwritten so TearDown can put it back, or unset it if it was
    // never set.
    void SetUp() override
    {
        if (const char* old = std::getenv ("HOME"))
            oldHome = old;

        // Unique across the test processes that ctest runs side by side.
        home = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tf-presets-" + juce::Uuid().toString());
        // An ASSERT in SetUp stops the test, so no test runs against a folder that already
        // existed.
        ASSERT_FALSE (home.exists());
        ASSERT_TRUE (home.createDirectory());
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        // Fixtures live in "work", beside Documents, so they never mix with the default preset
        // folder; deleting home removes both.
        folder = home.getChildFile ("work");
        ASSERT_TRUE (folder.createDirectory());
    }

    void TearDown() override
    {
        if (oldHome.has_value())
            ::setenv ("HOME", oldHome->c_str(), 1);
        else
            ::unsetenv ("HOME");

        home.deleteRecursively();
    }

    // Writes the text as given, with no Unicode header bytes, so each case controls the exact
    // bytes on disk. A failed write is only a non-fatal expectation, and the file is still
    // returned.
    juce::File fixture (const juce::String& name, const juce::String& text) const
    {
        auto f = folder.getChildFile (name);
        EXPECT_TRUE (f.replaceWithText (text, false, false, nullptr));
        return f;
    }

    // The root tag is always Kestrine; cases that need another tag or product swap it afterwards
    // with replace().
    static juce::String preset (const juce::String& rootAttributes, const juce::String& params)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Kestrine " + rootAttributes + ">" + params + "</Kestrine>\n";
    }

    // The full attribute set that write() produces, with presetFormat 1, so a case varies only the
    // PARAM children.
    static juce::String ours (const juce::String& params)
    {
        return preset ("program=\"0\" product=\"Kestrine\" productName=\"TF-RK\" presetFormat=\"1\" presetName=\"x\"", params);
    }

    // Every check in the fixture passes "Kestrine", the root tag these texts use, as the second
    // argument.
    PresetFile::Result check (const juce::File& f) const { return PresetFile::check (testProduct(), "Kestrine", f); }

    // An optional is used so that an unset HOME can be told apart from an empty one when
    // restoring.
    std::optional<std::string> oldHome;
    juce::File home, folder;
};

// The settings tree the processor hands over: "program" and one PARAM per host parameter.
std::unique_ptr<juce::XmlElement> settingsTree (float threshold)
{
    // Only "program" sits on the root; write() is expected to add the product attributes after it.
    auto root = std::make_unique<juce::XmlElement> ("Kestrine");
    root->setAttribute ("program", 0);
    auto* p = root->createNewChildElement ("PARAM");
    p->setAttribute ("id", "threshold");
    p->setAttribute ("value", threshold);
    p = root->createNewChildElement ("PARAM");
    p->setAttribute ("id", "bypass");
    p->setAttribute ("value", 0.0);
    return root;
}

} // namespace

// From the cases: an existing extension is replaced only when it is at most 16 characters counting
// the dot and is a plain run of letters and digits. Extensions with spaces, hyphens or nothing
// after the dot are kept, and the new extension is appended. An extension that already matches, in
// any case, leaves the name unchanged.
TEST (PresetFile, WithExtensionReplacesOnlyShortPlainExtensions)
{
    const auto product = testProduct();
    const auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory);

    const std::pair<const char*, const char*> cases[] = {
        { "Warm Glue", "Warm Glue.kestrinepreset" },
        { "mix.txt", "mix.kestrinepreset" },
        { "take.2.final version", "take.2.final version.kestrinepreset" },
        { "a.KESTRINEPRESET", "a.KESTRINEPRESET" },
        { "mix.kestrinepreset", "mix.kestrinepreset" },
        { "bus.a1b2c3d4e5f6g7h8", "bus.a1b2c3d4e5f6g7h8.kestrinepreset" }, // 17 characters: kept
        { "bus.a1b2c3d4e5f6g7", "bus.kestrinepreset" }, // 16 characters: replaced
        { "mix.", "mix..kestrinepreset" },
        { "v1.0-final", "v1.0-final.kestrinepreset" },
    };

    for (const auto& [given, expected] : cases)
        EXPECT_EQ (PresetFile::withExtension (product, dir.getChildFile (given)).getFileName(), juce::String (expected));

    // An empty File passes through as an empty File rather than gaining an extension.
    EXPECT_EQ (PresetFile::withExtension (product, juce::File()), juce::File());
}

// Only a spaced " / " splits groups: "2/3" loses its slash as a forbidden character and becomes
// "23". The last part is trimmed. If it comes out empty, ".", or "..", the fallback "My preset" is
// used, while "..." is kept.
TEST (PresetFile, SuggestedFileNameTakesTheLastGroupPart)
{
    const std::pair<const char*, const char*> cases[] = {
        { "Drums / Tight ", "Tight" },
        { "Vocal", "Vocal" },
        { "A / B / Deep Cut", "Deep Cut" },
        { "", "My preset" },
        { "   ", "My preset" },
        { "Bus / ", "My preset" },
        { "Mix: 2/3 \"loud\"?", "Mix 23 loud" },
        { ".", "My preset" },
        { "..", "My preset" },
        { "Group / ..", "My preset" },
        { "...", "..." },
    };

    for (const auto& [given, expected] : cases)
        EXPECT_EQ (PresetFile::suggestedFileName (juce::String::fromUTF8 (given)), juce::String::fromUTF8 (expected)) << given;
}

// defaultFolder only computes the path, leaving the folder missing; ensureDefaultFolder returns
// the same path and creates it.
TEST_F (TempHome, DefaultFolderIsUnderDocuments)
{
    const auto expected = home.getChildFile ("Documents/Tallowfen/TF-RK/Presets");
    EXPECT_EQ (PresetFile::defaultFolder (testProduct()), expected);
    EXPECT_FALSE (expected.exists());
    EXPECT_EQ (PresetFile::ensureDefaultFolder (testProduct()), expected);
    EXPECT_TRUE (expected.isDirectory());
}

// Each file has exactly one fault, and the message must be the one for that fault. A wrong
// extension is reported even though the file itself is a valid preset. An unknown product is named
// by productName when present and otherwise by product. A missing, non-integer or higher
// presetFormat all read as a newer version.
TEST_F (TempHome, CheckGivesOneMessagePerFault)
{
    // 30000 nested PARAM elements must be reported as damaged like any other unreadable file, not
    // as a crash.
    const auto deep = []
    {
        std::string s ("<Kestrine product=\"Kestrine\" presetFormat=\"1\">");
        for (int i = 0; i < 30000; ++i)
            s += "<PARAM>";
        for (int i = 0; i < 30000; ++i)
            s += "</PARAM>";
        return juce::String (s + "</Kestrine>");
    }();

    const juce::String param ("<PARAM id=\"threshold\" value=\"-10\"/>");
    const std::pair<juce::File, const char*> cases[] = {
        { fixture ("notes.txt", ours (param)), "\"notes.txt\" is not a TF-RK preset. TF-RK presets end in .kestrinepreset." },
        { folder.getChildFile ("gone.kestrinepreset"), "\"gone.kestrinepreset\" could not be found." },
        { fixture ("zero.kestrinepreset", {}), "\"zero.kestrinepreset\" is empty, so it was not loaded." },
        { fixture ("cut.kestrinepreset", ours (param).dropLastCharacters (5)), "\"cut.kestrinepreset\" is damaged or incomplete, so it was not loaded." },
        { fixture ("text.kestrinepreset", "just words"), "\"text.kestrinepreset\" is damaged or incomplete, so it was not loaded." },
        { fixture ("tail.kestrinepreset", ours (param) + "<!-- after -->"), "\"tail.kestrinepreset\" is damaged or incomplete, so it was not loaded." },
        { fixture ("deep.kestrinepreset", deep), "\"deep.kestrinepreset\" is damaged or incomplete, so it was not loaded." },
        { fixture ("dtd.kestrinepreset", "<!DOCTYPE Kestrine [<!ENTITY e \"&xe;\">]><Kestrine>&e;</Kestrine>"), "\"dtd.kestrinepreset\" is damaged or incomplete, so it was not loaded." },
        { fixture ("other.kestrinepreset", preset ("product=\"Ostrava\" productName=\"OS-1 Leveler\" presetFormat=\"1\"", param).replace ("Kestrine", "Ostrava")),
          "\"other.kestrinepreset\" is a preset for OS-1 Leveler, so it was not loaded." },
        { fixture ("other2.kestrinepreset", preset ("product=\"Ostrava\" presetFormat=\"1\"", param)), "\"other2.kestrinepreset\" is a preset for Ostrava, so it was not loaded." },
        { fixture ("tag.kestrinepreset", preset ("product=\"Kestrine\" presetFormat=\"1\"", param).replace ("Kestrine>", "Other>").replace ("<Kestrine ", "<Other ")),
          "\"tag.kestrinepreset\" is not a TF-RK preset, so it was not loaded." },
        { fixture ("noproduct.kestrinepreset", preset ("presetFormat=\"1\"", param)), "\"noproduct.kestrinepreset\" is not a TF-RK preset, so it was not loaded." },
        { fixture ("v2.kestrinepreset", preset ("product=\"Kestrine\" presetFormat=\"2\"", param)), "\"v2.kestrinepreset\" was saved by a newer version of TF-RK, so it was not loaded." },
        { fixture ("v0.kestrinepreset", preset ("product=\"Kestrine\"", param)), "\"v0.kestrinepreset\" was saved by a newer version of TF-RK, so it was not loaded." },
        { fixture ("v1x.kestrinepreset", preset ("product=\"Kestrine\" presetFormat=\"1x\"", param)), "\"v1x.kestrinepreset\" was saved by a newer version of TF-RK, so it was not loaded." },
        { fixture ("nan.kestrinepreset", ours ("<PARAM id=\"mix\" value=\"abc\"/>")), "\"nan.kestrinepreset\" has a setting that is not a number, so it was not loaded." },
        { fixture ("novalue.kestrinepreset", ours ("<PARAM id=\"mix\"/>")), "\"novalue.kestrinepreset\" has a setting that is not a number, so it was not loaded." },
        { fixture ("none.kestrinepreset", ours ({})), "\"none.kestrinepreset\" has no TF-RK settings in it, so it was not loaded." },
        { fixture ("noid.kestrinepreset", ours ("<PARAM value=\"1\"/><PARAM id=\"\" value=\"2\"/>")), "\"noid.kestrinepreset\" has no TF-RK settings in it, so it was not loaded." },
    };

    // The result's file must be the checked file even on failure, so callers can name it.
    for (const auto& [file, message] : cases)
    {
        const auto r = check (file);
        EXPECT_FALSE (r.ok) << message;
        EXPECT_EQ (r.message, juce::String::fromUTF8 (message));
        EXPECT_EQ (r.file, file);
    }

    // On success the message is empty, not merely ignored.
    const auto good = check (fixture ("good.kestrinepreset", ours (param)));
    EXPECT_TRUE (good.ok) << good.message;
    EXPECT_TRUE (good.message.isEmpty());
}

TEST_F (TempHome, CheckBoundsTheFileSize)
{
    // A valid preset padded with trailing blanks to exactly the limit is read; one byte more is not.
    const auto text = ours ("<PARAM id=\"mix\" value=\"50\"/>");
    // The padding is maxFileBytes minus the text's byte count; the text is ASCII, so characters
    // and bytes match. Trailing blanks after the root are accepted, unlike a trailing comment.
    const auto atLimit = text + juce::String::repeatedString (" ", (int) PresetFile::maxFileBytes - (int) text.getNumBytesAsUTF8());
    ASSERT_EQ ((juce::int64) atLimit.getNumBytesAsUTF8(), PresetFile::maxFileBytes);

    // The limit is inclusive: exactly maxFileBytes loads, and maxFileBytes + 1 is rejected as too
    // large.
    EXPECT_TRUE (check (fixture ("limit.kestrinepreset", atLimit)).ok);
    EXPECT_EQ (check (fixture ("over.kestrinepreset", atLimit + " ")).message,
               "\"over.kestrinepreset\" is too large to be a preset, so it was not loaded.");
}

// A quoted product name is trimmed of spaces and tabs. Past maxQuotedNameLength characters, it is
// cut to that length and followed by a fixed UTF-8 suffix. A blank product and productName fall
// back to the generic "not a TF-RK preset" message.
TEST_F (TempHome, CheckTrimsAndBoundsAProductNameFromTheFile)
{
    const auto longName = juce::String::repeatedString ("X", 5000);
    const auto r = check (fixture ("long.kestrinepreset", preset ("product=\"Other\" productName=\"  " + longName + "  \" presetFormat=\"1\"", "<PARAM id=\"a\" value=\"1\"/>")));
    const auto expectedName = juce::String::repeatedString ("X", PresetFile::maxQuotedNameLength) + juce::String::fromUTF8 ("\xe2\x80\xa6");
    EXPECT_EQ (r.message, "\"long.kestrinepreset\" is a preset for " + expectedName + ", so it was not loaded.");

    const auto spaced = check (fixture ("spaced.kestrinepreset", preset ("product=\"Other\" productName=\" Leveler \t\" presetFormat=\"1\"", "<PARAM id=\"a\" value=\"1\"/>")));
    EXPECT_EQ (spaced.message, "\"spaced.kestrinepreset\" is a preset for Leveler, so it was not loaded.");

    const auto blank = check (fixture ("blank.kestrinepreset", preset ("product=\"\" productName=\"   \" presetFormat=\"1\"", "<PARAM id=\"a\" value=\"1\"/>")));
    EXPECT_EQ (blank.message, "\"blank.kestrinepreset\" is not a TF-RK preset, so it was not loaded.");
}

// check and parseNumber must agree on every value. Accepted forms have an optional single sign,
// surrounding spaces, a leading dot and an exponent in either case. Hex, commas, doubled signs,
// bare signs or dots, an incomplete exponent, nan, inf and values out of double range are
// rejected.
TEST_F (TempHome, CheckReadsSettingsAsStrictNumbers)
{
    const std::pair<const char*, bool> values[] = {
        { "2.5e-3", true },
        { "-12", true },
        { "+3", true },
        { " 4.5 ", true },
        { "0", true },
        { ".5", true },
        { "1E2", true },
        { "", false },
        { "   ", false },
        { "-", false },
        { ".", false },
        { "+", false },
        { "e", false },
        { "1e", false },
        { "0x10", false },
        { "1.2.3", false },
        { "+-1", false },
        { "--1", false },
        { "1-", false },
        { "1e999", false },
        { "nan", false },
        { "inf", false },
        { "1,5", false },
    };

    for (const auto& [value, ok] : values)
    {
        // The same file name is rewritten on each pass, so every check reads only the current
        // value.
        const auto r = check (fixture ("n.kestrinepreset", ours ("<PARAM id=\"mix\" value=\"" + juce::String (value) + "\"/>")));
        EXPECT_EQ (r.ok, ok) << "\"" << value << "\": " << r.message;
        EXPECT_EQ (PresetFile::parseNumber (value).has_value(), ok) << value;
    }

    EXPECT_DOUBLE_EQ (*PresetFile::parseNumber ("2.5e-3"), 0.0025);
    EXPECT_DOUBLE_EQ (*PresetFile::parseNumber (" +3 "), 3.0);
}

// When the check passes, the optional out-pointer receives the parsed tree. The mixed-case
// "a.KestrinePreset" also shows that the extension is matched without regard to case.
TEST_F (TempHome, CheckHandsOverTheParsedTree)
{
    std::unique_ptr<juce::XmlElement> tree;
    const auto r = PresetFile::check (testProduct(), "Kestrine", fixture ("a.KestrinePreset", ours ("<PARAM id=\"mix\" value=\"50\"/>")), &tree);
    ASSERT_TRUE (r.ok) << r.message;
    ASSERT_NE (tree, nullptr);
    EXPECT_EQ (tree->getChildByAttribute ("id", "mix")->getDoubleAttribute ("value"), 50.0);
}

TEST_F (TempHome, WriteAddsTheProductAttributesInOrder)
{
    auto settings = settingsTree (-12.5f);
    // The default folder does not exist yet here, so write() must also create it.
    const auto target = PresetFile::defaultFolder (testProduct()).getChildFile ("Warm Glue.kestrinepreset");
    const auto r = PresetFile::write (testProduct(), *settings, target);
    ASSERT_TRUE (r.ok) << r.message;
    EXPECT_EQ (r.file, target);

    const auto text = target.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_TRUE (text.contains ("<Kestrine program=\"0\" product=\"Kestrine\" productName=\"TF-RK\""));
    EXPECT_TRUE (text.contains ("presetFormat=\"1\""));
    // presetName comes from the target's file name without the extension.
    EXPECT_TRUE (text.contains ("presetName=\"Warm Glue\""));

    auto parsed = juce::parseXML (text);
    ASSERT_NE (parsed, nullptr);
    const juce::StringArray order { "program", "product", "productName", "presetFormat", "presetName" };
    // The exact count also proves that write() adds no attributes beyond these five.
    ASSERT_EQ (parsed->getNumAttributes(), order.size());
    for (int i = 0; i < order.size(); ++i)
        EXPECT_EQ (parsed->getAttributeName (i), order[i]);

    // What write() produces must pass check(), so saving and loading agree on the format.
    EXPECT_TRUE (check (target).ok);
}

TEST_F (TempHome, WriteCreatesAMissingNestedFolder)
{
    const auto target = folder.getChildFile ("a/b/c/x.kestrinepreset");
    auto settings = settingsTree (-1.0f);
    const auto r = PresetFile::write (testProduct(), *settings, target);
    ASSERT_TRUE (r.ok) << r.message;
    EXPECT_TRUE (target.existsAsFile());
}

// The message names the first folder that cannot be made, blocker/sub, and the blocking file keeps
// its content.
TEST_F (TempHome, WriteReportsAFolderThatCannotBeMade)
{
    // A regular file where a folder is needed cannot be turned into one, whoever runs the test.
    const auto blocker = fixture ("blocker", "a file");
    const auto target = blocker.getChildFile ("sub/x.kestrinepreset");
    auto settings = settingsTree (-1.0f);
    const auto r = PresetFile::write (testProduct(), *settings, target);
    EXPECT_FALSE (r.ok);
    EXPECT_EQ (r.message, "The folder " + blocker.getChildFile ("sub").getFullPathName() + " could not be created.");
    EXPECT_EQ (blocker.loadFileAsString(), "a file");
}

// Proves the write is all-or-nothing: a failed write keeps the previous file's exact bytes and
// leaves no temporary file beside it.
TEST_F (TempHome, AFailedWriteLeavesTheOldFileByteForByte)
{
    const auto target = folder.getChildFile ("keep.kestrinepreset");
    ASSERT_TRUE (PresetFile::write (testProduct(), *settingsTree (-3.0f), target).ok);
    juce::MemoryBlock before;
    ASSERT_TRUE (target.loadFileAsData (before));

    // A file-size limit makes every write past a few bytes fail, as a full disk would; unlike
    // permission bits it also stops root, who runs the tests in CI.
    auto settings = settingsTree (-20.0f);
    PresetFile::Result r;
    {
        struct rlimit old
        {
        };
        ASSERT_EQ (::getrlimit (RLIMIT_FSIZE, &old), 0);
        // Ignoring SIGXFSZ makes a write past the limit fail with an error, instead of the signal
        // ending the test process.
        const auto oldHandler = std::signal (SIGXFSZ, SIG_IGN);
        struct rlimit tight = old;
        // 16 bytes is smaller than any preset write() produces, so the new write cannot complete.
        tight.rlim_cur = 16;
        ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &tight), 0);
        r = PresetFile::write (testProduct(), *settings, target);
        ::setrlimit (RLIMIT_FSIZE, &old);
        std::signal (SIGXFSZ, oldHandler);
    }

    EXPECT_FALSE (r.ok);
    EXPECT_EQ (r.message, "The preset could not be written to " + target.getFullPathName() + ". Check that the folder is not read-only.");

    juce::MemoryBlock after;
    ASSERT_TRUE (target.loadFileAsData (after));
    EXPECT_EQ (after, before);
    // One child means only keep.kestrinepreset remains in the work folder.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << "no temporary file is left behind";
}
