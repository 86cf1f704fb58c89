#pragma once

#include "Engine.h"
#include "HwPort.h"
#include "HwUnitDefinition.h"
#include "HwUnitLayer.h"

#include <array>
#include <vector>

namespace kestrine
{

/** The Kestrine compressor's signal path as the framework sees it.

    Maps the unit's fifteen normalised parameter values onto the engine's settings, runs the
    engine in 64-bit over 32-bit blocks in chunks of the prepared size, and passes the result
    through the unit's variation layer. Used by one thread at a time; apply() and process()
    never allocate.
*/
class KestrinePort final : public tallowfen::hw::Port
{
public:
    /** Positions of the unit's parameters in the values apply() reads. */
    enum Param
    {
        threshold,
        attack,
        ratio,
        release,
        makeup,
        mix,
        scHpf,
        boost,
        mid,
        high,
        transMix,
        transTilt,
        turbo,
        xformer,
        quality,
        numParameters
    };

    /** An unprepared port with the engine at its defaults, mapping the unit's own parameter
        ranges. Any thread; allocates. */
    KestrinePort();

    /** As above, with the ranges (min and max, display units) of the given definitions, one per
        Param position. Any thread; allocates. */
    explicit KestrinePort (const std::vector<tallowfen::hw::ParamSpec>& params);

    /** Sets the rate in Hz, resets the engine, sizes the buffers to maxBlock samples (at least
        one) and prepares the layer. Message or worker thread; allocates. */
    void prepare (double sampleRate, int maxBlock) override;

    /** As prepare(), but the buffers only ever grow. Message thread, not while processing. */
    void reconfigure (double sampleRate, int maxBlock) override;

    /** Reads numParameters values (0..1) in parameter order into the engine settings.
        Audio or worker thread; no allocation. */
    void apply (const float* normalised) override;

    /** Processes numSamples frames in place. A null channel counts as silence and is left
        unwritten; before prepare() the block is left as it is. Audio or worker thread. */
    void process (float* left, float* right, int numSamples) override;

    /** Resets the engine at its current rate and clears the layer's filters. Not while processing. */
    void stop() override;

    /** Gain reduction of the gain stage in dB, -120..0. Audio or worker thread. */
    float gainReductionDb() const override;

    /** Latency in samples: 64 at 2x quality, else 0. Any thread that owns the port. */
    int latencySamples() const override;

    /** Reference mode on or off: no unit trims while on. Message or worker thread. */
    void setReference (bool on) override;

    /** True while in reference mode. Any thread that owns the port. */
    bool isReference() const override;

    /** The engine with its current settings and state, for inspection. Port thread. */
    const quenfold::Engine& getEngine() const noexcept { return engine; }

private:
    void resizeBuffers (int maxBlock);
    // Resets the engine at a rate and prepares the layer at the rate the engine took.
    void startAt (double sampleRate);

    // A parameter's range in display units.
    struct Range
    {
        double min = 0.0, span = 1.0; // minimum and (maximum - minimum)

        double valueAt (double normalised) const noexcept { return min + normalised * span; }
    };

    std::array<Range, numParameters> ranges;
    quenfold::Engine engine;
    std::vector<double> inL, inR, outL, outR;
    tallowfen::hw::UnitLayer layer;
};

} // namespace kestrine
