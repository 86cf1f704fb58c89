/*
 * Tests the preset file layer: how file names are made (withExtension, suggestedFileName,
 * temporaryFor), where the default folder is, what check refuses and with which message, how write
 * saves, and how save and load work through a Processor and its undo history. TempHome points HOME
 * at a new temporary folder for each test, so defaultFolder and every fixture land inside it and
 * are deleted afterwards. PresetProcessor adds a Processor built from the unit. Most tests write a
 * file with fixture, preset or ours, then compare check's or load's message word for word. After a
 * refused load they also confirm the processor's values, program and preset name did not change.
 * BytesBeforeAGuardPage puts bytes against an unreadable page, so reading one byte past them
 * faults at once.
 */
#include "CostlyXml.h"
#include "HwPresetFile.h"
#include "HwProcessor.h"
#include "HwXmlGuard.h"
#include "OverlongXml.h"
#include "Unit.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

using tallowfen::hw::PresetFile;
using tallowfen::hw::ProductInfo;

namespace
{

// Built afresh on each call. The messages the tests expect call the product TF-RK and ask for the
// .kestrinepreset extension, and both strings come from here.
ProductInfo testProduct()
{
    return { "Kestrine", "TF-RK", "TF-RK Bus Comp", "Console Bus Compressor", ".kestrinepreset", "https://example.invalid/manual", "1.0.1" };
}

// Points the user's home (and so Documents) at a fresh temporary folder for one test.
class TempHome : public testing::Test
{
protected:
    // The ASSERTs end the test when the folder cannot be made, so no test runs against the real
    // home.
    void SetUp() override
    {
        // getenv gives null when HOME is unset. oldHome then stays empty, and TearDown unsets HOME
        // rather than setting it to an empty string.
        if (const char* old = std::getenv ("HOME"))
            oldHome = old;

        // Unique across the test processes that ctest runs side by side.
        home = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tf-presets-" + juce::Uuid().toString());
        // A folder that already exists would mean another run's files were in play, so the test
        // stops.
        ASSERT_FALSE (home.exists());
        ASSERT_TRUE (home.createDirectory());
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        // Fixtures go into "work", not into home itself. Tests that count the children of folder
        // are then not disturbed by the Documents tree that defaultFolder and ensureDefaultFolder
        // build under home.
        folder = home.getChildFile ("work");
        ASSERT_TRUE (folder.createDirectory());
    }

    // HOME is put back before the folder goes, so later code never sees a HOME that points at a
    // deleted path.
    void TearDown() override
    {
        if (oldHome.has_value())
            ::setenv ("HOME", oldHome->c_str(), 1);
        else
            ::unsetenv ("HOME");

        // Removes everything the test made, including the Documents tree under home.
        home.deleteRecursively();
    }

    // Writes UTF-8 with no byte-order mark, and nullptr keeps line endings as given. The file's
    // bytes are therefore exactly the string's UTF-8 bytes, which the size test relies on. EXPECT
    // rather than ASSERT lets the test go on and report the later mismatch as well.
    juce::File fixture (const juce::String& name, const juce::String& text) const
    {
        auto f = folder.getChildFile (name);
        EXPECT_TRUE (f.replaceWithText (text, false, false, nullptr));
        return f;
    }

    // The root tag is fixed. Tests that need another tag or product run replace over the result.
    static juce::String preset (const juce::String& rootAttributes, const juce::String& params)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Kestrine " + rootAttributes + ">" + params + "</Kestrine>\n";
    }

    // The root attributes in the order write produces them, for this product and format 1. With at
    // least one numeric PARAM, check accepts the result.
    static juce::String ours (const juce::String& params)
    {
        return preset ("program=\"0\" product=\"Kestrine\" productName=\"TF-RK\" presetFormat=\"1\" presetName=\"x\"", params);
    }

    // Passes the same root tag that preset writes, so the tag test fails only where a test swaps
    // the tag.
    PresetFile::Result check (const juce::File& f) const { return PresetFile::check (testProduct(), "Kestrine", f); }

    // Empty when HOME was unset before the test.
    std::optional<std::string> oldHome;
    juce::File home, folder;
};

// Bytes that end where readable memory ends: a read past the last one faults at once, where in
// a heap block it would read a neighbour unnoticed.
class BytesBeforeAGuardPage
{
public:
    // Maps two pages, makes the second inaccessible, and copies the bytes so that the last one is
    // the last readable byte. For example, with 4096-byte pages and 3 bytes, data starts at base +
    // 4093. The bytes must fit within one page.
    explicit BytesBeforeAGuardPage (const std::string& bytes)
        : pageBytes ((size_t)::sysconf (_SC_PAGESIZE)),
          base (::mmap (nullptr, 2 * pageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0))
    {
        // A failed map or protect ends the process: a guard without its inaccessible page would
        // let an overread pass unseen.
        if (base == MAP_FAILED || ::mprotect (static_cast<char*> (base) + pageBytes, pageBytes, PROT_NONE) != 0)
            std::abort();

        // For an empty string, data equals the first byte of the protected page, so any read at
        // all faults.
        data = static_cast<char*> (base) + pageBytes - bytes.size();
        std::memcpy (data, bytes.data(), bytes.size());
    }

    // The unmapped length must match the two pages mapped in the constructor.
    ~BytesBeforeAGuardPage() { ::munmap (base, 2 * pageBytes); }

    // Points at the first copied byte. Its lifetime is bound to this object.
    char* data = nullptr;

private:
    // Members initialise in declaration order, and base's initialiser reads pageBytes, so
    // pageBytes must stay declared before base.
    const size_t pageBytes;
    void* const base;

    // A copy would unmap the same pages a second time in its destructor.
    JUCE_DECLARE_NON_COPYABLE (BytesBeforeAGuardPage)
};

