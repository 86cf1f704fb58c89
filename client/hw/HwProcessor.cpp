/*
 * Runs one unit's signal port inside the plug-in and keeps everything around it: the parameter
 * tree built from the unit spec, the normalised values handed to the port in every block, a dry
 * ring that gives bypass the same delay as the processed path, the factory program order and the
 * preset label, A/B compare with a separate undo history per slot, and the state chunk.
 * processBlock needs prepareToPlay to have run and gives silence until then. stateLock guards the
 * label, the compare slots and the view properties, and treeLock guards copies of the parameter
 * tree. Wherever both are held, treeLock is always taken first.
 */
#include "HwProcessor.h"

#include "HwEditorFactory.h"
#include "HwPresetFile.h"
#include "HwXmlGuard.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <set>

namespace tallowfen::hw
{
namespace
{
    // Rate of latencyWatch, started in the constructor and stopped in the destructor.
    constexpr int latencyWatchHz = 10;
    constexpr int minimumRingHistory = 4096; // samples of dry history kept whatever the latency
    // A bypass parameter whose normalised value is at or above this marks the block as bypassed.
    constexpr float bypassOnAt = 0.5f;
    constexpr float presetTolerance = 1.0e-7f; // normalised: a preset value this close is already set
    constexpr float restoreTolerance = 1.0e-6f; // normalised: a restored value this close is already set

    // A factory name such as "Drums / Punch" belongs to group "Drums", and its label is "Punch",
    // the text after the last separator.
    const juce::String groupSeparator { " / " };
    const juce::String initName { "Init" }; // the label where no preset applies
    // Undo tags read "user:<name>" for a user preset or "program:<index>" for a factory program.
    const juce::String userTagPrefix { "user:" };
    const juce::String programTagPrefix { "program:" };

    const juce::Identifier userPresetProperty { "userPreset" };
    const juce::Identifier paramType { "PARAM" }; // the parameter tree's element per parameter
    const juce::Identifier paramIdProperty { "id" };
    const juce::Identifier paramValueProperty { "value" };
    const juce::Identifier compareType { "COMPARE" };
    const juce::Identifier activeProperty { "active" };
    const juce::Identifier otherType { "OTHER" };
    const juce::Identifier presetProperty { "preset" };
    const juce::Identifier slotValueType { "P" };
    const juce::Identifier slotValueProperty { "v" };
    const juce::Identifier viewType { "HW_VIEW" };

    // A stored number from outside: only plain decimal text (or a number) that is finite. "nan",
    // "inf", hex, an empty string or trailing junk give nothing.
    std::optional<double> finiteNumber (const juce::var& v)
    {
        // Numeric vars, bools included, convert directly, so true gives 1.0.
        if (v.isInt() || v.isInt64() || v.isDouble() || v.isBool())
        {
            const auto d = static_cast<double> (v);
            return std::isfinite (d) ? std::optional<double> (d) : std::nullopt;
        }

        if (! v.isString())
            return std::nullopt;

        // The scan below moves c forward. The digits lambda captures it by reference and returns
        // how many digits it stepped over.
        const auto text = v.toString().trim();
        const auto* c = text.toRawUTF8();
        const auto digits = [&c]
        {
            int n = 0;
            for (; *c >= '0' && *c <= '9'; ++c)
                ++n;
            return n;
        };

        if (*c == '+' || *c == '-')
            ++c;

        // Digits on both sides of the point are counted, so ".5" and "5." pass, but "." or "-"
        // alone gives no mantissa.
        int mantissa = digits();

        if (*c == '.')
        {
            ++c;
            mantissa += digits();
        }

        if (mantissa == 0)
            return std::nullopt;

        // An exponent needs at least one digit: "1e-3" passes and "1e" fails.
        if (*c == 'e' || *c == 'E')
        {
            ++c;
            if (*c == '+' || *c == '-')
                ++c;
            if (digits() == 0)
                return std::nullopt;
        }

        // Any leftover character rejects the text, so "0,25" and "0.25x" give nothing.
        if (*c != 0)
            return std::nullopt;

        // Never the C library's strtod: it follows the host's numeric locale, and a host that
        // reads numbers with a decimal comma would turn "0.25" into 0.
        const auto d = text.getDoubleValue();
        // Text that parses but overflows, such as "1e999", is still rejected here.
        return std::isfinite (d) ? std::optional<double> (d) : std::nullopt;
    }

