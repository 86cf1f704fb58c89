/*
 * Draws a component into an image at a chosen scale and writes it as a PNG into a folder set at
 * build time, which snapshotFolder creates before each write.
 */
#include "Snapshot.h"

namespace tallowfen::test
{

juce::File snapshotFolder()
{
    const juce::File folder (TF_SNAPSHOT_DIR);
    folder.createDirectory();
    return folder;
}

juce::File writeSnapshot (juce::Component& component, const juce::String& name, float scale)
{
    const auto image = component.createComponentSnapshot (component.getLocalBounds(), true, scale);
    const auto file = snapshotFolder().getChildFile (name + "@" + juce::String (juce::roundToInt (scale * 100.0f)) + ".png");
    file.deleteFile();

    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    if (! out.openedOk() || ! png.writeImageToStream (image, out))
        return {};
    return file;
}

} // namespace tallowfen::test