// The settings tree the processor hands over: "program" and one PARAM per host parameter.
std::unique_ptr<juce::XmlElement> settingsTree (float threshold)
{
    // Holds only the program attribute. write adds the four product attributes after it, which is
    // why the order test expects exactly five.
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

// An extension is swapped for the product's only when it is short and plain. "mix.txt" becomes
// "mix.kestrinepreset". One holding a space or a hyphen, an empty one ("mix."), or a longer one
// stays, and the product's extension is appended. The product's own extension is kept in any
// letter case.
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

    // Only the file name is compared, so the temporary folder's path plays no part.
    for (const auto& [given, expected] : cases)
        EXPECT_EQ (PresetFile::withExtension (product, dir.getChildFile (given)).getFileName(), juce::String (expected));

    // An empty File stays empty rather than becoming a file named after the extension alone.
    EXPECT_EQ (PresetFile::withExtension (product, juce::File()), juce::File());
}

// Groups are split by a slash with spaces around it. A bare slash, as in "2/3", is dropped like
// ':', '"' and '?', so "Mix: 2/3 \"loud\"?" gives "Mix 23 loud". Text is trimmed. A result that is
// empty, "." or "..", or a reserved device name, falls back to "My preset", while "..." is kept.
// COM and LPT count only with one digit, so "COM10" is kept.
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
        // Names Windows keeps for its devices, which no file there can have, in any case and
        // also before an extension.
        { "CON", "My preset" },
        { "con", "My preset" },
        { "Drums / Nul", "My preset" },
        { "aux.txt", "My preset" },
        { "nul.tar.gz", "My preset" },
        { "PRN .mix", "My preset" },
        { "CON.", "My preset" },
        { "COM1", "My preset" },
        { "com9", "My preset" },
        { "COM0", "My preset" },
        { "LPT1", "My preset" },
        { "Lpt9.final", "My preset" },
        { "LPT\xc2\xb9", "My preset" },
        { "com\xc2\xb3", "My preset" },
        { "CONIN$", "My preset" },
        { "conout$", "My preset" },
        // Names that only start like one are files like any other.
        { "CONSOLE", "CONSOLE" },
        { "Con Brio", "Con Brio" },
        { "NULL", "NULL" },
        { "AUX-Bus", "AUX-Bus" },
        { "COM10", "COM10" },
        { "LPT", "LPT" },
        { "COMA", "COMA" },
        { "Bus.CON", "Bus.CON" },
        { "My CON", "My CON" },
    };

    // Streaming the raw input names the failing case in the test output.
    for (const auto& [given, expected] : cases)
        EXPECT_EQ (PresetFile::suggestedFileName (juce::String::fromUTF8 (given)), juce::String::fromUTF8 (expected)) << given;
}

// defaultFolder only computes the path under HOME's Documents and creates nothing.
// ensureDefaultFolder returns the same path and makes the directory.
TEST_F (TempHome, DefaultFolderIsUnderDocuments)
{
    const auto expected = home.getChildFile ("Documents/Tallowfen/TF-RK/Presets");
    EXPECT_EQ (PresetFile::defaultFolder (testProduct()), expected);
    EXPECT_FALSE (expected.exists());
    EXPECT_EQ (PresetFile::ensureDefaultFolder (testProduct()), expected);
    EXPECT_TRUE (expected.isDirectory());
}

// Each case targets one fault, and the expected message shows which check catches it. The
// extension is tested before existence, existence before emptiness, and parsing before the
// product, format, numbers and settings. The product is quoted by productName when given, else by
// product, and a foreign tag or a missing product reads as "not a preset". Each result carries the
// file it was given.
TEST_F (TempHome, CheckGivesOneMessagePerFault)
{
    // Nests 30000 PARAM elements, far past any depth a preset holds, so parsing it is refused as
    // damage rather than recursed through.
    const auto deep = []
    {
        std::string s ("<Kestrine product=\"Kestrine\" presetFormat=\"1\">");
        for (int i = 0; i < 30000; ++i)
            s += "<PARAM>";
        for (int i = 0; i < 30000; ++i)
            s += "</PARAM>";
        return juce::String (s + "</Kestrine>");
    }();

    // A valid setting. Each case breaks something else around it.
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
        { fixture ("v1.5.kestrinepreset", preset ("product=\"Kestrine\" presetFormat=\"1.5\"", param)), "\"v1.5.kestrinepreset\" was saved by a newer version of TF-RK, so it was not loaded." },
        // No format number, or one this product never wrote: an old or foreign file.
        { fixture ("v-none.kestrinepreset", preset ("product=\"Kestrine\"", param)), "\"v-none.kestrinepreset\" is not a TF-RK preset, so it was not loaded." },
        { fixture ("v0.kestrinepreset", preset ("product=\"Kestrine\" presetFormat=\"0\"", param)), "\"v0.kestrinepreset\" is not a TF-RK preset, so it was not loaded." },
        { fixture ("v1x.kestrinepreset", preset ("product=\"Kestrine\" presetFormat=\"1x\"", param)), "\"v1x.kestrinepreset\" is not a TF-RK preset, so it was not loaded." },
        { fixture ("nan.kestrinepreset", ours ("<PARAM id=\"mix\" value=\"abc\"/>")), "\"nan.kestrinepreset\" has a setting that is not a number, so it was not loaded." },
        { fixture ("novalue.kestrinepreset", ours ("<PARAM id=\"mix\"/>")), "\"novalue.kestrinepreset\" has a setting that is not a number, so it was not loaded." },
        { fixture ("none.kestrinepreset", ours ({})), "\"none.kestrinepreset\" has no TF-RK settings in it, so it was not loaded." },
        { fixture ("noid.kestrinepreset", ours ("<PARAM value=\"1\"/><PARAM id=\"\" value=\"2\"/>")), "\"noid.kestrinepreset\" has no TF-RK settings in it, so it was not loaded." },
    };

    // r.file must be the given file even when it does not exist.
    for (const auto& [file, message] : cases)
    {
        const auto r = check (file);
        EXPECT_FALSE (r.ok) << message;
        EXPECT_EQ (r.message, juce::String::fromUTF8 (message));
        EXPECT_EQ (r.file, file);
    }

    // The same text under the right extension passes with an empty message, showing the failures
    // above come from the faults.
    const auto good = check (fixture ("good.kestrinepreset", ours (param)));
    EXPECT_TRUE (good.ok) << good.message;
    EXPECT_TRUE (good.message.isEmpty());
}

