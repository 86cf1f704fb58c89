#include "HwPresetFile.h"

#include "HwPresetTemporary.h"
#include "HwProcessor.h"
#include "HwStateTree.h"
#include "HwXmlGuard.h"

namespace tallowfen::hw
{

namespace
{

    const juce::String defaultPresetName { "My preset" };
    const juce::String temporarySuffix { ".saving" }; // never a preset extension

    // Extensions replaced by the preset extension: a dot and 1 to 15 letters or digits.
    constexpr int minReplacedExtensionLength = 2;
    constexpr int maxReplacedExtensionLength = 16;

    juce::String quoted (const juce::File& file) { return "\"" + file.getFileName() + "\""; }

    // A name that the file itself supplies: trimmed and cut short so that a hostile file cannot
    // fill a dialog.
    juce::String boundedName (const juce::String& name)
    {
        const auto trimmed = name.trim();

        if (trimmed.length() <= PresetFile::maxQuotedNameLength)
            return trimmed;

        return trimmed.substring (0, PresetFile::maxQuotedNameLength).trimEnd() + juce::String::fromUTF8 ("\xe2\x80\xa6");
    }

    // Names Windows keeps for its devices, in any case and also before an extension ("nul.txt"
    // is the device too; spaces before the dot are dropped, as the system drops them). A preset
    // file always has an extension, so only the part before the first dot counts.
    bool isReservedOnWindows (const juce::String& name)
    {
        const auto stem = name.upToFirstOccurrenceOf (".", false, false).trimEnd().toUpperCase();

        for (auto* device : { "CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$" })
            if (stem == device)
                return true;

        // The digits include the superscripts one to three, which Windows reads as digits here.
        const auto port = stem.substring (0, 3);
        const auto number = stem.substring (3);
        return (port == "COM" || port == "LPT") && number.length() == 1
               && number.containsOnly (juce::String::fromUTF8 ("0123456789\xc2\xb9\xc2\xb2\xc2\xb3"));
    }

    // The length of a file name as each system counts it: bytes of UTF-8, units of UTF-16.
    bool isNoLongerThan (const juce::String& name, const juce::String& other)
    {
        const auto utf16Units = [] (const juce::String& s)
        { return juce::CharPointer_UTF16::getBytesRequiredFor (s.getCharPointer()) / sizeof (juce::CharPointer_UTF16::CharType); };

        return name.getNumBytesAsUTF8() <= other.getNumBytesAsUTF8() && utf16Units (name) <= utf16Units (other);
    }

    // A name of temporaryFor's form with a random part where that has its number, for when the
    // first name was taken: writers that start together then go different ways.
    juce::File randomTemporaryFor (const juce::File& target, juce::Random& random)
    {
        const auto name = target.getFileName();
        const auto part = juce::String::toHexString (random.nextInt()).paddedLeft ('0', 8);

        for (auto stem = name;; stem = stem.dropLastCharacters (1))
        {
            const auto temporary = target.getSiblingFile ("." + stem + part + temporarySuffix);

            if (stem.isEmpty() || isNoLongerThan (temporary.getFileName(), name))
                return temporary;
        }
    }

    // Names tried for one save's temporary file, each found taken, before the save gives up:
    // only something that keeps taking new names at once gets that far.
    constexpr int maxTemporaryNames = 16;

    PresetFile::Result failure (const juce::File& file, const juce::String& message)
    {
        return { false, message, file };
    }

    PresetFile::Result damaged (const juce::File& file)
    {
        return failure (file, quoted (file) + " is damaged or incomplete, so it was not loaded.");
    }

    PresetFile::Result notThisProduct (const juce::File& file, const juce::String& model)
    {
        return failure (file, quoted (file) + " is not a " + model + " preset, so it was not loaded.");
    }

    PresetFile::Result noSettings (const juce::File& file, const juce::String& model)
    {
        return failure (file, quoted (file) + " has no " + model + " settings in it, so it was not loaded.");
    }

} // namespace

juce::File PresetFile::defaultFolder (const ProductInfo& product)
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
        .getChildFile ("Tallowfen")
        .getChildFile (juce::File::createLegalFileName (product.modelCode))
        .getChildFile ("Presets");
}

juce::File PresetFile::ensureDefaultFolder (const ProductInfo& product)
{
    const auto folder = defaultFolder (product);

    if (! folder.isDirectory())
        (void) folder.createDirectory();

    return folder;
}

