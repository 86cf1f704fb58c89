#include "HwProcessor.h"

#include "HwPresetFile.h"
#include "HwXmlGuard.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tallowfen::hw
{
namespace
{
    constexpr int latencyWatchHz = 10;
    constexpr int minimumRingHistory = 4096; // samples of dry history kept whatever the latency
    constexpr float bypassOnAt = 0.5f;

    // Smallest power of two strictly greater than m (m >= 0).
    int ringSizeFor (int m)
    {
        auto v = static_cast<uint32_t> (m);
        v |= v >> 1;
        v |= v >> 2;
        v |= v >> 4;
        v |= v >> 8;
        v |= v >> 16;
        return static_cast<int> (v + 1);
    }
} // namespace

Processor::Processor (UnitSpec unitSpec)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      unit (std::move (unitSpec)),
      apvts (*this, nullptr, juce::Identifier (unit.product.id), makeLayout (unit.params))
{
    latencyWatch.startTimerHz (latencyWatchHz);

    port = unit.portFactory();

    values.assign (unit.params.size(), 0.0f);
    for (size_t i = 0; i < unit.params.size(); ++i)
    {
        if (auto* p = parameter (unit.params[i].id))
        {
            params.push_back (p);
            valueSlots.push_back (static_cast<int> (i));
        }
    }
    bypassParam = parameter (bypassId);

    for (int i = 0; i < static_cast<int> (unit.presets.size()); ++i)
        programOrder.push_back (i);

    setLatencySamples (port->latencySamples());
    reportedLatency.store (getLatencySamples(), std::memory_order_relaxed);
    pendingLatency.store (getLatencySamples());
}

Processor::~Processor()
{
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
    return getParameters().indexOf (bypassParam);
}

void Processor::reportLatency (int samples)
{
    setLatencySamples (samples);
    reportedLatency.store (getLatencySamples(), std::memory_order_relaxed);
}

void Processor::publishPendingLatency()
{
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
    return false; // until the editor exists
}

juce::AudioProcessorEditor* Processor::createEditor()
{
    return nullptr;
}

bool Processor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    const auto out = layout.getMainOutputChannelSet();

    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;

    return layout.getMainInputChannelSet() == out;
}