// With N bytes of XML, the padding adds 1048576 - N blanks, so limit.kestrinepreset is exactly
// 1048576 bytes and over.kestrinepreset 1048577. The ASSERTs confirm the sizes before check is
// judged.
TEST_F (TempHome, CheckBoundsTheFileSize)
{
    // A valid preset padded with trailing blanks to exactly 1 MiB is read; one byte more is not.
    // The figure is written out, not taken from the class, so that a wrong bound is noticed.
    constexpr int oneMiB = 1048576;
    const auto text = ours ("<PARAM id=\"mix\" value=\"50\"/>");
    const auto atLimit = text + juce::String::repeatedString (" ", oneMiB - (int) text.getNumBytesAsUTF8());

    const auto limit = fixture ("limit.kestrinepreset", atLimit);
    const auto over = fixture ("over.kestrinepreset", atLimit + " ");
    ASSERT_EQ (limit.getSize(), oneMiB);
    ASSERT_EQ (over.getSize(), oneMiB + 1);

    EXPECT_TRUE (check (limit).ok);
    EXPECT_EQ (check (over).message, "\"over.kestrinepreset\" is too large to be a preset, so it was not loaded.");
}

// A 5000-character productName has its blanks trimmed, is cut to maxQuotedNameLength characters,
// and gets the character written here in UTF-8 bytes appended. Tabs are trimmed like spaces. A
// blank productName with an empty product gives the "not a preset" message instead of quoting
// nothing.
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

// Exponents and a leading plus pass. An underflow such as "1e-400" passes, while an overflow such
// as "1e999" fails. Empty text, hexadecimal and a decimal comma all fail.
TEST_F (TempHome, CheckReadsSettingsAsStrictNumbers)
{
    // The same rule as every other stored number (see StateTree); here through a file.
    const std::pair<const char*, bool> values[] = {
        { "2.5e-3", true },
        { "+3", true },
        { "1e-400", true },
        { "", false },
        { "0x10", false },
        { "1e999", false },
        { "1,5", false },
    };

    for (const auto& [value, ok] : values)
    {
        // The same file name is reused, and fixture overwrites it on each pass.
        const auto r = check (fixture ("n.kestrinepreset", ours ("<PARAM id=\"mix\" value=\"" + juce::String (value) + "\"/>")));
        EXPECT_EQ (r.ok, ok) << "\"" << value << "\": " << r.message;
    }
}

// The optional last argument receives the parsed tree on success, so a caller need not parse the
// file twice. A mixed-case extension is accepted.
TEST_F (TempHome, CheckHandsOverTheParsedTree)
{
    std::unique_ptr<juce::XmlElement> tree;
    const auto r = PresetFile::check (testProduct(), "Kestrine", fixture ("a.KestrinePreset", ours ("<PARAM id=\"mix\" value=\"50\"/>")), &tree);
    ASSERT_TRUE (r.ok) << r.message;
    ASSERT_NE (tree, nullptr);
    EXPECT_EQ (tree->getChildByAttribute ("id", "mix")->getDoubleAttribute ("value"), 50.0);
}

// The target sits in the default folder, which does not exist yet, so write must also create it.
// presetName is the file name without its extension.
TEST_F (TempHome, WriteAddsTheProductAttributesInOrder)
{
    auto settings = settingsTree (-12.5f);
    const auto target = PresetFile::defaultFolder (testProduct()).getChildFile ("Warm Glue.kestrinepreset");
    const auto r = PresetFile::write (testProduct(), *settings, target);
    ASSERT_TRUE (r.ok) << r.message;
    EXPECT_EQ (r.file, target);

    const auto text = target.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_TRUE (text.contains ("<Kestrine program=\"0\" product=\"Kestrine\" productName=\"TF-RK\""));
    EXPECT_TRUE (text.contains ("presetFormat=\"1\""));
    EXPECT_TRUE (text.contains ("presetName=\"Warm Glue\""));

    // Parsing back checks the attribute order itself, which contains() on the text cannot show.
    auto parsed = juce::parseXML (text);
    ASSERT_NE (parsed, nullptr);
    const juce::StringArray order { "program", "product", "productName", "presetFormat", "presetName" };
    ASSERT_EQ (parsed->getNumAttributes(), order.size());
    for (int i = 0; i < order.size(); ++i)
        EXPECT_EQ (parsed->getAttributeName (i), order[i]);

    EXPECT_TRUE (check (target).ok);
}

TEST_F (TempHome, WriteCreatesAMissingNestedFolder)
{
    // Three missing levels of folders are made in one write.
    const auto target = folder.getChildFile ("a/b/c/x.kestrinepreset");
    auto settings = settingsTree (-1.0f);
    const auto r = PresetFile::write (testProduct(), *settings, target);
    ASSERT_TRUE (r.ok) << r.message;
    EXPECT_TRUE (target.existsAsFile());
}

// write tries to create blocker/sub, which fails because blocker is a file. The message names the
// folder that could not be made, and the blocking file keeps its contents.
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

// The first write makes the file whose bytes must survive. The second write hits a 16-byte
// file-size limit and must fail without touching it.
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
        // Zero-initialised, so the struct holds defined values before getrlimit fills it.
        struct rlimit old
        {
        };
        ASSERT_EQ (::getrlimit (RLIMIT_FSIZE, &old), 0);
        // Exceeding RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process. Ignoring it
        // turns the overrun into a failed write.
        const auto oldHandler = std::signal (SIGXFSZ, SIG_IGN);
        struct rlimit tight = old;
        // Only the soft limit is lowered. Raising it back to the unchanged hard limit needs no
        // privilege, so the restore below succeeds.
        tight.rlim_cur = 16;
        ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &tight), 0);
        // Limit and handler are restored straight after the write and before any check, so a
        // failing EXPECT cannot leave the process limited.
        r = PresetFile::write (testProduct(), *settings, target);
        ::setrlimit (RLIMIT_FSIZE, &old);
        std::signal (SIGXFSZ, oldHandler);
    }

    EXPECT_FALSE (r.ok);
    EXPECT_EQ (r.message, "The preset could not be written to " + target.getFullPathName() + ". Check that the folder is not read-only.");

    juce::MemoryBlock after;
    ASSERT_TRUE (target.loadFileAsData (after));
    EXPECT_EQ (after, before);
    // Only the preset remains: the temporary file made for the failed write was removed.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << "no temporary file is left behind";
}

