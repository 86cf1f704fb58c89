/*
 * The unit's trim table: four entries in the positions the header's enum names, each with an id, a
 * category, a source tag, a caption, how its value combines (added, multiplied, or a frequency in
 * Hz) and three four-value sets, plus a named table over them.
 */
#include "KestrineTable.h"

namespace tallowfen::unit::tables
{

// Measured on three units of the hardware; unit 1 is the one the product models.
const Entry Kestrine::entries[4] = {
    { "threshold", "comp.threshold", "reveng/Quenfold", "threshold", Entry::add, { 0.0, 0.117, 0.0, 0.0 }, { 0.0, 0.117, 0.0, 0.0 }, { 0.0, 0.117, 0.0, 0.0 } },
    { "sc_highpass", "comp.sidechain", "reveng/Quenfold", "detector highpass", Entry::multiply, { 1.0, 0.98887, 1.0, 1.0 }, { 1.0, 0.98887, 1.0, 1.0 }, { 1.0, 0.98887, 1.0, 1.0 } },
    { "output_gain", "static.gain", "reveng/Quenfold", "output (always on)", Entry::add, { 0.0, 0.0, 0.0, 0.0 }, { 0.0, 0.005, 0.0, 0.0 }, { 0.0, -0.001, 0.0, 0.0 } },
    { "output_coupling", "static.lf", "reveng/Quenfold", "output coupling (always on)", Entry::frequencyHz, { 0.0, 0.8859, 0.0, 0.0 }, { 0.0, 0.9069, 0.0, 0.0 }, { 0.0, 0.9278, 0.0, 0.0 } },
};

// The count passed here must equal the length of entries; the table points at that array rather
// than copying it.
const Table Kestrine::table { "Kestrine", Kestrine::entries, 4, false };

} // namespace tallowfen::unit::tables