//==============================================================================
void Processor::prepareToPlay (double sampleRate, int maxBlock)
{
    monoScratch.assign (static_cast<size_t> (std::max (maxBlock, 1)), 0.0f);

    if (prevSampleRate <= 0.0)
    {
        if (port->applyBeforePrepare())
        {
            for (size_t i = 0; i < params.size(); ++i)
                values[(size_t) valueSlots[i]] = params[i]->getValue();
            port->apply (values.data());
        }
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

    setLatencySamples (port->latencySamples());
    reportedLatency.store (getLatencySamples(), std::memory_order_relaxed);
    pendingLatency.store (getLatencySamples());

    taps.flush();

    const int size = ringSizeFor (std::max (getLatencySamples(), minimumRingHistory));
    if (size != ringSize)
    {
        dryRing.assign (2 * static_cast<size_t> (size), 0.0f);
        ringSize = size;
    }
    clearDry();
}

void Processor::reset()
{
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

    const int mask = ringSize - 1;

    // Only the newest ringSize samples of a longer block can survive in the ring.
    const int skip = std::max (0, n - ringSize);
    const int count = n - skip;
    const int start = (ringWrite + skip) & mask;
    const int first = std::min (count, ringSize - start);

    for (int ch = 0; ch < 2; ++ch)
    {
        const float* src = ch == 0 ? left : right;
        if (src == nullptr)
            continue;

        float* half = dryRing.data() + (size_t) ch * (size_t) ringSize;
        std::memcpy (half + start, src + skip, sizeof (float) * (size_t) first);
        std::memcpy (half, src + skip + first, sizeof (float) * (size_t) (count - first));
    }

    ringWrite = (ringWrite + n) & mask;
}

void Processor::delayDry (float* left, float* right, int n) noexcept
{
    if (ringSize == 0)
        return;

    int d = reportedLatency.load (std::memory_order_relaxed);

    if (d <= 0)
    {
        keepDry (left, right, n);
        return;
    }

    const int mask = ringSize - 1;
    d = std::min (d, ringSize - 1);

    for (int ch = 0; ch < 2; ++ch)
    {
        float* io = ch == 0 ? left : right;
        if (io == nullptr)
            continue;

        float* half = dryRing.data() + (size_t) ch * (size_t) ringSize;
        int w = ringWrite;

        for (int i = 0; i < n; ++i)
        {
            half[w] = io[i];
            io[i] = half[(w - d) & mask];
            w = (w + 1) & mask;
        }
    }

    ringWrite = (ringWrite + n) & mask;
}

void Processor::runPort (float* left, float* right, int n) noexcept
{
    if (right != nullptr)
    {
        port->process (left, right, n);
        return;
    }

    if (unit.portTakesMono)
    {
        port->process (left, nullptr, n);
        return;
    }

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

void Processor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int n = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();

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
    frame.bypassed = bypassParam->getValue() >= bypassOnAt;

    Taps::measure (left, right, n, frame.inPeak, frame.inMeanSquare);

    if (taps.wantSamples.load())
        taps.inputMid.pushMid (left, right, n);

    if (frame.bypassed)
    {
        delayDry (left, right, n);
    }
    else
    {
        keepDry (left, right, n);

        for (size_t i = 0; i < params.size(); ++i)
            values[(size_t) valueSlots[i]] = params[i]->getValue();
        port->apply (values.data());

        pendingLatency.store (port->latencySamples(), std::memory_order_relaxed);

        runPort (left, right, n);

        frame.grDb = port->gainReductionDb();
        frame.thresholdDb = port->thresholdDb();
    }

    taps.tapOutput (left, right, n, frame);
}

//==============================================================================
int Processor::getNumPrograms()
{
    return std::max (1, static_cast<int> (unit.presets.size()));
}

int Processor::getCurrentProgram()
{
    return currentProgram;
}

void Processor::setCurrentProgram (int index)
{
    if (index < 0 || index >= static_cast<int> (unit.presets.size()))
        return;

    currentProgram = index;
    userPresetName.clear();
    applyPreset (unit.presets[(size_t) index]);
}

const juce::String Processor::getProgramName (int index)
{
    if (index >= 0 && index < static_cast<int> (unit.presets.size()))
        return unit.presets[(size_t) index].name;

    return "Init";
}

void Processor::applyPreset (const Preset& preset)
{
    for (size_t i = 0; i < params.size(); ++i)
    {
        auto* p = params[i];
        const auto& id = unit.params[(size_t) valueSlots[i]].id;
        float target = p->getDefaultValue();

        for (const auto& [valueId, value] : preset.values)
            if (valueId == id)
                target = p->convertTo0to1 (value);

        if (std::abs (p->getValue() - target) > 1.0e-7f)
        {
            p->beginChangeGesture();
            p->setValueNotifyingHost (target);
            p->endChangeGesture();
        }
    }
}

void Processor::getStateInformation (juce::MemoryBlock& dest)
{
    if (auto xml = apvts.copyState().createXml())
        copyXmlToBinary (*xml, dest);
}

void Processor::setStateInformation (const void* data, int sizeInBytes)
{
    auto xml = XmlGuard::parseBinary (data, sizeInBytes);

    if (xml == nullptr || ! xml->hasTagName (apvts.state.getType()))
        return;

    apvts.replaceState (juce::ValueTree::fromXml (*xml));
}

//==============================================================================
std::unique_ptr<juce::XmlElement> Processor::userPresetXml()
{
    auto state = apvts.copyState();
    state.setProperty ("program", currentProgram, nullptr);
    state.removeChild (state.getChildWithName ("MIDI_MAPPINGS"), nullptr);
    return state.createXml();
}

bool Processor::loadUserPresetState (const juce::XmlElement& xml, const juce::String& name)
{
    if (! xml.hasTagName (apvts.state.getType().toString()))
        return false;

    for (auto* p : params)
    {
        auto target = p->getDefaultValue();

        for (auto* setting : xml.getChildWithTagNameIterator ("PARAM"))
        {
            if (setting->getStringAttribute ("id") != p->paramID)
                continue;

            // A value that is not a number leaves the default; one outside the range is
            // brought into it before it is normalised.
            if (const auto value = PresetFile::parseNumber (setting->getStringAttribute ("value")))
            {
                const auto& range = p->getNormalisableRange();
                target = p->convertTo0to1 ((float) juce::jlimit ((double) range.start, (double) range.end, *value));
            }

            break;
        }

        if (std::abs (p->getValue() - target) > 1.0e-7f)
        {
            p->beginChangeGesture();
            p->setValueNotifyingHost (target);
            p->endChangeGesture();
        }
    }

    const auto program = PresetFile::parseNumber (xml.getStringAttribute ("program"));
    const bool programIsValid = program.has_value() && *program == std::floor (*program)
                                && *program >= 0.0 && *program < (double) getNumPrograms();
    currentProgram = programIsValid ? (int) *program : 0;
    userPresetName = name;
    return true;
}

} // namespace tallowfen::hw
