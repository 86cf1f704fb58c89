// Feeds arbitrary bytes to the preset file reader as a file on disk: check, then load into a
// processor of the real unit.
#include "FuzzSupport.h"
#include "HwPresetFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace tallowfen;

    auto& processor = fuzz::processor();
    static const auto folder = []
    {
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tf-fuzz-" + juce::Uuid().toString());
        f.createDirectory();
        return f;
    }();
    static const auto file = folder.getChildFile ("input.kestrinepreset");

    if (! file.replaceWithData (data, size))
        return 0;

    const auto checked = hw::PresetFile::check (processor.unit.product, processor.parameters().state.getType().toString(), file);
    const auto loaded = hw::PresetFile::load (processor, file);

    // Load refuses whatever check refuses, and every refusal says why.
    if ((! checked.ok && loaded.ok) || (! checked.ok && checked.message.isEmpty()))
        std::abort();

    if (! loaded.ok && loaded.message.isEmpty())
        std::abort();

    fuzz::expectSavedStateHolds (processor);

    fuzz::expectGuardHolds (hw::XmlGuard::parse (hw::PresetFile::textOf (data, size)));
    return 0;
}
