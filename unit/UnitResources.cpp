/*
 * Serves the embedded files by name. A fixed table pairs each resource name with its generated
 * bytes and size. data scans the table in order and compares names exactly, so case matters.
 */
#include "UnitResources.h"

#include "KestrineData.h"

namespace kestrine
{
namespace
{
    struct Resource
    {
        const char* name;
        const char* bytes;
        int size;
    };

    // The lookup keys are the resource names themselves, not the identifiers the binary-data
    // generator derives from the file names.
    const Resource resources[] = {
        { "controls.json", KestrineData::controls_json, KestrineData::controls_jsonSize },
        { "art_bg.png", KestrineData::art_bg_png, KestrineData::art_bg_pngSize },
        { "attack.png", KestrineData::attack_png, KestrineData::attack_pngSize },
        { "comp_in.png", KestrineData::comp_in_png, KestrineData::comp_in_pngSize },
        { "knob.png", KestrineData::knob_png, KestrineData::knob_pngSize },
        { "meter_gr.png", KestrineData::meter_gr_png, KestrineData::meter_gr_pngSize },
        { "ratio.png", KestrineData::ratio_png, KestrineData::ratio_pngSize },
        { "release.png", KestrineData::release_png, KestrineData::release_pngSize },
        { "sc_in.png", KestrineData::sc_in_png, KestrineData::sc_in_pngSize },
        { "theme.json", KestrineData::theme_json, KestrineData::theme_jsonSize },
    };
} // namespace

// The first matching entry wins. A name not in the table returns null and leaves sizeOut as the
// caller set it, which is why both callers start it at 0.
const unsigned char* data (const juce::String& name, int& sizeOut)
{
    for (const auto& r : resources)
    {
        if (name == r.name)
        {
            sizeOut = r.size;
            // The bytes are the generated static data and are never copied; the pointer stays
            // valid for the program's life.
            return reinterpret_cast<const unsigned char*> (r.bytes);
        }
    }
    return nullptr;
}

} // namespace kestrine