// A name the system takes is saved, however near its limit: the temporary file written first
// is never the one to fail. A name past the limit fails as any file that cannot be written
// does. Nothing is left beside the preset either way, and a temporary file an earlier save left
// under the first name asked for changes nothing.
TEST_F (TempHome, NamesUpToTheSystemsLimitAreSaved)
{
    // The row byte counts assume 255-byte names, so any other file system is skipped rather than
    // judged on wrong numbers.
    constexpr long nameLimitBytes = 255;
    const auto limit = ::pathconf (folder.getFullPathName().toRawUTF8(), _PC_NAME_MAX);

    if (limit != nameLimitBytes)
        GTEST_SKIP() << "the test folder's file system takes names of " << limit << " bytes, not " << nameLimitBytes;

    // Builds a base name from a UTF-8 piece repeated a given number of times.
    const auto repeated = [] (const char* utf8, int times)
    { return juce::String::repeatedString (juce::String::fromUTF8 (utf8), times); };

    const char* euro = "\xe2\x82\xac"; // 3 bytes, 1 unit of UTF-16
    const char* dial = "\xf0\x9f\x8e\x9b"; // 4 bytes, 2 units of UTF-16

    // The base name before ".kestrinepreset" (15 bytes).
    const struct
    {
        // The part of the name before the extension.
        juce::String base;
        int bytes; // of the whole file name
        // Whether write is expected to succeed for this name.
        bool saved;
    } rows[] = {
        { repeated ("a", 240), 255, true },
        { repeated ("a", 239), 254, true },
        { repeated ("a", 234), 249, true },
        { repeated ("a", 233), 248, true },
        { repeated ("a", 232), 247, true },
        { repeated ("a", 241), 256, false },
        { repeated (euro, 80), 255, true },
        { repeated ("a", 1) + repeated (euro, 79) + repeated ("b", 2), 255, true },
        { repeated (euro, 78), 249, true },
        { repeated (dial, 60), 255, true },
        { repeated ("a", 3) + repeated (dial, 59), 254, true },
        { repeated (euro, 81), 258, false },
        { repeated (dial, 61), 259, false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (testing::Message() << row.bytes << " bytes: " << row.base.substring (0, 12));
        const auto target = folder.getChildFile (row.base + ".kestrinepreset");
        // Confirms the row's byte count before judging write, so a miscounted row fails here and
        // not as a save result.
        ASSERT_EQ ((int) target.getFileName().getNumBytesAsUTF8(), row.bytes);

        const auto r = PresetFile::write (testProduct(), *settingsTree (-6.0f), target);
        EXPECT_EQ (r.ok, row.saved) << r.message;

        if (row.saved)
        {
            EXPECT_TRUE (check (target).ok);

            // A temporary file left under the first name a save would take.
            const auto leftOver = PresetFile::temporaryFor (target);
            ASSERT_TRUE (leftOver.appendText ("left over")); // in place: replaceWithText writes a longer name first
            // The second save must pick a different free name and leave the leftover untouched.
            const auto again = PresetFile::write (testProduct(), *settingsTree (-7.0f), target);
            EXPECT_TRUE (again.ok) << again.message;
            EXPECT_EQ (leftOver.loadFileAsString(), "left over");
            // Two children: the preset and the leftover, with no new temporary file.
            EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2) << "a temporary file is left behind";
            EXPECT_TRUE (leftOver.deleteFile());
            EXPECT_TRUE (target.deleteFile());
        }
        else
        {
            EXPECT_EQ (r.message, "The preset could not be written to " + target.getFullPathName() + ". Check that the folder is not read-only.");
        }

        // After the deletes, or after a failed write, the folder must be empty.
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << "a temporary file is left behind";
    }
}

// The temporary file's name, whatever the preset's, in bytes of UTF-8 as Linux and macOS count
// and in units of UTF-16 as Windows counts: never longer than the preset's own.
TEST_F (TempHome, ATemporaryNameIsNeverLongerThanThePresets)
{
    // UTF-16 bytes halved give the units Windows counts.
    const auto utf16Units = [] (const juce::String& s)
    { return juce::CharPointer_UTF16::getBytesRequiredFor (s.getCharPointer()) / 2; };

    // Preset names, and names that end in characters of several bytes, or of two UTF-16 units.
    for (const auto* fileName : { "a.kestrinepreset", "Warm Glue.kestrinepreset", "\xe2\x82\xac.kestrinepreset", "\xf0\x9f\x8e\x9b\xf0\x9f\x8e\x9b.kestrinepreset", "Mix (2).kestrinepreset", "take 9.kestrinepreset", "\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac", "\xf0\x9f\x8e\x9b\xf0\x9f\x8e\x9b\xf0\x9f\x8e\x9b\xf0\x9f\x8e\x9b\xf0\x9f\x8e\x9b\xf0\x9f\x8e\x9b" })
    {
        // The list holds names ending in the extension and names made only of multi-byte
        // characters, some with no extension at all.
        const auto target = folder.getChildFile (juce::String::fromUTF8 (fileName));
        SCOPED_TRACE (target.getFileName());

        // Each one taken in turn, as saves that crashed before their rename would leave them.
        for (int taken = 0; taken < 12; ++taken)
        {
            // Each created temporary file is taken, so every pass asks for a new name next to
            // those already present.
            const auto temporary = PresetFile::temporaryFor (target);
            const auto name = temporary.getFileName();
            // A leading dot and a name that does not end in the preset extension keep the
            // temporary file out of the preset listing.
            EXPECT_TRUE (name.startsWithChar ('.')) << name;
            EXPECT_FALSE (name.endsWithIgnoreCase (".kestrinepreset")) << name;
            EXPECT_TRUE (name.endsWith (".saving")) << name;
            // Same folder as the preset, so the final rename stays within one directory.
            EXPECT_EQ (temporary.getParentDirectory(), folder);
            EXPECT_FALSE (temporary.exists()) << name;
            // For "a.kestrinepreset", 16 bytes, the whole temporary name, dot and ".saving"
            // included, must fit in 16 bytes.
            EXPECT_LE (name.getNumBytesAsUTF8(), target.getFileName().getNumBytesAsUTF8()) << name;
            EXPECT_LE (utf16Units (name), utf16Units (target.getFileName())) << name;
            ASSERT_TRUE (temporary.replaceWithText ("taken"));
        }
    }
}

