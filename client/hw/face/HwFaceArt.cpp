#include "HwFaceArt.h"

namespace tallowfen::hw
{

juce::Image loadArt (const FaceSpec& face, const juce::String& name)
{
    if (! face.artData)
        return {};

    const auto bytes = face.artData (name);
    if (bytes.data == nullptr || bytes.size == 0)
        return {};

    // Keyed by the bytes' address, so every control showing the same art shares one image.
    return juce::ImageCache::getFromMemory (bytes.data, static_cast<int> (bytes.size));
}

std::function<juce::Image (const juce::String&)> artLoader (const FaceSpec& face)
{
    if (! face.artData)
        return {};

    return [&face] (const juce::String& name) { return loadArt (face, name); };
}

} // namespace tallowfen::hw