    // A preset's move of one parameter: a gesture of its own, and none when it is already there.
    void moveInGesture (juce::RangedAudioParameter& p, float target)
    {
        // Only a real difference opens a gesture, so a parameter that is already at the target
        // sends the host nothing.
        if (std::abs (p.getValue() - target) > presetTolerance)
        {
            p.beginChangeGesture();
            p.setValueNotifyingHost (target);
            p.endChangeGesture();
        }
    }
} // namespace

Processor::Processor (UnitSpec unitSpec)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      unit (std::move (unitSpec)),
      apvts (*this, nullptr, juce::Identifier (unit.product.id), makeLayout (unit.params))
{
    // Starts the latency watch before anything else is set up.
    latencyWatch.startTimerHz (latencyWatchHz);

    // Every later call goes through this port, from prepare to process to latency reads.
    port = unit.portFactory();

    // values has one slot per parameter spec. params and valueSlots are parallel lists for the
    // specs the tree actually holds. Specs [a, b, c] with b missing give params [a, c] and slots
    // [0, 2], and values[1] stays 0.
    values.assign (unit.params.size(), 0.0f);
    for (size_t i = 0; i < unit.params.size(); ++i)
    {
        if (auto* p = parameter (unit.params[i].id))
        {
            params.push_back (p);
            valueSlots.push_back (static_cast<int> (i));
        }
    }
    // processBlock reads this parameter in every block to decide bypass.
    bypassParam = parameter (bypassId);

    buildProgramOrder();

    // The port's latency is reported before any prepare, and pendingLatency matches it, so
    // publishPendingLatency sees no change until a block reports one.
    reportLatency (port->latencySamples());
    pendingLatency.store (getLatencySamples());

    installUndoHooks();
}

Processor::~Processor()
{
    // The timer stops before any member it could reach is destroyed.
    latencyWatch.stopTimer();
}

//==============================================================================
juce::RangedAudioParameter* Processor::parameter (const juce::String& id) const
{
    return apvts.getParameter (id);
}

const ParamSpec* Processor::paramSpec (const juce::String& id) const
{
    for (const auto& spec : unit.params)
        if (spec.id == id)
            return &spec;

    return nullptr;
}

int Processor::bypassIndex() const
{
    // Position of the bypass parameter in getParameters(), the index used inside snapshots. It is
    // -1 when the parameter is not found.
    return getParameters().indexOf (bypassParam);
}

void Processor::reportLatency (int samples)
{
    // The host's figure is stored as well, so the audio thread can read the delay without a call
    // into the host.
    setLatencySamples (samples);
    reportedLatency.store (getLatencySamples(), std::memory_order_relaxed);
}

void Processor::publishPendingLatency()
{
    // processBlock writes pendingLatency in every block. It reaches the host only when it differs
    // from what was last reported.
    const int p = pendingLatency.load();

    if (p != getLatencySamples())
        reportLatency (p);
}

//==============================================================================
const juce::String Processor::getName() const
{
    return unit.product.name;
}

juce::StringArray Processor::getAlternateDisplayNames() const
{
    return { unit.product.modelCode };
}

bool Processor::hasEditor() const
{
    return true;
}

juce::AudioProcessorEditor* Processor::createEditor()
{
    return createEditorFor (*this);
}

bool Processor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    // Mono or stereo only, and the input must match the output, so a mono-in, stereo-out layout is
    // refused.
    const auto out = layout.getMainOutputChannelSet();

    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;

    return layout.getMainInputChannelSet() == out;
}