namespace
{

using tallowfen::hw::Processor;

// The unit's parameters at a spread of non-default settings, as normalised values.
std::vector<float> spreadValues (const Processor& processor)
{
    // Parameter i gets 0.9 - 0.03 i when its default is below half, else 0.1 + 0.03 i. For i = 14
    // that is 0.48 or 0.52, so all values stay inside 0 to 1. Round-tripping through the plain
    // value snaps each to a step the parameter can hold, so reading it back gives the same number.
    std::vector<float> values;

    for (size_t i = 0; i < processor.unitParameters().size(); ++i)
    {
        auto* p = processor.unitParameters()[i];
        auto v = p->getDefaultValue() < 0.5f ? 0.9f - 0.03f * (float) i : 0.1f + 0.03f * (float) i;
        values.push_back (p->convertTo0to1 (p->convertFrom0to1 (v))); // snapped to the parameter's steps
    }

    return values;
}

// Values pair with unitParameters by index, so the vector must not be longer than that list.
void setAll (Processor& processor, const std::vector<float>& values)
{
    for (size_t i = 0; i < values.size(); ++i)
        processor.unitParameters()[i]->setValueNotifyingHost (values[i]);
}

// Normalised values in unitParameters order, the same order spreadValues and setAll use.
std::vector<float> valuesOf (const Processor& processor)
{
    std::vector<float> values;

    for (auto* p : processor.unitParameters())
        values.push_back (p->getValue());

    return values;
}

class PresetProcessor : public TempHome
{
protected:
    // Like ours, but the program attribute can be set, which lets a test try a program number no
    // factory program has.
    juce::File presetFile (const juce::String& name, const juce::String& params, const juce::String& program = "0")
    {
        return fixture (name, preset ("program=\"" + program + "\" product=\"Kestrine\" productName=\"TF-RK\" presetFormat=\"1\" presetName=\"x\"", params));
    }

    // gtest builds a new fixture for each test, so every test starts from a fresh processor at its
    // defaults.
    Processor processor { kestrine::makeUnit() };
};

} // namespace

// Fifteen unit parameters plus bypass make the sixteen PARAM elements in the file. save is given
// no extension and adds it. It also records the user preset name and leaves the program at 0.
TEST_F (PresetProcessor, SaveThenLoadRestoresEveryValue)
{
    ASSERT_EQ (processor.unitParameters().size(), 15u);
    const auto saved = spreadValues (processor);
    setAll (processor, saved);

    const auto r = PresetFile::save (processor, PresetFile::defaultFolder (processor.unit.product).getChildFile ("Warm Glue"));
    ASSERT_TRUE (r.ok) << r.message;
    EXPECT_EQ (r.file.getFileName(), "Warm Glue.kestrinepreset");
    EXPECT_EQ (processor.getUserPresetName(), "Warm Glue");
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    // One PARAM per host parameter, bypass included; no mappings, compare or view.
    auto written = juce::parseXML (r.file);
    ASSERT_NE (written, nullptr);
    EXPECT_EQ (written->getNumChildElements(), 16);
    int paramCount = 0;
    for (auto* param : written->getChildWithTagNameIterator ("PARAM"))
        paramCount += param->hasAttribute ("id") && param->hasAttribute ("value") ? 1 : 0;
    EXPECT_EQ (paramCount, 16);
    EXPECT_EQ (written->getChildByName ("MIDI_MAPPINGS"), nullptr);
    EXPECT_NE (written->getChildByAttribute ("id", "bypass"), nullptr);

    // Resetting first, and checking that the values differ, shows the values below come from the
    // load.
    processor.setCurrentProgram (0); // everything back to its default
    EXPECT_NE (valuesOf (processor), saved);

    const auto loaded = PresetFile::load (processor, r.file);
    ASSERT_TRUE (loaded.ok) << loaded.message;
    EXPECT_EQ (loaded.file, r.file);
    const auto restored = valuesOf (processor);

    // A tolerance, because values pass through text in the file.
    for (size_t i = 0; i < saved.size(); ++i)
        EXPECT_NEAR (restored[i], saved[i], 1.0e-5f) << processor.unitParameters()[i]->paramID;

    EXPECT_EQ (processor.getUserPresetName(), "Warm Glue");
}

TEST_F (PresetProcessor, SaveWithoutAFileSaysSo)
{
    // An empty File is refused before anything is written, and the preset name stays empty.
    const auto r = PresetFile::save (processor, juce::File());
    EXPECT_FALSE (r.ok);
    EXPECT_EQ (r.message, "No file was chosen.");
    EXPECT_TRUE (processor.getUserPresetName().isEmpty());
}