juce::File PresetFile::withExtension (const ProductInfo& product, const juce::File& file)
{
    if (file == juce::File())
        return {};

    const auto extension = file.getFileExtension();

    if (extension.equalsIgnoreCase (product.presetExtension))
        return file;

    const bool plainExtension = extension.length() >= minReplacedExtensionLength
                                && extension.length() <= maxReplacedExtensionLength
                                && extension.substring (1).containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");

    const auto base = plainExtension ? file.getFileNameWithoutExtension() : file.getFileName();
    return file.getSiblingFile (base + product.presetExtension);
}

juce::String PresetFile::suggestedFileName (const juce::String& displayName)
{
    const auto name = juce::File::createLegalFileName (displayName.fromLastOccurrenceOf (" / ", false, false).trim());

    // "." and ".." name the folder itself or its parent, never a file; a device's name on
    // Windows cannot be saved there, and a preset may travel there.
    if (name.isEmpty() || name == "." || name == ".." || isReservedOnWindows (name))
        return defaultPresetName;

    return name;
}

PresetFile::Result PresetFile::write (const ProductInfo& product, juce::XmlElement& settings, const juce::File& target, const Seams& seams)
{
    Result result;
    result.file = target;

    const auto name = target.getFileNameWithoutExtension();

    // Removed first, so that they always follow "program" in this order.
    for (auto* attribute : { "product", "productName", "presetFormat", "presetName" })
        settings.removeAttribute (attribute);

    settings.setAttribute ("product", product.id);
    settings.setAttribute ("productName", product.modelCode);
    settings.setAttribute ("presetFormat", formatVersion);
    settings.setAttribute ("presetName", name);

    const auto folder = target.getParentDirectory();

    if (! folder.isDirectory() && ! folder.createDirectory())
    {
        result.message = "The folder " + folder.getFullPathName() + " could not be created.";
        return result;
    }

    juce::MemoryOutputStream text;
    settings.writeTo (text, {});

    // Never a file our own check would refuse as too large.
    bool replaced = false;
    if ((juce::int64) text.getDataSize() <= maxFileBytes)
    {
        // The temporary file is created new, never opened when something has its name: two
        // writers sharing one (instances in two hosts, or another program, saving this preset
        // at the same moment) each check bytes the other may change, and one of them finds
        // its file already renamed over the preset, or gone.
        std::unique_ptr<PresetTemporary> temporary;
        auto refusal = PresetTemporary::Refusal::nameTaken;
        juce::Random random;

        for (int attempt = 0; temporary == nullptr && refusal == PresetTemporary::Refusal::nameTaken && attempt < maxTemporaryNames; ++attempt)
        {
            const auto name = attempt == 0 ? temporaryFor (target) : randomTemporaryFor (target, random);

            if (seams.beforeCreate)
                seams.beforeCreate (name);

            temporary = PresetTemporary::create (name, &refusal);
        }

        if (temporary == nullptr && refusal == PresetTemporary::Refusal::nameTaken)
        {
            result.message = "The preset could not be written to " + target.getFullPathName()
                             + ". Other files kept taking the name of its temporary file; try again.";
            return result;
        }

        // A link in the preset folder is replaced by the file, never written through: its
        // target (possibly shared, or protected) stays as it was.
        if (temporary != nullptr && temporary->writeAll (text.getData(), text.getDataSize()))
        {
            if (seams.beforeReplace)
                seams.beforeReplace (temporary->file);

            replaced = temporary->replace (target);
        }
    }

    if (! replaced)
    {
        result.message = "The preset could not be written to " + target.getFullPathName()
                         + ". Check that the folder is not read-only.";
        return result;
    }

    result.ok = true;
    return result;
}

juce::File PresetFile::temporaryFor (const juce::File& target)
{
    // Never longer than the target's name: a name the system takes must not fail only for the
    // file written before it. The end of the name gives way to the suffix and any number.
    const auto name = target.getFileName();

    for (auto stem = name;; stem = stem.dropLastCharacters (1))
    {
        const auto temporary = target.getParentDirectory().getNonexistentChildFile ("." + stem, temporarySuffix, false);

        if (stem.isEmpty() || isNoLongerThan (temporary.getFileName(), name))
            return temporary;
    }
}

juce::String PresetFile::textOf (const void* data, size_t size)
{
    // The framework's decoder reads the character after a byte-order mark before it knows the
    // text is empty: a copy with a terminating zero gives it that byte to read.
    juce::MemoryBlock terminated (size + 1, true);
    terminated.copyFrom (data, 0, size);
    return juce::String::createStringFromData (terminated.getData(), (int) size);
}