//==============================================================================
void Processor::prepareToPlay (double sampleRate, int maxBlock)
{
    // runPort works in chunks of this size, so a block longer than maxBlock is still handled, just
    // in pieces.
    monoScratch.assign (static_cast<size_t> (std::max (maxBlock, 1)), 0.0f);

    // Until a rate has been seen, the port gets a full prepare. A new rate reconfigures it, and
    // the same rate again only stops it.
    if (prevSampleRate <= 0.0)
    {
        // Some ports ask for the values before their first prepare.
        if (port->applyBeforePrepare())
            applyParameters();
        port->prepare (sampleRate, maxBlock);
    }
    else if (! (prevSampleRate == sampleRate))
    {
        port->reconfigure (sampleRate, maxBlock);
    }
    else
    {
        port->stop();
    }

    prevSampleRate = sampleRate;

    // The port learns the current values before its latency is read, so the host is told the
    // delay those values give even when the first blocks are bypassed: a session reopened
    // bypassed must not change its latency when bypass ends. After the port's prepare, because
    // a prepare resets running state from whatever values the port holds.
    applyParameters();
    reportLatency (port->latencySamples());
    pendingLatency.store (getLatencySamples());

    taps.flush();

    // Longer than the delay, so each dry sample is read back before it is overwritten.
    const int size = juce::nextPowerOfTwo (std::max (getLatencySamples(), minimumRingHistory) + 1);
    // dryRing holds the left half, then the right half, each ringSize long. It is reallocated only
    // when the size changes.
    if (size != ringSize)
    {
        dryRing.assign (2 * static_cast<size_t> (size), 0.0f);
        ringSize = size;
    }
    clearDry();
}

void Processor::reset()
{
    // The port is stopped only once it has been prepared. The ring is cleared either way.
    if (prevSampleRate > 0.0)
        port->stop();

    clearDry();
}

void Processor::clearDry() noexcept
{
    std::fill (dryRing.begin(), dryRing.end(), 0.0f);
    ringWrite = 0;
}

void Processor::keepDry (const float* left, const float* right, int n) noexcept
{
    if (ringSize == 0)
        return;

    // Masking wraps indices because ringSize is a power of two.
    const int mask = ringSize - 1;

    // Only the newest ringSize samples of a longer block can survive in the ring.
    const int skip = std::max (0, n - ringSize);
    const int count = n - skip;
    const int start = (ringWrite + skip) & mask;
    // first is the run up to the end of the half, and the rest wraps to index 0. With ringWrite
    // 8000 and n 300, 192 samples land at 8000 and 108 at 0.
    const int first = std::min (count, ringSize - start);

    for (int ch = 0; ch < 2; ++ch)
    {
        const float* src = ch == 0 ? left : right;
        // A missing channel leaves its half untouched.
        if (src == nullptr)
            continue;

        float* half = dryRing.data() + (size_t) ch * (size_t) ringSize;
        std::memcpy (half + start, src + skip, sizeof (float) * (size_t) first);
        std::memcpy (half, src + skip + first, sizeof (float) * (size_t) (count - first));
    }

    // Advancing by all n samples, the skipped ones included, keeps ringWrite where a full write
    // would have left it.
    ringWrite = (ringWrite + n) & mask;
}

void Processor::delayDry (float* left, float* right, int n) noexcept
{
    if (ringSize == 0)
        return;

    int d = reportedLatency.load (std::memory_order_relaxed);

    // Without latency there is nothing to delay, but the history is still recorded so a later
    // delay finds recent input.
    if (d <= 0)
    {
        keepDry (left, right, n);
        return;
    }

    const int mask = ringSize - 1;
    // A delay of ringSize would read the slot just written and give no delay, so d is held below
    // it.
    d = std::min (d, ringSize - 1);

    for (int ch = 0; ch < 2; ++ch)
    {
        float* io = ch == 0 ? left : right;
        if (io == nullptr)
            continue;

        float* half = dryRing.data() + (size_t) ch * (size_t) ringSize;
        int w = ringWrite;

        // Each sample is stored before the one d slots back is read. The first d outputs of a
        // block therefore come from the previous block's tail, which keepDry stored while
        // unbypassed, so switching to bypass leaves no gap.
        for (int i = 0; i < n; ++i)
        {
            half[w] = io[i];
            io[i] = half[(w - d) & mask];
            w = (w + 1) & mask;
        }
    }

    ringWrite = (ringWrite + n) & mask;
}

void Processor::applyParameters() noexcept
{
    // Only specs with a tree parameter are refreshed. Every other slot keeps its zero.
    for (size_t i = 0; i < params.size(); ++i)
        values[(size_t) valueSlots[i]] = params[i]->getValue();

    port->apply (values.data());
}