// Every value is first set away from its default, so a default seen afterwards came from the load.
// Settings the file lacks fall back to defaults, the unknown id is ignored, and the file's bypass
// is not applied. Program 7 becomes 0.
TEST_F (PresetProcessor, LoadUsesDefaultsForMissingSettingsAndNeverBypasses)
{
    setAll (processor, spreadValues (processor));
    auto* threshold = processor.parameter ("threshold");
    auto* bypass = processor.parameter ("bypass");

    const auto r = PresetFile::load (processor, presetFile ("Partial.kestrinepreset", "<PARAM id=\"threshold\" value=\"-18\"/><PARAM id=\"bypass\" value=\"1\"/><PARAM id=\"unknown\" value=\"3\"/>", "7"));
    ASSERT_TRUE (r.ok) << r.message;

    EXPECT_NEAR (threshold->getValue(), threshold->convertTo0to1 (-18.0f), 1.0e-6f);
    for (auto* p : processor.unitParameters())
        if (p != threshold)
            EXPECT_NEAR (p->getValue(), p->getDefaultValue(), 1.0e-6f) << p->paramID;

    EXPECT_LT (bypass->getValue(), 0.5f);
    EXPECT_EQ (processor.getCurrentProgram(), 0); // 7 is no factory program
    EXPECT_EQ (processor.getUserPresetName(), "Partial");
}

// Values beyond the range clamp exactly to the ends of the normalised range.
TEST_F (PresetProcessor, LoadBringsOutOfRangeValuesIntoRange)
{
    auto* threshold = processor.parameter ("threshold");
    ASSERT_TRUE (PresetFile::load (processor, presetFile ("Far.kestrinepreset", "<PARAM id=\"threshold\" value=\"-1e30\"/>")).ok);
    EXPECT_EQ (threshold->getValue(), 0.0f);
    ASSERT_TRUE (PresetFile::load (processor, presetFile ("Far.kestrinepreset", "<PARAM id=\"threshold\" value=\"1e30\"/>")).ok);
    EXPECT_EQ (threshold->getValue(), 1.0f);
}

// check accepts the file because it holds an id with a number. Only load requires a setting other
// than bypass, and it leaves bypass off.
TEST_F (PresetProcessor, BypassAloneIsNoSetting)
{
    const auto file = presetFile ("Bypass.kestrinepreset", "<PARAM id=\"bypass\" value=\"1\"/>");
    EXPECT_TRUE (check (file).ok);

    const auto r = PresetFile::load (processor, file);
    EXPECT_FALSE (r.ok);
    EXPECT_EQ (r.message, "\"Bypass.kestrinepreset\" has no TF-RK settings in it, so it was not loaded.");
    EXPECT_LT (processor.parameter ("bypass")->getValue(), 0.5f);
}

// The earlier save sets the user preset name to "Mine". A refused load must leave the name, the
// values and the program as they were.
TEST_F (PresetProcessor, AFailedLoadChangesNothing)
{
    const auto before = spreadValues (processor);
    setAll (processor, before);
    ASSERT_TRUE (PresetFile::save (processor, folder.getChildFile ("Mine")).ok);

    const juce::File bad[] = {
        fixture ("Broken.kestrinepreset", "<Kestrine program=\"0\"><PARAM id=\"threshold\" value=\"-1\"/>"),
        fixture ("Other.kestrinepreset", preset ("product=\"Ostrava\" productName=\"OS-1\" presetFormat=\"1\"", "<PARAM id=\"threshold\" value=\"-1\"/>")),
        presetFile ("Hex.kestrinepreset", "<PARAM id=\"threshold\" value=\"-1\"/><PARAM id=\"mix\" value=\"0x10\"/>"),
        presetFile ("Bypass.kestrinepreset", "<PARAM id=\"bypass\" value=\"1\"/>"),
        folder.getChildFile ("Missing.kestrinepreset"),
    };

    for (const auto& file : bad)
    {
        EXPECT_FALSE (PresetFile::load (processor, file).ok) << file.getFileName();
        EXPECT_EQ (valuesOf (processor), before) << file.getFileName();
        EXPECT_EQ (processor.getCurrentProgram(), 0);
        EXPECT_EQ (processor.getUserPresetName(), "Mine") << file.getFileName();
    }
}

// The parser decodes overlong UTF-8 forms as the delimiters they spell, and each shape takes its
// recursion past any stack: a file someone else made is refused as damaged and changes nothing.
TEST_F (PresetProcessor, OverlongFormsAreRefusedAsDamage)
{
    const auto before = spreadValues (processor);
    setAll (processor, before);
    ASSERT_TRUE (PresetFile::save (processor, folder.getChildFile ("Mine")).ok);

    for (const auto& shape : tallowfen::test::overlongXmlShapes ("Kestrine"))
    {
        const auto file = folder.getChildFile (juce::String (shape.name) + ".kestrinepreset");
        ASSERT_TRUE (file.replaceWithData (shape.text.data(), shape.text.size()));
        const auto damaged = "\"" + file.getFileName() + "\" is damaged or incomplete, so it was not loaded.";

        EXPECT_EQ (check (file).message, damaged);
        const auto r = PresetFile::load (processor, file);
        EXPECT_FALSE (r.ok) << shape.name;
        EXPECT_EQ (r.message, damaged);
        EXPECT_EQ (valuesOf (processor), before) << shape.name;
        EXPECT_EQ (processor.getCurrentProgram(), 0);
        EXPECT_EQ (processor.getUserPresetName(), "Mine") << shape.name;
    }
}

