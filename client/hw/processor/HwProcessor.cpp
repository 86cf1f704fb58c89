#include "HwProcessor.h"

#include "HwEditorFactory.h"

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
} // namespace

Processor::Processor (UnitSpec unitSpec)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      unit (std::move (unitSpec)),
      apvts (*this, nullptr, juce::Identifier (unit.product.id), makeLayout (unit.params)),
      editorKeys (editorViewKeys (unit))
{
    latencyWatch.startTimerHz (latencyWatchHz);

    port = unit.portFactory();

    values.assign (unit.params.size(), 0.0f);
    for (size_t i = 0; i < unit.params.size(); ++i)
    {
        if (auto* p = parameter (unit.params[i].id))
        {
            unitParams.push_back (p);
            valueSlots.push_back (static_cast<int> (i));
            // The last finite value until the first block.
            if (const float d = p->getDefaultValue(); std::isfinite (d))
                values[i] = d;
        }
    }
    bypassParam = parameter (bypassId);

    buildProgramOrder();

    reportLatency (port->latencySamples());
    pendingLatency.store (getLatencySamples());

    installUndoHooks();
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
    return true;
}

juce::AudioProcessorEditor* Processor::createEditor()
{
    return createEditorFor (*this);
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
            applyParameters (true);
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
    applyParameters (true);
    reportLatency (port->latencySamples());
    pendingLatency.store (getLatencySamples());

    uiTaps.flush();

    // Longer than the delay, so each dry sample is read back before it is overwritten.
    const int size = juce::nextPowerOfTwo (std::max (getLatencySamples(), minimumRingHistory) + 1);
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

void Processor::applyParameters (bool always) noexcept
{
    // The port maps the values afresh on each apply, which costs more than reading them: a
    // block in which no control moved leaves the port as it is.
    bool moved = always;
    for (size_t i = 0; i < unitParams.size(); ++i)
    {
        const float v = unitParams[i]->getValue();

        // One NaN or infinity in the engine's settings would leave every later sample not
        // finite, whatever the parameter is set to afterwards: such a value keeps the last one.
        if (! std::isfinite (v))
            continue;

        float& held = values[(size_t) valueSlots[i]];
        moved = moved || ! (v == held);
        held = v;
    }

    if (moved)
        port->apply (values.data());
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

void Processor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    // Controllers are read in every block, bypassed or not, before anything else.
    learn.processMidi (midi);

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

    if (uiTaps.wantSamples.load (std::memory_order_relaxed))
        uiTaps.inputMid.pushMid (left, right, n);

    // Bypassed blocks pass the values on too (without processing), so the latency follows the
    // settings while bypassed and bypass itself never changes it.
    applyParameters (false);
    pendingLatency.store (port->latencySamples(), std::memory_order_relaxed);

    if (frame.bypassed)
    {
        delayDry (left, right, n);
    }
    else
    {
        keepDry (left, right, n);
        runPort (left, right, n);

        frame.grDb = port->gainReductionDb();
        frame.thresholdDb = port->thresholdDb();
    }

    uiTaps.tapOutput (left, right, n, frame);
}

} // namespace tallowfen::hw