void Processor::runPort (float* left, float* right, int n) noexcept
{
    if (right != nullptr)
    {
        port->process (left, right, n);
        return;
    }

    // A port that takes mono gets a null right channel.
    if (unit.portTakesMono)
    {
        port->process (left, nullptr, n);
        return;
    }

    // Otherwise the port sees a stereo pair. The right channel is scratch, silent or a copy of
    // left, and its output is thrown away. With n 1000 and 512 scratch samples, the chunks are 512
    // and 488.
    const int chunk = static_cast<int> (monoScratch.size());

    for (int k = 0; k < n; k += chunk)
    {
        const int m = std::min (chunk, n - k);

        if (unit.monoSilentRight)
            std::fill (monoScratch.begin(), monoScratch.begin() + m, 0.0f);
        else
            std::copy (left + k, left + k + m, monoScratch.begin());

        port->process (left + k, monoScratch.data(), m);
    }
}

void Processor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    // Controllers are read in every block, bypassed or not, before anything else.
    midiLearn.processMidi (midi);

    const int n = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();

    // Output channels beyond the inputs start silent.
    for (int ch = getTotalNumInputChannels(); ch < channels; ++ch)
        buffer.clear (ch, 0, n);

    // A host that skips prepareToPlay gets silence rather than a port without buffers.
    if (ringSize == 0 || monoScratch.empty())
    {
        buffer.clear();
        return;
    }

    const int out = std::min (getTotalNumOutputChannels(), channels);
    if (n < 1 || out < 1)
        return;

    float* left = buffer.getWritePointer (0);
    float* right = out >= 2 ? buffer.getWritePointer (1) : nullptr;

    MeterFrame frame;
    // Decided once per block from the bypass parameter.
    frame.bypassed = bypassParam->getValue() >= bypassOnAt;

    // Input levels are taken before any processing.
    Taps::measure (left, right, n, frame.inPeak, frame.inMeanSquare);

    // Sample streams are filled only while the UI asks for them.
    if (taps.wantSamples.load (std::memory_order_relaxed))
        taps.inputMid.pushMid (left, right, n);

    // Bypassed blocks pass the values on too (without processing), so the latency follows the
    // settings while bypassed and bypass itself never changes it.
    applyParameters();
    // Only pendingLatency is written here. The host hears of it through publishPendingLatency.
    pendingLatency.store (port->latencySamples(), std::memory_order_relaxed);

    if (frame.bypassed)
    {
        // The dry signal is delayed by the reported latency, so it lines up with what the
        // processed path would give.
        delayDry (left, right, n);
    }
    else
    {
        // The unprocessed input is stored before the port overwrites the buffer in place.
        keepDry (left, right, n);
        runPort (left, right, n);

        // Gain reduction and threshold come only from processed blocks. Bypassed frames keep
        // MeterFrame's own values.
        frame.grDb = port->gainReductionDb();
        frame.thresholdDb = port->thresholdDb();
    }

    taps.tapOutput (left, right, n, frame);
}

//==============================================================================
//==============================================================================
// Factory programs and the preset label

void Processor::buildProgramOrder()
{
    // Ungrouped presets come first in their own order, then each group in the order it first
    // appears. Names ["A / x", "Solo", "B / y", "A / z"] give the order [1, 0, 3, 2].
    juce::StringArray groups;
    std::vector<std::vector<int>> members;

    for (int f = 0; f < static_cast<int> (unit.presets.size()); ++f)
    {
        const auto& name = unit.presets[(size_t) f].name;

        if (! name.contains (groupSeparator))
        {
            programOrder.push_back (f);
            continue;
        }

        const auto group = name.upToFirstOccurrenceOf (groupSeparator, false, false);
        auto g = groups.indexOf (group);

        if (g < 0)
        {
            g = groups.size();
            groups.add (group);
            members.emplace_back();
        }

        members[(size_t) g].push_back (f);
    }

    for (const auto& m : members)
        programOrder.insert (programOrder.end(), m.begin(), m.end());
}