// Past one of the reader's bounds the parser would take longer than linear time: seconds for a
// file under the size limit. Binary data of a size it only states is damage too, as in a chunk.
TEST_F (PresetProcessor, PresetsPastTheReadersBoundsAreRefusedAsDamage)
{
    const auto before = spreadValues (processor);
    setAll (processor, before);
    const auto saved = PresetFile::save (processor, folder.getChildFile ("Mine"));
    ASSERT_TRUE (saved.ok) << saved.message;
    const auto valid = juce::parseXML (saved.file);
    ASSERT_NE (valid, nullptr);
    valid->getChildByAttribute ("id", "mix")->setAttribute ("value", 12.0);

    const auto writeAs = [&] (const juce::String& name, const juce::XmlElement& xml)
    {
        const auto file = folder.getChildFile (name + ".kestrinepreset");
        EXPECT_TRUE (xml.writeTo (file));
        return file;
    };

    // Each shape pushes the valid tree past one of the reader's bounds.
    for (const auto& shape : tallowfen::test::refusedXmlShapes (*valid))
    {
        const auto file = writeAs (shape.name, shape.xml);
        const auto damaged = "\"" + file.getFileName() + "\" is damaged or incomplete, so it was not loaded.";

        EXPECT_EQ (check (file).message, damaged);
        const auto r = PresetFile::load (processor, file);
        EXPECT_EQ (r.message, damaged);
        EXPECT_EQ (valuesOf (processor), before) << shape.name;
        EXPECT_EQ (processor.getUserPresetName(), "Mine") << shape.name;
    }

    // The unchanged tree, now with mix at 12, is accepted, so the refusals above come from the
    // bounds and not from the file's content.
    ASSERT_TRUE (PresetFile::load (processor, writeAs ("Within", *valid)).ok) << "within the bounds the same file is taken";
    EXPECT_NEAR (processor.parameter ("mix")->convertFrom0to1 (processor.parameter ("mix")->getValue()), 12.0f, 1.0e-4f);
}

// The framework's decoder skips a byte-order mark and reads the character after it: a file that
// ends there, or a byte later, is read within its bytes and refused as any damaged file is.
TEST_F (PresetProcessor, AFileOfLittleMoreThanAByteOrderMarkIsDamaged)
{
    const auto before = spreadValues (processor);
    setAll (processor, before);
    ASSERT_TRUE (PresetFile::save (processor, folder.getChildFile ("Mine")).ok);

    struct Case
    {
        const char* name;
        std::string bytes;
        const char* text; // as the framework reads it
    };
    const Case cases[] = {
        { "utf-8 mark", "\xef\xbb\xbf", "" },
        { "utf-8 mark and a letter", "\xef\xbb\xbf<", "<" },
        { "utf-8 mark and a lead byte", "\xef\xbb\xbf\xe2", "\xc3\xa2" },
        { "utf-16 little-endian mark", "\xff\xfe", "" },
        { "utf-16 little-endian mark and a byte", "\xff\xfe<", "" },
        { "utf-16 big-endian mark", "\xfe\xff", "" },
        { "utf-16 big-endian mark and a byte", "\xfe\xff<", "" },
        { "half a utf-8 mark", "\xef\xbb", "\xc3\xaf\xc2\xbb" },
        { "one byte", "<", "<" },
    };

    for (const auto& [name, bytes, text] : cases)
    {
        // A new guard for each case, unmapped again at the end of the loop body.
        const BytesBeforeAGuardPage edge (bytes);
        EXPECT_EQ (PresetFile::textOf (edge.data, bytes.size()), juce::String::fromUTF8 (text)) << name;

        const auto file = folder.getChildFile (juce::String (name) + ".kestrinepreset");
        ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
        const auto damaged = "\"" + file.getFileName() + "\" is damaged or incomplete, so it was not loaded.";

        EXPECT_EQ (check (file).message, damaged) << name;
        EXPECT_EQ (PresetFile::load (processor, file).message, damaged) << name;
        EXPECT_EQ (valuesOf (processor), before) << name;
        EXPECT_EQ (processor.getUserPresetName(), "Mine") << name;
    }
}

// The longest name a file can carry, every character of it written as a reference, is far
// within the reader's bounds and comes back whole.
TEST_F (PresetProcessor, TheFullestPresetRoundTripsFarWithinTheReadersBounds)
{
    const auto values = spreadValues (processor);
    setAll (processor, values);
    const auto name = juce::String::repeatedString ("&<>\"", 60); // 240 bytes, and the extension
    const auto saved = PresetFile::save (processor, folder.getChildFile (name));
    ASSERT_TRUE (saved.ok) << saved.message;

    // Passing a quarter of the bounds leaves a margin of four times.
    EXPECT_TRUE (tallowfen::hw::XmlGuard::isSafe (saved.file.loadFileAsString(), tallowfen::test::aQuarterOfTheBounds()));

    processor.setCurrentProgram (0);
    const auto loaded = PresetFile::load (processor, saved.file);
    ASSERT_TRUE (loaded.ok) << loaded.message;
    EXPECT_EQ (processor.getUserPresetName(), name);
    const auto restored = valuesOf (processor);
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_NEAR (restored[i], values[i], 1.0e-5f) << processor.unitParameters()[i]->paramID;
}

// A root tag for another product is refused before anything is applied, and no user preset name is
// set.
TEST_F (PresetProcessor, LoadStateRefusesAnotherStateType)
{
    setAll (processor, spreadValues (processor));
    const auto before = valuesOf (processor);
    juce::XmlElement other ("Ostrava");
    other.createNewChildElement ("PARAM")->setAttribute ("id", "threshold");
    EXPECT_FALSE (processor.loadUserPresetState (other, "x"));
    EXPECT_EQ (valuesOf (processor), before);
    EXPECT_TRUE (processor.getUserPresetName().isEmpty());
}

// The checkpoint closes the pending edits as their own step, so the count before the save is
// settled. Save adds no step. The program change and the load add one each, hence + 2. One undo
// goes back to the Init values, and redo restores the file's values.
TEST_F (PresetProcessor, OneLoadIsOneUndoStep)
{
    const auto fileValues = spreadValues (processor);
    setAll (processor, fileValues);
    processor.undoHistory().checkpoint();
    const auto stepsBeforeSave = processor.undoHistory().getStacks().past.size();
    const auto saved = PresetFile::save (processor, folder.getChildFile ("Glue"));
    ASSERT_TRUE (saved.ok) << saved.message;
    const auto stepsAfterSave = processor.undoHistory().getStacks().past.size();
    EXPECT_EQ (stepsAfterSave, stepsBeforeSave) << "a save is no undo step";

    processor.setCurrentProgram (0);
    const auto before = valuesOf (processor);
    ASSERT_NE (before, fileValues);

    ASSERT_TRUE (PresetFile::load (processor, saved.file).ok);
    EXPECT_EQ (processor.presetDisplayName(), "Glue");
    EXPECT_EQ (processor.undoHistory().getStacks().past.size(), stepsAfterSave + 2); // the program change, the load

    processor.undoHistory().undo();
    EXPECT_EQ (valuesOf (processor), before);
    EXPECT_EQ (processor.presetDisplayName(), "Init");

    processor.undoHistory().redo();
    const auto redone = valuesOf (processor);
    for (size_t i = 0; i < fileValues.size(); ++i)
        EXPECT_NEAR (redone[i], fileValues[i], 1.0e-5f) << processor.unitParameters()[i]->paramID;
    EXPECT_EQ (processor.presetDisplayName(), "Glue");
}