PresetFile::Result PresetFile::check (const ProductInfo& product, const juce::String& stateType, const juce::File& file, std::unique_ptr<juce::XmlElement>* parsed)
{
    const auto name = quoted (file);
    const auto& model = product.modelCode;

    if (! file.getFileExtension().equalsIgnoreCase (product.presetExtension))
        return failure (file, name + " is not a " + model + " preset. " + model + " presets end in " + product.presetExtension + ".");

    if (! file.existsAsFile())
        return failure (file, name + " could not be found.");

    const auto tooLarge = [&]
    { return failure (file, name + " is too large to be a preset, so it was not loaded."); };
    const auto empty = [&]
    { return failure (file, name + " is empty, so it was not loaded."); };

    const auto size = file.getSize();

    if (size <= 0)
        return empty();

    if (size > maxFileBytes)
        return tooLarge();

    // Never more than one byte past the limit, even if the file grew since its size was read.
    juce::MemoryBlock bytes;
    {
        juce::FileInputStream in (file);

        if (in.failedToOpen())
            return damaged (file);

        in.readIntoMemoryBlock (bytes, (ssize_t) maxFileBytes + 1);
    }

    if (bytes.getSize() == 0)
        return empty();

    if ((juce::int64) bytes.getSize() > maxFileBytes)
        return tooLarge();

    const auto text = textOf (bytes.getData(), bytes.getSize());
    const XmlGuard::NamesReleased released;
    auto root = XmlGuard::parse (text);

    if (root == nullptr)
        return damaged (file);

    const auto ending = text.trimEnd();

    if (! ending.endsWith ("</" + root->getTagName() + ">")
        && ! (root->getNumChildElements() == 0 && ending.endsWith ("/>")))
        return damaged (file);

    const auto fileProduct = root->getStringAttribute ("product");

    if (root->getTagName() != stateType || fileProduct != product.id)
    {
        const auto productName = boundedName (root->getStringAttribute ("productName", fileProduct));

        if (productName.isNotEmpty() && fileProduct != product.id)
            return failure (file, name + " is a preset for " + productName + ", so it was not loaded.");

        return notThisProduct (file, model);
    }

    // Only a later format number means a newer version; a file without one (or with one
    // this version never wrote) is an old or foreign file.
    const auto format = StateTree::parseNumber (root->getStringAttribute ("presetFormat"));

    if (format.has_value() && *format > (double) formatVersion)
        return failure (file, name + " was saved by a newer version of " + model + ", so it was not loaded.");

    if (! format.has_value() || *format != (double) formatVersion)
        return notThisProduct (file, model);

    bool anySetting = false;

    for (auto* param : root->getChildWithTagNameIterator (StateTree::paramType.toString()))
    {
        if (! param->hasAttribute (StateTree::valueProperty) || ! StateTree::parseNumber (param->getStringAttribute (StateTree::valueProperty)).has_value())
            return failure (file, name + " has a setting that is not a number, so it was not loaded.");

        anySetting = anySetting || param->getStringAttribute (StateTree::idProperty).isNotEmpty();
    }

    if (! anySetting)
        return noSettings (file, model);

    if (parsed != nullptr)
        *parsed = std::move (root);

    return { true, {}, file };
}

PresetFile::Result PresetFile::save (Processor& processor, const juce::File& file, const Seams& seams)
{
    const auto& product = processor.unit.product;
    const auto target = withExtension (product, file);

    if (target == juce::File())
        return failure (target, "No file was chosen.");

    auto settings = processor.userPresetXml();

    if (settings == nullptr)
        return failure (target, "The settings could not be read.");

    auto result = write (product, *settings, target, seams);

    if (result.ok)
        processor.setUserPresetName (target.getFileNameWithoutExtension());

    return result;
}

PresetFile::Result PresetFile::load (Processor& processor, const juce::File& file)
{
    const auto& product = processor.unit.product;
    const XmlGuard::NamesReleased released;
    std::unique_ptr<juce::XmlElement> settings;
    auto result = check (product, product.id, file, &settings);

    if (! result.ok)
        return result;

    bool known = false;

    for (auto* param : settings->getChildWithTagNameIterator (StateTree::paramType.toString()))
        known = known || processor.paramSpec (param->getStringAttribute (StateTree::idProperty)) != nullptr;

    if (! known)
        return noSettings (file, product.modelCode);

    if (! processor.loadUserPresetState (*settings, file.getFileNameWithoutExtension()))
        return notThisProduct (file, product.modelCode);

    return result;
}

} // namespace tallowfen::hw