void Processor::installUndoHooks()
{
    // Undo records and restores the preset label through these tags alongside the values.
    undo.tagOf = [this]
    { return presetTag(); };
    undo.applyTag = [this] (const juce::String& tag)
    { applyPresetTag (tag); };
}

int Processor::getNumPrograms()
{
    // Never below 1. With no presets, program 0 is named "Init" and setCurrentProgram ignores it.
    return std::max (1, static_cast<int> (unit.presets.size()));
}

int Processor::getCurrentProgram()
{
    const juce::ScopedLock sl (stateLock);
    return currentProgram;
}

void Processor::setCurrentProgram (int index)
{
    // Out-of-range indices are ignored, and so is every index when there are no presets.
    if (index < 0 || index >= static_cast<int> (unit.presets.size()))
        return;

    // Only the user acts on the message thread; a host's program change is not an undo step.
    if (juce::MessageManager::existsAndIsCurrentThread())
        undo.checkpoint();

    const UndoHistory::ScopedSuspend oneStep (undo);
    // Choosing a factory program clears any user preset name.
    setPresetLabel (index, {});
    applyPreset (unit.presets[(size_t) index]);
}

const juce::String Processor::getProgramName (int index)
{
    if (index >= 0 && index < static_cast<int> (unit.presets.size()))
        return unit.presets[(size_t) index].name;

    return initName;
}

void Processor::applyPreset (const Preset& preset)
{
    for (auto* p : params)
    {
        // A parameter the preset leaves out goes back to its default. Preset values are plain
        // units, and a repeated id ends with its last entry.
        auto target = p->getDefaultValue();

        for (const auto& [id, value] : preset.values)
            if (id == p->paramID)
                target = p->convertTo0to1 (value);

        moveInGesture (*p, target);
    }
}

void Processor::stepPreset (int delta)
{
    const auto n = static_cast<int> (programOrder.size());

    if (delta == 0 || n == 0)
        return;

    int position = 0;
    bool fromUserPreset = false;

    {
        const juce::ScopedLock sl (stateLock);
        const auto it = std::find (programOrder.begin(), programOrder.end(), currentProgram);
        // position is -1 when the current program is not in the order.
        position = it == programOrder.end() ? -1 : static_cast<int> (it - programOrder.begin());
        fromUserPreset = userPresetName.isNotEmpty();
    }

    int target = 0;

    // From a user preset or an unknown position, a step forward lands on the first entry and a
    // step back on the last.
    if (fromUserPreset || position < 0)
        target = delta > 0 ? 0 : n - 1;
    else
        target = ((delta % n + position) % n + n) % n; // delta reduced first: no overflow

    setCurrentProgram (programOrder[(size_t) target]);
}

juce::String Processor::presetDisplayName() const
{
    const juce::ScopedLock sl (stateLock);

    // A user preset name wins, then the factory name after its last separator, then "Init".
    if (userPresetName.isNotEmpty())
        return userPresetName;

    if (currentProgram >= 0 && currentProgram < static_cast<int> (unit.presets.size()))
        return unit.presets[(size_t) currentProgram].name.fromLastOccurrenceOf (groupSeparator, false, false);

    return initName;
}

void Processor::resetToDefaults()
{
    undo.checkpoint();
    const UndoHistory::ScopedSuspend oneStep (undo);
    setPresetLabel (0, {});
    // A preset with no values sets every parameter to its default.
    applyPreset ({ initName, {} });
}

juce::String Processor::presetTag() const
{
    const juce::ScopedLock sl (stateLock);

    if (userPresetName.isNotEmpty())
        return userTagPrefix + userPresetName;

    return programTagPrefix + juce::String (currentProgram);
}

void Processor::applyPresetTag (const juce::String& tag)
{
    const juce::ScopedLock sl (stateLock);

    // A user tag changes only the name and leaves currentProgram as it was. A program tag clears
    // the name, and an index that is out of range or does not parse falls back to 0. Any other tag
    // changes nothing.
    if (tag.startsWith (userTagPrefix))
    {
        userPresetName = tag.fromFirstOccurrenceOf (userTagPrefix, false, false);
    }
    else if (tag.startsWith (programTagPrefix))
    {
        const auto v = tag.fromFirstOccurrenceOf (programTagPrefix, false, false).getIntValue();
        userPresetName.clear();
        currentProgram = v >= 0 && v < getNumPrograms() ? v : 0;
    }
}