// A refused load must not push an empty or partial step.
TEST_F (PresetProcessor, ARefusedLoadTakesNoUndoStep)
{
    setAll (processor, spreadValues (processor));
    const auto steps = processor.undoHistory().getStacks().past.size();
    EXPECT_FALSE (PresetFile::load (processor, fixture ("Broken.kestrinepreset", "<Kestrine>")).ok);
    EXPECT_EQ (processor.undoHistory().getStacks().past.size(), steps);
}

// Learning takes an armed parameter, a controller message (controller 7 on channel 1), and a timer
// tick before the mapping is reported. The state chunk carries the mapping and the view, but the
// saved file holds only the sixteen PARAM elements, and saving leaves the mapping in place.
TEST_F (PresetProcessor, TheFileHoldsOnlyTheSettings)
{
    // A learnt controller, a view property and a used compare slot all live in the state chunk...
    processor.midiLearn().armFor ("mix");
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 64), 0);
    processor.midiLearn().processMidi (midi);
    processor.midiLearn().timerCallback();
    int cc = 0, channel = 0;
    ASSERT_TRUE (processor.midiLearn().getMappingFor ("mix", cc, channel));
    processor.setViewProperty ("displayOpen", false);

    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);
    auto state = tallowfen::hw::XmlGuard::parseBinary (chunk.getData(), (int) chunk.getSize());
    ASSERT_NE (state, nullptr);
    ASSERT_NE (state->getChildByName ("MIDI_MAPPINGS"), nullptr);
    ASSERT_NE (state->getChildByName ("HW_VIEW"), nullptr);

    // ...but not in a preset file.
    const auto r = PresetFile::save (processor, folder.getChildFile ("Plain"));
    ASSERT_TRUE (r.ok) << r.message;
    auto written = juce::parseXML (r.file);
    ASSERT_NE (written, nullptr);
    EXPECT_EQ (written->getNumChildElements(), 16);
    for (auto* child : written->getChildIterator())
        EXPECT_TRUE (child->hasTagName ("PARAM")) << child->getTagName();

    // Saving leaves the mapping in the processor.
    EXPECT_TRUE (processor.midiLearn().getMappingFor ("mix", cc, channel));
}

namespace
{
// The user presets the preset menu lists: preset files directly in the folder, links followed.
juce::Array<juce::File> listedPresets (const juce::File& folder)
{
    // Not recursive, and only the preset extension matches, so dot-named temporary files ending in
    // ".saving" are never listed.
    return folder.findChildFiles (juce::File::findFiles, false, "*.kestrinepreset", juce::File::FollowSymlinks::yes);
}
} // namespace

// The seam runs with the written temporary file before it replaces the target. A listing taken
// then still shows only the old preset.
TEST_F (PresetProcessor, ASaveInterruptedBeforeItsRenameLeavesNoPresetToList)
{
    const auto target = folder.getChildFile ("Warm.kestrinepreset");
    ASSERT_TRUE (PresetFile::save (processor, target).ok);

    // What the folder holds between the write and the rename is what a crash there leaves.
    juce::File temporary;
    juce::Array<juce::File> listedMeanwhile;
    PresetFile::Seams seams;
    // Records the temporary file and lists the folder at the moment a crash would freeze.
    seams.beforeReplace = [&] (const juce::File& t)
    {
        temporary = t;
        listedMeanwhile = listedPresets (folder);
    };
    const auto r = PresetFile::save (processor, target, seams);

    ASSERT_TRUE (r.ok) << r.message;
    ASSERT_NE (temporary, juce::File()) << "the seam was not reached";
    EXPECT_EQ (listedMeanwhile, juce::Array<juce::File> { target });
    EXPECT_EQ (temporary.getParentDirectory(), folder);
    EXPECT_TRUE (temporary.getFileName().startsWithChar ('.')) << temporary.getFileName();
    // Afterwards the folder holds only the target: the temporary file became the preset.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*"), juce::Array<juce::File> { target });
}

// The link points at a read-only file outside the folder. Saving replaces the link with a regular
// file, and the shared file keeps its text. getLinkedTarget returning the file itself shows the
// target is no longer a link.
TEST_F (PresetProcessor, SavingOverALinkedPresetReplacesTheLinkNotWhatItPointsTo)
{
    const auto shared = home.getChildFile ("shared").getChildFile ("Shared.kestrinepreset");
    ASSERT_TRUE (shared.getParentDirectory().createDirectory());
    ASSERT_TRUE (shared.replaceWithText ("kept"));
    ASSERT_TRUE (shared.setReadOnly (true));
    const auto link = folder.getChildFile ("Shared.kestrinepreset");
    ASSERT_TRUE (shared.createSymbolicLink (link, true));

    const auto r = PresetFile::save (processor, link);
    ASSERT_TRUE (r.ok) << r.message;

    EXPECT_EQ (shared.loadFileAsString(), "kept");
    EXPECT_TRUE (shared.isSymbolicLink() == false && link.getLinkedTarget() == link);
    EXPECT_FALSE (link.isSymbolicLink());
    EXPECT_TRUE (PresetFile::check (processor.unit.product, "Kestrine", link).ok);
    // Making the shared file writable again lets TearDown delete home as for any other test.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*"), juce::Array<juce::File> { link });
    (void) shared.setReadOnly (false);
}
