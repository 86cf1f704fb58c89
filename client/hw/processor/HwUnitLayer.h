#pragma once

#include "HwUnitTable.h"

#include <juce_dsp/juce_dsp.h>

#include <optional>

namespace tallowfen::hw
{

/** What makes one hardware unit differ from another of its model, run after the engine.

    The layer applies the table's output trims (a static gain and an output-coupling high-pass
    per channel) and hands the control trims to the port through trim(). In reference mode it
    leaves the signal alone and reports no trims. Used by the port's thread only.
*/
class UnitLayer
{
public:
    /** Builds an unprepared layer (unit gain, no filtering) over a table that must outlive it. */
    explicit UnitLayer (const tallowfen::unit::Table& table);

    /** Resolves the trims for a rate in Hz, designs the coupling high-passes and clears them.
        Message or worker thread; allocates. */
    void prepare (double sampleRate);

    /** Clears the filter states, keeping trims and designs. Port thread, no allocation. */
    void reset() noexcept;

    /** Applies the output trims in place; a null channel is skipped. Port thread, no allocation. */
    void process (float* left, float* right, int numSamples) noexcept;

    /** As process(), taking the engine's 64-bit output: each value is rounded to 32 bits, as
        the block handed back would hold it, and trimmed into left and right (a null one is
        skipped). Leaves the filters' tails for settle(), so a block may come in several runs.
        Port thread, no allocation. */
    void processFrom (const double* fromL, const double* fromR, float* left, float* right, int numSamples) noexcept;

    /** Ends a block begun with processFrom(): snaps the filters' decaying tails to zero. Port
        thread, no allocation. */
    void settle() noexcept;

    /** The trim value of an entry for this unit, or nothing when it is neutral, when the table
        has no such entry, or in reference mode. Port thread. */
    std::optional<double> trim (int entryIndex) const noexcept;

    /** Reference mode on or off: no trims at all while on. Port thread. */
    void setReference (bool on) noexcept { reference = on; }

    /** True while in reference mode. Port thread. */
    bool isReference() const noexcept { return reference; }

    /** Resolved output gains, linear (1 before prepare). Port thread. */
    double gainLeft() const noexcept { return gainL; }
    double gainRight() const noexcept { return gainR; }

    /** Resolved coupling high-pass frequencies in Hz (0 = none). Port thread. */
    double couplingHzLeft() const noexcept { return couplingHzL; }
    double couplingHzRight() const noexcept { return couplingHzR; }

    /** True when the coupling high-passes run. Port thread. */
    bool isCouplingOn() const noexcept { return couplingOn; }

private:
    enum class Channel
    {
        linked,
        left,
        right
    };

    /** A first-order coupling high-pass with its state kept in the layer, so both channels can
        run in one loop; designed by JUCE and stepped in the order JUCE's filter steps it. */
    struct Coupling
    {
        double b0 = 1.0, b1 = 0.0, a1 = 0.0;
        double state = 0.0;

        void design (double sampleRate, double hz);
        double step (double x) noexcept
        {
            const double y = (b0 * x) + state;
            state = (b1 * x) - (a1 * y);
            return y;
        }
    };

    int findEntry (const char* target) const noexcept;
    double unitValue (int entryIndex, Channel channel) const noexcept;
    // Rounds to what a 32-bit block holds, then widens for the arithmetic.
    static double handedOver (float x) noexcept { return static_cast<double> (x); }
    static double handedOver (double x) noexcept { return static_cast<double> (static_cast<float> (x)); }

    template <typename Sample>
    void run (const Sample* fromL, const Sample* fromR, float* left, float* right, int numSamples) noexcept;
    template <typename Sample>
    void processChannel (const Sample* from, float* to, int numSamples, double gain, Coupling& filter) noexcept;

    const tallowfen::unit::Table& table;
    int unitIndex = 1; // which measured unit this is: 1 to 3, anything else neutral
    bool linked = false;
    bool reference = false;
    int gainEntry = -1;
    int couplingEntry = -1;
    double gainL = 1.0, gainR = 1.0;
    double couplingHzL = 0.0, couplingHzR = 0.0;
    Coupling filterL, filterR;
    bool couplingOn = false;
};

} // namespace tallowfen::hw
