#pragma once

#include "HwUnitTable.h"

namespace tallowfen::unit::tables
{

/** The trim table of the Kestrine compressor: the threshold and sidechain high-pass trims the
    port applies, and the output gain and output coupling the layer applies. */
struct Kestrine
{
    /** Entry positions in the table. */
    enum : int32_t
    {
        threshold = 0, // added to the threshold in dB
        scHighpass = 1, // multiplies the sidechain high-pass frequency
        outputGain = 2, // static output gain in dB per channel
        outputCoupling = 3 // output-coupling high-pass in Hz per channel
    };

    static const Entry entries[4]; // the four entries, in the positions above
    static const Table table; // "Kestrine", over entries
};

} // namespace tallowfen::unit::tables
