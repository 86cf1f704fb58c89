/*
 * Runs the preset file dialogs, saves and loads preset files with error reporting, and opens the
 * editor's alert windows. Save and Load each build a ChooserRequest and pass it to launchChooser,
 * which sends the picked file to saveChosenFile or loadPresetFile. Saving may first ask for
 * confirmation when adding the preset extension would overwrite a different existing file. Every
 * alert is registered through openAlert so openAlerts can list the windows still open. Callbacks
 * hold a SafePointer, so a result arriving after the editor is deleted is ignored.
 */
#include "HwEditor.h"

#include "HwPresetFile.h"
#include "HwProcessor.h"

// The preset file dialogs, the save and load wrappers and the editor's alert windows.

namespace tallowfen::hw
{
namespace
{
    constexpr int okResult = 1;
    constexpr int replaceResult = 1;
    const juce::String primaryButtonId { "primary" }; // the look-and-feel draws this button as the main action
    const juce::String makerName { "Tallowfen" };
} // namespace

const char* const Editor::makerAddress = "tallowfen.com";

//==============================================================================
Editor::ChooserRequest Editor::saveRequest() const
{
    const auto& product = processor.unit.product;
    // The initial name is the displayed preset name turned into a file name, plus the product's
    // preset extension.
    const auto name = PresetFile::suggestedFileName (processor.presetDisplayName()) + product.presetExtension;

    return { "Save preset",
             juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles | juce::FileBrowserComponent::warnAboutOverwriting,
             "*" + product.presetExtension,
             PresetFile::ensureDefaultFolder (product).getChildFile (name) };
}

Editor::ChooserRequest Editor::loadRequest() const
{
    const auto& product = processor.unit.product;

    return { "Load preset",
             juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
             "*" + product.presetExtension,
             PresetFile::ensureDefaultFolder (product) };
}

void Editor::launchSaveChooser()
{
    launchChooser (saveRequest(), [this] (const juce::File& file)
                   { saveChosenFile (file); });
}

void Editor::launchLoadChooser()
{
    launchChooser (loadRequest(), [this] (const juce::File& file)
                   { loadPresetFile (file); });
}

void Editor::launchChooser (const ChooserRequest& request, std::function<void (const juce::File&)> onFile)
{
    // Deleting the previous chooser closes its dialog; the generation drops a result it may
    // still deliver.
    fileChooser = std::make_unique<juce::FileChooser> (request.title, request.initialFile, request.patterns, true, false, nullptr);
    // Every launch takes a new generation, so only the latest chooser's result is acted on.
    const int generation = ++chooserGeneration;

    auto finish = [safe = juce::Component::SafePointer<Editor> (this), generation, onFile = std::move (onFile)] (const juce::File& result)
    {
        // An empty File is what a cancelled dialog reports, so cancelling does nothing.
        if (safe != nullptr && safe->chooserGeneration == generation && result != juce::File() && onFile)
            onFile (result);
    };

    // When a chooser presenter is set, it gets the request and the guarded callback in place of
    // the native dialog.
    if (chooserPresenter)
        chooserPresenter (request, std::move (finish));
    else
        fileChooser->launchAsync (request.flags, [finish = std::move (finish)] (const juce::FileChooser& chooser)
                                  { finish (chooser.getResult()); });
}

//==============================================================================
void Editor::saveChosenFile (const juce::File& chosen)
{
    const auto target = PresetFile::withExtension (processor.unit.product, chosen);

    // The dialog's overwrite warning only covers the name as typed; if adding the extension lands
    // on another existing file, the user is asked here.
    if (target != chosen && target.existsAsFile())
        confirmReplace (chosen, target);
    else
        savePresetFile (chosen);
}

void Editor::confirmReplace (const juce::File& chosen, const juce::File& target)
{
    auto* alert = openAlert ("Replace \"" + target.getFileName() + "\"?",
                             "A preset with this name already exists. Replacing it overwrites its settings.");

    // Return and Escape keep the file: replacing takes a deliberate click.
    alert->addButton ("Replace", replaceResult);
    // Cancel returns 0, so only an explicit click on Replace saves.
    alert->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::escapeKey));

    // Drawn as the main action, since Return presses it.
    for (auto* child : alert->getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->getButtonText() == "Cancel")
            b->setComponentID (primaryButtonId);

    // The alert deletes itself when dismissed, and the callback saves only if the editor still
    // exists and Replace was chosen.
    alert->enterModalState (true,
                            juce::ModalCallbackFunction::create ([safe = juce::Component::SafePointer<Editor> (this), chosen] (int result)
                                                                 {
                                                                     if (safe != nullptr && result == replaceResult)
                                                                         safe->savePresetFile (chosen); }),
                            true);
}

bool Editor::savePresetFile (const juce::File& file)
{
    // Returns whether the save succeeded; a failure is reported in an alert under this title.
    return reportPresetResult (PresetFile::save (processor, file), "The preset was not saved");
}

bool Editor::loadPresetFile (const juce::File& file)
{
    return reportPresetResult (PresetFile::load (processor, file), "The preset was not loaded");
}

bool Editor::reportPresetResult (const PresetFile::Result& result, const juce::String& failureTitle)
{
    // Failures show the message PresetFile returned; success shows nothing.
    if (! result.ok)
        showMessage (failureTitle, result.message);

    // The PRESET key may show a new name.
    menuBar.repaint();
    return result.ok;
}

//==============================================================================
juce::AlertWindow* Editor::openAlert (const juce::String& title, const juce::String& message)
{
    auto* alert = new juce::AlertWindow (title, message, juce::MessageBoxIconType::NoIcon, this);
    alert->setLookAndFeel (&lookAndFeel);

    // Dismissed alerts delete themselves and their SafePointers become null, so these entries are
    // pruned before adding the new one.
    alerts.erase (std::remove (alerts.begin(), alerts.end(), nullptr), alerts.end());
    alerts.emplace_back (alert);
    return alert;
}

juce::AlertWindow* Editor::showMessage (const juce::String& title, const juce::String& message)
{
    auto* alert = openAlert (title, message);
    alert->addButton ("OK", okResult, juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::escapeKey));
    // Modal and deleted on dismissal; there is no callback, and Return or Escape closes it.
    alert->enterModalState (true, nullptr, true);
    return alert;
}

juce::AlertWindow* Editor::showAbout()
{
    const auto& product = processor.unit.product;
    // The body is one line each for the version and the two maker strings.
    return showMessage (product.modelCode, juce::StringArray { "Version " + product.version, makerName, makerAddress }.joinIntoString ("\n"));
}

juce::Array<juce::AlertWindow*> Editor::openAlerts() const
{
    juce::Array<juce::AlertWindow*> open;
    // Skips alerts that have already been deleted.
    for (const auto& alert : alerts)
        if (alert != nullptr)
            open.add (alert.getComponent());
    return open;
}

} // namespace tallowfen::hw
