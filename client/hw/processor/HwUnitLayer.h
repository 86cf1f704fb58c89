#pragma once

#include "HwUnitTable.h"

#include "Lanes.h"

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

    /** The two channels' first-order coupling high-passes, each designed by JUCE, with the
        output gain folded in: y[n] = g0 x[n] + g1 x[n-1] + p y[n-1], both channels in the two
        lanes. Frames are taken in pairs, the second of a pair from the output before the pair
        (through p squared), so the recursion waits on one multiply and add every two frames
        instead of three operations every frame. Pairs count from the last reset, not from where
        a run begins, so how a block is cut does not change a bit of the output. */
    struct Coupling
    {
        quenfold::Lanes g0 { 1.0 }, g1 { 0.0 }, p { 0.0 }, p2 { 0.0 };
        quenfold::Lanes y { 0.0 }; // output before the current pair
        quenfold::Lanes previous { 0.0 }; // last input
        quenfold::Lanes firstOfPair { 0.0 }; // g0 x + g1 x' of a pair's first frame, while the pair is open
        bool pairOpen = false;

        void design (double sampleRate, double hzLeft, double hzRight, double gainLeft, double gainRight);
        void clear() noexcept;

        // Runs n frames; read (i) gives frame i as Lanes, write (i, y) takes its output.
        template <typename Read, typename Write>
        void run (Read read, Write write, int n) noexcept;
    };

    int findEntry (const char* target) const noexcept;
    double unitValue (int entryIndex, Channel channel) const noexcept;
    // Rounds to what a 32-bit block holds, then widens for the arithmetic.
    static double handedOver (float x) noexcept { return static_cast<double> (x); }
    static double handedOver (double x) noexcept { return static_cast<double> (static_cast<float> (x)); }

    template <typename Sample>
    void run (const Sample* fromL, const Sample* fromR, float* left, float* right, int numSamples) noexcept;

    const tallowfen::unit::Table& table;
    int unitIndex = 1; // which measured unit this is: 1 to 3, anything else neutral
    bool linked = false;
    bool reference = false;
    int gainEntry = -1;
    int couplingEntry = -1;
    double gainL = 1.0, gainR = 1.0;
    double couplingHzL = 0.0, couplingHzR = 0.0;
    Coupling coupling;
    bool couplingOn = false;
};

} // namespace tallowfen::hw