juce::String Processor::getUserPresetName() const
{
    const juce::ScopedLock sl (stateLock);
    return userPresetName;
}

void Processor::setUserPresetName (const juce::String& name)
{
    const juce::ScopedLock sl (stateLock);
    userPresetName = name;
}

void Processor::setPresetLabel (int program, const juce::String& name)
{
    const juce::ScopedLock sl (stateLock);
    currentProgram = program;
    userPresetName = name;
}

//==============================================================================
// A/B compare

Processor::Slot Processor::getCompareSlot() const
{
    const juce::ScopedLock sl (stateLock);
    return compareSlot;
}

Snapshot Processor::getOtherSlot() const
{
    const juce::ScopedLock sl (stateLock);
    return otherSlot;
}

void Processor::selectCompareSlot (Slot slot)
{
    // Choosing the slot already active does nothing.
    if (getCompareSlot() == slot)
        return;

    const auto live = undo.capture();
    Snapshot target;

    {
        const juce::ScopedLock sl (stateLock);
        target = otherSlot.isEmpty() ? live : otherSlot; // the first switch starts B as a copy of A
        // The live setting becomes the other slot, and the undo stacks swap with otherStacks, so
        // each slot keeps its own history.
        otherSlot = live;
        compareSlot = slot;

        // The target keeps the live bypass value, so switching slots never switches bypass.
        keepLiveBypass (target, live);

        undo.swapStacks (otherStacks);
    }

    const UndoHistory::ScopedSuspend oneStep (undo);
    // Applied after the lock is released.
    undo.apply (target);
}

void Processor::copyAToB()
{
    const auto live = undo.capture();
    Snapshot a;

    {
        const juce::ScopedLock sl (stateLock);

        // With A active, B becomes a copy of the live setting and nothing audible changes. B's
        // previous setting, if it was stored and differs, becomes a past step in B's history, and
        // B's future is dropped.
        if (compareSlot == Slot::A)
        {
            // The live sound stays; B's old setting becomes an undo step in B's history.
            const auto oldB = otherSlot;
            otherSlot = live;

            if (! oldB.isEmpty() && oldB != live)
                otherStacks.addPast (oldB, undo.getMaxDepth());

            otherStacks.future.clear();
            otherStacks.lastValues = live.values;
            otherStacks.lastTag = live.tag;
            return;
        }

        // With B active, the other slot holds A. Copying A into B is then an undoable change of
        // the live setting.
        a = otherSlot;
    }

    // Nothing happens when A was never stored or already matches.
    if (a.isEmpty() || a == live)
        return;

    keepLiveBypass (a, live);

    undo.checkpoint();
    const UndoHistory::ScopedSuspend oneStep (undo);
    undo.apply (a);
}

void Processor::keepLiveBypass (Snapshot& target, const Snapshot& live) const
{
    // Bypass is the listener's, not the setting's.
    const auto b = bypassIndex();
    // The index must exist in both snapshots, otherwise the target is left as it is.
    if (b >= 0 && b < target.values.size() && b < live.values.size())
        target.values.set (b, live.values[b]);
}

juce::ValueTree Processor::writeCompare() const
{
    const juce::ScopedLock sl (stateLock);
    juce::ValueTree tree (compareType);
    tree.setProperty (activeProperty, compareSlot == Slot::B ? "B" : "A", nullptr);

    // Without a stored other slot, only the active letter is written.
    if (otherSlot.isEmpty())
        return tree;

    juce::ValueTree other (otherType);
    other.setProperty (presetProperty, otherSlot.tag, nullptr);
    const auto& all = getParameters();

    // Values follow getParameters() order. A parameter without an id is not written, and
    // readCompare gives it its default.
    for (int i = 0; i < all.size() && i < otherSlot.values.size(); ++i)
    {
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (all[i]))
        {
            other.appendChild (juce::ValueTree (slotValueType,
                                                { { paramIdProperty, withId->paramID },
                                                  { slotValueProperty, otherSlot.values[i] } }),
                               nullptr);
        }
    }

    tree.appendChild (other, nullptr);
    return tree;
}

