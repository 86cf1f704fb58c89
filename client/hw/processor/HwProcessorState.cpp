#include "HwProcessor.h"

#include "HwXmlGuard.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

namespace tallowfen::hw
{
namespace
{
    constexpr float restoreTolerance = 1.0e-6f; // normalised: a restored value this close is already set

    const juce::Identifier userPresetProperty { "userPreset" };
    const juce::Identifier compareType { "COMPARE" };
    const juce::Identifier otherType { "OTHER" };
    const juce::Identifier viewType { "HW_VIEW" };

    // A child of root by tag, or an invalid tree when there is none: the first one decides,
    // as it does for every reader of the same chunk.
    juce::ValueTree firstChildTree (const juce::XmlElement& root, const juce::Identifier& type)
    {
        if (auto* child = root.getChildByName (type))
            return juce::ValueTree::fromXml (*child);

        return {};
    }

    bool isAsciiNameStart (juce::juce_wchar c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
    }

    bool isAsciiNameChar (juce::juce_wchar c)
    {
        return isAsciiNameStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
    }
} // namespace

//==============================================================================
// Writing and reading the state tree

juce::ValueTree Processor::writeStateTree (StateFor what)
{
    const juce::ScopedLock tl (treeLock);
    auto tree = apvts.copyState(); // the PARAMs and, after a learn or a restore, the mappings

    const juce::ScopedLock sl (stateLock);
    tree.setProperty (programProperty, currentProgram, nullptr);

    if (what == StateFor::presetFile)
    {
        tree.removeChild (tree.getChildWithName (MidiLearn::mappingsType), nullptr);
        return tree;
    }

    if (userPresetName.isNotEmpty())
        tree.setProperty (userPresetProperty, userPresetName, nullptr);

    tree.appendChild (writeCompare(), nullptr);
    tree.appendChild (view.createCopy(), nullptr);
    return tree;
}

void Processor::readStateTree (const juce::XmlElement& root)
{
    // Rebuilt from what the unit knows: anything else in a chunk (another version's or a
    // damaged part) would come back in every later chunk and preset file, and grow them.
    juce::ValueTree tree (apvts.state.getType());

    // In the parameter tree's own order (by id), so that the next chunk is the same bytes.
    std::vector<juce::RangedAudioParameter*> byId;
    for (auto* p : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            byId.push_back (ranged);
    std::sort (byId.begin(), byId.end(), [] (auto* x, auto* y)
               { return x->paramID.compare (y->paramID) < 0; });

    for (auto* ranged : byId)
    {
        // A missing value, or one that is no number, is the parameter's default. Every one is
        // stored, as the float the parameter tree itself writes: the tree would append a missing
        // one after the others, and a chunk written after the restore would then differ from
        // the next, whether or not the parameter moved.
        const auto value = StateTree::paramValue (root, ranged->paramID).value_or ((double) ranged->convertFrom0to1 (ranged->getDefaultValue()));
        tree.appendChild (juce::ValueTree (StateTree::paramType,
                                           { { StateTree::idProperty, ranged->paramID },
                                             { StateTree::valueProperty, (float) value } }),
                          nullptr);
    }

    if (const auto stored = firstChildTree (root, MidiLearn::mappingsType); stored.isValid())
        tree.appendChild (learn.knownMappings (stored), nullptr);

    const auto program = StateTree::programIndex (root, getNumPrograms());
    const auto name = keptPresetName (root.getStringAttribute (userPresetProperty));
    juce::ValueTree restoredView (viewType);
    if (const auto stored = firstChildTree (root, viewType); stored.isValid())
    {
        // The editor's own first, so that no number of others can push them out.
        const auto keep = [&] (const juce::Identifier& key)
        {
            if (restoredView.getNumProperties() >= maxViewProperties || ! stored.hasProperty (key) || restoredView.hasProperty (key))
                return;

            if (const auto value = StateTree::parseNumber (stored[key].toString());
                value.has_value() && *value == std::floor (*value) && std::abs (*value) <= (double) std::numeric_limits<int>::max())
                restoredView.setProperty (key, (int) *value, nullptr);
        };

        for (const auto& key : editorKeys)
            keep (key);

        for (int i = 0; i < stored.getNumProperties() && restoredView.getNumProperties() < maxViewProperties; ++i)
            keep (stored.getPropertyName (i));
    }

    {
        const juce::ScopedLock tl (treeLock);
        apvts.replaceState (tree);

        for (auto* p : getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
            auto* raw = ranged != nullptr ? apvts.getRawParameterValue (ranged->paramID) : nullptr;

            if (raw == nullptr)
                continue;

            const auto target = ranged->convertTo0to1 (raw->load());

            if (std::abs (ranged->getValue() - target) > restoreTolerance)
                ranged->setValueNotifyingHost (target);
        }

        // In the same hold as the replacement: a learn completing on the message thread
        // either comes before and is replaced, or after and builds on the restored bindings.
        learn.readFromState();

        {
            const juce::ScopedLock sl (stateLock);
            currentProgram = program;
            userPresetName = name;
            view = restoredView;
        }

        readCompare (firstChildTree (root, compareType));

        // Neither compare slot can step back into the state that was just replaced.
        const juce::ScopedLock sl (stateLock);
        history.clear();
        otherStacks = {};
    }

    // Outside the tree lock: on the message thread the mappings' change hook runs at once.
    learn.notifyFromAnyThread();
}

//==============================================================================
// The state chunk and view properties

void Processor::getStateInformation (juce::MemoryBlock& dest)
{
    {
        const juce::ScopedTryLock free (treeLock);

        if (! free.isLocked() && seams.onSaveWaits)
            seams.onSaveWaits();
    }

    const juce::ScopedLock tl (treeLock);
    const auto xml = writeStateTree (StateFor::chunk).createXml();

    if (xml == nullptr)
        return;

    // Our own reader refuses a larger chunk, and with it the whole session. What can be
    // dropped goes, least needed first, only as far as needed: a restored chunk near the limit
    // grows by a compare slot or a few view properties.
    const std::function<void()> drops[] = {
        [&]
        { if (auto* compare = xml->getChildByName (compareType)) compare->deleteAllChildElementsWithTagName (otherType.toString()); },
        [&]
        { if (auto* v = xml->getChildByName (viewType)) v->removeAllAttributes(); },
        [&]
        { xml->deleteAllChildElementsWithTagName (MidiLearn::mappingsType.toString()); },
        [&]
        { xml->removeAttribute (userPresetProperty); },
    };

    juce::MemoryBlock block;
    copyXmlToBinary (*xml, block);

    for (const auto& drop : drops)
    {
        if (block.getSize() <= (size_t) maxStateBytes)
            break;

        drop();
        copyXmlToBinary (*xml, block);
    }

    if (block.getSize() <= (size_t) maxStateBytes)
        dest = std::move (block);
}

void Processor::setStateInformation (const void* data, int sizeInBytes)
{
    // Outside input: a damaged chunk must neither crash the host nor reach a parameter.
    if (data == nullptr || sizeInBytes <= 0 || sizeInBytes > maxStateBytes)
        return;

    const XmlGuard::NamesReleased released;
    const auto xml = XmlGuard::parseBinary (data, sizeInBytes);

    if (xml != nullptr && xml->hasTagName (apvts.state.getType().toString()))
        readStateTree (*xml);
}

juce::String Processor::keptPresetName (const juce::String& name)
{
    return name.length() <= maxPresetNameLength ? name : juce::String();
}

bool Processor::isStorableViewKey (const juce::Identifier& key)
{
    const auto name = key.toString();
    auto c = name.getCharPointer();

    if (! isAsciiNameStart (*c))
        return false;

    while (! (++c).isEmpty())
        if (! isAsciiNameChar (*c))
            return false;

    return true;
}

juce::var Processor::getViewProperty (const juce::Identifier& key, const juce::var& defaultValue) const
{
    const juce::ScopedLock sl (stateLock);
    return view.getProperty (key, defaultValue);
}

void Processor::setViewProperty (const juce::Identifier& key, const juce::var& value)
{
    // A key the next restore could not read would cost every other setting with it.
    if (! isStorableViewKey (key))
        return;

    {
        const juce::ScopedLock sl (stateLock);

        if (view.getProperty (key) == value)
            return;

        view.setProperty (key, value, nullptr);
    }

    updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
}

//==============================================================================
// User preset file contents

std::unique_ptr<juce::XmlElement> Processor::userPresetXml()
{
    return writeStateTree (StateFor::presetFile).createXml();
}

bool Processor::loadUserPresetState (const juce::XmlElement& xml, const juce::String& name)
{
    if (! xml.hasTagName (apvts.state.getType().toString()))
        return false;

    // The file's values in display units, brought into each range; the rest take defaults.
    Preset settings { name, {} };

    for (auto* p : unitParams)
    {
        if (const auto value = StateTree::paramValue (xml, p->paramID))
        {
            const auto& range = p->getNormalisableRange();
            settings.values.push_back ({ p->paramID, (float) juce::jlimit ((double) range.start, (double) range.end, *value) });
        }
    }

    const juce::ScopedLock tl (treeLock); // a chunk never holds half a preset
    history.checkpoint();
    const UndoHistory::ScopedSuspend oneStep (history);
    applyPreset (settings);
    setPresetLabel (StateTree::programIndex (xml, getNumPrograms()), name);
    return true;
}

} // namespace tallowfen::hw