void Processor::readCompare (const juce::ValueTree& tree)
{
    Snapshot other;

    if (const auto stored = tree.getChildWithName (otherType); stored.isValid())
    {
        other.tag = stored[presetProperty].toString();

        // Rebuilds one value per parameter in getParameters() order, so the snapshot lines up with
        // capture's indices. A missing OTHER child leaves the snapshot empty.
        for (auto* p : getParameters())
        {
            auto value = p->getDefaultValue();

            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
            {
                for (const auto& child : stored)
                {
                    if (! child.hasType (slotValueType) || child[paramIdProperty].toString() != withId->paramID)
                        continue;

                    // Only the first child matching the id counts. A non-finite or non-numeric
                    // value keeps the default, and 1.5 is clamped to 1.0.
                    if (const auto v = finiteNumber (child[slotValueProperty]))
                        value = (float) juce::jlimit (0.0, 1.0, *v);

                    break;
                }
            }

            other.values.add (value);
        }
    }

    const juce::ScopedLock sl (stateLock);
    otherSlot = std::move (other);
    // Anything but "B", a missing property included, selects A.
    compareSlot = tree[activeProperty].toString() == "B" ? Slot::B : Slot::A;
}

//==============================================================================
// The state chunk and view properties

void Processor::getStateInformation (juce::MemoryBlock& dest)
{
    const juce::ScopedLock tl (treeLock);
    auto tree = apvts.copyState();

    {
        const juce::ScopedLock sl (stateLock);
        // Program and user name go on the root. Compare and view become children that the
        // parameter tree itself never sees.
        tree.setProperty (programProperty, currentProgram, nullptr);

        if (userPresetName.isNotEmpty())
            tree.setProperty (userPresetProperty, userPresetName, nullptr);

        tree.appendChild (writeCompare(), nullptr);
        tree.appendChild (view.createCopy(), nullptr);
    }

    // If the XML cannot be made, dest is left unchanged.
    if (auto xml = tree.createXml())
        copyXmlToBinary (*xml, dest);
}

void Processor::setStateInformation (const void* data, int sizeInBytes)
{
    // Outside input: a damaged chunk must neither crash the host nor reach a parameter.
    if (data == nullptr || sizeInBytes <= 0 || sizeInBytes > maxStateBytes)
        return;

    const auto xml = XmlGuard::parseBinary (data, sizeInBytes);

    // The root must carry the product id, the tree's own type.
    if (xml == nullptr || ! xml->hasTagName (unit.product.id))
        return;

    auto tree = juce::ValueTree::fromXml (*xml);

    if (! tree.isValid())
        return;

    // Read first, then removed, so they do not reach replaceState.
    const auto program = finiteNumber (tree[programProperty]);
    const auto name = tree[userPresetProperty].toString();
    tree.removeProperty (programProperty, nullptr);
    tree.removeProperty (userPresetProperty, nullptr);

    // getChildWithName returns the first match only. These firsts are kept aside, and the scan
    // below drops any repeats.
    const auto compare = tree.getChildWithName (compareType);
    const auto viewChild = tree.getChildWithName (viewType);
    tree.removeChild (compare, nullptr);
    tree.removeChild (viewChild, nullptr);

    // An entry that is not a finite number counts as missing: the parameter tree then gives
    // that parameter its default.
    // A damaged chunk may also repeat a part. Only the first view, compare and mapping part and
    // the last PARAM of each id are read; a repeat left in the tree would be written again by
    // every later save, ahead of the live part, and read back in its place.
    const auto mappings = tree.getChildWithName (MidiLearn::mappingsType);
    std::set<juce::String> paramIds;

    // The scan runs from the back, so the first PARAM of an id that it meets is the last in the
    // file. Removing by index while counting down leaves the unvisited indices valid. PARAMs
    // "gain" at children 2 and 5 keep child 5.
    for (int i = tree.getNumChildren(); --i >= 0;)
    {
        const auto child = tree.getChild (i);
        bool keep = true;

        if (child.hasType (paramType))
        {
            const auto id = child[paramIdProperty].toString();
            keep = paramIds.count (id) == 0 && finiteNumber (child[paramValueProperty]).has_value();

            if (keep)
                paramIds.insert (id);
        }
        else if (child.hasType (compareType) || child.hasType (viewType)
                 || (child.hasType (MidiLearn::mappingsType) && child != mappings))
        {
            keep = false;
        }

        if (! keep)
            tree.removeChild (i, nullptr);
    }

    {
        const juce::ScopedLock tl (treeLock);
        // After the tree is replaced, every parameter that really moved is set through the host
        // call, so the host learns the restored values.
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

        // No program gives 0. A fraction is truncated, so 2.7 gives 2, and anything out of range
        // gives 0.
        const auto p = program.value_or (0.0);

        {
            const juce::ScopedLock sl (stateLock);
            currentProgram = p >= 0.0 && p < (double) getNumPrograms() ? (int) p : 0;
            userPresetName = name;
            // A chunk without a view gets a fresh empty view.
            view = viewChild.isValid() ? viewChild.createCopy() : juce::ValueTree (viewType);
        }

        // A chunk without compare data gives an empty other slot with A active.
        readCompare (compare);

        // Neither compare slot can step back into the state that was just replaced.
        const juce::ScopedLock sl (stateLock);
        // Both locks are held here, treeLock first, the same order as getStateInformation.
        undo.clear();
        otherStacks = {};
    }

    // Outside the tree lock: on the message thread the mappings' change hook runs at once.
    midiLearn.restoreFromState();
}

juce::var Processor::getViewProperty (const juce::Identifier& key, const juce::var& defaultValue) const
{
    const juce::ScopedLock sl (stateLock);
    return view.getProperty (key, defaultValue);
}

void Processor::setViewProperty (const juce::Identifier& key, const juce::var& value)
{
    {
        const juce::ScopedLock sl (stateLock);

        // An unchanged value returns early and tells the host nothing.
        if (view.getProperty (key) == value)
            return;

        view.setProperty (key, value, nullptr);
    }

    // The host is told outside stateLock.
    updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
}

//==============================================================================
std::unique_ptr<juce::XmlElement> Processor::userPresetXml()
{
    const juce::ScopedLock tl (treeLock);
    auto state = apvts.copyState();
    // The MIDI mappings are dropped, so a user preset carries no controller assignments. Compare
    // data, the view and the user name are not in this tree.
    state.setProperty (programProperty, getCurrentProgram(), nullptr);
    state.removeChild (state.getChildWithName (MidiLearn::mappingsType), nullptr);
    return state.createXml();
}

bool Processor::loadUserPresetState (const juce::XmlElement& xml, const juce::String& name)
{
    // A file for another product is refused before anything moves.
    if (! xml.hasTagName (unit.product.id))
        return false;

    undo.checkpoint();
    const UndoHistory::ScopedSuspend oneStep (undo);

    // Each parameter takes its first matching setting, and one the file leaves out goes to its
    // default. In a range of 0 to 10, a stored 12 becomes 10 before it is normalised.
    for (auto* p : params)
    {
        auto target = p->getDefaultValue();

        for (auto* setting : xml.getChildWithTagNameIterator (paramType))
        {
            if (setting->getStringAttribute (paramIdProperty) != p->paramID)
                continue;

            // A value that is not a number leaves the default; one outside the range is
            // brought into it before it is normalised.
            if (const auto value = PresetFile::parseNumber (setting->getStringAttribute (paramValueProperty)))
            {
                const auto& range = p->getNormalisableRange();
                target = p->convertTo0to1 ((float) juce::jlimit ((double) range.start, (double) range.end, *value));
            }

            break;
        }

        moveInGesture (*p, target);
    }

    const auto program = PresetFile::parseNumber (xml.getStringAttribute (programProperty.toString()));
    // The program must be a whole number in range, otherwise the label points at program 0, so
    // "3.5" gives 0.
    const bool programIsValid = program.has_value() && *program == std::floor (*program)
                                && *program >= 0.0 && *program < (double) getNumPrograms();
    setPresetLabel (programIsValid ? (int) *program : 0, name);
    return true;
}

} // namespace tallowfen::hw
